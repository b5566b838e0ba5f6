/*
 * Runs a small scene for three frames with one click on its button, then takes the engine's dump
 * as text, parses it back and checks it object by object. The scene text feeds both ends: it sets
 * Panel's fields and binds the button to Panel's method, so the expected values follow from that
 * text plus the click. The click has to come before the dump, since Panel's counters are what show
 * that it arrived.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/fields.h"
#include "tests/engine/scene_fixture.h"

using namespace engine;
using enginetest::TestEngine;

namespace {

class Panel : public Script {
public:
    int count = 0;
    bool flag = false;
    const Sprite* look = nullptr;
    SceneObject* target = nullptr;
    int pressed = 0;
    static int total;

    void Press() {
        ++pressed;
        ++total;
    }

    static void describe(ClassBuilder<Panel>& c) {
        // The sceneSet fields get their values from the scene text; pressed and total do not
        // appear there, yet the dump reports them. total is static and outlives an engine, so the
        // reset at program start keeps a second run in the same process from counting on.
        c.sceneSet("count", &Panel::count)
            .sceneSet("flag", &Panel::flag)
            .sceneSet("look", &Panel::look)
            .sceneSet("target", &Panel::target)
            .state("pressed", &Panel::pressed)
            .shared("total", &total)
            .method<&Panel::Press>("Press")
            .onProgramStart([] { total = 0; });
    }
};
int Panel::total = 0;

const ScriptRegistry& registry() { return enginetest::registryOf<Panel>("Panel"); }

const char* kScene = R"({"name": "t",
  "assets": {"sheets": {"Wooden_Shelf": {"regions": {"Door01_Open": [100, 200]}}}},
  "objects": [
    {"name": "Cam", "camera": {}},
    {"name": "Room", "position": [0, 1, 0], "children": [
      {"name": "Box", "position": [0, -1, 5], "collider": {}},
      {"name": "Shelf", "tag": "Shelf", "layer": 3, "position": [1, 0, 4], "euler": [0, -90, 0],
       "sprite": "Wooden_Shelf[Door01_Open]"},
      {"name": "Behind", "position": [0, 0, -5], "collider": {}}]},
    {"name": "Canvas", "canvas": {}, "children": [
      {"name": "Button", "rect": [200, 100], "button": {"method": "Panel.Press", "target": "/Logic"},
       "image": {"color": [0, 1, 0, 0.5], "alpha": 0.25},
       "children": [{"name": "Label", "rect": [200, 100], "text": {"text": "Hi", "color": [1, 0, 0]}}]}]},
    {"name": "Logic", "scripts": {"Panel": {"count": 3, "flag": true, "look": "Wooden_Shelf[Door01_Open]",
                                            "target": "/Room/Box"}}},
    {"name": "Asleep", "active": false}]})";

// The result points into `dump` and is good only while that document lives unchanged. A missing
// path throws instead of giving null, because the callers dereference the result at once.
const nlohmann::json* findObject(const nlohmann::json& dump, const std::string& path) {
    for (const auto& o : dump["objects"])
        if (o["path"] == path) return &o;
    throw std::runtime_error("the dump has no object " + path);
}

}  // namespace

TEST(Dump, IsOneJsonDocumentOfTheWholeState) {
    TestEngine t(registry(), kScene);
    // 0.25 has an exact binary form, so three such frames add up to 0.75 without rounding.
    t.run(1, 0.25f);
    Vec3 p = t.screenOf("/Canvas/Button");
    // Down before frame 2 and up before frame 3, at the same point, make one click: hence the 1 in
    // both pressed and total below.
    t.down(0, p);
    t.run(1, 0.25f);
    t.up(0, p);
    t.run(1, 0.25f);

    std::string text = t.engine.dump().dump();
    ASSERT_EQ(text.find('\n'), std::string::npos) << "one line";
    nlohmann::json j = nlohmann::json::parse(text);  // throws on invalid JSON
    EXPECT_EQ(j["frame"], 3);
    EXPECT_DOUBLE_EQ(j["time"].get<double>(), 0.75);

    std::vector<std::string> paths;
    for (const auto& o : j["objects"]) paths.push_back(o["path"]);
    // Parents come before their children, siblings keep the order of the scene text, and the
    // inactive object is listed too.
    EXPECT_EQ(paths, (std::vector<std::string>{"/Cam", "/Room", "/Room/Box", "/Room/Shelf", "/Room/Behind", "/Canvas",
                                               "/Canvas/Button", "/Canvas/Button/Label", "/Logic", "/Asleep"}));

    auto vec = [](const nlohmann::json& a) { return Vec3{a[0].get<float>(), a[1].get<float>(), a[2].get<float>()}; };

    const nlohmann::json& box = *findObject(j, "/Room/Box");
    EXPECT_EQ(box["name"], "Box");
    // Room's (0, 1, 0) plus Box's own (0, -1, 5).
    EXPECT_EQ(vec(box["position"]), (Vec3{0, 0, 5})) << "world position";
    ASSERT_TRUE(box.contains("screen")) << "on screen";
    EXPECT_NEAR(box["screen"][0].get<double>(), 540, 1e-3);
    EXPECT_NEAR(box["screen"][1].get<double>(), 960, 1e-3);
    // A missing sprite is written as null, while "screen", "button" and "scripts" are left out
    // where they do not apply.
    EXPECT_TRUE(box["sprite"].is_null());

    EXPECT_FALSE(findObject(j, "/Room/Behind")->contains("screen")) << "behind the camera";

    const nlohmann::json& shelf = *findObject(j, "/Room/Shelf");
    EXPECT_EQ(shelf["sprite"], "Wooden_Shelf[Door01_Open]");
    EXPECT_EQ(vec(shelf["euler"]), (Vec3{0, 270, 0})) << "read back normalised";
    EXPECT_EQ(vec(shelf["position"]), (Vec3{1, 1, 4}));
    EXPECT_EQ(shelf["tag"], "Shelf");
    EXPECT_EQ(shelf["layer"], 3);
    EXPECT_EQ(shelf["active"], true);

    const nlohmann::json& button = *findObject(j, "/Canvas/Button");
    EXPECT_EQ(button["button"], "Panel.Press");
    // The colour's own alpha, 0.5, and the image's alpha, 0.25, are reported apart, not multiplied
    // into 0.125.
    EXPECT_EQ(button["color"], nlohmann::json::parse("[0, 1, 0, 0.5]"));
    EXPECT_EQ(button["alpha"], 0.25);
    ASSERT_TRUE(button.contains("screen"));
    EXPECT_NEAR(button["screen"][0].get<double>(), 540, 1e-3);

    const nlohmann::json& label = *findObject(j, "/Canvas/Button/Label");
    EXPECT_EQ(label["text"], "Hi");
    EXPECT_EQ(label["color"], nlohmann::json::parse("[1, 0, 0, 1]"));
    EXPECT_FALSE(label.contains("button"));

    // Comparing the whole object makes an extra or missing field fail as well as a wrong value.
    EXPECT_EQ((*findObject(j, "/Logic"))["scripts"], nlohmann::json::parse(R"({"Panel": {
        "count": 3, "flag": true, "look": "Wooden_Shelf[Door01_Open]", "target": "/Room/Box",
        "pressed": 1, "total": 1}})"));
    EXPECT_EQ((*findObject(j, "/Asleep"))["active"], false);
    EXPECT_FALSE(findObject(j, "/Asleep")->contains("scripts"));
}
