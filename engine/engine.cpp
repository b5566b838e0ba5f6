/*
 * Runs one scene frame by frame and turns its state into JSON. The constructor ties the host to
 * this object's settings and input, and that same host goes into each scene built. A frame moves
 * the clock, takes the input snapshot, runs the scene and only then acts on a scene load asked for
 * meanwhile. The document stays with the engine, so a reload builds from it again. The dump
 * functions work on a const scene and write one JSON object for each scene object.
 */
#include "engine/engine.h"

#include <iostream>

#include "engine/fields.h"

namespace engine {

Engine::Engine(const ScriptRegistry& registry, Platform platform, Settings settings)
    : registry_(registry), settings_(std::move(settings)) {
    registry_.startProgram();
    host_.platform = platform;
    // The host keeps the addresses of members of this object, so they must stay in place as long
    // as anything uses the host.
    host_.settings = &settings_;
    host_.input = &input_;
}

Engine::~Engine() = default;

void Engine::load(SceneDocument doc) {
    // Goes first so that a throwing build leaves scene_ null, not the old scene beside a new
    // document.
    scene_.reset();
    doc_ = std::move(doc);
    scene_ = buildScene(doc_, registry_, host_);
}

void Engine::reload() {
    // Tear everything down before building it anew; the document was checked when first
    // loaded, so the rebuild cannot fail.
    scene_.reset();
    scene_ = buildScene(doc_, registry_, host_);
}

void Engine::frame(float dt) {
    // The clock moves even with no scene, and dump() then still reports frame and time.
    ++host_.frame;
    host_.time += dt;
    host_.deltaTime = dt;
    input_.beginFrame();
    if (!scene_) return;
    scene_->runFrame();
    // Waits until runFrame has returned, because a reload destroys the scene whose scripts were
    // just running.
    if (!host_.pendingLoad.empty()) {
        std::string name = std::move(host_.pendingLoad);
        // A moved-from string has no guaranteed content; clearing it keeps the request from being
        // served again next frame.
        host_.pendingLoad.clear();
        if (name == scene_->name())
            reload();
        else
            std::cerr << "warning: no scene named \"" << name << "\" to load; the scene is \"" << scene_->name()
                      << "\"\n";
    }
}

Json dumpObject(const Scene& scene, const SceneObject& o) {
    Json j;
    j["path"] = o.path();
    j["name"] = o.name();
    j["tag"] = o.tag();
    j["layer"] = o.layer();
    j["active"] = o.activeSelf();
    j["activeInHierarchy"] = o.activeInHierarchy();
    j["position"] = FieldTraits<Vec3>::dump(o.position());
    j["euler"] = FieldTraits<Vec3>::dump(o.eulerAngles());
    j["sprite"] = o.sprite() ? Json(o.sprite()->name) : Json(nullptr);
    if (auto p = scene.tapPoint(o)) j["screen"] = Json::array({p->x, p->y});
    if (o.button()) j["button"] = o.button()->binding;
    if (o.text()) {
        j["text"] = o.text()->text();
        Color c = o.text()->color();
        j["color"] = Json::array({c.r, c.g, c.b, c.a});
    }
    if (o.image()) {
        Color c = o.image()->color();
        j["color"] = Json::array({c.r, c.g, c.b, c.a});
        j["alpha"] = o.image()->displayAlpha();
    }
    if (o.videoPlayer()) {
        const VideoPlayer& v = *o.videoPlayer();
        j["video"] = {{"clip", v.clip() ? Json(v.clip()->name) : Json(nullptr)},
                      {"playing", v.isPlaying()},
                      {"frame", v.frame()},
                      {"frameCount", v.frameCount()},
                      {"textureReleased", v.textureReleased()}};
    }
    if (!o.scripts().empty()) {
        Json scripts = Json::object();
        for (auto& s : o.scripts()) {
            Json fields = Json::object();
            for (const FieldInfo& f : s->classInfo().fields) fields[f.name] = f.dump(*s);
            scripts[s->classInfo().name] = std::move(fields);
        }
        j["scripts"] = std::move(scripts);
    }
    return j;
}

Json dumpState(const Scene& scene) {
    Json j;
    j["frame"] = scene.host().frame;
    j["time"] = scene.host().time;
    Json objects = Json::array();
    for (const SceneObject* o : scene.objects()) objects.push_back(dumpObject(scene, *o));
    j["objects"] = std::move(objects);
    return j;
}

Json Engine::dump() const {
    if (scene_) return dumpState(*scene_);
    // The same top-level keys as with a scene, so a reader needs no special case.
    Json j;
    j["frame"] = host_.frame;
    j["time"] = host_.time;
    j["objects"] = Json::array();
    return j;
}

}  // namespace engine
