/*
 * Runs a shelf of four locked doors and the five finds behind them, with DoorMain as the flag
 * board between the two. A touched door raises the check flags of its finds, then unlocks, opens
 * or closes. In its own update() a find sees its flag, clears it, and moves beside the door or to
 * the parking place depending on the door's sprite. Taking a find sets its taken flag, which keeps
 * it parked from then on. Tables of member pointers hold the differences, so one piece of code
 * serves all doors and another all finds.
 */
#include "game/puzzles/shelf.h"

#include "engine/fields.h"
#include "game/core/sound_script.h"
#include "game/core/parking_and_fades.h"
#include "game/inventory/item_bar.h"

using namespace engine;
using game::kParking;

namespace {

// What sets one door apart. Sprites are assigned through the member pointers but recognised by the
// names beside them, so the two must agree; Door's validator checks that.
struct DoorRow {
    const char* name;
    // The item number that must be selected to unlock the door.
    int key;
    bool ::DoorMain::*unlockFlag;
    const Sprite* Door::*unlockSprite;
    const char* unlockName;
    const Sprite* Door::*openSprite;
    const char* openName;
    // The flag of the find behind this door, raised on each touch.
    bool ::DoorMain::*check1;
    bool ::DoorMain::*check2;  // door 4 raises two
};

// The object's name selects the row, so a renamed door stops responding. Keys 1 to 4 are the item
// numbers that the hooks in Obj_key hang and return.
const DoorRow kDoors[] = {
    {"door1", 1, &DoorMain::door01unlock, &Door::unlock01, "Wooden_Shelf[Door01_Close(Unlock)]", &Door::open01,
     "Wooden_Shelf[Door01_Open]", &DoorMain::pwpaperCheckShow, nullptr},
    {"door2", 2, &DoorMain::door02unlock, &Door::unlock02, "Wooden_Shelf[Door02_Close(Unlock)]", &Door::open02,
     "Wooden_Shelf[Door02_Open]", &DoorMain::bookCheckShow, nullptr},
    {"door3", 3, &DoorMain::door03unlock, &Door::unlock03, "Wooden_Shelf[Door03_Close(Unlock)]", &Door::open03,
     "Wooden_Shelf[Door03_Open]", &DoorMain::flashlightCheckShow, nullptr},
    {"door4", 4, &DoorMain::door04unlock, &Door::unlock04, "Wooden_Shelf[Door04_Close(Unlock)]", &Door::open04,
     "Wooden_Shelf[Door04_Open]", &DoorMain::wireCheckShow, &DoorMain::pwpaper2CheckShow},
};

const DoorRow* rowOf(const std::string& name) {
    for (const DoorRow& r : kDoors)
        if (name == r.name) return &r;
    // A null result means the object is none of the four doors; callers must test for it.
    return nullptr;
}

// The offset is added to the door's position: with the door at (2, 1, 0), this find appears at
// (1.3, 0.7, 0.9). The number after it is the item the player receives.
const ShelfFindConstants kPwpaper{"door1", "../door1", &Door::open01, &DoorMain::pwpaperCheckShow, &DoorMain::pwpaperGet, {-0.7f, -0.3f, 0.9f}, 5,
                             &ItemsMain::pwpaper, nullptr, "*What does it mean?"};
const ShelfFindConstants kBook{"door2", "../door2", &Door::open02, &DoorMain::bookCheckShow, &DoorMain::bookGet, {-0.5f, -0.05f, -0.9f}, 6,
                          &ItemsMain::book, nullptr, "*A book."};
const ShelfFindConstants kFlashlight{"door3", "../door3", &Door::open03, &DoorMain::flashlightCheckShow, &DoorMain::flashlightGet, {-0.7f, -1.1f, 0.5f},
                                8, &ItemsMain::flashlight, nullptr, "*A torch."};
// This find and the next share door 4, so each names the other's inspection object as the one to
// park when it is taken.
const ShelfFindConstants kLine{"door4", "../door4", &Door::open04, &DoorMain::wireCheckShow, &DoorMain::wireGet, {-0.8f, -1.1f, -1.2f}, 7,
                          &ItemsMain::line, &ItemsMain::pwpaper2, "*A wire."};
const ShelfFindConstants kPwpaper2{"door4", "../door4", &Door::open04, &DoorMain::pwpaper2CheckShow, &DoorMain::pwpaper2Get, {-0.7f, -1.1f, -0.6f}, 11,
                              &ItemsMain::pwpaper2, &ItemsMain::line, "*What does it mean?"};
}  // namespace

