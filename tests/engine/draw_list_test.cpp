#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/atlas.h"
#include "engine/draw_list.h"
#include "engine/engine.h"
#include "engine/fields.h"
#include "tests/engine/scene_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vec.h"

using namespace engine;
using enginetest::TestEngine;
using testsupport::isNear;
using enginetest::noScripts;

namespace {

// Three room sprites at different depths (given out of order), a camera canvas image, two
// overlay canvases given in reverse sort order, a faded-out image and a text.
const char* kScene = R"({
  "name": "draw", "houseBanner": "S[Banner]",
  "assets": {"sheets": {"S": {"regions": {"A": [100, 100], "Banner": [1080, 170]}}}},
  "objects": [
    {"name": "Cam", "camera": {}},
    {"name": "Near", "position": [0, 0, 2], "sprite": "S[A]"},
    {"name": "Far", "position": [0, 0, 8], "sprite": "S[A]"},
    {"name": "Mid", "position": [0.5, 0, 5], "sprite": "S[A]"},
    {"name": "Behind", "position": [0, 0, -3], "sprite": "S[A]"},
    {"name": "Bar", "canvas": {"mode": "camera", "planeDistance": 100},
     "children": [{"name": "Slot", "rect": [80, 80], "sprite": "S[A]", "image": {}}]},
    {"name": "Top", "canvas": {"mode": "overlay", "sortOrder": 5},
     "children": [{"name": "Veil", "rect": [1080, 1920], "image": {"color": [0, 0, 0, 1], "alpha": 0}},
                  {"name": "Label", "rect": [400, 100], "text": {"text": "hello there"}}]},
    {"name": "Bottom", "canvas": {"mode": "overlay", "sortOrder": 1},
     "children": [{"name": "Panel", "rect": [200, 200], "sprite": "S[A]", "image": {"color": [1, 0, 0, 0.5], "alpha": 0.5}}]}
  ]})";

std::vector<std::string> order(const DrawList& d) {
    std::vector<std::string> names;
    for (const DrawItem& i : d.items) names.push_back(i.object ? i.object->name() : "banner");
    return names;
}

TEST(DrawList, RoomBackToFrontThenCameraCanvasesThenOverlaysBySortOrder) {
    TestEngine t(noScripts(), kScene);
    t.run();
    DrawList d;
    buildDrawList(t.scene(), d);
    // Nothing behind the camera; the faded-out veil is left out; the text comes last.
    EXPECT_EQ(order(d), (std::vector<std::string>{"Far", "Mid", "Near", "Slot", "Panel", "Label"}));
    EXPECT_EQ(d.items[0].kind, DrawItem::Kind::WorldSprite);
    EXPECT_EQ(d.items[3].kind, DrawItem::Kind::WorldSprite);  // camera canvases live in the world
    EXPECT_EQ(d.items[4].kind, DrawItem::Kind::ScreenSprite);
    // Colour times display alpha.
    EXPECT_FLOAT_EQ(d.items[4].color.a, 0.25f);
    ASSERT_NE(d.items[5].text, nullptr);
    EXPECT_EQ(*d.items[5].text, "hello there");
    // A room sprite's quad is its size in world units around its position.
    EXPECT_FLOAT_EQ(d.items[0].corners[0].x, -0.5f);
    EXPECT_FLOAT_EQ(d.items[0].corners[2].y, 0.5f);
    EXPECT_FLOAT_EQ(d.items[0].corners[2].z, 8.0f);
}

// A fade's long frame can leave a colour's alpha past 0 or 1 (the colour keeps it, for the
// next fade to start from): what is drawn takes every channel from 0 to 1.
TEST(DrawList, ColoursPastZeroOrOneAreDrawnWithin) {
    struct Case {
        Color text, image;
        float alpha;  // the image's display alpha
        Color drawnText, drawnImage;
    };
    const Case cases[] = {
        {{1, 0.5f, 0, 5}, {1, 1, 1, 1.5f}, 2, {1, 0.5f, 0, 1}, {1, 1, 1, 1}},
        {{2, -1, 0.5f, 1.0083f}, {-3, 0.25f, 4, 0.5f}, 0.5f, {1, 0, 0.5f, 1}, {0, 0.25f, 1, 0.25f}},
        {{1, 1, 1, 0.25f}, {1, 1, 1, 1.5f}, 0.5f, {1, 1, 1, 0.25f}, {1, 1, 1, 0.5f}},
    };
    for (const Case& c : cases) {
        TestEngine t(noScripts(), kScene);
        t.run();
        t.scene().findPath("/Top/Label")->text()->setColor(c.text);
        UIImage& panel = *t.scene().findPath("/Bottom/Panel")->image();
        panel.setColor(c.image);
        panel.setDisplayAlpha(c.alpha);
        DrawList d;
        buildDrawList(t.scene(), d);
        ASSERT_EQ(order(d), (std::vector<std::string>{"Far", "Mid", "Near", "Slot", "Panel", "Label"}));
        EXPECT_EQ(d.items[4].color, c.drawnImage);
        EXPECT_EQ(d.items[5].color, c.drawnText);
    }
}

