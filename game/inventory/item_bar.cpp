/*
 * Keeps the collected items and draws them in twelve slots. Changing the list sets renewItems;
 * each slot sees the request in its own update, redraws itself and counts itself in renewItemsNo,
 * and the twelfth one ends the request. A first tap on a slot selects it, and a second tap shows
 * its item large before the camera with its remark. Slots are numbered from 1 in the order of
 * collecting, so a slot number is a position in the list and not an item id.
 */
#include "game/inventory/item_bar.h"

#include <algorithm>
#include <cmath>

#include "engine/fields.h"
#include "game/core/game_manager.h"
#include "game/core/sound_script.h"
#include "game/core/parking_and_fades.h"
#include "game/room/passage.h"
#include "game/room/wall_turning.h"

using namespace engine;

namespace {

// The comment of each item shown large, ids 1 to 11.
const char* const kItemComments[] = {
    "*A triangle key.", "*A circle key.", "*A square key.", "*A diamond key.", "*What does it mean?", "*A book.",
    "*A wire.",         "*A torch.",      "*A screwdriver.", "*A weird key.", "*What does it mean?",
};

// Slot number 1 to 12 of a slot name "01" to "12", else 0.
int slotNumber(const std::string& name) {
    // Exact two-character names only: "07" gives 7, while "7" gives 0.
    static const char* const names[] = {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12"};
    for (int i = 0; i < 12; ++i)
        if (name == names[i]) return i + 1;
    return 0;
}

// A name read as a decimal number, 0 when it is not one.
int decimalOrZero(const std::string& s) {
    // Nine digits at most, so the largest value, 999999999, still fits a 32-bit int.
    if (s.empty() || s.size() > 9) return 0;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return 0;
        v = v * 10 + (c - '0');
    }
    return v;
}
}  // namespace

// ---- ItemsMain ----

void ItemsMain::describe(ClassBuilder<ItemsMain>& c) {
    c.sceneSetEach("s##", &ItemsMain::s, 1)
        .sceneSet("empty", &ItemsMain::empty)
        .state("renewItems", &ItemsMain::renewItems)
        .state("renewItemsNo", &ItemsMain::renewItemsNo)
        .state("pressedItem", &ItemsMain::pressedItem)
        .state("items", &ItemsMain::items)
        .find("CamObj", &ItemsMain::CamObj, byTag("CamObj"))
        .find("MainCamera", &ItemsMain::MainCamera, byTag("MainCamera"))
        .shows("GameManager", ::GameManager::where())
        .find("wallDoor", "wallDoorScript", &ItemsMain::wallDoorScript, byTag("wallDoor"))
        .single<::GameManager>(nullptr, "GameManagerScript")
        .find("obj_key1", &ItemsMain::obj_key1, byTag("o1"))
        .find("obj_key2", &ItemsMain::obj_key2, byTag("o2"))
        .find("obj_key3", &ItemsMain::obj_key3, byTag("o3"))
        .find("obj_key4", &ItemsMain::obj_key4, byTag("o4"))
        .find("pwpaper", &ItemsMain::pwpaper, byTag("o5"))
        .find("book", &ItemsMain::book, byTag("o6"))
        .find("line", &ItemsMain::line, byTag("o7"))
        .find("flashlight", &ItemsMain::flashlight, byTag("o8"))
        .find("screwdriver", &ItemsMain::screwdriver, byTag("o9"))
        .find("finalkey", &ItemsMain::finalkey, byTag("o10"))
        .find("pwpaper2", &ItemsMain::pwpaper2, byTag("o11"))
        .check([](const ItemsMain& m, Validator& v) {
            // The count must be exactly twelve because a redraw request ends only when
            // renewItemsNo reaches 12; with fewer slots counting, it would not end at the twelfth
            // count in one round.
            int slots = 0;
            for (const SceneObject* child : m.owner().children())
                if (slotNumber(child->name()) && child->script<Items>()) ++slots;
            if (slots != 12) v.problem("items", "the item bar needs exactly twelve slots \"01\" to \"12\" with Items");
        });
}

// Expects a non-null x. The rotation is set in every case, but the position only when the rig
// faces one of the four walls or the player is in the inner room.
void ItemsMain::ShowItems(SceneObject* x) {
    x->setEulerAngles(CamObj->eulerAngles());
    if (wallDoorScript->isInRoom) {
        Vec3 m = MainCamera->position();
        x->setPosition({m.x, m.y, -13.36f});
        return;
    }
    float yaw = CamObj->eulerAngles().y;
    Vec3 c = CamObj->position();
    // The angle is compared within one degree, since it is a float, and straight ahead may read as
    // about 0 or about 360. At a yaw in between, such as 45, no branch applies and x stays where
    // it was.
    if ((yaw > -1 && yaw < 1) || (yaw > 359 && yaw < 361))
        x->setPosition({c.x, c.y, 3});
    else if (yaw > 89 && yaw < 91)
        x->setPosition({3, c.y, c.z});
    else if (yaw > 179 && yaw < 181)
        x->setPosition({c.x, c.y, -3});
    else if (yaw > 269 && yaw < 271)
        x->setPosition({-3, c.y, c.z});
}

