// The room's layout, as the scripts, the puzzle chain, the checker and the tests name it:
// where its things stand (their paths), its walls by the rig's yaw, where the camera
// stands, and the clues' answers.
#pragma once

#include <string>

#include "engine/math.h"

namespace game {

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

// Where the camera stands: at the room's centre, and in the inner room past the wall door
// (looking back at yaw 180); the walk in shows the inner room from kInnerRoomEntryZ on, the
// walk out the room from kRoomEntryZ.
inline constexpr float kCameraHeight = 4.95f;
inline constexpr double kInnerRoomZ = -10.73;
inline constexpr float kInnerRoomEntryZ = -9.73f;
inline constexpr float kRoomEntryZ = -2;
inline constexpr engine::Vec3 kRoomCamera{0, kCameraHeight, 0};
inline constexpr engine::Vec3 kInnerRoomCamera{0, kCameraHeight, static_cast<float>(kInnerRoomZ)};
inline constexpr float kInnerRoomYaw = 180;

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

}  // namespace game
