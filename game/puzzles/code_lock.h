// The wall code lock: a keypad (obj_pwlock_n) types digits into the shared code of the
// six-place display (NumDisplay); the E key wipes a wrong code; the enter control
// (obj_pwlock_enter) opens the wall door on the three-digit solution; the return control
// (obj_pwlock_return) clears the code and puts the close-up away.
#pragma once

#include <vector>

#include "engine/field_types.h"
#include "engine/routine.h"

class NumDisplay : public engine::Script {
public:
    const engine::Sprite* nd1 = nullptr;
    const engine::Sprite* nd2 = nullptr;
    const engine::Sprite* nd3 = nullptr;
    const engine::Sprite* nd4 = nullptr;
    const engine::Sprite* nd5 = nullptr;
    const engine::Sprite* nd6 = nullptr;
    const engine::Sprite* nd7 = nullptr;
    const engine::Sprite* nd8 = nullptr;
    const engine::Sprite* nd9 = nullptr;
    const engine::Sprite* nd0 = nullptr;
    const engine::Sprite* empty = nullptr;
    std::vector<int> code;
    bool renewCode = false;
    // The lock's solution: three digits, set in the scene; the E key and the enter
    // control both compare the code with it.
    std::vector<int> solution;

    void update() override;
    // The display picture of digit x (0 to 9); null for any other value.
    const engine::Sprite* GetSprite(int x) const;
    bool isSolution() const;

    static void describe(engine::ClassBuilder<NumDisplay>& c);

private:
    // The six places of the display, left to right.
    engine::SceneObject* place1_ = nullptr;
    engine::SceneObject* place2_ = nullptr;
    engine::SceneObject* place3_ = nullptr;
    engine::SceneObject* place4_ = nullptr;
    engine::SceneObject* place5_ = nullptr;
    engine::SceneObject* place6_ = nullptr;
};

class obj_pwlock_n : public engine::Script {
public:
    const engine::Sprite* empty = nullptr;
    const engine::Sprite* n1 = nullptr;
    const engine::Sprite* n2 = nullptr;
    const engine::Sprite* n3 = nullptr;
    const engine::Sprite* n4 = nullptr;
    const engine::Sprite* n5 = nullptr;
    const engine::Sprite* n6 = nullptr;
    const engine::Sprite* n7 = nullptr;
    const engine::Sprite* n8 = nullptr;
    const engine::Sprite* n9 = nullptr;
    const engine::Sprite* n0 = nullptr;
    const engine::Sprite* nE = nullptr;
    ::NumDisplay* NumDisplayScript = nullptr;

    // Shows the key at rest 0.1 s from now.
    engine::Routine EndPress();

    static void describe(engine::ClassBuilder<obj_pwlock_n>& c);

private:
    void OnTouchDown();
    void OnTouchUp();
    // The key's digit (0 to 9), 10 for the E key, -1 for any other name.
    int keyOf() const;
    const engine::Sprite* pressedSprite(int key) const;
};

class obj_pwlock_enter : public engine::Script {
public:
    engine::SceneObject* WallDoor = nullptr;
    ::NumDisplay* NumDisplayScript = nullptr;
    const engine::Sprite* open = nullptr;

    static void describe(engine::ClassBuilder<obj_pwlock_enter>& c);

private:
    void OnTouchUp();
    engine::SceneObject* view_ = nullptr;  // the close-up it puts away
};

class obj_pwlock_return : public engine::Script {
public:
    ::NumDisplay* NumDisplayScript = nullptr;

    static void describe(engine::ClassBuilder<obj_pwlock_return>& c);

private:
    void OnTouchUp();
    engine::SceneObject* view_ = nullptr;  // the close-up it puts away
};
