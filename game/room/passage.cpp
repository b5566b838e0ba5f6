/*
 * Walks the camera between the room and the inner room. A touch on the open door or on the
 * way-back control raises flags; the matching update then moves the camera 0.1 along z per call
 * and runs three stages by position: fade to black, jump and fade in, stop. The two scripts read
 * each other's isMoving so that only one walk starts at a time, and roomBack clears the isInRoom
 * flag that wallDoor sets. Speed depends on the update rate, not on elapsed time.
 */
#include "game/room/passage.h"

#include "engine/fields.h"
#include "game/core/game_manager.h"
#include "game/core/sound_script.h"
#include "game/core/parking_and_fades.h"
#include "game/room/layout.h"
#include "game/room/wall_turning.h"

using namespace engine;
using game::fadeToBlack;
using game::fadeFromBlack;
using game::kTurnFadeFromBlack;
using game::kTurnFadeToBlack;

namespace {
// Sets x and height afresh as well, so a walk runs along the room's centre line whatever they were
// before.
void placeCamera(SceneObject& camera, float z) { camera.setPosition({game::room::kRoomCamera.x, game::room::kCameraHeight, z}); }

template <class T>
void checkButtons(const T& s, Validator& v) {
    // Both updates use these pointers halfway through a walk without a null test.
    if (!s.leftButton || !s.rightButton) v.problem("leftButton", "both turning buttons must be set");
}
}  // namespace

// ---- wallDoor ----

void wallDoor::describe(ClassBuilder<wallDoor>& c) {
    c.sceneSet("unlock", &wallDoor::unlock)
        .find("MainCamera", &wallDoor::MainCamera, byTag("MainCamera"))
        .find("blocker", "blackScreen", &wallDoor::blackScreen, byTag("blocker"))
        .find("roomBack", "roomBackScript", &wallDoor::roomBackScript, byTag("roomBack"))
        .state("isMove", &wallDoor::isMove)
        .state("toBlack", &wallDoor::toBlack)
        .state("fromBlack", &wallDoor::fromBlack)
        .state("isMoving", &wallDoor::isMoving)
        .state("isInRoom", &wallDoor::isInRoom)
        .single<::GameManager>("GameManager", "GameManagerScript")
        .single<::SoundScript>("Sound", "SoundScript")
        .sceneSet("leftButton", &wallDoor::leftButton)
        .sceneSet("rightButton", &wallDoor::rightButton)
        .handler<&wallDoor::OnTouchUp>("OnTouchUp")
        .method<&wallDoor::FadeToBlack>("FadeToBlack")
        .method<&wallDoor::FadeFromBlack>("FadeFromBlack")
        .uses(&wallDoor::rig_, byTag("CamObj"))
        .check(checkButtons<wallDoor>);
}

void wallDoor::OnTouchUp() {
    // The door's own picture is its lock state: it counts as open only while it shows the unlock
    // sprite.
    bool open = owner().sprite() == unlock;
    if (!open) the<::GameManager>().say("*The door is locked.");
    // With both walks running, the steps of -0.1 and +0.1 would cancel out and the camera would
    // hang between the rooms. The locked message comes before this test, so it is shown
    // regardless.
    if (roomBackScript->isMoving) return;
    // Nor does a walk begin while the rig turns (see Navigate's refusal of the converse).
    if (rig_->isMoveLeft || rig_->isMoveRight) return;
    if (open) {
        // isMove drives update and ends with the last step; isMoving tells roomBack to refuse
        // touches and stays up slightly longer.
        isMove = true;
        isMoving = true;
        the<::SoundScript>().PlaySound(&::SoundScript::Click);
    }
}

