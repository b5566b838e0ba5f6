/*
 * Three touch reactions that use the sprite currently shown as their whole state. The book flips
 * between two pictures, the torch goes from closed to open to emptied, and the hand goes from
 * holding the key to empty. The torch and the hand add an item to the bar, and changing the sprite
 * in the same touch keeps them from giving it twice.
 */
#include "game/puzzles/book_torch_hand.h"

#include "engine/fields.h"
#include "game/core/sound_script.h"
#include "game/inventory/item_bar.h"

using namespace engine;

// ---- obj_book ----

void obj_book::describe(ClassBuilder<obj_book>& c) {
    c.sceneSet("open", &obj_book::open)
        .sceneSet("close", &obj_book::close)
        .handler<&obj_book::OnTouchUp>("OnTouchUp")
        .check([](const obj_book& b, Validator& v) {
            // The touch handler recognises the closed book by this name; under another name the
            // book would be set to close at each tap and not open.
            if (b.close && b.close->name != "Book[Close]") v.problem("close", "must be the sprite named \"Book[Close]\"");
        });
}

void obj_book::OnTouchUp() {
    const Sprite* shown = owner().sprite();
    // Anything but the closed picture, including no sprite at all, turns to closed.
    owner().setSprite(shown && shown->name == "Book[Close]" ? open : close);
}

// ---- obj_flashlight ----

void obj_flashlight::describe(ClassBuilder<obj_flashlight>& c) {
    c.sceneSet("s8New", &obj_flashlight::s8New)
        .single<::ItemsMain>("ItemsMain", "ItemsMainScript")
        .sceneSet("flashlight", &obj_flashlight::flashlight)
        .sceneSet("flashlightOpen", &obj_flashlight::flashlightOpen)
        .sceneSet("flashlightUp", &obj_flashlight::flashlightUp)
        .single<::SoundScript>("Sound", "SoundScript")
        .uses(&obj_flashlight::view_, byPath(".."))
        .handler<&obj_flashlight::OnTouchUp>("OnTouchUp");
}

// The first tap opens the torch and the second gives the screwdriver; after that flashlightUp
// matches neither branch and taps do nothing.
void obj_flashlight::OnTouchUp() {
    const Sprite* shown = owner().sprite();
    if (shown == flashlight) {
        owner().setSprite(flashlightOpen);
    } else if (shown == flashlightOpen) {
        ::ItemsMain& m = the<::ItemsMain>();
        m.items.push_back(9);
        // Index 7 is the slot picture of item 8, the torch, so the redraw requested next shows its
        // new picture as well as the added screwdriver.
        m.s[7] = s8New;
        m.renewItems = true;
        owner().setSprite(flashlightUp);
        the<::SoundScript>().PlaySound(&::SoundScript::getitem);
        // The torch's close-up is moved away before the screwdriver is shown in front of the
        // camera.
        view_->setPosition({99, 99, 99});
        m.ShowItems(m.screwdriver);
        m.say("*A screwdriver.");
    }
}

// ---- hand ----

void hand::describe(ClassBuilder<hand>& c) {
    c.sceneSet("hand1", &hand::hand1)
        .sceneSet("hand2", &hand::hand2)
        .single<::ItemsMain>("ItemsMain", "ItemsMainScript")
        .single<::SoundScript>("Sound", "SoundScript")
        .handler<&hand::OnTouchUp>("OnTouchUp");
}

void hand::OnTouchUp() {
    if (owner().sprite() != hand1) return;
    owner().setSprite(hand2);
    the<::ItemsMain>().give(10, the<::SoundScript>(), "*A weird key.");
}
