// Behaviour-test scenes: the bundled room as it stands before and in play (optionally with
// a few objects added) or a small inline JSON scene, run by the game's harness
// (tests/support/game_harness.h).
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "engine/scene_file.h"
#include "game/register.h"
#include "tests/support/game_harness.h"
#include "tests/support/paths.h"
#include "tests/support/temp_dir.h"

namespace core_test {

// The bundled room as JSON, to add test objects to before loading it. Its hint file is
// named by its full path, so that a copy written to another folder still finds it.
inline engine::Json roomJson() {
    const std::string text = testsupport::readFile(testsupport::roomPath());
    if (text.empty()) throw std::runtime_error("cannot read " + testsupport::roomPath());
    engine::Json room = engine::Json::parse(text);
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

using testsupport::kBlocker;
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
    static const testsupport::TempDir dir;
    static const std::string path = dir.write("scene/room.json", playRoomJson().dump());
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
using Game = testsupport::GameHarness;

}  // namespace core_test
