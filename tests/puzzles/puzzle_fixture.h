// Inventory and puzzle behaviour tests: the bundled room in play, with a finger that taps
// objects where a player would, turns to a wall with the HUD buttons, selects slots and
// opens close-ups through their room objects; plus short readers of what the tests assert.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "game/frame/game_manager.h"
#include "game/frame/staging.h"
#include "game/inventory/item_bar.h"
#include "game/room/wall_turning.h"
#include "tests/frame/fixture.h"
#include "tests/support/trace.h"
#include "tests/support/vec.h"

namespace puzzle_test {

inline constexpr const char* kBar = "/ItemBar/ItemsMain";
inline constexpr const char* kHighlight = "/ItemBar/itemPress";
inline constexpr const char* kRig = "/CamObj";
inline constexpr const char* kCamera = "/CamObj/MainCamera";
inline constexpr const char* kLeft = "/HUD/Left";
inline constexpr const char* kRight = "/HUD/Right";
// The password box: its close-up and the room's copy.
inline constexpr const char* kBoxView = "/CloseUps/PWBoxView";
inline constexpr const char* kSkin = "/CloseUps/PWBoxView/skin";
inline constexpr const char* kRoomBox = "/Room/PWBox";
inline constexpr const char* kButton = "/CloseUps/PWBoxView/button";
inline constexpr const char* kUnlock = "/CloseUps/PWBoxView/unlock";
inline constexpr const char* kLid = "/CloseUps/PWBoxView/lid";

// "/ItemBar/ItemsMain/01" for 1.
inline std::string slot(int n) { return std::string(kBar) + "/" + (n < 10 ? "0" : "") + std::to_string(n); }

// isAt for positions set from constants or copied from another object, isNear for those
// computed through a rotated parent.
using testsupport::isAt;
using testsupport::isNear;

// The wall yaw from which each room object with a close-up can be tapped.
inline float wallOf(std::string_view roomObject) {
    if (roomObject == "/Room/Keyholder" || roomObject == "/Room/PWBox") return 270;
    if (roomObject == "/Room/Pwlock" || roomObject == "/Room/Plant" || roomObject == "/Room/WallDoor") return 180;
    if (roomObject == "/Room/Donatebox") return 0;
    if (roomObject.starts_with("/Room/Shelf") || roomObject.starts_with("/Room/PoleGroup")) return 90;
    throw std::runtime_error("no wall known for " + std::string(roomObject));
}

// The room in play (see frame_test::playRoomJson); the opening fade is over when the
// constructor returns.
class Play : public frame_test::Game {
public:
    explicit Play(const engine::Json& scene = frame_test::playRoomJson(), float frameSeconds = 1.0f / 60.0f)
        : Game(frame_test::document(scene, "room.json"), game::scripts(), frameSeconds) {
        run(10);
    }

    // ---- touches ----
    // Finger down on the object in the next frame, aimed now.
    void touchDown(std::string_view path, int id = 0) {
        down(id, screenOf(path));
        run();
    }
    // Finger up on the object in the next frame, aimed afresh (the view may be turning).
    void touchUp(std::string_view path, int id = 0) {
        up(id, screenOf(path));
        run();
    }
    // A tap re-aimed for its lift; its touch-up frame is then frame().
    void tapObject(std::string_view path) {
        touchDown(path);
        touchUp(path);
    }
    void select(int n) { tapObject(slot(n)); }

    // ---- the camera rig ----
    float yaw() { return object(kRig).eulerAngles().y; }
    bool turning() {
        auto& rig = script<::CamObj>(kRig);
        return rig.isMoveLeft || rig.isMoveRight;
    }
    // Presses a turning button and waits for the turn to end.
    void turn(const char* button) {
        tapObject(button);
        for (int i = 0; i < 60 && turning(); ++i) run();
        if (turning()) throw std::runtime_error("the turn did not end");
    }
    void face(float wallYaw) {
        for (int i = 0; i < 3 && yaw() != wallYaw; ++i) {
            float d = std::fmod(wallYaw - yaw() + 360.0f, 360.0f);
            turn(d == 270 ? kLeft : kRight);
        }
        if (yaw() != wallYaw) throw std::runtime_error("the rig did not reach yaw " + std::to_string(wallYaw));
    }
    // Faces the object's wall and taps it: opens its close-up, or acts on it.
    void reach(std::string_view roomObject) {
        face(wallOf(roomObject));
        tapObject(roomObject);
    }

    // ---- the item bar ----
    ItemsMain& bar() { return script<ItemsMain>(kBar); }
    std::vector<int> items() { return bar().items; }
    // Puts items into the list the way every giver does (appended, redraw requested) for
    // states that would take long to reach by play; the redraw runs in the next frame.
    void giveForTest(std::initializer_list<int> ids) {
        for (int id : ids) bar().items.push_back(id);
        bar().renewItems = true;
        run();
    }
    // The slot pictures "01" to "12" by sprite name.
    std::vector<std::string> slotPictures() {
        std::vector<std::string> out;
        for (int n = 1; n <= 12; ++n) out.push_back(sprite(slot(n)));
        return out;
    }

    // ---- what the tests read ----
    engine::Vec3 pos(std::string_view path) { return object(path).position(); }
    std::string sprite(std::string_view path) {
        const engine::Sprite* s = object(path).sprite();
        return s ? s->name : "";
    }
    std::string comment() { return scene().findWithTag("comment")->text()->text(); }
    // The sounds played after frame `after`: {"getitem", ...}.
    std::vector<std::string> soundsSince(std::uint64_t after) { return trace.rests("sound", after + 1); }
};

using testsupport::Lines;

}  // namespace puzzle_test
