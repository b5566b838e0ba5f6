/*
 * Drives the password box as a chain of sprite changes on one shared skin object. Removed screws
 * let the unlock control take the skin from its first picture to the next stage, a further touch
 * makes it the closed unlocked box, and from then on the lid control swaps closed and open. Stages
 * are recognised by sprite name, so the names in the scene are part of the logic and the
 * validators check several of them. Whenever the lid changes, key2box is told through checkShow to
 * look at the skin again. The room's screw copies poll the close-up's screws instead.
 */
#include "game/puzzles/password_box.h"

#include "engine/fields.h"
#include "game/core/game_manager.h"
#include "game/core/sound_script.h"
#include "game/core/parking_and_fades.h"
#include "game/inventory/item_bar.h"
#include "game/puzzles/keys.h"

using namespace engine;
using game::kParking;

namespace {
// The name that marks a screw as removed; the unlock control and the room's copies both test for
// it.
constexpr const char* kScrewOut = "PW_Box[Screw_None]";

// An object without a sprite matches no name, but the object pointer itself must not be null.
bool named(const SceneObject* o, const char* name) { return o->sprite() && o->sprite()->name == name; }

}  // namespace

// ---- Obj_PWBox_Screw ----

void Obj_PWBox_Screw::describe(ClassBuilder<Obj_PWBox_Screw>& c) {
    c.sceneSet("empty", &Obj_PWBox_Screw::empty)
        .single<::ItemsMain>("ItemsMain", "ItemsMainScript")
        .single<::SoundScript>("Sound", "SoundScript")
        .handler<&Obj_PWBox_Screw::OnTouchUp>("OnTouchUp")
        .check([](const Obj_PWBox_Screw& s, Validator& v) {
            // A removed screw shows this sprite, and other scripts know it by name alone, so a
            // wrongly named picture would leave the box impossible to unlock.
            if (s.empty && s.empty->name != kScrewOut) v.problem("empty", std::string("must be named \"") + kScrewOut + "\"");
        });
}

void Obj_PWBox_Screw::OnTouchUp() {
    // Item 9 must be the selected one; it is not taken from the list, so it serves for all four
    // screws.
    if (the<::ItemsMain>().selectedItem() != 9) return;
    // A screw already out is left alone, so its sound does not play twice.
    if (owner().sprite() == empty) return;
    owner().setSprite(empty);
    the<::SoundScript>().PlaySound(&::SoundScript::screw);
}

// ---- Obj_PWBox_button ----

void Obj_PWBox_button::describe(ClassBuilder<Obj_PWBox_button>& c) {
    c.find("skin", &Obj_PWBox_button::skin, byPath("../skin"))
        .sceneSet("up", &Obj_PWBox_button::up)
        .sceneSet("down", &Obj_PWBox_button::down)
        .single<::SoundScript>("Sound", "SoundScript")
        .handler<&Obj_PWBox_button::OnTouchDown>("OnTouchDown")
        .handler<&Obj_PWBox_button::OnTouchUp>("OnTouchUp");
}

// The pressed picture lasts from touch down to touch up and goes on the sibling skin, not on the
// touched object.
void Obj_PWBox_button::OnTouchDown() {
    skin->setSprite(down);
    the<::SoundScript>().PlaySound(&::SoundScript::pwboxbutton);
}

void Obj_PWBox_button::OnTouchUp() { skin->setSprite(up); }

// ---- Obj_PWBox_no ----

void Obj_PWBox_no::describe(ClassBuilder<Obj_PWBox_no>& c) {
    c.sceneSet("n1", &Obj_PWBox_no::n1)
        .sceneSet("n2", &Obj_PWBox_no::n2)
        .sceneSet("n3", &Obj_PWBox_no::n3)
        .sceneSet("n4", &Obj_PWBox_no::n4)
        .sceneSet("n5", &Obj_PWBox_no::n5)
        .sceneSet("n6", &Obj_PWBox_no::n6)
        .sceneSet("n7", &Obj_PWBox_no::n7)
        .sceneSet("n8", &Obj_PWBox_no::n8)
        .sceneSet("n9", &Obj_PWBox_no::n9)
        .sceneSet("n0", &Obj_PWBox_no::n0)
        .findEach("no#", &Obj_PWBox_no::no, byTag("no#"), 1)
        .single<::SoundScript>("Sound", "SoundScript")
        .handler<&Obj_PWBox_no::OnTouchUp>("OnTouchUp");
}

