/*
 * Puts an inspected item away: releasing a touch on the control moves its parent object to the far
 * parking position, leaving items and selection as they are.
 */
#include "game/inventory/item_return.h"

#include "engine/fields.h"
#include "game/core/parking_and_fades.h"
#include "game/inventory/item_bar.h"

using namespace engine;

void ItemReturn::describe(ClassBuilder<ItemReturn>& c) {
    c.shows("ItemPress", byTag("ItemPress"))
        .single<::ItemsMain>("ItemsMain", "ItemsMainScript")
        .uses(&ItemReturn::view_, byPath(".."))
        .handler<&ItemReturn::OnTouchUp>("OnTouchUp");
}

void ItemReturn::OnTouchUp() { view_->setPosition(game::kFarParking); }
