// Inventory and puzzle behaviour tests: the game's harness on the bundled room in play,
// opening close-ups through their room objects from the wall they stand at.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "game/core/game_manager.h"
#include "game/core/parking_and_fades.h"
#include "game/hints/puzzle_chain.h"
#include "tests/core/fixture.h"
#include "tests/support/game_harness.h"
#include "tests/support/trace.h"
#include "tests/support/vec.h"

namespace puzzle_test {

using namespace testsupport::places;
// The password box: its close-up and its parts there, and the room's copy.
inline constexpr const char *kBoxView = game::room::kPWBoxView, *kSkin = "/CloseUps/PWBoxView/skin",
                            *kButton = "/CloseUps/PWBoxView/button", *kUnlock = "/CloseUps/PWBoxView/unlock",
                            *kLid = "/CloseUps/PWBoxView/lid";
inline constexpr const char* kRoomBox = "/Room/PWBox";

// isAt for positions set from constants or copied from another object, isNear for those
// computed through a rotated parent.
using testsupport::isAt;
using testsupport::isNear;

// The wall yaw from which each room object with a close-up can be tapped.
inline float wallOf(std::string_view roomObject) {
    using namespace game::room;
    if (roomObject == "/Room/Keyholder" || roomObject == "/Room/PWBox") return kKeyholderWall;
    if (roomObject == "/Room/Pwlock" || roomObject == "/Room/Plant" || roomObject == kWallDoor) return kDoorWall;
    if (roomObject == "/Room/Donatebox") return kCoinWall;
    if (roomObject.starts_with(kShelf) || roomObject.starts_with("/Room/PoleGroup")) return kShelfWall;
    throw std::runtime_error("no wall known for " + std::string(roomObject));
}

// The room in play (see core_test::playRoomJson); the opening fade is over when the
// constructor returns.
class Play : public testsupport::GameHarness {
public:
    explicit Play(const engine::Json& scene = core_test::playRoomJson(), float frameSeconds = testsupport::kFrameSeconds)
        : GameHarness(core_test::document(scene, "room.json"), game::scripts(), frameSeconds) {
        run(10);
    }

    // Faces the object's wall and taps it: opens its close-up, or acts on it.
    void reach(std::string_view roomObject) {
        face(wallOf(roomObject));
        tap(roomObject);
    }
    // The slot pictures "01" to "12" by sprite name.
    std::vector<std::string> slotPictures() {
        std::vector<std::string> out;
        for (int n = 1; n <= 12; ++n) out.push_back(sprite(slot(n)));
        return out;
    }
    // The sounds played after frame `after`: {"getitem", ...}.
    std::vector<std::string> soundsSince(std::uint64_t after) { return trace.rests("sound", after + 1); }
};

using testsupport::Lines;

}  // namespace puzzle_test