// ---- DoorMain ----

void DoorMain::describe(ClassBuilder<DoorMain>& c) {
    // Doors set the unlock and check flags; finds clear the check flags and set the taken ones. A
    // new find needs a flag of both these last kinds.
    c.state("door01unlock", &DoorMain::door01unlock)
        .state("door02unlock", &DoorMain::door02unlock)
        .state("door03unlock", &DoorMain::door03unlock)
        .state("door04unlock", &DoorMain::door04unlock)
        .state("bookGet", &DoorMain::bookGet)
        .state("wireGet", &DoorMain::wireGet)
        .state("flashlightGet", &DoorMain::flashlightGet)
        .state("pwpaperGet", &DoorMain::pwpaperGet)
        .state("pwpaper2Get", &DoorMain::pwpaper2Get)
        .state("bookCheckShow", &DoorMain::bookCheckShow)
        .state("flashlightCheckShow", &DoorMain::flashlightCheckShow)
        .state("pwpaperCheckShow", &DoorMain::pwpaperCheckShow)
        .state("wireCheckShow", &DoorMain::wireCheckShow)
        .state("pwpaper2CheckShow", &DoorMain::pwpaper2CheckShow);
}

// ---- Door ----

void Door::describe(ClassBuilder<Door>& c) {
    c.sceneSet("unlock01", &Door::unlock01)
        .sceneSet("open01", &Door::open01)
        .sceneSet("unlock02", &Door::unlock02)
        .sceneSet("open02", &Door::open02)
        .sceneSet("unlock03", &Door::unlock03)
        .sceneSet("open03", &Door::open03)
        .sceneSet("unlock04", &Door::unlock04)
        .sceneSet("open04", &Door::open04)
        .shows("DoorMain", byPath(".."))
        .single<::ItemsMain>("ItemsMain", "ItemsMainScript")
        .find("DoorMainScript", &Door::DoorMainScript, byPath(".."))
        .single<::SoundScript>("Sound", "SoundScript")
        .handler<&Door::OnTouchUp>("OnTouchUp")
        .check([](const Door& d, Validator& v) {
            // All four rows are checked on each door, since every Door carries the sprites of all
            // four.
            for (const DoorRow& r : kDoors) {
                const Sprite* u = d.*r.unlockSprite;
                const Sprite* o = d.*r.openSprite;
                if (u && u->name != r.unlockName) v.problem("", std::string("its closed-unlocked sprite of ") + r.name +
                                                                    " must be named \"" + r.unlockName + "\"");
                if (o && o->name != r.openName)
                    v.problem("", std::string("its open sprite of ") + r.name + " must be named \"" + r.openName + "\"");
            }
            // OnTouchUp() goes by the sprite's name, so a door starting on the unlocked picture
            // would open without its key.
            if (const DoorRow* r = rowOf(d.owner().name())) {
                const Sprite* start = d.owner().sprite();
                if (start && (start->name == r->unlockName || start->name == r->openName))
                    v.problem("", "a door must start locked, on a sprite named neither of its door's names");
            }
        });
}

// A door takes separate touches to unlock and to open. With item 1 selected, the first touch on
// door1 shows unlock01, the second open01 and the third unlock01 again. The key stays in the item
// list.
void Door::OnTouchUp() {
    const DoorRow* r = rowOf(owner().name());
    if (!r) return;
    ::DoorMain& flags = *DoorMainScript;
    // Raised even when the door stays locked; the find then looks at the door, sees no open sprite
    // and stays parked.
    flags.*r->check1 = true;
    if (r->check2) flags.*r->check2 = true;
    // Once the unlock flag is set, this branch is skipped, so a key left selected does not hinder
    // opening and closing.
    if (!(flags.*r->unlockFlag) && the<::ItemsMain>().selectedItem() == r->key) {
        flags.*r->unlockFlag = true;
        owner().setSprite(this->*r->unlockSprite);
        the<::SoundScript>().PlaySound(&::SoundScript::unlockfinal);
        return;
    }
    const Sprite* shown = owner().sprite();
    if (!shown) return;
    // A locked door's sprite has neither name, so without the key a touch changes no picture and
    // plays no sound.
    if (shown->name == r->unlockName) {
        owner().setSprite(this->*r->openSprite);
        the<::SoundScript>().PlaySound(&::SoundScript::shelfdooropen);
    } else if (shown->name == r->openName) {
        owner().setSprite(this->*r->unlockSprite);
        the<::SoundScript>().PlaySound(&::SoundScript::shelfdoorclose);
    }
}

