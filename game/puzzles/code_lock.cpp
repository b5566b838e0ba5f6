/*
 * Runs the wall door's keypad. The digit keys append to the code list in NumDisplay, which the
 * display, the enter key and the return control share, and whoever changes the list sets renewCode
 * so that the display redraws in its next update. Enter compares the list with the scene's
 * solution and, if it matches, gives the door its unlocked sprite and parks the close-up. Leaving
 * by the return control throws away what was typed.
 */
#include "game/puzzles/code_lock.h"

#include "engine/fields.h"
#include "game/core/sound_script.h"
#include "game/core/parking_and_fades.h"
#include "game/room/passage.h"

using namespace engine;
using game::kParking;

// ---- NumDisplay ----

void NumDisplay::describe(ClassBuilder<NumDisplay>& c) {
    c.sceneSetEach("nd#", &NumDisplay::nd, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0})
        .sceneSet("empty", &NumDisplay::empty)
        .state("code", &NumDisplay::code)
        .state("renewCode", &NumDisplay::renewCode)
        .sceneSet("solution", &NumDisplay::solution)
        .usesEach(&NumDisplay::places_, byPath("nd#"), 1)
        .check([](const NumDisplay& d, Validator& v) {
            // Enter can only succeed with three digits that the keys can type, so any other
            // solution would make the lock impossible to open.
            bool digits = d.solution.size() == 3;
            for (int x : d.solution) digits = digits && x >= 0 && x <= 9;
            if (!digits) v.problem("solution", "the lock's solution must be exactly three digits 0 to 9");
        });
}

// The digit itself is the index, so nd[0] is the picture of 0; a value outside 0 to 9 gives null.
const Sprite* NumDisplay::GetSprite(int x) const { return x >= 0 && x <= 9 ? nd[static_cast<std::size_t>(x)] : nullptr; }

// Order and length both count: for 7 2 4, neither 7 4 2 nor 7 2 4 4 passes.
bool NumDisplay::isSolution() const { return code.size() == 3 && code == solution; }

void NumDisplay::update() {
    if (!renewCode) return;
    renewCode = false;
    // All places are blanked first, so a shorter or cleared code leaves no old digits behind.
    // Digits beyond the last place are not drawn but stay in code and still count in isSolution.
    for (SceneObject* place : places_) place->setSprite(empty);
    for (std::size_t i = 0; i < places_.size() && i < code.size(); ++i) places_[i]->setSprite(GetSprite(code[i]));
}

// ---- obj_pwlock_n ----

void obj_pwlock_n::describe(ClassBuilder<obj_pwlock_n>& c) {
    c.sceneSet("empty", &obj_pwlock_n::empty)
        .sceneSetEach("n#", &obj_pwlock_n::n, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0})
        .sceneSet("nE", &obj_pwlock_n::nE)
        .find("NumDisplay", "NumDisplayScript", &obj_pwlock_n::NumDisplayScript, byPath("../numDisplay"))
        .single<::SoundScript>("Sound", "SoundScript")
        .handler<&obj_pwlock_n::OnTouchDown>("OnTouchDown")
        .handler<&obj_pwlock_n::OnTouchUp>("OnTouchUp");
}

// Maps the object's name to its key: 0 to 9 for the digits, 10 for nE, and -1 for any other name.
int obj_pwlock_n::keyOf() const {
    static const char* const names[] = {"no1", "no2", "no3", "no4", "no5", "no6", "no7", "no8", "no9", "no0", "nE"};
    static const int keys[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 10};
    for (int i = 0; i < 11; ++i)
        if (owner().name() == names[i]) return keys[i];
    return -1;
}

// Needs a key from 0 to 10; callers rule out -1 first, as it would index outside the array.
const Sprite* obj_pwlock_n::pressedSprite(int key) const { return key == 10 ? nE : n[static_cast<std::size_t>(key)]; }

void obj_pwlock_n::OnTouchDown() {
    the<::SoundScript>().PlaySound(&::SoundScript::pwcode);
    ::NumDisplay& display = *NumDisplayScript;
    int key = keyOf();
    if (key >= 0 && key <= 9) {
        owner().setSprite(pressedSprite(key));
        // There is no upper limit here: a fourth digit is added too, and the code then fails until
        // it is wiped.
        display.code.push_back(key);
    } else if (key == 10) {
        owner().setSprite(nE);
        // The wipe key leaves a correct code standing and clears any other.
        if (!display.isSolution()) display.code.clear();
    }
    EndPress();
    display.renewCode = true;
}

// Only shows the pressed picture again; the digit was already added on touch down, so a tap counts
// once.
void obj_pwlock_n::OnTouchUp() {
    int key = keyOf();
    if (key >= 0) owner().setSprite(pressedSprite(key));
    EndPress();
}

// Blanks the key a tenth of a second later. Touch down and touch up each start one, and an overlap
// does no harm because both set the same sprite.
Routine obj_pwlock_n::EndPress() {
    co_await wait(0.1f);
    owner().setSprite(empty);
}

// ---- obj_pwlock_enter ----

void obj_pwlock_enter::describe(ClassBuilder<obj_pwlock_enter>& c) {
    c.shows("NumDisplay", byPath("../numDisplay"))
        .find("WallDoor", &obj_pwlock_enter::WallDoor, byTag("wallDoor"))
        .find("NumDisplayScript", &obj_pwlock_enter::NumDisplayScript, byPath("../numDisplay"))
        .sceneSet("open", &obj_pwlock_enter::open)
        .single<::SoundScript>("Sound", "SoundScript")
        .uses(&obj_pwlock_enter::view_, byPath(".."))
        .handler<&obj_pwlock_enter::OnTouchUp>("OnTouchUp")
        .check([](const obj_pwlock_enter& e, Validator& v) {
            // Compares the sprite pointers, not the names, and skips the test if the door or its
            // script is not found.
            const SceneObject* door = e.lookedUp("WallDoor");
            const wallDoor* d = door ? door->script<wallDoor>() : nullptr;
            if (d && d->unlock != e.open) v.problem("open", "must be the very sprite the wall door takes as unlocked");
        });
}

void obj_pwlock_enter::OnTouchUp() {
    ::NumDisplay& display = *NumDisplayScript;
    // A wrong code changes nothing: the digits stay, the close-up stays open and no sound plays.
    if (!display.isSolution()) return;
    WallDoor->setSprite(open);
    // Emptied and redrawn so that the keypad is blank if it is opened again.
    display.code.clear();
    display.renewCode = true;
    view_->setPosition(kParking);
    the<::SoundScript>().PlaySound(&::SoundScript::UnlockDoor);
}

// ---- obj_pwlock_return ----

void obj_pwlock_return::describe(ClassBuilder<obj_pwlock_return>& c) {
    c.find("NumDisplay", "NumDisplayScript", &obj_pwlock_return::NumDisplayScript, byPath("../numDisplay"))
        .uses(&obj_pwlock_return::view_, byPath(".."))
        .handler<&obj_pwlock_return::OnTouchUp>("OnTouchUp");
}

// The door is left as it is; only the unfinished entry is dropped before the close-up is parked.
void obj_pwlock_return::OnTouchUp() {
    NumDisplayScript->code.clear();
    NumDisplayScript->renewCode = true;
    view_->setPosition(kParking);
}
