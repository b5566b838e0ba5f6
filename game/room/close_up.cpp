#include "game/room/close_up.h"

#include "game/frame/game_manager.h"
#include "game/frame/staging.h"
#include "game/room/wall_turning.h"

using namespace engine;
using game::kParking;

namespace {

template <class T>
void describeRig(ClassBuilder<T>& c) {
    c.state("CamObj", &T::CamObj).state("camObjScript", &T::camObjScript).tags({"CamObj"});
}
template <class T>
void describeGameManager(ClassBuilder<T>& c) {
    c.state("GameManager", &T::GameManager).state("GameManagerScript", &T::GameManagerScript).tags({"GameManager"});
}
}  // namespace

void CloseUpOpener::findRig() {
    CamObj = findWithTag("CamObj");
    camObjScript = CamObj->script<::CamObj>();
}

void CloseUpOpener::findGameManager() {
    GameManager = findWithTag("GameManager");
    GameManagerScript = GameManager->script<::GameManager>();
}

bool CloseUpOpener::turning() const { return camObjScript->isMoveLeft || camObjScript->isMoveRight; }

void CloseUpOpener::say(const char* text) { GameManagerScript->comment->setText(text); }

// ---- Keyholder ----

void Keyholder::describe(ClassBuilder<Keyholder>& c) {
    c.state("obj_keyholder", &Keyholder::obj_keyholder).tags({"obj_keyholder"}).handler<&Keyholder::OnTouchUp>("OnTouchUp");
    describeRig(c);
    describeGameManager(c);
}

void Keyholder::start() {
    obj_keyholder = findWithTag("obj_keyholder");
    findRig();
    findGameManager();
}

void Keyholder::OnTouchUp() {
    if (!turning()) obj_keyholder->setPosition(kKeyholderOpen);
    say("*A keyholder.");
}

// ---- PWBox ----

void PWBox::describe(ClassBuilder<PWBox>& c) {
    c.state("obj_PWBox", &PWBox::obj_PWBox).tags({"obj_PW_box"}).handler<&PWBox::OnTouchUp>("OnTouchUp");
    describeRig(c);
    describeGameManager(c);
    c.check([](const PWBox& b, Validator& v) {
        const SceneObject* view = b.owner().scene().findWithTag("obj_PW_box");
        if (view && !view->child("skin")) v.problem("obj_PWBox", view->path() + " has no child named \"skin\"");
    });
}

void PWBox::start() {
    findRig();
    obj_PWBox = findWithTag("obj_PW_box");
    findGameManager();
}

void PWBox::update() {
    if (skinOf_ != obj_PWBox) {
        skin_ = obj_PWBox->child("skin");
        skinOf_ = obj_PWBox;
    }
    owner().setSprite(skin_->sprite());
}

void PWBox::OnTouchUp() {
    if (!turning()) obj_PWBox->setPosition(kPWBoxOpen);
    const Sprite* shown = owner().sprite();
    if (shown && shown->name == "PW_Box[Alpha]") say("*How to open the box?");
}

// ---- Pwlock ----

void Pwlock::describe(ClassBuilder<Pwlock>& c) {
    c.state("obj_pwlock", &Pwlock::obj_pwlock).tags({"obj_pwlock", "wallDoor"}).handler<&Pwlock::OnTouchUp>("OnTouchUp");
    describeRig(c);
    c.sceneSet("locked", &Pwlock::locked);
    describeGameManager(c);
}

void Pwlock::start() {
    obj_pwlock = findWithTag("obj_pwlock");
    findRig();
    findGameManager();
}

void Pwlock::OnTouchUp() {
    if (turning()) return;
    // Looked up at every tap: the wall door's picture is the code lock's state.
    const SceneObject* door = findWithTag("wallDoor");
    if (door->sprite() != locked) return;
    obj_pwlock->setPosition(kPwlockOpen);
    say("*What is the password?");
}

// ---- Plant ----

void Plant::describe(ClassBuilder<Plant>& c) {
    c.state("obj_plant", &Plant::obj_plant)
        .state("CamObj", &Plant::CamObj)
        .state("obj_pwlock", &Plant::obj_pwlock)
        .state("camObjScript", &Plant::camObjScript)
        .tags({"obj_plant", "obj_pwlock", "CamObj"})
        .handler<&Plant::OnTouchUp>("OnTouchUp");
    describeGameManager(c);
}

void Plant::start() {
    findRig();
    obj_plant = findWithTag("obj_plant");
    obj_pwlock = findWithTag("obj_pwlock");
    findGameManager();
}

void Plant::OnTouchUp() {
    obj_pwlock->setPosition(kParking);
    if (!turning()) obj_plant->setPosition(kPlantOpen);
    say("*A plant.");
}

// ---- Donatebox ----

void Donatebox::describe(ClassBuilder<Donatebox>& c) {
    c.state("obj_donateBox", &Donatebox::obj_donateBox).tags({"obj_donateBox"}).handler<&Donatebox::OnTouchUp>("OnTouchUp");
    describeRig(c);
    describeGameManager(c);
}

void Donatebox::start() {
    obj_donateBox = findWithTag("obj_donateBox");
    findRig();
    findGameManager();
}

void Donatebox::OnTouchUp() {
    if (!turning()) obj_donateBox->setPosition(kDonateBoxOpen);
    say("*The golden coin!!!");
}

// ---- Obj_return ----

void Obj_return::describe(ClassBuilder<Obj_return>& c) {
    c.handler<&Obj_return::OnTouchUp>("OnTouchUp").paths({".."});
}

void Obj_return::OnTouchUp() { findRelative("..")->setPosition(kParking); }
