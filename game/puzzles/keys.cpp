#include "game/puzzles/keys.h"

#include "game/frame/sound_script.h"
#include "game/frame/staging.h"
#include "game/inventory/item_bar.h"
#include "game/puzzles/wire_poles.h"

using namespace engine;


// ---- Obj_key ----

void Obj_key::describe(ClassBuilder<Obj_key>& c) {
    c.state("key1", &Obj_key::key1)
        .state("key2", &Obj_key::key2)
        .state("key3", &Obj_key::key3)
        .state("key4", &Obj_key::key4)
        .sceneSet("empty", &Obj_key::empty)
        .sceneSet("k1", &Obj_key::k1)
        .sceneSet("k2", &Obj_key::k2)
        .sceneSet("k3", &Obj_key::k3)
        .sceneSet("k4", &Obj_key::k4)
        .state("ItemsMain", &Obj_key::ItemsMain)
        .state("ItemsMainScript", &Obj_key::ItemsMainScript)
        .state("Sound", &Obj_key::Sound)
        .state("SoundScript", &Obj_key::SoundScript)
        .handler<&Obj_key::OnTouchUp>("OnTouchUp")
        .tags({"key1", "key2", "key3", "key4", "ItemsMain", "Sound"});
}

void Obj_key::start() {
    key1 = findWithTag("key1");
    key2 = findWithTag("key2");
    key3 = findWithTag("key3");
    key4 = findWithTag("key4");
    ItemsMain = findWithTag("ItemsMain");
    ItemsMainScript = ItemsMain->script<::ItemsMain>();
    Sound = findWithTag("Sound");
    SoundScript = Sound->script<::SoundScript>();
}

void Obj_key::OnTouchUp() {
    ::ItemsMain& m = *ItemsMainScript;
    SceneObject& hook = owner();
    const Sprite* keys[] = {k1, k2, k3, k4};
    int selected = m.selectedItem();
    if (selected != 0 && hook.sprite() == empty) {
        if (selected >= 1 && selected <= 4) {
            hook.setSprite(keys[selected - 1]);
            SwingAnimation(&hook);
            m.take(selected);
            SoundScript->PlaySound(SoundScript->key);
        } else {
            hook.setSprite(empty);
        }
    } else {
        for (int id = 1; id <= 4; ++id) {
            if (hook.sprite() != keys[id - 1]) continue;
            hook.setSprite(empty);
            m.items.push_back(id);
            m.renewItems = true;
            SoundScript->PlaySound(SoundScript->getitem);
            break;
        }
    }
    SceneObject* mirrors[] = {key1, key2, key3, key4};
    const char* names[] = {"key1", "key2", "key3", "key4"};
    for (int i = 0; i < 4; ++i)
        if (hook.name() == names[i]) mirrors[i]->setSprite(hook.sprite());
}

Routine Obj_key::SwingAnimation(SceneObject* key) {
    struct Step {
        float delta, waitAfter;
    };
    static const Step steps[] = {{-0.5f, 0.03f}, {-1.5f, 0.05f}, {0.5f, 0.05f}, {2.0f, 0.05f}, {1.0f, 0.03f},
                                 {-0.5f, 0.03f}, {-1.5f, 0.02f}, {-0.5f, 0.05f}, {1.0f, 0}};
    for (const Step& s : steps) {
        Vec3 e = key->eulerAngles();
        key->setEulerAngles({e.x, e.y, e.z + s.delta});
        if (s.waitAfter > 0) co_await wait(s.waitAfter);
    }
}

// ---- key1Shelf ----

