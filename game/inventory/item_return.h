// Item inspection: each item's inspection object carries a return control (ItemReturn)
// that parks it again. Showing an item is ItemsMain::ShowItems.
#pragma once

#include "engine/field_types.h"

class ItemsMain;

class ItemReturn : public engine::Script {
public:

    static void describe(engine::ClassBuilder<ItemReturn>& c);

private:
    void OnTouchUp();
    engine::SceneObject* view_ = nullptr;  // the inspection object it parks
};
