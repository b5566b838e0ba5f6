// Room-view behaviour tests: the real game scripts on the bundled room, a recorded trace,
// and a finger that taps room objects and UI buttons where a player would.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/scene_file.h"
#include "game/frame/staging.h"
#include "game/register.h"
#include "game/room/close_up.h"
#include "game/room/passage.h"
#include "game/room/wall_turning.h"
#include "tests/frame/fixture.h"
#include "tests/support/scene_access.h"
#include "tests/support/trace.h"
#include "tests/support/vec.h"

namespace room_test {

inline constexpr const char* kRig = "/CamObj";
inline constexpr const char* kCamera = "/CamObj/MainCamera";
inline constexpr const char* kMarker = "/CamObj/MainCamera/Location";
inline constexpr const char* kLeft = "/HUD/Left";
inline constexpr const char* kRight = "/HUD/Right";
inline constexpr const char* kBlack = "/FadeCanvas/Black";
inline constexpr const char* kDoor = "/Room/WallDoor";
inline constexpr const char* kRoomBack = "/Room/InnerRoom/RoomBack";

// One program run on the bundled room. The first frames are run at once, so the scene
// has started and its opening fade from black is over.
class Room : public testsupport::SceneAccess<Room> {
public:
    Room() : engine(game::scripts(), engine::Platform{}, engine::Settings{}) {
        engine.setTrace(&trace);
        // The room in play: the title screen and the introductory clip are left out.
        engine.load(frame_test::document(frame_test::playRoomJson(), "room.json"));
        run(10);
    }

    testsupport::Trace trace;
    engine::Engine engine;

    void run(int frames = 1) {
        for (int i = 0; i < frames; ++i) engine.frame(1.0f / 60.0f);
    }
    // Runs frames until `done` holds, at most `limit`; whether it came to hold.
    template <class F>
    bool runUntil(F done, int limit = 120) {
        for (int i = 0; i < limit && !done(); ++i) run();
        return done();
    }

    const engine::Sprite* sprite(std::string_view name) {
        const engine::Sprite* s = scene().assets().sprite(name);
        if (!s) throw std::runtime_error("no sprite " + std::string(name));
        return s;
    }

    // Where a tap on the object lands now; throws when it is off screen.
    // Finger down on the object in the next frame.
    void down(std::string_view path) {
        engine::Vec3 p = screenOf(path);
        engine.input().push({engine::TouchEventKind::Down, 0, p.x, p.y});
        run();
    }
    // Finger up on the object in the next frame (aimed afresh: the view may be turning).
    void up(std::string_view path) {
        engine::Vec3 p = screenOf(path);
        engine.input().push({engine::TouchEventKind::Up, 0, p.x, p.y});
        run();
    }
    // Down in one frame, up in the next; the up frame is the latest frame run.
    void tap(std::string_view path) {
        down(path);
        up(path);
    }
    // UI buttons are pressed the same way: down and up on their rect's centre.
    void press(std::string_view path) { tap(path); }

    // ---- what the tests read ----
    float yaw() { return object(kRig).eulerAngles().y; }
    ::CamObj& rig() { return script<::CamObj>(kRig); }
    bool turning() { return rig().isMoveLeft || rig().isMoveRight; }
    engine::UIImage& black() { return *object(kBlack).image(); }
    std::string comment() { return scene().findWithTag("comment")->text()->text(); }
    engine::Vec3 position(std::string_view path) { return object(path).position(); }

    // Turns right (a press and the whole turn) until the rig faces `wallYaw`.
    void face(float wallYaw) {
        for (int i = 0; i < 4 && yaw() != wallYaw; ++i) {
            press(kRight);
            run(40);
        }
        if (yaw() != wallYaw) throw std::runtime_error("the rig did not reach yaw " + std::to_string(wallYaw));
    }
};

// Room positions are set from constants, never computed: isAt compares them exactly.
using testsupport::isAt;

}  // namespace room_test