// From z = 0 the fade starts after about 10 steps and the jump comes after about 30, which leaves
// some 20 updates for the screen to go black. Each update runs at most one stage, and the toBlack
// and fromBlack flags let the chain fall through to the next.
void wallDoor::update() {
    if (!isMove) return;
    placeCamera(*MainCamera, MainCamera->position().z - 0.1f);
    float z = MainCamera->position().z;
    if (z < -1 && !toBlack) {
        toBlack = true;
        FadeToBlack();
    } else if (z < -3 && !fromBlack) {
        fromBlack = true;
        // Lands 1 unit short of the stop at -10.73, so about ten more steps are seen while the
        // picture fades in.
        placeCamera(*MainCamera, game::room::kInnerRoomEntryZ);
        FadeFromBlack();
        // Turning is switched off in the inner room; roomBack switches it on again at its own
        // jump.
        leftButton->owner().setActive(false);
        rightButton->owner().setActive(false);
    } else if (static_cast<double>(z) < game::room::kInnerRoomZ) {
        IsMovingOff();
        isMove = false;
        // Both fade flags must be lowered here, or the next walk would skip its fades and its
        // jump.
        toBlack = false;
        fromBlack = false;
        isInRoom = true;
        // Removes the overshoot of the last step, so walks do not add up rounding errors.
        placeCamera(*MainCamera, game::room::kInnerRoomCamera.z);
        the<::GameManager>().say("*......................");
    }
}

void wallDoor::FadeToBlack() { fadeToBlack(*blackScreen, kTurnFadeToBlack); }
void wallDoor::FadeFromBlack() { fadeFromBlack(*blackScreen, kTurnFadeFromBlack); }

// Holds isMoving for a further 0.1 after the walk ends, so a touch on the way back right at the
// stop is still refused.
Routine wallDoor::IsMovingOff() {
    co_await wait(0.1f);
    isMoving = false;
}

// ---- roomBack ----

void roomBack::describe(ClassBuilder<roomBack>& c) {
    c.find("MainCamera", &roomBack::MainCamera, byTag("MainCamera"))
        .find("blocker", "blackScreen", &roomBack::blackScreen, byTag("blocker"))
        .find("wallDoor", "wallDoorScript", &roomBack::wallDoorScript, byTag("wallDoor"))
        .single<::GameManager>("GameManager", "GameManagerScript")
        .single<::SoundScript>("Sound", "SoundScript")
        .sceneSet("leftButton", &roomBack::leftButton)
        .sceneSet("rightButton", &roomBack::rightButton)
        .state("isBack", &roomBack::isBack)
        .state("toBlack", &roomBack::toBlack)
        .state("fromBlack", &roomBack::fromBlack)
        .state("isMoving", &roomBack::isMoving)
        .handler<&roomBack::OnTouchUp>("OnTouchUp")
        .method<&roomBack::FadeToBlack>("FadeToBlack")
        .method<&roomBack::FadeFromBlack>("FadeFromBlack")
        .check(checkButtons<roomBack>);
}

void roomBack::OnTouchUp() {
    // Tests only the door's walk and not the rig, since the turning buttons are inactive in the
    // inner room.
    if (wallDoorScript->isMoving) return;
    isMoving = true;
    isBack = true;
    the<::GameManager>().say("*...........................");
    the<::SoundScript>().PlaySound(&::SoundScript::Click);
}

// The mirror of the door's walk. The first step, from -10.73 to -10.63, already passes -10.7, so
// the fade starts at once; the jump at -8 goes to -2, and the walk stops at 0.
void roomBack::update() {
    if (!isBack) return;
    placeCamera(*MainCamera, MainCamera->position().z + 0.1f);
    float z = MainCamera->position().z;
    if (z > -10.7f && !toBlack) {
        toBlack = true;
        FadeToBlack();
    } else if (z > -8 && !fromBlack) {
        fromBlack = true;
        placeCamera(*MainCamera, game::room::kRoomEntryZ);
        FadeFromBlack();
        // Done at the jump, while the screen is dark, so the buttons are back before the walk has
        // ended.
        leftButton->owner().setActive(true);
        rightButton->owner().setActive(true);
    } else if (z > 0) {
        IsMovingOff();
        isBack = false;
        toBlack = false;
        fromBlack = false;
        // Cleared at the stop and not at the jump, so the flag still reads true during the way
        // out.
        wallDoorScript->isInRoom = false;
        placeCamera(*MainCamera, game::room::kRoomCamera.z);
    }
}

void roomBack::FadeToBlack() { fadeToBlack(*blackScreen, kTurnFadeToBlack); }
void roomBack::FadeFromBlack() { fadeFromBlack(*blackScreen, kTurnFadeFromBlack); }

Routine roomBack::IsMovingOff() {
    co_await wait(0.1f);
    isMoving = false;
}