void Obj_PWBox_no::OnTouchUp() {
    // Index equals digit, which is why n0 comes first here although it is registered last.
    const Sprite* digits[] = {n0, n1, n2, n3, n4, n5, n6, n7, n8, n9};
    const Sprite* shown = owner().sprite();
    for (int d = 0; d < 10; ++d)
        if (shown == digits[d]) {
            // The remainder wraps the wheel: from 9, (9 + 1) % 10 gives 0, while 4 simply moves to
            // 5. A sprite outside the table leaves the wheel unchanged.
            owner().setSprite(digits[(d + 1) % 10]);
            break;
        }
    // The wheel's name picks its copy, no1 being no[0], and the copy takes the picture the wheel
    // has just received.
    const char* names[] = {"no1", "no2", "no3", "no4"};
    for (std::size_t i = 0; i < no.size(); ++i)
        if (owner().name() == names[i]) {
            no[i]->setSprite(owner().sprite());
            break;
        }
    the<::SoundScript>().PlaySound(&::SoundScript::pwboxnumber);
}

// ---- Obj_PWBox_open ----

void Obj_PWBox_open::describe(ClassBuilder<Obj_PWBox_open>& c) {
    c.find("skin", &Obj_PWBox_open::skin, byPath("../skin"))
        .sceneSet("open", &Obj_PWBox_open::open)
        .sceneSet("close", &Obj_PWBox_open::close)
        .find("Key2Box", "Key2BoxScript", &Obj_PWBox_open::Key2BoxScript, byPath("../key2"))
        .single<::SoundScript>("Sound", "SoundScript")
        .handler<&Obj_PWBox_open::OnTouchUp>("OnTouchUp")
        .check([](const Obj_PWBox_open& o, Validator& v) {
            // OnTouchUp() reads the lid's state back from these names, so a misnamed sprite would
            // leave the lid stuck after one touch.
            if (o.open && o.open->name != "PW_Box[Unlocked_Open]") v.problem("open", "must be named \"PW_Box[Unlocked_Open]\"");
            if (o.close && o.close->name != "PW_Box[Unlocked_Closed]")
                v.problem("close", "must be named \"PW_Box[Unlocked_Closed]\"");
            const SceneObject* k = o.lookedUp("Key2BoxScript");
            const key2box* key = k ? k->script<key2box>() : nullptr;
            // key2box compares the skin with its own open sprite by pointer, so an equal name is
            // not enough for the circle key to appear.
            if (key && key->open != o.open) v.problem("open", "must be the very sprite key2box takes as the open box");
        });
}

void Obj_PWBox_open::OnTouchUp() {
    if (named(skin, "PW_Box[Unlocked_Closed]")) {
        skin->setSprite(open);
        the<::SoundScript>().PlaySound(&::SoundScript::pwboxopen);
    } else if (named(skin, "PW_Box[Unlocked_Open]")) {
        skin->setSprite(close);
        the<::SoundScript>().PlaySound(&::SoundScript::pwboxclose);
    } else {
        // While the box is still locked, the skin has neither name; the touch then makes no sound
        // and asks for no key check.
        return;
    }
    // Raised after the skin has changed, so key2box judges the new lid picture: open shows an
    // untaken key, closed hides it.
    Key2BoxScript->checkShow = true;
}

// ---- Obj_PWBox_return ----

void Obj_PWBox_return::describe(ClassBuilder<Obj_PWBox_return>& c) {
    c.find("obj_PWBox", &Obj_PWBox_return::obj_PWBox, byTag("obj_PW_box"))
        .find("skin", &Obj_PWBox_return::skin, byTag("obj_PW_box", "skin"))
        .sceneSet("close", &Obj_PWBox_return::close)
        .find("Key2Box", "Key2BoxScript", &Obj_PWBox_return::Key2BoxScript, byPath("../key2"))
        .handler<&Obj_PWBox_return::OnTouchUp>("OnTouchUp")
        .check([](const Obj_PWBox_return& r, Validator& v) {
            if (r.close && r.close->name != "PW_Box[Unlocked_Closed]")
                v.problem("close", "must be named \"PW_Box[Unlocked_Closed]\"");
        });
}

void Obj_PWBox_return::OnTouchUp() {
    obj_PWBox->setPosition(kParking);
    // An open lid is shut on leaving, and the key check then hides the circle key. In the earlier
    // stages the skin keeps its picture, so the player's progress stays.
    if (named(skin, "PW_Box[Unlocked_Open]")) {
        skin->setSprite(close);
        Key2BoxScript->checkShow = true;
    }
}

// ---- Obj_PWBox_unlock ----

