#include "game/inventory/item_return.h"

#include "game/frame/staging.h"
#include "game/inventory/item_bar.h"

using namespace engine;

void ItemReturn::describe(ClassBuilder<ItemReturn>& c) {
    c.state("ItemPress", &ItemReturn::ItemPress)
        .state("ItemsMain", &ItemReturn::ItemsMain)
        .state("ItemsMainScript", &ItemReturn::ItemsMainScript)
        .handler<&ItemReturn::OnTouchUp>("OnTouchUp")
        .tags({"ItemPress", "ItemsMain"})
        .paths({".."});
}

void ItemReturn::start() {
    ItemPress = findWithTag("ItemPress");
    ItemsMain = findWithTag("ItemsMain");
    ItemsMainScript = ItemsMain->script<::ItemsMain>();
}

void ItemReturn::OnTouchUp() { findRelative("..")->setPosition(game::kFarParking); }
