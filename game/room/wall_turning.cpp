/*
 * Turns the camera rig 90 degrees for each accepted press and keeps a marker's roll matched to the
 * wall faced. The Navigate objects tell themselves apart by their tag and share the two flags of
 * the CamObj script: beginTurn raises one, and update of the object with the matching tag moves
 * the rig frame by frame until it lowers that flag again. oriY holds the yaw the turn set out
 * from, and progress is measured against it. locationScript takes no part in the turn and reads
 * the rig's yaw afresh on every update.
 */
#include "game/room/wall_turning.h"

#include <cmath>

#include "engine/fields.h"
#include "game/core/game_manager.h"
#include "game/core/sound_script.h"
#include "game/core/parking_and_fades.h"
#include "game/room/passage.h"

using namespace engine;
using game::kParking;
using game::fadeToBlack;
using game::fadeFromBlack;
using game::kTurnFadeFromBlack;
using game::kTurnFadeToBlack;

namespace {

float yawOf(const SceneObject& o) { return o.eulerAngles().y; }

// Changes only the yaw, keeping pitch and roll as they read now.
void setYaw(SceneObject& o, float yaw) {
    Vec3 e = o.eulerAngles();
    o.setEulerAngles({e.x, yaw, e.z});
}
}  // namespace

void CamObj::describe(ClassBuilder<CamObj>& c) {
    c.state("isMoveLeft", &CamObj::isMoveLeft).state("isMoveRight", &CamObj::isMoveRight);
}

void Navigate::describe(ClassBuilder<Navigate>& c) {
    c.state("natName", &Navigate::natName)
        .shows("CamObj", byTag("CamObj"))
        .shows("blocker", byTag("blocker"))
        .state("oriY", &Navigate::oriY)
        .find("blackScreen", &Navigate::blackScreen, byTag("blocker"))
        .state("startFade", &Navigate::startFade)
        .find("camObjScript", &Navigate::camObjScript, byTag("CamObj"))
        .single<::SoundScript>("Sound", "SoundScript")
        .find("obj_keyholder", &Navigate::obj_keyholder, byTag("obj_keyholder"))
        .find("obj_PW_box", &Navigate::obj_PW_box, byTag("obj_PW_box"))
        .find("obj_pwlock", &Navigate::obj_pwlock, byTag("obj_pwlock"))
        .find("obj_donateBox", &Navigate::obj_donateBox, byTag("obj_donateBox"))
        .single<::GameManager>("GameManager", "GameManagerScript")
        .method<&Navigate::OnTouchUp>("OnTouchUp")
        .method<&Navigate::MoveRight>("MoveRight")
        .method<&Navigate::FadeToBlack>("FadeToBlack")
        .method<&Navigate::FadeFromBlack>("FadeFromBlack")
        .uses(&Navigate::wallDoor_, byTag("wallDoor"));
}

void Navigate::start() {
    camObjScript->isMoveLeft = false;
    camObjScript->isMoveRight = false;
    natName = owner().tag();
    startFade = false;
    FadeFromBlack();
}

bool Navigate::beginTurn() {
    // Parking comes before the refusals below, so a press during a turn still closes the
    // close-ups.
    obj_keyholder->setPosition(kParking);
    obj_PW_box->setPosition(kParking);
    obj_pwlock->setPosition(kParking);
    obj_donateBox->setPosition(kParking);
    // Both buttons look at both flags, so neither can start a turn until the one under way has
    // ended.
    if (camObjScript->isMoveLeft || camObjScript->isMoveRight) return false;
    // A turn while the camera walks into the inner room would leave it facing away from
    // the way back, with the turning buttons hidden: the game could not be finished.
    if (wallDoor_->isMove) return false;
    if (natName == "left") {
        oriY = yawOf(rig());
        camObjScript->isMoveLeft = true;
        // A left turn from 0 next reads 359, which is 359 away from 0 and would end the turn on
        // its first frame. Counted from 360 it is 1 away. The right turn mirrors this by counting
        // from 0 when the yaw reads about 360.
        if (static_cast<double>(oriY) > -0.1 && static_cast<double>(oriY) < 0.1) oriY = 360;
    } else if (natName == "right") {
        oriY = yawOf(rig());
        camObjScript->isMoveRight = true;
        if (static_cast<double>(oriY) > 359.9 && static_cast<double>(oriY) < 360.1) oriY = 0;
    }
    // A tag other than left or right raises no flag but still returns true, so OnTouchUp clicks
    // without a turn.
    return true;
}

void Navigate::OnTouchUp() {
    if (!beginTurn()) return;
    the<::GameManager>().say("");
    the<::SoundScript>().PlaySound(&::SoundScript::Click);
}

// The direction comes from natName, not from this method's name: it turns right only on the object
// tagged right.
void Navigate::MoveRight() { beginTurn(); }

void Navigate::update() {
    float s;
    bool* flag;
    // The tag test leaves the turn to one button; if both acted on a flag, the yaw would advance
    // twice a frame.
    if (camObjScript->isMoveLeft && natName == "left") {
        s = -1;
        flag = &camObjScript->isMoveLeft;
    } else if (camObjScript->isMoveRight && natName == "right") {
        s = 1;
        flag = &camObjScript->isMoveRight;
    } else {
        return;
    }
    // The step is one degree a frame, not scaled by time, so the frame rate sets how long a turn
    // lasts.
    setYaw(rig(), yawOf(rig()) + s * 1);
    if (!startFade) {
        FadeToBlack();
        startFade = true;
    }
    float y = yawOf(rig());
    // From 0 to the right, the yaw climbs to 21, jumps to 81 as the fade back begins, then climbs
    // on to 91, where the turn ends. The upper bound of 30 keeps the jump from repeating, since 81
    // already lies outside the window.
    if (std::fabs(y - oriY) > 20.0f && std::fabs(y - oriY) < 30.0f) {
        setYaw(rig(), y + s * 60);
        if (startFade) FadeFromBlack();
    }
    y = yawOf(rig());
    if (std::fabs(y - oriY) > 90.0f) {
        // Setting the yaw from oriY removes the overshoot, 91 becoming 90; locationScript accepts
        // a yaw only within 0.1 of a wall.
        setYaw(rig(), oriY + s * 90);
        *flag = false;
        startFade = false;
    }
}

SceneObject& Navigate::rig() const { return camObjScript->owner(); }

void Navigate::FadeToBlack() { fadeToBlack(*blackScreen, kTurnFadeToBlack); }

void Navigate::FadeFromBlack() { fadeFromBlack(*blackScreen, kTurnFadeFromBlack); }

void locationScript::describe(ClassBuilder<locationScript>& c) {
    c.find("CamObj", &locationScript::CamObj, byTag("CamObj"));
}

void locationScript::update() {
    // At each wall yaw and roll add up to 180, or to 540 at 270, which is the same angle. Between
    // walls the early return leaves the marker as it was.
    Vec3 rig = CamObj->eulerAngles();
    float y = rig.y;
    float r;
    if (y > -0.1f && y < 0.1f)
        r = 180;
    else if (y > 89.9f && y < 90.1f)
        r = 90;
    else if (y > 179.9f && y < 180.1f)
        r = 0;
    else if (static_cast<double>(y) > 269.9 && static_cast<double>(y) < 270.1)
        r = 270;
    else
        return;
    owner().setEulerAngles({rig.x, rig.y, r});
}