void key1Shelf::describe(ClassBuilder<key1Shelf>& c) {
    c.state("KeyBox", &key1Shelf::KeyBox)
        .sceneSet("empty", &key1Shelf::empty)
        .sceneSet("key1", &key1Shelf::key1)
        .sceneSet("unlock", &key1Shelf::unlock)
        .state("CheckShow", &key1Shelf::CheckShow)
        .state("isGet", &key1Shelf::isGet)
        .state("ItemsMain", &key1Shelf::ItemsMain)
        .state("ItemsMainScript", &key1Shelf::ItemsMainScript)
        .state("Sound", &key1Shelf::Sound)
        .state("SoundScript", &key1Shelf::SoundScript)
        .handler<&key1Shelf::OnTouchUp>("OnTouchUp")
        .tags({"ItemsMain", "Sound"})
        .paths({"../box"})
        .check([](const key1Shelf& k, Validator& v) {
            const SceneObject* box = resolveRelative(const_cast<SceneObject*>(&k.owner()), "../box");
            const ShelfBox* s = box ? box->script<ShelfBox>() : nullptr;
            if (s && s->box != k.unlock) v.problem("unlock", "must be the very sprite the shelf box shows when open");
        });
}

void key1Shelf::start() {
    KeyBox = findRelative("../box");
    ItemsMain = findWithTag("ItemsMain");
    ItemsMainScript = ItemsMain->script<::ItemsMain>();
    Sound = findWithTag("Sound");
    SoundScript = Sound->script<::SoundScript>();
}

void key1Shelf::update() {
    if (!CheckShow) return;
    CheckShow = false;
    owner().setSprite(KeyBox->sprite() == unlock && !isGet ? key1 : empty);
}

void key1Shelf::OnTouchUp() {
    if (owner().sprite() != key1 || isGet) return;
    owner().setSprite(empty);
    isGet = true;
    ItemsMainScript->give(1, *SoundScript, ItemsMainScript->obj_key1, "*A triangle key.");
}

// ---- key2box ----

void key2box::describe(ClassBuilder<key2box>& c) {
    c.state("BoxSkin", &key2box::BoxSkin)
        .sceneSet("open", &key2box::open)
        .sceneSet("key2", &key2box::key2)
        .sceneSet("empty", &key2box::empty)
        .state("checkShow", &key2box::checkShow)
        .state("isGet", &key2box::isGet)
        .state("ItemsMain", &key2box::ItemsMain)
        .state("ItemsMainScript", &key2box::ItemsMainScript)
        .state("Sound", &key2box::Sound)
        .state("SoundScript", &key2box::SoundScript)
        .handler<&key2box::OnTouchUp>("OnTouchUp")
        .tags({"ItemsMain", "Sound"})
        .paths({"../skin"});
}

void key2box::start() {
    BoxSkin = findRelative("../skin");
    ItemsMain = findWithTag("ItemsMain");
    ItemsMainScript = ItemsMain->script<::ItemsMain>();
    Sound = findWithTag("Sound");
    SoundScript = Sound->script<::SoundScript>();
}

void key2box::hide() {
    Vec3 s = BoxSkin->position();
    owner().setPosition({s.x - 1, s.y - 0.76f, s.z});
}

void key2box::update() {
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
    ItemsMainScript->give(2, *SoundScript, ItemsMainScript->obj_key2, "*A circle key.");
}

// ---- key4plant ----

void key4plant::describe(ClassBuilder<key4plant>& c) {
    c.sceneSet("empty", &key4plant::empty)
        .state("ItemsMain", &key4plant::ItemsMain)
        .state("key4Plant", &key4plant::key4Plant)
        .state("ItemsMainScript", &key4plant::ItemsMainScript)
        .state("Sound", &key4plant::Sound)
        .state("SoundScript", &key4plant::SoundScript)
        .handler<&key4plant::OnTouchUp>("OnTouchUp")
        .tags({"ItemsMain", "key4Plant", "Sound"});
}

void key4plant::start() {
    ItemsMain = findWithTag("ItemsMain");
    key4Plant = findWithTag("key4Plant");
    ItemsMainScript = ItemsMain->script<::ItemsMain>();
    Sound = findWithTag("Sound");
    SoundScript = Sound->script<::SoundScript>();
}

void key4plant::OnTouchUp() {
    owner().setPosition(game::kParking);
    key4Plant->setSprite(empty);
    ItemsMainScript->give(4, *SoundScript, ItemsMainScript->obj_key4, "*A diamond key.");
}
