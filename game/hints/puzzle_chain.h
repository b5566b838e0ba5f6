// The room's puzzle chain as one model: from any state of the game, the goal a player
// pursues next (what to tap, where it is, what must be selected first) and its name, by
// which the hint file gives that goal's three staged hints. The hints and the autoplayer
// both decide from it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "game/hints/game_state.h"
#include "game/room/layout.h"

namespace game {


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
