// Wire and poles: the wire (Wire), hung over four poles with the wire item, lets each
// pole (Pole) cycle bottom, middle, upper; the shelf box (ShelfBox) opens while the poles
// stand at the solution and shows the triangle key.
#pragma once

#include <array>

#include "engine/field_types.h"

class key1Shelf;
class ShelfBox;

class Wire : public engine::Script {
public:
    const engine::Sprite* wire = nullptr;
    const engine::Sprite* pole1u = nullptr;
    const engine::Sprite* pole2u = nullptr;
    const engine::Sprite* pole3u = nullptr;
    const engine::Sprite* pole4u = nullptr;
    std::array<engine::SceneObject*, 4> Pole{};  // Pole1 to Pole4
    ::ShelfBox* ShelfBoxScript = nullptr;

    static void describe(engine::ClassBuilder<Wire>& c);

private:
    void OnTouchUp();
};

class Pole : public engine::Script {
public:
    const engine::Sprite* pole1b = nullptr;
    const engine::Sprite* pole1m = nullptr;
    const engine::Sprite* pole1u = nullptr;
    const engine::Sprite* pole2b = nullptr;
    const engine::Sprite* pole2m = nullptr;
    const engine::Sprite* pole2u = nullptr;
    const engine::Sprite* pole3b = nullptr;
    const engine::Sprite* pole3m = nullptr;
    const engine::Sprite* pole3u = nullptr;
    const engine::Sprite* pole4b = nullptr;
    const engine::Sprite* pole4m = nullptr;
    const engine::Sprite* pole4u = nullptr;
    engine::SceneObject* Wire = nullptr;
    ::ShelfBox* ShelfBoxScript = nullptr;

    static void describe(engine::ClassBuilder<Pole>& c);

private:
    void OnTouchUp();
};

class ShelfBox : public engine::Script {
public:
    const engine::Sprite* box = nullptr;
    const engine::Sprite* empty = nullptr;
    engine::SceneObject* Wire = nullptr;
    std::array<engine::SceneObject*, 4> pole{};  // pole1 to pole4
    bool unlockCheck = false;
    ::key1Shelf* Key1ShelfScript = nullptr;

    // The solution check, while unlockCheck is raised.
    void update() override;
    static void describe(engine::ClassBuilder<ShelfBox>& c);
};
