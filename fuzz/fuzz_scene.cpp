// Scene files: the bytes as a scene file's text. Bad text throws engine::SceneError from
// parsing or loading. A scene that loads runs the game's scripts for a few frames with
// taps on its first and last touchable objects and on one the input's hash picks, a
// reload and a drag across the view, then is dumped: a scene the loader accepted must run.
// Mutations edit the parsed JSON tree (json_mutator.h) as well as the bytes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/json_mutator.h"
#include "game/register.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;

void frames(engine::Engine& e, int n) {
    for (int i = 0; i < n; ++i) e.frame(kDt);
}

void tap(engine::Engine& e, int id, engine::Vec3 p) {
    e.input().push({engine::TouchEventKind::Down, id, p.x, p.y});
    frames(e, 1);
    e.input().push({engine::TouchEventKind::Up, id, p.x, p.y});
    frames(e, 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    engine::SceneDocument doc;
    try {
        doc = engine::parseSceneText(text, "fuzz.json", ESCAPE_ROOM_ASSET_DIR);
    } catch (const engine::SceneError&) {
        return 0;
    }

    fuzz::DiscardTrace trace;
    engine::Engine e(game::scripts(), engine::Platform{}, engine::Settings{});
    e.setTrace(&trace);
    e.setScreen(1080, 1920);
    try {
        e.load(std::move(doc));
    } catch (const engine::SceneError&) {
        return 0;
    }

    frames(e, 1);  // the scripts start
    if (e.hasScene()) {
        std::vector<engine::Vec3> points;
        for (const engine::SceneObject* o : e.scene().objects())
            if (o->activeInHierarchy())
                if (std::optional<engine::Vec3> p = e.scene().tapPoint(*o)) points.push_back(*p);
        if (!points.empty()) {
            // The first and last touchable objects, and one the input's hash chooses.
            tap(e, 0, points.front());
            tap(e, 1, points.back());
            tap(e, 1, points[std::hash<std::string>{}(text) % points.size()]);
        }
    }
    // A reload rebuilds the checked document; that cannot fail, whatever the scripts did.
    if (e.hasScene()) {
        e.scene().loadScene(e.scene().name());
        frames(e, 1);
    }
    e.input().push({engine::TouchEventKind::Down, 2, 540, 600});
    frames(e, 1);
    e.input().push({engine::TouchEventKind::Move, 2, 540, 1300});
    e.input().push({engine::TouchEventKind::Move, 3, 100, 100});  // a finger never put down
    frames(e, 1);
    e.input().push({engine::TouchEventKind::Up, 2, 540, 1300});
    frames(e, 3);

    std::string dumped = e.dump().dump();
    if (dumped.empty()) fuzz::broken("empty dump");
    return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
    return fuzz::jsonmut::mutate(data, size, maxSize, seed);
}

extern "C" std::size_t LLVMFuzzerCustomCrossOver(const std::uint8_t* a, std::size_t aSize, const std::uint8_t* b,
                                                 std::size_t bSize, std::uint8_t* out, std::size_t maxSize,
                                                 unsigned int seed) {
    return fuzz::jsonmut::crossOver(a, aSize, b, bSize, out, maxSize, seed);
}
