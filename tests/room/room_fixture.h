// Room-view behaviour tests: the game's harness on the bundled room in play.
#pragma once

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/scene_file.h"
#include "game/core/parking_and_fades.h"
#include "game/hints/puzzle_chain.h"
#include "game/register.h"
#include "game/room/close_up.h"
#include "game/room/passage.h"
#include "game/room/wall_turning.h"
#include "tests/core/fixture.h"
#include "tests/support/game_harness.h"
#include "tests/support/vec.h"

namespace room_test {

using namespace testsupport::places;
inline constexpr const char* kMarker = "/CamObj/MainCamera/Location";
inline constexpr const char* kBlack = "/FadeCanvas/Black";
inline constexpr const char* kDoor = game::room::kWallDoor;
inline constexpr const char* kRoomBack = "/Room/InnerRoom/RoomBack";

// One program run on the bundled room. The first frames are run at once, so the scene
// has started and its opening fade from black is over.
class Room : public testsupport::GameHarness {
public:
    // The room in play: the title screen and the introductory clip are left out.
    Room() : GameHarness(core_test::document(core_test::playRoomJson(), "room.json")) { run(10); }

    engine::UIImage& black() { return *object(kBlack).image(); }
};

// Room positions are set from constants, never computed: isAt compares them exactly.
using testsupport::isAt;

}  // namespace room_test
