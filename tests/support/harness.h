// The one harness every test that runs an engine builds on: an engine with a headless
// platform on the replay runner's screen (engine::Viewport's 1080x1920 reference) and step
// (platform::FrameClock::kReplayFrameSeconds), its trace recorded from the first frame on, and
// fingers that touch the screen at a point or at an object. The game's tests add the
// game's readers on top (tests/support/game_harness.h).
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "engine/engine.h"
#include "platform/common/program.h"
#include "tests/support/trace.h"

namespace testsupport {

// Seconds a test frame advances: the replay runner's step.
inline constexpr float kFrameSeconds = platform::FrameClock::kReplayFrameSeconds;
// The replay runner's screen, in pixels.
inline constexpr float kScreenWidth = engine::Viewport::kReferenceWidth;
inline constexpr float kScreenHeight = engine::Viewport::kReferenceHeight;

class Harness {
public:
    explicit Harness(const engine::ScriptRegistry& registry, engine::Platform platform = {},
                     engine::Settings settings = {}, float frameSeconds = kFrameSeconds)
        : engine(registry, std::move(platform), std::move(settings)), dt(frameSeconds) {
        engine.setTrace(&trace);
    }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    testsupport::Trace trace;  // declared first: the engine may trace until it is gone
    engine::Engine engine;
    float dt;  // seconds each run() frame advances

    // ---- the scene ----
    engine::Scene& scene() { return engine.scene(); }
    // The number of the latest frame run (0 before the first).
    [[nodiscard]] std::uint64_t frame() { return engine.host().frame; }
    // The object at a path; throws (failing the test) when the scene has none.
    engine::SceneObject& object(std::string_view path) {
        engine::SceneObject* o = scene().findPath(path);
        if (!o) throw std::runtime_error("no object at " + std::string(path));
        return *o;
    }
    template <class T>
    T& script(std::string_view path) {
        T* s = object(path).template script<T>();
        if (!s) throw std::runtime_error("no such script on " + std::string(path));
        return *s;
    }
    // Where a tap on the object lands (collider centre or UI rect centre); throws when it is
    // off screen.
    engine::Vec3 screenOf(std::string_view path) {
        auto p = scene().tapPoint(object(path));
        if (!p) throw std::runtime_error(std::string(path) + " is not on screen");
        return *p;
    }

    // ---- frames ----
    // Runs frames of `dt` seconds; frame() is then the number of the latest.
    void run(int frames = 1) { run(frames, dt); }
    // Runs frames of another length, in seconds.
    void run(int frames, float seconds) {
        for (int i = 0; i < frames; ++i) engine.frame(seconds);
    }
    // Runs frames until `done` holds, at most `limit`; whether it came to hold.
    bool runUntil(const std::function<bool()>& done, int limit = 2000) {
        for (int i = 0; i < limit && !done(); ++i) run();
        return done();
    }

    // ---- fingers ----
    // Raw touch events at a screen point in pixels; each is seen by the next frame run.
    void down(int id, engine::Vec3 p) { engine.input().push({engine::TouchEventKind::Down, id, p.x, p.y}); }
    void move(int id, engine::Vec3 p) { engine.input().push({engine::TouchEventKind::Move, id, p.x, p.y}); }
    void up(int id, engine::Vec3 p) { engine.input().push({engine::TouchEventKind::Up, id, p.x, p.y}); }
    void cancel(int id) { engine.input().push({engine::TouchEventKind::Cancel, id}); }

    // A finger on the object in the next frame, aimed now; runs that frame.
    void touchDown(std::string_view path, int id = 0) {
        down(id, screenOf(path));
        run();
    }
    // The finger lifts off the object in the next frame, aimed afresh (the view may be
    // turning); runs that frame.
    void touchUp(std::string_view path, int id = 0) {
        up(id, screenOf(path));
        run();
    }
    // Down at a point in one frame, up there in the next; returns the lift's frame.
    std::uint64_t tap(engine::Vec3 p, int id = 0) {
        down(id, p);
        run();
        up(id, p);
        run();
        return frame();
    }
    // Down on the object in one frame, up on it in the next, aimed afresh for the lift. A
    // UI press and a touch-up both land in the returned frame.
    std::uint64_t tap(std::string_view path, int id = 0) {
        touchDown(path, id);
        touchUp(path, id);
        return frame();
    }

    // The screen point of a world point, through the view camera.
    engine::Vec3 screenOfWorld(engine::Vec3 world) {
        engine::SceneObject* cam = scene().viewCamera();
        if (!cam) throw std::runtime_error("no view camera");
        auto p = scene().worldToScreen(*cam, world);
        if (!p) throw std::runtime_error("world point off screen");
        return *p;
    }
};

}  // namespace testsupport
