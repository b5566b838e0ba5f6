// The wall code lock: a keypad (obj_pwlock_n) types digits into the shared code of the
// six-place display (NumDisplay); the E key wipes a wrong code; the enter control
// (obj_pwlock_enter) opens the wall door on the three-digit solution; the return control
// (obj_pwlock_return) clears the code and puts the close-up away.
#pragma once

#include <array>
#include <vector>

#include "engine/field_types.h"
#include "engine/routine.h"

class NumDisplay : public engine::Script {
public:
    // The display pictures of the digits 0 to 9 (nd0 to nd9 in the scene file).
    std::array<const engine::Sprite*, 10> nd{};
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
    std::array<engine::SceneObject*, 6> places_{};
};

class obj_pwlock_n : public engine::Script {
public:
    const engine::Sprite* empty = nullptr;
    // The pressed pictures of the keys 0 to 9 (n0 to n9 in the scene file).
    std::array<const engine::Sprite*, 10> n{};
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
