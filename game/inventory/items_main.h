// ItemsMain: the item list, the selected slot and the redraw request of the item bar,
// with the slot picture of every item id.
#pragma once

#include <vector>

#include "engine/fields.h"

class ItemsMain : public engine::Script {
public:
    const engine::Sprite* s01 = nullptr;
    const engine::Sprite* s02 = nullptr;
    const engine::Sprite* s03 = nullptr;
    const engine::Sprite* s04 = nullptr;
    const engine::Sprite* s05 = nullptr;
    const engine::Sprite* s06 = nullptr;
    const engine::Sprite* s07 = nullptr;
    const engine::Sprite* s08 = nullptr;
    const engine::Sprite* s09 = nullptr;
    const engine::Sprite* s10 = nullptr;
    const engine::Sprite* s11 = nullptr;
    const engine::Sprite* s12 = nullptr;
    const engine::Sprite* empty = nullptr;
    bool renewItems = false;
    int renewItemsNo = 0;
    int pressedItem = 0;
    std::vector<int> items;

    static void describe(engine::ClassBuilder<ItemsMain>& c);
};
