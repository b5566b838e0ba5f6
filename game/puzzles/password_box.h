// The password box, played in its close-up: four screws (Obj_PWBox_Screw) come out with
// the screwdriver; the unlock control (Obj_PWBox_unlock) opens the box up, then unlocks
// it; the number wheels (Obj_PWBox_no) and the push button (Obj_PWBox_button) move; the
// lid control (Obj_PWBox_open) opens and closes the lid over the circle key; the return
// control (Obj_PWBox_return) closes the lid and sends the close-up away. The screw copies
// (screw) follow the close-up's screws on the box in the room. All state is in sprites.
#pragma once

#include <array>

#include "engine/field_types.h"

class key2box;

class Obj_PWBox_Screw : public engine::Script {
public:
    const engine::Sprite* empty = nullptr;

    static void describe(engine::ClassBuilder<Obj_PWBox_Screw>& c);

private:
    void OnTouchUp();
};

class Obj_PWBox_button : public engine::Script {
public:
    engine::SceneObject* skin = nullptr;
    const engine::Sprite* up = nullptr;
    const engine::Sprite* down = nullptr;

    static void describe(engine::ClassBuilder<Obj_PWBox_button>& c);

private:
    void OnTouchDown();
    void OnTouchUp();
};

class Obj_PWBox_no : public engine::Script {
public:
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
    std::array<engine::SceneObject*, 4> no{};  // no1 to no4: the wheels' copies

    static void describe(engine::ClassBuilder<Obj_PWBox_no>& c);

private:
    void OnTouchUp();
};

class Obj_PWBox_open : public engine::Script {
public:
    engine::SceneObject* skin = nullptr;
    const engine::Sprite* open = nullptr;
    const engine::Sprite* close = nullptr;
    ::key2box* Key2BoxScript = nullptr;

    static void describe(engine::ClassBuilder<Obj_PWBox_open>& c);

private:
    void OnTouchUp();
};

class Obj_PWBox_return : public engine::Script {
public:
    engine::SceneObject* obj_PWBox = nullptr;
    engine::SceneObject* skin = nullptr;
    const engine::Sprite* close = nullptr;
    ::key2box* Key2BoxScript = nullptr;

    static void describe(engine::ClassBuilder<Obj_PWBox_return>& c);

private:
    void OnTouchUp();
};

class Obj_PWBox_unlock : public engine::Script {
public:
    engine::SceneObject* skin = nullptr;
    engine::SceneObject* upLeft = nullptr;
    engine::SceneObject* upRight = nullptr;
    engine::SceneObject* downLeft = nullptr;
    engine::SceneObject* downRight = nullptr;
    engine::SceneObject* button = nullptr;
    std::array<engine::SceneObject*, 4> n{};  // n1 to n4: the wheels
    std::array<engine::SceneObject*, 4> no{};  // no1 to no4: the wheels' copies
    engine::SceneObject* noPos = nullptr;
    const engine::Sprite* open = nullptr;
    const engine::Sprite* off = nullptr;

    static void describe(engine::ClassBuilder<Obj_PWBox_unlock>& c);

private:
    void OnTouchUp();
    // What unlocking moves: the wheel group onto its marker, the red button away.
    engine::SceneObject* wheels_ = nullptr;
    engine::SceneObject* wheelsPlace_ = nullptr;
    engine::SceneObject* pwButton_ = nullptr;
};

class screw : public engine::Script {
public:
    const engine::Sprite* empty = nullptr;
    engine::SceneObject* sul = nullptr;
    engine::SceneObject* sur = nullptr;
    engine::SceneObject* sdl = nullptr;
    engine::SceneObject* sdr = nullptr;

    void start() override;
    void update() override;
    static void describe(engine::ClassBuilder<screw>& c);

private:
    int follows_ = -1;
    const engine::Sprite* seen_ = nullptr;
    bool seenOut_ = false;
};
