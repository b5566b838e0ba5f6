#include "game/room/passage.h"

#include "game/frame/game_manager.h"
#include "game/frame/sound_script.h"
#include "game/frame/staging.h"
#include "game/room/wall_turning.h"

using namespace engine;
using game::fadeToBlack;
using game::fadeFromBlack;
using game::kTurnFadeFromBlack;
using game::kTurnFadeToBlack;

namespace {
constexpr float kCameraX = 0, kCameraY = 4.95f;

void placeCamera(SceneObject& camera, float z) { camera.setPosition({kCameraX, kCameraY, z}); }

template <class T>
void checkBlackScreen(const T& s, Validator& v) {
    if (auto* o = s.owner().scene().findWithTag("blocker"); o && !o->image())
        v.problem("blackScreen", "the object tagged \"blocker\" (" + o->path() + ") has no UI image");
    if (!s.leftButton || !s.rightButton) v.problem("leftButton", "both turning buttons must be set");
}
}  // namespace

// ---- wallDoor ----

void wallDoor::describe(ClassBuilder<wallDoor>& c) {
    c.sceneSet("unlock", &wallDoor::unlock)
        .state("MainCamera", &wallDoor::MainCamera)
        .state("blocker", &wallDoor::blocker)
        .state("blackScreen", &wallDoor::blackScreen)
        .state("roomBack", &wallDoor::roomBack)
        .state("roomBackScript", &wallDoor::roomBackScript)
        .state("isMove", &wallDoor::isMove)
        .state("toBlack", &wallDoor::toBlack)
        .state("fromBlack", &wallDoor::fromBlack)
        .state("isMoving", &wallDoor::isMoving)
        .state("isInRoom", &wallDoor::isInRoom)
        .state("GameManager", &wallDoor::GameManager)
        .state("GameManagerScript", &wallDoor::GameManagerScript)
        .state("Sound", &wallDoor::Sound)
        .state("SoundScript", &wallDoor::SoundScript)
        .sceneSet("leftButton", &wallDoor::leftButton)
        .sceneSet("rightButton", &wallDoor::rightButton)
        .handler<&wallDoor::OnTouchUp>("OnTouchUp")
        .method<&wallDoor::FadeToBlack>("FadeToBlack")
        .method<&wallDoor::FadeFromBlack>("FadeFromBlack")
        .tags({"MainCamera", "blocker", "roomBack", "GameManager", "Sound", "CamObj"})
        .check([](const wallDoor& d, Validator& v) {
            checkBlackScreen(d, v);
            if (auto* o = d.owner().scene().findWithTag("roomBack"); o && !o->script<::roomBack>())
                v.problem("roomBackScript", "the object tagged \"roomBack\" has no roomBack script");
        });
}

void wallDoor::start() {
    MainCamera = findWithTag("MainCamera");
    blocker = findWithTag("blocker");
    blackScreen = blocker->image();
    roomBack = findWithTag("roomBack");
    roomBackScript = roomBack->script<::roomBack>();
    GameManager = findWithTag("GameManager");
    GameManagerScript = GameManager->script<::GameManager>();
    Sound = findWithTag("Sound");
    SoundScript = Sound->script<::SoundScript>();
}

void wallDoor::OnTouchUp() {
    bool open = owner().sprite() == unlock;
    if (!open) GameManagerScript->comment->setText("*The door is locked.");
    if (roomBackScript->isMoving) return;
    // Nor does a walk begin while the rig turns (see Navigate's refusal of the converse).
    const CamObj* rig = findWithTag("CamObj")->script<CamObj>();
    if (rig->isMoveLeft || rig->isMoveRight) return;
    if (open) {
        isMove = true;
        isMoving = true;
        SoundScript->PlaySound(SoundScript->Click);
    }
}

