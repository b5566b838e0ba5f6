// Three small givers and reactors: the inspected book opens and closes (obj_book), the
// inspected torch opens and gives the screwdriver (obj_flashlight), the hand in the room
// gives the weird key (hand).
#pragma once

#include "engine/field_types.h"

class obj_book : public engine::Script {
public:
    const engine::Sprite* open = nullptr;
    const engine::Sprite* close = nullptr;

    static void describe(engine::ClassBuilder<obj_book>& c);

private:
    void OnTouchUp();
};

class obj_flashlight : public engine::Script {
public:
    const engine::Sprite* s8New = nullptr;
    const engine::Sprite* flashlight = nullptr;
    const engine::Sprite* flashlightOpen = nullptr;
    const engine::Sprite* flashlightUp = nullptr;

    static void describe(engine::ClassBuilder<obj_flashlight>& c);

private:
    void OnTouchUp();
    engine::SceneObject* view_ = nullptr;  // the close-up it parks once the torch is taken
};

class hand : public engine::Script {
public:
    const engine::Sprite* hand1 = nullptr;
    const engine::Sprite* hand2 = nullptr;

    static void describe(engine::ClassBuilder<hand>& c);

private:
    void OnTouchUp();
};