TEST(DrawList, TheHouseBannerStandsAcrossTheTopOnceLoadedAndRebuildingKeepsNothingStale) {
    TestEngine t(noScripts(), kScene, 1200, 1920);  // wider than 9:16: letterboxed
    t.run();
    DrawList d;
    buildDrawList(t.scene(), d);
    EXPECT_EQ(order(d).back(), "Label");
    t.engine.host().banner.shown = true;
    buildDrawList(t.scene(), d);
    ASSERT_EQ(order(d).back(), "banner");
    const DrawItem& b = d.items.back();
    const Viewport& vp = t.engine.host().viewport;
    EXPECT_FLOAT_EQ(b.rect[0], vp.x);
    EXPECT_FLOAT_EQ(b.rect[2], vp.width);
    EXPECT_FLOAT_EQ(b.rect[1] + b.rect[3], vp.y + vp.height);
    EXPECT_NEAR(b.rect[3], vp.width * 170 / 1080, 1e-3);
    t.object("/Far").setActive(false);
    buildDrawList(t.scene(), d);
    EXPECT_EQ(order(d).front(), "Mid");
}

// Whatever lies wholly beneath an opaque quad over the whole view is left out; a quad that
// lets anything through (a sprite the atlas does not call opaque, or less than full alpha)
// hides nothing.
TEST(DrawList, NothingBeneathAnOpaqueFullViewQuadIsDrawn) {
    const std::string scene = R"({
      "name": "cover", "assets": {"sheets": {"S": {"regions": {"A": [100, 100], "Back": [1080, 1920]}}}},
      "objects": [
        {"name": "Cam", "camera": {}},
        {"name": "Room", "position": [0, 0, 5], "sprite": "S[A]"},
        {"name": "Low", "canvas": {"mode": "overlay", "sortOrder": 1},
         "children": [{"name": "Under", "rect": [200, 200], "sprite": "S[A]", "image": {}}]},
        {"name": "Title", "canvas": {"mode": "overlay", "sortOrder": 5},
         "children": [{"name": "Cover", "rect": [1080, 1920], "sprite": "S[Back]", "image": {"alpha": ALPHA}},
                      {"name": "Start", "rect": [400, 100], "sprite": "S[A]", "image": {}}]}
      ]})";
    const testsupport::TempDir dir;
    const std::string atlas = dir.path("cover-atlas.json");
    struct Case {
        const char* alpha;
        bool opaqueInAtlas;
        float screenWidth;
        std::vector<std::string> want;
    };
    const std::vector<std::string> all{"Room", "Under", "Cover", "Start"}, covered{"Cover", "Start"};
    for (const Case& c : {Case{"1", true, 1080, covered}, Case{"1", true, 1400, covered},  // letterboxed too
                          Case{"1", false, 1080, all}, Case{"0.99", true, 1080, all}}) {
        SCOPED_TRACE(std::string(c.alpha) + (c.opaqueInAtlas ? " opaque" : " not opaque"));
        std::ofstream(atlas) << R"({"sheets": {"S": {"pages": ["S.png"], "width": 2048, "height": 2048, "regions": {
            "A": {"page": 0, "rect": [0, 0, 100, 100]},
            "Back": {"page": 0, "rect": [100, 0, 1080, 1920])"
                             << (c.opaqueInAtlas ? R"(, "opaque": true)" : "") << "}}}}}";
        std::string json = scene;
        json.replace(json.find("ALPHA"), 5, c.alpha);
        SceneDocument doc = enginetest::sceneDocument(json);
        EXPECT_TRUE(loadAtlas(*doc.assets, atlas).empty());
        Engine e(noScripts(), Platform{}, Settings{});
        e.setScreen(c.screenWidth, 1920);
        e.load(std::move(doc));
        e.frame(testsupport::kFrameSeconds);
        DrawList d;
        buildDrawList(e.scene(), d);
        EXPECT_EQ(order(d), c.want);
    }
}

}  // namespace

