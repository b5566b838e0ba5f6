// The engine: runs one scene from its scene file, frame after frame, for a backend.
// A backend pushes touches into input(), calls frame(dt) and draws what the scene holds.
#pragma once

#include <memory>
#include <string>

#include "engine/scene.h"
#include "engine/scene_file.h"
#include "engine/script.h"
#include "engine/settings.h"

namespace engine {

class Engine {
public:
    // A new program run: class-wide script state goes back to its defaults.
    Engine(const ScriptRegistry& registry, Platform platform, Settings settings);
    ~Engine();

    // Builds the scene of a document (throws SceneError, leaving no scene). The scene's
    // scripts first run at the start of the next frame.
    void load(SceneDocument doc);

    // One frame of `dt` seconds: input snapshot, the scene's frame, then a pending load.
    void frame(float dt);

    Scene& scene() { return *scene_; }
    const Scene& scene() const { return *scene_; }
    bool hasScene() const { return scene_ != nullptr; }
    SceneHost& host() { return host_; }
    const SceneHost& host() const { return host_; }
    Input& input() { return input_; }
    const Settings& settings() const { return settings_; }
    void setTrace(TraceSink* sink) { host_.trace = sink; }
    void setScreen(float width, float height) { host_.viewport = Viewport::forScreen(width, height); }

    // The whole state as one JSON document (see the replay runner's dump).
    Json dump() const;

private:
    void reload();

    const ScriptRegistry& registry_;
    Settings settings_;
    Input input_;
    SceneHost host_;
    SceneDocument doc_;
    std::unique_ptr<Scene> scene_;
};

// The dump of one object.
Json dumpObject(const Scene& scene, const SceneObject& o);

}  // namespace engine
