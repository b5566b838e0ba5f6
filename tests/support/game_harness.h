// The harness of the game's behaviour tests: the real game scripts on a scene document
// (the bundled room, a variant of it, or a small scene of its own), with the readers and
// moves every such test shares: the camera rig's yaw and its turns, the item bar's
// slots, the comment line and the objects' sprites. Paths are the game's own where it
// names them (game::room).
#pragma once

#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "game/hints/puzzle_chain.h"
#include "game/inventory/item_bar.h"
#include "game/register.h"
#include "game/room/wall_turning.h"
#include "tests/support/harness.h"

namespace testsupport {

// Where the things every behaviour test reaches stand; a test's namespace takes them all
// with `using namespace testsupport::places;`.
namespace places {
// The camera rig, its camera, and the touch blocker in front of the camera while the game
// takes no touches.
inline constexpr const char *kRig = game::room::kCamObj, *kCamera = "/CamObj/MainCamera",
                            *kBlocker = "/CamObj/MainCamera/CamBlocker";
// The HUD's turning buttons.
inline constexpr const char *kLeft = "/HUD/Left", *kRight = "/HUD/Right";
inline constexpr const char* kGameManager = "/GameManager";
// The item bar and the highlight on its selected slot.
inline constexpr const char *kBar = game::room::kItemsMain, *kHighlight = "/ItemBar/itemPress";
// "/ItemBar/ItemsMain/01" for 1.
inline std::string slot(int n) { return game::room::slotPath(n); }
}  // namespace places
using namespace places;

class GameHarness : public Harness {
public:
    explicit GameHarness(engine::SceneDocument doc, const engine::ScriptRegistry& registry = game::scripts(),
                         float frameSeconds = kFrameSeconds, engine::Settings settings = {},
                         engine::Platform platform = {})
        : Harness(registry, std::move(platform), std::move(settings), frameSeconds) {
        engine.load(std::move(doc));
    }

    // ---- the camera rig ----
    ::CamObj& rig() { return script<::CamObj>(kRig); }
    // In degrees, read back in [0, 360).
    float yaw() { return object(kRig).eulerAngles().y; }
    bool turning() { return rig().isMoveLeft || rig().isMoveRight; }
    // Presses a turning button and waits for the turn to end.
    void turn(const char* button) {
        tap(button);
        for (int i = 0; i < 60 && turning(); ++i) run();
        if (turning()) throw std::runtime_error("the turn did not end");
    }
    // Turns the shortest way (right when the wall is behind) until the rig faces `wallYaw`.
    void face(float wallYaw) {
        for (int i = 0; i < 3 && yaw() != wallYaw; ++i) {
            const float ahead = std::fmod(wallYaw - yaw() + 360.0f, 360.0f);
            turn(ahead > 180 ? kLeft : kRight);
        }
        if (yaw() != wallYaw) throw std::runtime_error("the rig did not reach yaw " + std::to_string(wallYaw));
    }

    // ---- the item bar ----
    ItemsMain& bar() { return script<ItemsMain>(kBar); }
    std::vector<int> items() { return bar().items; }
    void select(int n) { tap(slot(n)); }
    // Puts items into the list the way every giver does (appended, redraw requested) for
    // states that would take long to reach by play; the redraw runs in the next frame.
    void giveForTest(std::initializer_list<int> ids) {
        for (int id : ids) bar().items.push_back(id);
        bar().renewItems = true;
        run();
    }

    // ---- what the tests read ----
    std::string comment() { return scene().findWithTag("comment")->text()->text(); }
    // The object's sprite by name ("" for none).
    std::string sprite(std::string_view path) {
        const engine::Sprite* s = object(path).sprite();
        return s ? s->name : "";
    }
    // A sprite of the scene's assets; throws when there is none.
    const engine::Sprite* spriteAsset(std::string_view name) {
        const engine::Sprite* s = scene().assets().sprite(name);
        if (!s) throw std::runtime_error("no sprite " + std::string(name));
        return s;
    }
    bool active(std::string_view path) { return object(path).activeSelf(); }
    engine::Vec3 pos(std::string_view path) { return object(path).position(); }
};

}  // namespace testsupport
