// Shared helpers of the engine tests: the tests' harness (tests/support/harness.h) running
// a scene written inline as JSON with a test's own registry of script classes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine/engine.h"
#include "tests/support/harness.h"

namespace enginetest {

// A registry with no script classes, for scenes of plain objects.
inline const engine::ScriptRegistry& noScripts() {
    static const engine::ScriptRegistry r;
    return r;
}

// A registry of a test's own script classes, each by its name in the scene:
// registryOf<Lamp, Seeker>("Lamp", "Seeker"). One registry per list of classes.
template <class... Scripts, class... Names>
const engine::ScriptRegistry& registryOf(Names... names) {
    static_assert(sizeof...(Scripts) == sizeof...(Names), "a name for each script class");
    static const engine::ScriptRegistry r = [&] {
        engine::ScriptRegistry reg;
        (reg.add<Scripts>(names), ...);
        return reg;
    }();
    return r;
}

// A scene document from JSON text; messages name it "scene.json".
inline engine::SceneDocument sceneDocument(const std::string& json) {
    return engine::parseSceneText(json, "scene.json", ".");
}

// The harness running an inline scene on a screen of the given size; the scene's scripts
// first run in the first run().
class TestEngine : public testsupport::Harness {
public:
    TestEngine(const engine::ScriptRegistry& registry, const std::string& json,
               float screenWidth = testsupport::kScreenWidth, float screenHeight = testsupport::kScreenHeight,
               engine::Platform platform = {})
        : Harness(registry, std::move(platform)) {
        engine.setScreen(screenWidth, screenHeight);
        engine.load(sceneDocument(json));
    }
};

}  // namespace enginetest