int ItemsMain::selectedItem() const {
    // pressedItem counts from 1: with items {1, 9}, slot 2 gives item 9 and slot 3, being empty,
    // gives 0.
    if (pressedItem >= 1 && pressedItem <= static_cast<int>(items.size())) return items[pressedItem - 1];
    return 0;
}

const Sprite* ItemsMain::slotPicture(int id) const {
    return id >= 1 && id <= 12 ? s[static_cast<std::size_t>(id - 1)] : nullptr;
}

SceneObject* ItemsMain::inspectionObject(int id) const {
    // The order is that of the item ids, so book is id 6 and line is id 7; it must stay in line
    // with kItemComments.
    SceneObject* const objects[] = {obj_key1, obj_key2, obj_key3, obj_key4, pwpaper, book,
                                    line,     flashlight, screwdriver, finalkey, pwpaper2};
    return id >= 1 && id <= 11 ? objects[id - 1] : nullptr;
}

// The id must be 1 to 11, because ShowItems uses the inspection object without a null test.
// Nothing here stops an id from being added twice.
void ItemsMain::give(int id, ::SoundScript& sound, const char* comment) {
    items.push_back(id);
    renewItems = true;
    sound.PlaySound(sound.getitem);
    ShowItems(inspectionObject(id));
    say(comment);
}

// Later items move up a slot: taking 3 from {1, 3, 8} puts 8 in slot 2. The redraw is requested
// even if the id was not found, and it also clears the selection.
void ItemsMain::take(int id) {
    auto it = std::find(items.begin(), items.end(), id);
    if (it != items.end()) items.erase(it);
    renewItems = true;
}

void ItemsMain::say(const std::string& text) { the<::GameManager>().say(text); }

// ---- Items ----

void Items::describe(ClassBuilder<Items>& c) {
    c.shows("GameManager", ::GameManager::where())
        .shows("ItemsMain", byPath(".."))
        .find("ItemPress", &Items::ItemPress, byPath("../../itemPress"))
        .single<::GameManager>(nullptr, "GameManagerScript")
        .find("ItemsMainScript", &Items::ItemsMainScript, byPath(".."))
        .find("CamObj", "camObjScript", &Items::camObjScript, byTag("CamObj"))
        .state("thisItem", &Items::thisItem)
        .handler<&Items::OnTouchUp>("OnTouchUp")
        .check([](const Items& i, Validator& v) {
            if (!i.owner().image()) v.problem("thisItem", "a slot needs a UI image");
        });
}

void Items::start() {
    thisItem = owner().image();
}

void Items::update() {
    if (ItemsMainScript->renewItems) renew();
}

void Items::renew() {
    ::ItemsMain& m = *ItemsMainScript;
    // A redraw drops the selection and parks its marker, since the slot numbers may now stand for
    // other items. Every slot repeats this in the round, to the same effect.
    m.pressedItem = 0;
    ItemPress->setPosition(game::kFarParking);
    if (int n = slotNumber(owner().name())) {
        ++m.renewItemsNo;
        // With items {3, 8}, slot 01 shows picture 3, slot 02 picture 8, and slots 03 to 12 the
        // empty one.
        if (static_cast<int>(m.items.size()) < n)
            owner().setSprite(m.empty);
        else
            SetItem(m.items[n - 1]);
    }
    // Only the last slot to redraw ends the request; clearing it sooner would leave the remaining
    // slots with old pictures.
    if (m.renewItemsNo == 12) {
        m.renewItems = false;
        m.renewItemsNo = 0;
    }
}

void Items::SetItem(int x) {
    if (const Sprite* s = ItemsMainScript->slotPicture(x)) owner().setSprite(s);
}

void Items::OnTouchUp() {
    ::ItemsMain& m = *ItemsMainScript;
    // Built to match the slot names: 3 becomes "03" and 12 stays "12". With nothing selected it is
    // "00", which is none of the twelve names.
    std::string selected = (m.pressedItem <= 9 ? "0" : "") + std::to_string(m.pressedItem);
    if (selected == owner().name()) {
        // The selected slot again: show its item large.
        if (camObjScript->isMoveLeft || camObjScript->isMoveRight) return;
        // An empty slot can be selected too, so a second tap on it must stop before the list is
        // read past its end.
        if (static_cast<int>(m.items.size()) < m.pressedItem) return;
        int id = m.items[m.pressedItem - 1];
        // Id 12 has a slot picture but neither a remark nor an inspection object.
        if (id < 1 || id > 11) return;
        m.ShowItems(m.inspectionObject(id));
        the<::GameManager>().say(kItemComments[id - 1]);
        return;
    }
    // First tap on this slot: the marker moves to it and the slot becomes the selected one, with
    // nothing shown large yet.
    Vec3 p = owner().position();
    ItemPress->setPosition({p.x, p.y, p.z + 0.3f});
    m.pressedItem = decimalOrZero(owner().name());
}
