// The item bar: ItemsMain holds the collected item ids in order, the selected slot and the
// redraw request, the slot picture of every id and the inspection object of every item;
// each of the twelve slots (Items) redraws itself on request and handles taps on it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/field_types.h"

class CamObj;
class SoundScript;
class wallDoor;

class ItemsMain : public engine::Script {
public:
    // The scene's one item bar: the object tagged "ItemsMain".
    static engine::Lookup where() { return engine::byTag("ItemsMain"); }

    // The slot pictures s01 to s12 of the scene file, of item ids 1 to 12.
    std::array<const engine::Sprite*, 12> s{};
    const engine::Sprite* empty = nullptr;
    bool renewItems = false;
    int renewItemsNo = 0;
    int pressedItem = 0;
    std::vector<int> items;
    engine::SceneObject* CamObj = nullptr;
    engine::SceneObject* MainCamera = nullptr;

private:
    ::wallDoor* wallDoorScript = nullptr;

public:
    engine::SceneObject* obj_key1 = nullptr;
    engine::SceneObject* obj_key2 = nullptr;
    engine::SceneObject* obj_key3 = nullptr;
    engine::SceneObject* obj_key4 = nullptr;
    engine::SceneObject* pwpaper = nullptr;
    engine::SceneObject* book = nullptr;
    engine::SceneObject* line = nullptr;
    engine::SceneObject* flashlight = nullptr;
    engine::SceneObject* screwdriver = nullptr;
    engine::SceneObject* finalkey = nullptr;
    engine::SceneObject* pwpaper2 = nullptr;

    // Turns the inspection object x like the camera rig and stands it before the camera
    // at the wall faced, or in the inner room.
    void ShowItems(engine::SceneObject* x);

    // The item in the selected slot, or 0 when no slot is selected or it is empty.
    int selectedItem() const;
    // The slot picture of item id 1 to 12; null for any other id.
    const engine::Sprite* slotPicture(int id) const;
    // The inspection object of item id 1 to 11; null for any other id.
    engine::SceneObject* inspectionObject(int id) const;
    // Gives an item the way every finder does: appended, redraw requested, the get sound,
    // its inspection object shown before the camera, its remark on the comment line.
    void give(int id, ::SoundScript& sound, const char* comment);
    // Removes the first element equal to id and requests a redraw.
    void take(int id);
    void say(const std::string& text);

    static void describe(engine::ClassBuilder<ItemsMain>& c);
};

class Items : public engine::Script {
public:
    ::ItemsMain* ItemsMainScript = nullptr;
    engine::SceneObject* ItemPress = nullptr;
    ::CamObj* camObjScript = nullptr;
    engine::UIImage* thisItem = nullptr;

    void start() override;
    // The redraw, while ItemsMain.renewItems is set.
    void update() override;
    // Shows the slot picture of item id x; any other x keeps the picture.
    void SetItem(int x);

    static void describe(engine::ClassBuilder<Items>& c);

private:
    void OnTouchUp();
    // The frame's redraw, apart from the test every frame makes (kept cheap).
    [[gnu::noinline]] void renew();
};
