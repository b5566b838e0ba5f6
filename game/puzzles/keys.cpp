/*
 * Moves keys between their finding places, the item list and the hooks. The finders hand over item
 * 1, 2 or 4 through give(), while a hook takes the selected key out of the list and later puts its
 * number back. The shelf and password box finders wait for a check flag to be raised; their next
 * update() then compares the box's sprite by identity and shows or hides the key. Sprites serve as
 * state throughout, so replacing a picture can change behaviour as well as looks.
 */
#include "game/puzzles/keys.h"

#include "engine/fields.h"
#include "game/core/sound_script.h"
#include "game/core/parking_and_fades.h"
#include "game/inventory/item_bar.h"
#include "game/puzzles/wire_poles.h"

using namespace engine;

// ---- Obj_key ----

void Obj_key::describe(ClassBuilder<Obj_key>& c) {
    c.findEach("key#", &Obj_key::key, byTag("key#"), 1)
        .sceneSet("empty", &Obj_key::empty)
        .sceneSet("k1", &Obj_key::k1)
        .sceneSet("k2", &Obj_key::k2)
        .sceneSet("k3", &Obj_key::k3)
        .sceneSet("k4", &Obj_key::k4)
        .single<::ItemsMain>("ItemsMain", "ItemsMainScript")
        .single<::SoundScript>("Sound", "SoundScript")
        .handler<&Obj_key::OnTouchUp>("OnTouchUp");
}

// Hanging needs both a selected item and an empty hook; any other touch tries to give a key back.
// An occupied hook therefore returns its key even while an item is selected, and an empty hook
// with nothing selected matches no key and stays as it is.
void Obj_key::OnTouchUp() {
    ::ItemsMain& m = the<::ItemsMain>();
    SceneObject& hook = owner();
    const Sprite* keys[] = {k1, k2, k3, k4};
    int selected = m.selectedItem();
    if (selected != 0 && hook.sprite() == empty) {
        if (selected >= 1 && selected <= 4) {
            // Item numbers 1 to 4 follow the order of keys[], so item 3 hangs keys[2], which is
            // k3.
            hook.setSprite(keys[selected - 1]);
            SwingAnimation(&hook);
            m.take(selected);
            the<::SoundScript>().PlaySound(&::SoundScript::key);
        } else {
            hook.setSprite(empty);
        }
    } else {
        for (int id = 1; id <= 4; ++id) {
            if (hook.sprite() != keys[id - 1]) continue;
            hook.setSprite(empty);
            m.items.push_back(id);
            m.renewItems = true;
            the<::SoundScript>().PlaySound(&::SoundScript::getitem);
            break;
        }
    }
    // This runs after both branches, so the mirror paired with the hook's name copies whatever the
    // hook shows now.
    const char* names[] = {"key1", "key2", "key3", "key4"};
    for (std::size_t i = 0; i < key.size(); ++i)
        if (hook.name() == names[i]) key[i]->setSprite(hook.sprite());
}

Routine Obj_key::SwingAnimation(SceneObject* key) {
    struct Step {
        float delta, waitAfter;
    };
    // The deltas add up to zero: the roll passes -0.5, -2, -1.5, 0.5, 1.5, 1, -0.5, -1 and ends at
    // 0 relative to its start. A changed table must keep that sum, or repeated swings leave the
    // key tilted.
    static const Step steps[] = {{-0.5f, 0.03f}, {-1.5f, 0.05f}, {0.5f, 0.05f}, {2.0f, 0.05f}, {1.0f, 0.03f},
                                 {-0.5f, 0.03f}, {-1.5f, 0.02f}, {-0.5f, 0.05f}, {1.0f, 0}};
    for (const Step& s : steps) {
        // The angles are read again after each wait, so the object must outlive the routine.
        Vec3 e = key->eulerAngles();
        key->setEulerAngles({e.x, e.y, e.z + s.delta});
        if (s.waitAfter > 0) co_await wait(s.waitAfter);
    }
}

// ---- key1Shelf ----

