// The room's puzzle chain as one model: from any state of the game, the goal a player
// pursues next (what to tap, where it is, what must be selected first) and its name, by
// which the hint file gives that goal's three staged hints. The hints and the autoplayer
// both decide from it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "game/hints/game_state.h"

namespace game {

// Where things of the room stand, as the chain reads and names them.
namespace room {
inline constexpr const char* kCamObj = "/CamObj";
inline constexpr const char* kItemsMain = "/ItemBar/ItemsMain";
inline constexpr const char* kShelf = "/Room/Shelf";
inline constexpr const char* kWallDoor = "/Room/WallDoor";
inline constexpr const char* kHand = "/Room/InnerRoom/Hand";
inline constexpr const char* kWire = "/Room/PoleGroup/wire";
inline constexpr const char* kShelfKey = "/Room/PoleGroup/key1";
inline constexpr const char* kPlantKeyCopy = "/Room/Plant/key4";
inline constexpr const char* kTorch = "/Inspect/Torch/torch";

inline constexpr const char* kKeyholderView = "/CloseUps/KeyholderView";
inline constexpr const char* kPWBoxView = "/CloseUps/PWBoxView";
inline constexpr const char* kPwlockView = "/CloseUps/PwlockView";
inline constexpr const char* kPlantView = "/CloseUps/PlantView";
inline constexpr const char* kDonateView = "/CloseUps/DonateBoxView";

inline constexpr const char* kDoorOpenSprite = "WallDoor[Open]";

// The walls by the rig's yaw.
inline constexpr int kAnyWall = -1;
inline constexpr int kInnerRoom = -2;
inline constexpr int kKeyholderWall = 270;  // keyholder, password box
inline constexpr int kDoorWall = 180;       // wall door, code lock, plant
inline constexpr int kCoinWall = 0;         // coin box
inline constexpr int kShelfWall = 90;       // shelf, poles, exit

// The clues' answers, as a player reads them off the papers and the book.
inline constexpr int kCode[3] = {7, 2, 4};
inline constexpr const char* kPoleSolution[5] = {nullptr, "Wooden_Shelf[Rod01_Middle]", "Wooden_Shelf[Rod02_Bottom]",
                                                 "Wooden_Shelf[Rod03_Upper]", "Wooden_Shelf[Rod04_Middle]"};

// ItemsMain's field of each item's inspection object, by item id 1 to 11.
inline constexpr const char* kInspectionFields[12] = {"",     "obj_key1", "obj_key2",   "obj_key3",    "obj_key4", "pwpaper",
                                                      "book", "line",     "flashlight", "screwdriver", "finalkey", "pwpaper2"};

std::string itemName(int id);
// The item bar's slot 1 to 12.
std::string slotPath(int slot);
// Views and finds stand far out while put away.
inline bool parked(float x) { return x > 900; }
}  // namespace room

struct Goal {
    std::string id;    // the goal's name in the hint file ("door3-unlock")
    std::string what;  // what the player does, in words
    std::string path;  // what is tapped
    int wall = room::kAnyWall;  // the rig's yaw it is seen from, or room::kInnerRoom
    std::string view;           // a close-up view that must be open
    std::string opener;         // the room object that opens it
    int item = 0;               // the item that must be selected
};

// The next goal of the chain, or none once nothing is left to take, open or use.
std::optional<Goal> nextGoal(const GameState& s);
// Every goal nextGoal names, in the chain's order.
const std::vector<std::string>& goalIds();

}  // namespace game