// ---- the shelf finds ----

template <class T>
void ShelfFind::describeFind(ClassBuilder<T>& c, const ShelfFindConstants& constants) {
    // The paths make the finds and the doors siblings under the DoorMain object; moving one
    // elsewhere in the scene breaks these lookups.
    c.find(constants.door, &T::door, byPath(constants.doorPath))
        .sceneSet("open", &T::open)
        .shows("ItemsMain", ::ItemsMain::where())
        .template shows("DoorMain", byPath(".."))
        .template single<::ItemsMain>(nullptr, "ItemsMainScript")
        .find("DoorMainScript", &T::DoorMainScript, byPath(".."))
        .template single<::SoundScript>("Sound", "SoundScript")
        .template handler<&T::OnTouchUp>("OnTouchUp");
    // The lambda keeps a reference to the constants, so they must outlive the registration; the
    // tables passed here last for the whole program.
    c.check([&constants](const T& f, Validator& v) {
        // The find compares the door's sprite by identity with its own open sprite.
        const SceneObject* d = f.lookedUp(constants.door);
        const Door* door = d ? d->script<Door>() : nullptr;
        if (door && f.open != door->*constants.doorOpen)
            v.problem("open", std::string("must be the very sprite ") + constants.door + " shows when open");
    });
}

// Costs one flag test per update while no door has been touched.
void ShelfFind::update() {
    if (DoorMainScript->*constants_.checkShow) check();
}

void ShelfFind::check() {
    ::DoorMain& flags = *DoorMainScript;
    // Cleared first, so one touch on the door leads to one check.
    flags.*constants_.checkShow = false;
    // Closing the door or having taken the find both lead to parking, so an untaken find comes
    // back when the door is opened again.
    if (door->sprite() == open && !(flags.*constants_.taken))
        owner().setPosition(door->position() + constants_.offset);
    else
        owner().setPosition(kParking);
}

void ShelfFind::OnTouchUp() {
    ::DoorMain& flags = *DoorMainScript;
    // Keeps the item from being added to the list twice.
    if (flags.*constants_.taken) return;
    owner().setPosition(kParking);
    flags.*constants_.taken = true;
    ::ItemsMain& m = the<::ItemsMain>();
    m.items.push_back(constants_.item);
    m.renewItems = true;
    the<::SoundScript>().PlaySound(&::SoundScript::getitem);
    // Puts away the inspection view of the other find behind the same door before this one's is
    // shown; finds without such a partner have null here.
    if (constants_.parks) (m.*constants_.parks)->setPosition(game::kFarParking);
    m.ShowItems(m.*constants_.inspection);
    m.say(constants_.comment);
}

// Builds the constructor and describe() from the same constants, so a find's behaviour and its
// scene checks cannot drift apart.
#define ESCAPE_ROOM_SHELF_FIND_IMPL(Name, Constants) \
    Name::Name() : ShelfFind(Constants) {}         \
    void Name::describe(ClassBuilder<Name>& c) { describeFind(c, Constants); }

ESCAPE_ROOM_SHELF_FIND_IMPL(pwpaperShelf, kPwpaper)
ESCAPE_ROOM_SHELF_FIND_IMPL(bookShelf, kBook)
ESCAPE_ROOM_SHELF_FIND_IMPL(flashlightShelf, kFlashlight)
ESCAPE_ROOM_SHELF_FIND_IMPL(lineShelf, kLine)
ESCAPE_ROOM_SHELF_FIND_IMPL(pwpaper2Shelf, kPwpaper2)
