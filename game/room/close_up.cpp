/*
 * Opens and parks the close-up views by moving them, not by creating or hiding them. A touch on a
 * room object puts its view at a fixed spot unless the camera rig is turning, and most touches
 * also show a line of text. The return control sends its view back to the parking position.
 */
#include "game/room/close_up.h"

#include "engine/fields.h"
#include "game/core/game_manager.h"
#include "game/core/parking_and_fades.h"
#include "game/room/wall_turning.h"

using namespace engine;
using game::kParking;

namespace {

template <class T>
void describeRig(ClassBuilder<T>& c) {
    c.find("CamObj", "camObjScript", &T::camObjScript, byTag("CamObj"));
}
// The template keyword in the body is required because c's type depends on T.
template <class T>
void describeGameManager(ClassBuilder<T>& c) {
    c.template single<::GameManager>("GameManager", "GameManagerScript");
}
}  // namespace

// The open positions are fixed in front of one wall, so a view opened during a turn would end up
// out of line with the camera.
bool CloseUpOpener::turning() const { return camObjScript->isMoveLeft || camObjScript->isMoveRight; }

void CloseUpOpener::say(const char* text) { the<::GameManager>().say(text); }

// ---- Keyholder ----

void Keyholder::describe(ClassBuilder<Keyholder>& c) {
    c.find("obj_keyholder", &Keyholder::obj_keyholder, byTag("obj_keyholder")).handler<&Keyholder::OnTouchUp>("OnTouchUp");
    describeRig(c);
    describeGameManager(c);
}

void Keyholder::OnTouchUp() {
    if (!turning()) obj_keyholder->setPosition(kKeyholderOpen);
    // Said even when a turn kept the view from opening.
    say("*A keyholder.");
}

// ---- PWBox ----

void PWBox::describe(ClassBuilder<PWBox>& c) {
    c.find("obj_PWBox", &PWBox::obj_PWBox, byTag("obj_PW_box")).handler<&PWBox::OnTouchUp>("OnTouchUp");
    describeRig(c);
    describeGameManager(c);
    c.uses(&PWBox::skin_, byTag("obj_PW_box", "skin"));
}

void PWBox::update() {
    // Copied every update, so a change to the skin reaches the room box without any signal between
    // them.
    owner().setSprite(skin_->sprite());
}

void PWBox::OnTouchUp() {
    if (!turning()) obj_PWBox->setPosition(kPWBoxOpen);
    const Sprite* shown = owner().sprite();
    // The view opens whatever the picture is; only the question depends on it. As the picture is
    // copied from the skin, this really tests the close-up's state.
    if (shown && shown->name == "PW_Box[Alpha]") say("*How to open the box?");
}

// ---- Pwlock ----

void Pwlock::describe(ClassBuilder<Pwlock>& c) {
    c.find("obj_pwlock", &Pwlock::obj_pwlock, byTag("obj_pwlock")).handler<&Pwlock::OnTouchUp>("OnTouchUp");
    describeRig(c);
    c.sceneSet("locked", &Pwlock::locked);
    describeGameManager(c);
    c.uses(&Pwlock::wallDoor_, byTag("wallDoor"));
}

void Pwlock::OnTouchUp() {
    // Unlike the other openers, this one gives no text at all while the rig turns.
    if (turning()) return;
    // The wall door's picture is the code lock's state.
    if (wallDoor_->sprite() != locked) return;
    obj_pwlock->setPosition(kPwlockOpen);
    say("*What is the password?");
}

// ---- Plant ----

void Plant::describe(ClassBuilder<Plant>& c) {
    c.find("obj_plant", &Plant::obj_plant, byTag("obj_plant"))
        .shows("CamObj", byTag("CamObj"))
        .find("obj_pwlock", &Plant::obj_pwlock, byTag("obj_pwlock"))
        .find("camObjScript", &Plant::camObjScript, byTag("CamObj"))
        .handler<&Plant::OnTouchUp>("OnTouchUp");
    describeGameManager(c);
}

void Plant::OnTouchUp() {
    // The code lock's view opens at almost the same spot (z -3.42 against -3.33), so it is parked
    // first to keep the two from overlapping. This happens even during a turn.
    obj_pwlock->setPosition(kParking);
    if (!turning()) obj_plant->setPosition(kPlantOpen);
    say("*A plant.");
}

// ---- Donatebox ----

void Donatebox::describe(ClassBuilder<Donatebox>& c) {
    c.find("obj_donateBox", &Donatebox::obj_donateBox, byTag("obj_donateBox")).handler<&Donatebox::OnTouchUp>("OnTouchUp");
    describeRig(c);
    describeGameManager(c);
}

void Donatebox::OnTouchUp() {
    if (!turning()) obj_donateBox->setPosition(kDonateBoxOpen);
    say("*The golden coin!!!");
}

// ---- Obj_return ----

void Obj_return::describe(ClassBuilder<Obj_return>& c) {
    c.handler<&Obj_return::OnTouchUp>("OnTouchUp").uses(&Obj_return::view_, byPath(".."));
}

// The view is the parent object, so the control travels away with it.
void Obj_return::OnTouchUp() { view_->setPosition(kParking); }
