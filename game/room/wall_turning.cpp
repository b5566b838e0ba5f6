#include "game/room/wall_turning.h"

#include <cmath>

#include "game/frame/game_manager.h"
#include "game/frame/sound_script.h"
#include "game/frame/staging.h"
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
        .state("CamObj", &Navigate::CamObj)
        .state("blocker", &Navigate::blocker)
        .state("oriY", &Navigate::oriY)
        .state("blackScreen", &Navigate::blackScreen)
        .state("startFade", &Navigate::startFade)
        .state("camObjScript", &Navigate::camObjScript)
        .state("Sound", &Navigate::Sound)
        .state("SoundScript", &Navigate::SoundScript)
        .state("obj_keyholder", &Navigate::obj_keyholder)
        .state("obj_PW_box", &Navigate::obj_PW_box)
        .state("obj_pwlock", &Navigate::obj_pwlock)
        .state("obj_donateBox", &Navigate::obj_donateBox)
        .state("GameManager", &Navigate::GameManager)
        .state("GameManagerScript", &Navigate::GameManagerScript)
        .method<&Navigate::OnTouchUp>("OnTouchUp")
        .method<&Navigate::MoveRight>("MoveRight")
        .method<&Navigate::FadeToBlack>("FadeToBlack")
        .method<&Navigate::FadeFromBlack>("FadeFromBlack")
        .tags({"CamObj", "blocker", "obj_keyholder", "obj_PW_box", "obj_pwlock", "obj_donateBox", "GameManager",
               "Sound", "wallDoor"})
        .check([](const Navigate& n, Validator& v) {
            const Scene& s = n.owner().scene();
            if (auto* o = s.findWithTag("blocker"); o && !o->image())
                v.problem("blackScreen", "the object tagged \"blocker\" (" + o->path() + ") has no UI image");
            if (auto* o = s.findWithTag("CamObj"); o && !o->script<::CamObj>())
                v.problem("camObjScript", "the object tagged \"CamObj\" has no CamObj script");
        });
}

void Navigate::start() {
    CamObj = findWithTag("CamObj");
    camObjScript = CamObj->script<::CamObj>();
    camObjScript->isMoveLeft = false;
    camObjScript->isMoveRight = false;
    natName = owner().tag();
    blocker = findWithTag("blocker");
    blackScreen = blocker->image();
    obj_keyholder = findWithTag("obj_keyholder");
    obj_PW_box = findWithTag("obj_PW_box");
    obj_pwlock = findWithTag("obj_pwlock");
    obj_donateBox = findWithTag("obj_donateBox");
    GameManager = findWithTag("GameManager");
    GameManagerScript = GameManager->script<::GameManager>();
    Sound = findWithTag("Sound");
    SoundScript = Sound->script<::SoundScript>();
    startFade = false;
    FadeFromBlack();
}

bool Navigate::beginTurn() {
    obj_keyholder->setPosition(kParking);
    obj_PW_box->setPosition(kParking);
    obj_pwlock->setPosition(kParking);
    obj_donateBox->setPosition(kParking);
    if (camObjScript->isMoveLeft || camObjScript->isMoveRight) return false;
    // A turn while the camera walks into the inner room would leave it facing away from
    // the way back, with the turning buttons hidden: the game could not be finished.
    if (findWithTag("wallDoor")->script<wallDoor>()->isMove) return false;
    if (natName == "left") {
        oriY = yawOf(*CamObj);
        camObjScript->isMoveLeft = true;
        if (static_cast<double>(oriY) > -0.1 && static_cast<double>(oriY) < 0.1) oriY = 360;
    } else if (natName == "right") {
        oriY = yawOf(*CamObj);
        camObjScript->isMoveRight = true;
        if (static_cast<double>(oriY) > 359.9 && static_cast<double>(oriY) < 360.1) oriY = 0;
    }
    return true;
}

void Navigate::OnTouchUp() {
    if (!beginTurn()) return;
    GameManagerScript->comment->setText("");
    SoundScript->PlaySound(SoundScript->Click);
}

void Navigate::MoveRight() { beginTurn(); }

void Navigate::update() {
    float s;
    bool* flag;
    if (camObjScript->isMoveLeft && natName == "left") {
        s = -1;
        flag = &camObjScript->isMoveLeft;
    } else if (camObjScript->isMoveRight && natName == "right") {
        s = 1;
        flag = &camObjScript->isMoveRight;
    } else {
        return;
    }
    setYaw(*CamObj, yawOf(*CamObj) + s * 1);
    if (!startFade) {
        FadeToBlack();
        startFade = true;
    }
    float y = yawOf(*CamObj);
    if (std::fabs(y - oriY) > 20.0f && std::fabs(y - oriY) < 30.0f) {
        setYaw(*CamObj, y + s * 60);
        if (startFade) FadeFromBlack();
    }
    y = yawOf(*CamObj);
    if (std::fabs(y - oriY) > 90.0f) {
        setYaw(*CamObj, oriY + s * 90);
        *flag = false;
        startFade = false;
    }
}

void Navigate::FadeToBlack() { fadeToBlack(*blackScreen, kTurnFadeToBlack); }

void Navigate::FadeFromBlack() { fadeFromBlack(*blackScreen, kTurnFadeFromBlack); }

void locationScript::describe(ClassBuilder<locationScript>& c) {
    c.state("CamObj", &locationScript::CamObj).tags({"CamObj"});
}

void locationScript::start() { CamObj = findWithTag("CamObj"); }

void locationScript::update() {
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
