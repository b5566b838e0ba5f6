// Shared helpers of the engine tests: a trace sink that keeps every line, and an engine
// running a scene written inline as JSON with a test's own registry of script classes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"

namespace enginetest {

inline constexpr float kDt = 1.0f / 60.0f;

class RecordingTrace : public engine::TraceSink {
public:
    void line(const std::string& text) override { lines.push_back(text); }
    bool contains(std::string_view text) const {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
    std::vector<std::string> lines;
};

// A scene document from JSON text; messages name it "scene.json".
// A registry with no script classes, for scenes of plain objects.
inline const engine::ScriptRegistry& noScripts() {
    static const engine::ScriptRegistry r;
    return r;
}

inline void expectNear(engine::Vec3 got, engine::Vec3 want, float tolerance = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

inline engine::SceneDocument sceneDocument(const std::string& json) {
    return engine::parseSceneText(json, "scene.json", ".");
}

// An engine with a headless platform running an inline scene; the scene's scripts first
// run in the first frame().
class TestEngine {
public:
    TestEngine(const engine::ScriptRegistry& registry, const std::string& json, float screenWidth = 1080,
               float screenHeight = 1920, engine::Platform platform = {})
        : engine(registry, platform, engine::Settings{}) {
        engine.setScreen(screenWidth, screenHeight);
        engine.setTrace(&trace);
        engine.load(sceneDocument(json));
    }

    void frame(float dt = kDt) { engine.frame(dt); }
    void frames(int n, float dt = kDt) {
        for (int i = 0; i < n; ++i) engine.frame(dt);
    }
    std::uint64_t frameNumber() { return engine.host().frame; }

    engine::Scene& scene() { return engine.scene(); }
    // The object at a path; throws (failing the test) when the scene has none.
    engine::SceneObject& object(std::string_view path) {
        engine::SceneObject* o = engine.scene().findPath(path);
        if (!o) throw std::runtime_error("no object at " + std::string(path));
        return *o;
    }
    template <class T>
    T& script(std::string_view path) {
        T* s = object(path).script<T>();
        if (!s) throw std::runtime_error("no such script on " + std::string(path));
        return *s;
    }
    // The screen point a tap on the object uses; throws when it is off screen.
    engine::Vec3 screenPoint(std::string_view path) {
        auto p = engine.scene().tapPoint(object(path));
        if (!p) throw std::runtime_error(std::string(path) + " is off screen");
        return *p;
    }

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

    RecordingTrace trace;  // declared first: the engine may trace until it is gone
    engine::Engine engine;
};

}  // namespace enginetest