void Obj_PWBox_unlock::describe(ClassBuilder<Obj_PWBox_unlock>& c) {
    c.find("skin", &Obj_PWBox_unlock::skin, byPath("../skin"))
        .find("upLeft", &Obj_PWBox_unlock::upLeft, byPath("../upLeft"))
        .find("upRight", &Obj_PWBox_unlock::upRight, byPath("../upRight"))
        .find("downLeft", &Obj_PWBox_unlock::downLeft, byPath("../downLeft"))
        .find("downRight", &Obj_PWBox_unlock::downRight, byPath("../downRight"))
        .find("button", &Obj_PWBox_unlock::button, byPath("../button"))
        .findEach("n#", &Obj_PWBox_unlock::n, byPath("../no/no#"), 1)
        .findEach("no#", &Obj_PWBox_unlock::no, byTag("no#"), 1)
        .find("noPos", &Obj_PWBox_unlock::noPos, byTag("noPos"))
        .sceneSet("open", &Obj_PWBox_unlock::open)
        .sceneSet("off", &Obj_PWBox_unlock::off)
        .single<::GameManager>("GameManager", "GameManagerScript")
        .single<::SoundScript>("Sound", "SoundScript")
        .uses(&Obj_PWBox_unlock::wheels_, byPath("../no"))
        .uses(&Obj_PWBox_unlock::wheelsPlace_, byPath("../noPos"))
        .uses(&Obj_PWBox_unlock::pwButton_, byTag("pwButton"))
        .handler<&Obj_PWBox_unlock::OnTouchUp>("OnTouchUp")
        .check([](const Obj_PWBox_unlock& u, Validator& v) {
            // This name is what the lid control looks for, so it links the last unlocking stage to
            // the lid.
            if (u.off && u.off->name != "PW_Box[Unlocked_Closed]")
                v.problem("off", "must be named \"PW_Box[Unlocked_Closed]\" for the lid to open after unlocking");
            // The first stage moves the copies through the parent of no1, which would be null for
            // an object at the top of the scene.
            if (auto* copy = u.lookedUp("no1"); copy && !copy->parent())
                v.problem("no1", "the wheel copies need a parent to move into place");
        });
}

// Works in two stages told apart by the skin's name. The first needs all four screws out and the
// skin still on its first picture; the second needs the skin named PW_Box[NoBolt2]. In any other
// state the touch does nothing.
void Obj_PWBox_unlock::OnTouchUp() {
    if (named(upLeft, kScrewOut) && named(upRight, kScrewOut) && named(downLeft, kScrewOut) &&
        named(downRight, kScrewOut) && named(skin, "PW_Box[Alpha]")) {
        skin->setSprite(open);
        the<::GameManager>().say("*?!");
        the<::SoundScript>().PlaySound(&::SoundScript::unlockscrew);
        // The wheel group moves onto the close-up's marker.
        wheels_->setPosition(wheelsPlace_->position());
        // The group and its marker are siblings, so copying the local scale gives the group the
        // marker's size.
        wheels_->setEulerAngles(wheelsPlace_->eulerAngles());
        wheels_->setLocalScale(wheelsPlace_->localScale());
        pwButton_->setPosition(kParking);
        // Moving the parent of no1 carries along the copies that are its children; unlike the
        // wheel group, they keep their scale.
        SceneObject* copies = no[0]->parent();
        copies->setPosition(noPos->position());
        copies->setEulerAngles(noPos->eulerAngles());
        // Ends the touch here, so the second stage takes another touch even though the skin has
        // just changed.
        return;
    }
    if (named(skin, "PW_Box[NoBolt2]")) {
        skin->setSprite(off);
        the<::GameManager>().say("*..........");
        button->setPosition(kParking);
        // The wheels and their copies are parked one by one, not through the groups moved in the
        // first stage.
        for (SceneObject* o : n) o->setPosition(kParking);
        for (SceneObject* o : no) o->setPosition(kParking);
    }
}

// ---- screw ----

void screw::describe(ClassBuilder<screw>& c) {
    c.sceneSet("empty", &screw::empty)
        .shows("obj_PW_box", byTag("obj_PW_box"))
        .find("sul", &screw::sul, byTag("obj_PW_box", "upLeft"))
        .find("sur", &screw::sur, byTag("obj_PW_box", "upRight"))
        .find("sdl", &screw::sdl, byTag("obj_PW_box", "downLeft"))
        .find("sdr", &screw::sdr, byTag("obj_PW_box", "downRight"));
}

void screw::start() {
    // Which of the box's screws this one follows, by its own name (which never changes).
    const char* names[] = {"sul", "sur", "sdl", "sdr"};
    // With any other name follows_ stays -1, and update() then does nothing.
    for (int i = 0; i < 4; ++i)
        if (owner().name() == names[i]) follows_ = i;
}

void screw::update() {
    if (follows_ < 0) return;
    // The order must match names[] in start(), since follows_ indexes both: "sdl" gives 2 there
    // and the lower left screw here.
    static constexpr SceneObject* screw::*kScrews[] = {&screw::sul, &screw::sur, &screw::sdl, &screw::sdr};
    const SceneObject* followed = this->*kScrews[follows_];
    // The name is compared only when the followed screw shows another picture.
    const Sprite* shown = followed->sprite();
    // Comparing pointers is cheap enough for each update. A null sprite at the start equals the
    // initial seen_, and seenOut_ is already false, which is the right answer for it.
    if (shown != seen_) {
        seen_ = shown;
        seenOut_ = named(followed, kScrewOut);
    }
    // The copy is only ever emptied; nothing here puts its screw picture back.
    if (seenOut_) owner().setSprite(empty);
}
