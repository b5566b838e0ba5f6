/*
 * Turns item ids and item bar slot numbers into readable names and scene paths.
 */
#include "game/room/layout.h"

namespace game::room {

namespace {
const char* const kItemNames[12] = {
    "",     "triangle key", "circle key", "square key",  "diamond key", "password paper",
    "book", "wire",         "torch",      "screwdriver", "weird key",   "second password paper"};
}  // namespace

// Ids outside 1 to 11 get a numbered name: 0 gives "item 0".
std::string itemName(int id) { return id >= 1 && id <= 11 ? kItemNames[id] : "item " + std::to_string(id); }

// Slot 3 gives "/ItemBar/ItemsMain/03"; slot 12 ends in "/12".
std::string slotPath(int slot) {
    std::string n = std::to_string(slot);
    return std::string(kItemsMain) + "/" + (slot < 10 ? "0" : "") + n;
}

}  // namespace game::room
