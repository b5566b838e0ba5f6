// The keys: the keyholder's four hooks (Obj_key) take and give back keys with a swing;
// the triangle key in the shelf box (key1Shelf), the circle key in the password box
// (key2box) and the diamond key in the plant (key4plant) are each given once.
#pragma once

#include <array>

#include "engine/field_types.h"
#include "engine/routine.h"

class Obj_key : public engine::Script {
public:
    std::array<engine::SceneObject*, 4> key{};  // key1 to key4: the hooks' mirrors
    const engine::Sprite* empty = nullptr;
    const engine::Sprite* k1 = nullptr;
    const engine::Sprite* k2 = nullptr;
    const engine::Sprite* k3 = nullptr;
    const engine::Sprite* k4 = nullptr;

    // Rocks `key` in nine relative steps of its roll over 0.31 s.
    engine::Routine SwingAnimation(engine::SceneObject* key);

    static void describe(engine::ClassBuilder<Obj_key>& c);

private:
    void OnTouchUp();
};

class key1Shelf : public engine::Script {
public:
    engine::SceneObject* KeyBox = nullptr;
    const engine::Sprite* empty = nullptr;
    const engine::Sprite* key1 = nullptr;
    const engine::Sprite* unlock = nullptr;
    bool CheckShow = false;
    bool isGet = false;

    void update() override;
    static void describe(engine::ClassBuilder<key1Shelf>& c);

private:
    void OnTouchUp();
};

class key2box : public engine::Script {
public:
    engine::SceneObject* BoxSkin = nullptr;
    const engine::Sprite* open = nullptr;
    const engine::Sprite* key2 = nullptr;
    const engine::Sprite* empty = nullptr;
    bool checkShow = false;
    bool isGet = false;

    void update() override;
    static void describe(engine::ClassBuilder<key2box>& c);

private:
    void OnTouchUp();
    // Where the key waits, hidden, beside the box.
    void hide();
};

class key4plant : public engine::Script {
public:
    const engine::Sprite* empty = nullptr;
    engine::SceneObject* key4Plant = nullptr;

    static void describe(engine::ClassBuilder<key4plant>& c);

private:
    void OnTouchUp();
};