// The list keeps what it learnt of the scene between builds (which objects are in the room
// and active, where each sprite stands and how far it reaches) and leaves out what the view
// cannot show. After each change, a list built all along matches one built for the first
// time on a fresh copy of the scene with the same changes made, and shows what it should.
TEST(DrawList, KeepsUpWithMovesSpritesAndActivityAndLeavesOutOnlyWhatIsOutOfView) {
    const std::string scene = R"({
      "name": "kept", "assets": {"sheets": {"S": {"regions": {"A": [100, 100], "Wide": [300, 100]}}}},
      "objects": [
        {"name": "Cam", "camera": {"fov": 60, "near": 0.05, "far": 200}},
        {"name": "A", "position": [0, 0, 5], "sprite": "S[A]"},
        {"name": "Parked", "position": [999, 999, 999], "sprite": "S[A]"},
        {"name": "Edge", "position": [3, 0, 5], "sprite": "S[A]"},
        {"name": "Holder", "children": [{"name": "Child", "position": [0, 0.5, -5], "sprite": "S[A]"}]},
        {"name": "Group", "active": false, "children": [{"name": "Inside", "position": [0, 1, 7], "sprite": "S[A]"}]},
        {"name": "East", "position": [6, 0, 0], "euler": [0, 90, 0], "sprite": "S[A]"},
        {"name": "Bar", "canvas": {"mode": "camera", "planeDistance": 10},
         "children": [{"name": "Slot", "position": [0, -800, 0], "rect": [80, 80], "sprite": "S[A]", "image": {}}]}
      ]})";
    using Change = std::function<void(TestEngine&)>;
    auto at = [](const char* path, Vec3 p) { return Change([=](TestEngine& t) { t.object(path).setPosition(p); }); };
    struct Step {
        const char* what;
        Change change;
        std::vector<std::string> drawn;  // by name, back to front, then the canvas
    };
    const std::vector<Step> steps = {
        {"as loaded: the parked sprite, the one past the edge and the one behind are left out", [](TestEngine&) {},
         {"A", "Slot"}},
        {"the parked sprite brought into view", at("/Parked", {0.5f, 0, 6}), {"Parked", "A", "Slot"}},
        {"a wider sprite reaches in from past the edge",
         [](TestEngine& t) { t.object("/Edge").setSprite(t.scene().assets().sprite("S[Wide]")); },
         {"Parked", "A", "Edge", "Slot"}},
        {"a parent turned brings its child round in front",
         [](TestEngine& t) { t.object("/Holder").setLocalEulerAngles({0, 180, 0}); },
         {"Parked", "A", "Edge", "Child", "Slot"}},
        {"a group shown", [](TestEngine& t) { t.object("/Group").setActive(true); },
         {"Inside", "Parked", "A", "Edge", "Child", "Slot"}},
        {"a sprite grown", [](TestEngine& t) { t.object("/A").setLocalScale({3, 3, 3}); },
         {"Inside", "Parked", "A", "Edge", "Child", "Slot"}},
        {"parked again", at("/Parked", {999, 999, 999}), {"Inside", "A", "Edge", "Child", "Slot"}},
        {"a sprite taken away", [](TestEngine& t) { t.object("/Edge").setSprite(nullptr); },
         {"Inside", "A", "Child", "Slot"}},
        {"the group hidden again", [](TestEngine& t) { t.object("/Group").setActive(false); }, {"A", "Child", "Slot"}},
        {"the camera turned to the east wall",
         [](TestEngine& t) { t.object("/Cam").setLocalEulerAngles({0, 90, 0}); }, {"East", "Slot"}},
        {"its slot parked off its canvas", at("/Bar/Slot", {0, 99999, 0}), {"East"}},
    };
    TestEngine kept(noScripts(), scene);
    kept.run();
    DrawList list;
    buildDrawList(kept.scene(), list);
    for (std::size_t n = 0; n < steps.size(); ++n) {
        SCOPED_TRACE(steps[n].what);
        steps[n].change(kept);
        buildDrawList(kept.scene(), list);
        EXPECT_EQ(order(list), steps[n].drawn);

        TestEngine fresh(noScripts(), scene);
        fresh.run();
        for (std::size_t k = 0; k <= n; ++k) steps[k].change(fresh);
        DrawList first;
        buildDrawList(fresh.scene(), first);
        ASSERT_EQ(order(list), order(first));
        for (std::size_t i = 0; i < list.items.size(); ++i)
            for (int c = 0; c < 4; ++c) EXPECT_TRUE(isNear(list.items[i].corners[c], first.items[i].corners[c], 0));
    }
}
