// Shared helpers of the engine tests: an engine running a scene written inline as JSON with
// a test's own registry of script classes, its trace recorded (tests/support/trace.h) and
// its objects found by path (tests/support/scene_access.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "tests/support/scene_access.h"
#include "tests/support/trace.h"

namespace enginetest {

inline constexpr float kDt = 1.0f / 60.0f;

// A registry with no script classes, for scenes of plain objects.
inline const engine::ScriptRegistry& noScripts() {
    static const engine::ScriptRegistry r;
    return r;
}

// A scene document from JSON text; messages name it "scene.json".
inline engine::SceneDocument sceneDocument(const std::string& json) {
    return engine::parseSceneText(json, "scene.json", ".");
}

// An engine with a headless platform running an inline scene; the scene's scripts first
// run in the first frame().
class TestEngine : public testsupport::SceneAccess<TestEngine> {
public:
    TestEngine(const engine::ScriptRegistry& registry, const std::string& json, float screenWidth = 1080,
               float screenHeight = 1920, engine::Platform platform = {})
        : engine(registry, platform, engine::Settings{}) {
        engine.setScreen(screenWidth, screenHeight);
        engine.setTrace(&trace);
        engine.load(sceneDocument(json));
    }

    // Runs one frame; it hides SceneAccess::frame(), the number of the latest frame run,
    // which goes by frameNumber() here.
    void frame(float dt = kDt) { engine.frame(dt); }
    void frames(int n, float dt = kDt) {
        for (int i = 0; i < n; ++i) engine.frame(dt);
    }
    std::uint64_t frameNumber() { return SceneAccess::frame(); }

    void down(int id, float x, float y) { engine.input().push({engine::TouchEventKind::Down, id, x, y}); }
    void move(int id, float x, float y) { engine.input().push({engine::TouchEventKind::Move, id, x, y}); }
    void up(int id, float x, float y) { engine.input().push({engine::TouchEventKind::Up, id, x, y}); }
    void cancel(int id) { engine.input().push({engine::TouchEventKind::Cancel, id}); }
    // A touch down in one frame and up in the next, at one point.
    void tap(float x, float y, int id = 0) {
        down(id, x, y);
        frame();
        up(id, x, y);
        frame();
    }

    testsupport::Trace trace;  // declared first: the engine may trace until it is gone
    engine::Engine engine;
};

}  // namespace enginetest
