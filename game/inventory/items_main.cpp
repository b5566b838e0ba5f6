/*
 * Registers the item bar's fields with the engine under their own names: the twelve slot pictures
 * and the empty one as values set in the scene, the redraw fields, the selected slot and the item
 * list as running state.
 */
#include "game/inventory/items_main.h"

using namespace engine;

void ItemsMain::describe(ClassBuilder<ItemsMain>& c) {
    c.sceneSet("s01", &ItemsMain::s01)
        .sceneSet("s02", &ItemsMain::s02)
        .sceneSet("s03", &ItemsMain::s03)
        .sceneSet("s04", &ItemsMain::s04)
        .sceneSet("s05", &ItemsMain::s05)
        .sceneSet("s06", &ItemsMain::s06)
        .sceneSet("s07", &ItemsMain::s07)
        .sceneSet("s08", &ItemsMain::s08)
        .sceneSet("s09", &ItemsMain::s09)
        .sceneSet("s10", &ItemsMain::s10)
        .sceneSet("s11", &ItemsMain::s11)
        .sceneSet("s12", &ItemsMain::s12)
        .sceneSet("empty", &ItemsMain::empty)
        .state("renewItems", &ItemsMain::renewItems)
        .state("renewItemsNo", &ItemsMain::renewItemsNo)
        .state("pressedItem", &ItemsMain::pressedItem)
        .state("items", &ItemsMain::items);
}