void key1Shelf::describe(ClassBuilder<key1Shelf>& c) {
    c.find("KeyBox", &key1Shelf::KeyBox, byPath("../box"))
        .sceneSet("empty", &key1Shelf::empty)
        .sceneSet("key1", &key1Shelf::key1)
        .sceneSet("unlock", &key1Shelf::unlock)
        .state("CheckShow", &key1Shelf::CheckShow)
        .state("isGet", &key1Shelf::isGet)
        .single<::ItemsMain>("ItemsMain", "ItemsMainScript")
        .single<::SoundScript>("Sound", "SoundScript")
        .handler<&key1Shelf::OnTouchUp>("OnTouchUp")
        .check([](const key1Shelf& k, Validator& v) {
            // update() compares pointers, so a different sprite with the same look would never
            // reveal the key.
            const SceneObject* box = k.lookedUp("KeyBox");
            const ShelfBox* s = box ? box->script<ShelfBox>() : nullptr;
            if (s && s->box != k.unlock) v.problem("unlock", "must be the very sprite the shelf box shows when open");
        });
}

void key1Shelf::update() {
    if (!CheckShow) return;
    CheckShow = false;
    owner().setSprite(KeyBox->sprite() == unlock && !isGet ? key1 : empty);
}

void key1Shelf::OnTouchUp() {
    // The key can be taken only while its picture is showing, and isGet keeps later checks from
    // showing it again.
    if (owner().sprite() != key1 || isGet) return;
    owner().setSprite(empty);
    isGet = true;
    the<::ItemsMain>().give(1, the<::SoundScript>(), "*A triangle key.");
}

// ---- key2box ----

void key2box::describe(ClassBuilder<key2box>& c) {
    c.find("BoxSkin", &key2box::BoxSkin, byPath("../skin"))
        .sceneSet("open", &key2box::open)
        .sceneSet("key2", &key2box::key2)
        .sceneSet("empty", &key2box::empty)
        .state("checkShow", &key2box::checkShow)
        .state("isGet", &key2box::isGet)
        .single<::ItemsMain>("ItemsMain", "ItemsMainScript")
        .single<::SoundScript>("Sound", "SoundScript")
        .handler<&key2box::OnTouchUp>("OnTouchUp");
}

void key2box::hide() {
    // Both places are worked out from the skin, so repeated calls do not drift: with the skin at
    // (4, 2, 1) the key hides at (3, 1.24, 1) and shows at (4.03, 1.15, 1.6).
    Vec3 s = BoxSkin->position();
    owner().setPosition({s.x - 1, s.y - 0.76f, s.z});
}

void key2box::update() {
    // The lid and return controls raise this flag after changing the skin.
    if (!checkShow) return;
    checkShow = false;
    if (BoxSkin->sprite() == open && !isGet) {
        owner().setSprite(key2);
        Vec3 s = BoxSkin->position();
        owner().setPosition({s.x + 0.03f, s.y - 0.85f, s.z + 0.6f});
    } else {
        owner().setSprite(empty);
        hide();
    }
}

void key2box::OnTouchUp() {
    if (isGet || owner().sprite() != key2) return;
    owner().setSprite(empty);
    hide();
    isGet = true;
    the<::ItemsMain>().give(2, the<::SoundScript>(), "*A circle key.");
}

// ---- key4plant ----

void key4plant::describe(ClassBuilder<key4plant>& c) {
    c.sceneSet("empty", &key4plant::empty)
        .shows("ItemsMain", ::ItemsMain::where())
        .find("key4Plant", &key4plant::key4Plant, byTag("key4Plant"))
        .single<::ItemsMain>(nullptr, "ItemsMainScript")
        .single<::SoundScript>("Sound", "SoundScript")
        .handler<&key4plant::OnTouchUp>("OnTouchUp");
}

void key4plant::OnTouchUp() {
    // No taken flag is kept here; moving the key to the parking place is what ends the find.
    owner().setPosition(game::kParking);
    key4Plant->setSprite(empty);
    the<::ItemsMain>().give(4, the<::SoundScript>(), "*A diamond key.");
}