void wallDoor::update() {
    if (!isMove) return;
    placeCamera(*MainCamera, MainCamera->position().z - 0.1f);
    float z = MainCamera->position().z;
    if (z < -1 && !toBlack) {
        toBlack = true;
        FadeToBlack();
    } else if (z < -3 && !fromBlack) {
        fromBlack = true;
        placeCamera(*MainCamera, -9.73f);
        FadeFromBlack();
        leftButton->owner().setActive(false);
        rightButton->owner().setActive(false);
    } else if (static_cast<double>(z) < -10.73) {
        IsMovingOff();
        isMove = false;
        toBlack = false;
        fromBlack = false;
        isInRoom = true;
        placeCamera(*MainCamera, -10.73f);
        GameManagerScript->comment->setText("*......................");
    }
}

void wallDoor::FadeToBlack() { fadeToBlack(*blackScreen, kTurnFadeToBlack); }
void wallDoor::FadeFromBlack() { fadeFromBlack(*blackScreen, kTurnFadeFromBlack); }

Routine wallDoor::IsMovingOff() {
    co_await wait(0.1f);
    isMoving = false;
}

// ---- roomBack ----

void roomBack::describe(ClassBuilder<roomBack>& c) {
    c.state("MainCamera", &roomBack::MainCamera)
        .state("blocker", &roomBack::blocker)
        .state("blackScreen", &roomBack::blackScreen)
        .state("wallDoor", &roomBack::wallDoor)
        .state("wallDoorScript", &roomBack::wallDoorScript)
        .state("GameManager", &roomBack::GameManager)
        .state("GameManagerScript", &roomBack::GameManagerScript)
        .state("Sound", &roomBack::Sound)
        .state("SoundScript", &roomBack::SoundScript)
        .sceneSet("leftButton", &roomBack::leftButton)
        .sceneSet("rightButton", &roomBack::rightButton)
        .state("isBack", &roomBack::isBack)
        .state("toBlack", &roomBack::toBlack)
        .state("fromBlack", &roomBack::fromBlack)
        .state("isMoving", &roomBack::isMoving)
        .handler<&roomBack::OnTouchUp>("OnTouchUp")
        .method<&roomBack::FadeToBlack>("FadeToBlack")
        .method<&roomBack::FadeFromBlack>("FadeFromBlack")
        .tags({"MainCamera", "blocker", "wallDoor", "GameManager", "Sound"})
        .check([](const roomBack& r, Validator& v) {
            checkBlackScreen(r, v);
            if (auto* o = r.owner().scene().findWithTag("wallDoor"); o && !o->script<::wallDoor>())
                v.problem("wallDoorScript", "the object tagged \"wallDoor\" has no wallDoor script");
        });
}

void roomBack::start() {
    MainCamera = findWithTag("MainCamera");
    blocker = findWithTag("blocker");
    blackScreen = blocker->image();
    wallDoor = findWithTag("wallDoor");
    wallDoorScript = wallDoor->script<::wallDoor>();
    GameManager = findWithTag("GameManager");
    GameManagerScript = GameManager->script<::GameManager>();
    Sound = findWithTag("Sound");
    SoundScript = Sound->script<::SoundScript>();
}

void roomBack::OnTouchUp() {
    if (wallDoorScript->isMoving) return;
    isMoving = true;
    isBack = true;
    GameManagerScript->comment->setText("*...........................");
    SoundScript->PlaySound(SoundScript->Click);
}

void roomBack::update() {
    if (!isBack) return;
    placeCamera(*MainCamera, MainCamera->position().z + 0.1f);
    float z = MainCamera->position().z;
    if (z > -10.7f && !toBlack) {
        toBlack = true;
        FadeToBlack();
    } else if (z > -8 && !fromBlack) {
        fromBlack = true;
        placeCamera(*MainCamera, -2);
        FadeFromBlack();
        leftButton->owner().setActive(true);
        rightButton->owner().setActive(true);
    } else if (z > 0) {
        IsMovingOff();
        isBack = false;
        toBlack = false;
        fromBlack = false;
        wallDoorScript->isInRoom = false;
        placeCamera(*MainCamera, 0);
    }
}

void roomBack::FadeToBlack() { fadeToBlack(*blackScreen, kTurnFadeToBlack); }
void roomBack::FadeFromBlack() { fadeFromBlack(*blackScreen, kTurnFadeFromBlack); }

Routine roomBack::IsMovingOff() {
    co_await wait(0.1f);
    isMoving = false;
}
