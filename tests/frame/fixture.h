// Behaviour-test fixture: a running engine with the real game scripts, a recorded trace,
// and fingers to touch the screen with. Scenes are the bundled room (optionally with a
// few objects added) or a small inline JSON scene.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "engine/engine.h"
#include "engine/scene_file.h"
#include "game/register.h"
#include "tests/support/paths.h"
#include "tests/support/scene_access.h"
#include "tests/support/trace.h"

namespace frame_test {

// The bundled room as JSON, to add test objects to before loading it. Its hint file is
// named by its full path, so that a copy written to another folder still finds it.
inline engine::Json roomJson() {
    std::ifstream f(testsupport::roomPath());
    if (!f) throw std::runtime_error("cannot read " + testsupport::roomPath());
    std::stringstream ss;
    ss << f.rdbuf();
    engine::Json room = engine::Json::parse(ss.str());
    room["assets"]["texts"]["hints"]["file"] = testsupport::scenePath("hints.json");
    return room;
}

inline engine::SceneDocument document(const engine::Json& scene, const std::string& name = "test.json") {
    return engine::parseSceneText(scene.dump(), name, testsupport::assetDir());
}

inline engine::SceneDocument roomDocument() { return engine::readSceneFile(testsupport::roomPath()); }

// The child of a scene-file object with the given name (for adding objects under it).
inline engine::Json& childNamed(engine::Json& objects, std::string_view name) {
    for (engine::Json& o : objects)
        if (o.value("name", std::string()) == name) return o;
    throw std::runtime_error("the scene has no object named " + std::string(name));
}

constexpr const char* kBlocker = "/CamObj/MainCamera/CamBlocker";
constexpr const char* kWall = "/CamObj/MainCamera/TestWall";

// The room as it stands once play has begun: the title and video canvases hidden and the
// touch blocker down.
inline engine::Json playRoomJson() {
    engine::Json room = roomJson();
    engine::Json& objects = room["objects"];
    for (engine::Json& o : objects) {
        std::string name = o.value("name", std::string());
        if (name == "StartCanvas" || name == "VideoCanvas") o["active"] = false;
    }
    engine::Json& camera = childNamed(childNamed(objects, "CamObj")["children"], "MainCamera");
    childNamed(camera["children"], "CamBlocker")["active"] = false;
    return room;
}

// The play room written to a scene file, for the replay runner's --scene; written once
// per test program.
inline std::string playRoomFile() {
    static const std::string path = [] {
        std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("escape-room-play-" + std::to_string(::getpid())) / "scene";
        std::filesystem::create_directories(dir);
        std::filesystem::path file = dir / "room.json";
        std::ofstream(file) << playRoomJson().dump();
        return file.string();
    }();
    return path;
}

// The room in play with a wall right behind the touch blocker, in front of every room
// object, so that what the blocker lets through hits the wall and sets off nothing in the
// room; and a menu button bound straight to GameManager.DisableBlocker.
inline engine::SceneDocument shieldedRoom() {
    engine::Json room = playRoomJson();
    engine::Json& objects = room["objects"];
    engine::Json& camera = childNamed(childNamed(objects, "CamObj")["children"], "MainCamera");
    camera["children"].push_back(
        {{"name", "TestWall"}, {"position", {0, 0, 0.6}}, {"collider", {{"size", {4, 4, 0.01}}}}});
    engine::Json& panel = childNamed(childNamed(objects, "MenuCanvas")["children"], "Panel");
    panel["children"].push_back({{"name", "TestDropButton"},
                                 {"position", {0, -300, 0}},
                                 {"rect", {500, 100}},
                                 {"image", engine::Json::object()},
                                 {"button", {{"target", "/GameManager"}, {"method", "GameManager.DisableBlocker"}}}});
    return document(room, "room.json");
}

// One program run with one scene loaded; the trace is recorded from the first frame on.
class Game : public testsupport::SceneAccess<Game> {
public:
    explicit Game(engine::SceneDocument doc, const engine::ScriptRegistry& registry = game::scripts(),
                  float frameSeconds = 1.0f / 60.0f)
        : engine(registry, engine::Platform{}, engine::Settings{}), dt(frameSeconds) {
        engine.setTrace(&trace);
        engine.load(std::move(doc));
    }

    testsupport::Trace trace;
    engine::Engine engine;
    float dt;

    void run(int frames = 1) {
        for (int i = 0; i < frames; ++i) engine.frame(dt);
    }


    // The screen point of a world point, through the view camera.
    engine::Vec3 screenOfWorld(engine::Vec3 world) {
        engine::SceneObject* cam = scene().viewCamera();
        if (!cam) throw std::runtime_error("no view camera");
        auto p = scene().worldToScreen(*cam, world);
        if (!p) throw std::runtime_error("world point off screen");
        return *p;
    }

    // Raw finger events; each is seen by the next frame run.
    void down(int id, engine::Vec3 p) { engine.input().push({engine::TouchEventKind::Down, id, p.x, p.y}); }
    void move(int id, engine::Vec3 p) { engine.input().push({engine::TouchEventKind::Move, id, p.x, p.y}); }
    void up(int id, engine::Vec3 p) { engine.input().push({engine::TouchEventKind::Up, id, p.x, p.y}); }
    void cancel(int id) { engine.input().push({engine::TouchEventKind::Cancel, id}); }

    // A finger lands in the next frame and lifts in the one after; runs both frames.
    void tap(engine::Vec3 p, int id = 0) {
        down(id, p);
        run();
        up(id, p);
        run();
    }
    void tap(std::string_view path) { tap(screenOf(path)); }
};

}  // namespace frame_test
