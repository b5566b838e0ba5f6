/*
 * Runs small scenes in the harness to check three parts of the UI: buttons pressed by touch, the
 * placing of canvas elements on the screen and in the world, and cross-fades of an image's alpha.
 * The button tests send touches at screen points, run frames and then read counters that the bound
 * script methods raise, so one case covers the layout, the choice of the element touched and the
 * call. The fade tests step the engine by known frame times and compare the alpha with the share
 * of the duration that has passed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "engine/fields.h"
#include "tests/engine/scene_fixture.h"
#include "tests/support/vec.h"

using namespace engine;
using enginetest::TestEngine;
using testsupport::isNear;
using enginetest::noScripts;

namespace {

// One counter for each button, so a press that reaches the wrong button is seen as well as one
// that is lost.
class Clicker : public Script {
public:
    int a = 0, b = 0;
    void PressA() { ++a; }
    void PressB() { ++b; }
    static void describe(ClassBuilder<Clicker>& c) {
        c.state("a", &Clicker::a).state("b", &Clicker::b).method<&Clicker::PressA>("PressA").method<&Clicker::PressB>("PressB");
    }
};

const ScriptRegistry& registry() { return enginetest::registryOf<Clicker>("Clicker"); }

// Without a position it sits in the middle of the canvas, where the tests tap.
const char* kButtonA = R"({"name": "A", "rect": [200, 100], "button": {"method": "Clicker.PressA", "target": "/Logic"}})";

// Buttons A (at the screen centre) and B (500 canvas pixels above it) on an overlay
// canvas; the pieces are JSON object lists spliced in around them.
std::string buttonScene(const std::string& before = "", const std::string& a = kButtonA,
                        const std::string& after = "", const std::string& topLevel = "") {
    // Order in the child list decides what is drawn on top: "before" lies under A, "after" lies
    // over A and B, and "topLevel" adds roots that follow the canvas. An empty piece must not
    // bring its comma, or the JSON would be malformed.
    return R"({"name": "t", "objects": [
      {"name": "Logic", "scripts": {"Clicker": {}}},
      {"name": "Cam", "camera": {}},
      {"name": "Canvas", "canvas": {}, "children": [)" +
           (before.empty() ? "" : before + ",") + a + "," +
           R"({"name": "B", "position": [0, 500, 0], "rect": [200, 100],
                "button": {"method": "Clicker.PressB", "target": "/Logic"}})" +
           (after.empty() ? "" : "," + after) + "]}" + (topLevel.empty() ? "" : "," + topLevel) + "]}";
}

}  // namespace

TEST(UIButton, PressCallsTheBoundMethodWhenDownAndUpAreOnIt) {
    // On a screen of 1080 by 1920 one canvas pixel is one screen pixel, so B, 500 above the
    // centre, is at 960 + 500 = 1460.
    const Vec3 onA{540, 960, 0}, onB{540, 1460, 0}, outside{100, 100, 0};
    struct Case {
        const char* name;
        Vec3 down;
        std::optional<Vec3> moveTo;
        std::optional<Vec3> up;  // none: cancelled
        int a, b;
    };
    const Case cases[] = {
        {"down and up on A", onA, {}, onA, 1, 0},
        {"down and up on B", onB, {}, onB, 0, 1},
        {"down on A, up on B", onA, {}, onB, 0, 0},
        {"down on B, up on A", onB, {}, onA, 0, 0},
        {"down on A, up outside", onA, {}, outside, 0, 0},
        {"down outside, up on A", outside, {}, onA, 0, 0},
        {"off A and back before up", onA, outside, onA, 1, 0},
        {"cancelled on A", onA, {}, std::nullopt, 0, 0},
    };
    // A new engine for each case, so the counters start at zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEngine t(registry(), buttonScene());
        t.run();
        t.down(0, c.down);
        t.run();
        if (c.moveTo) {
            t.move(0, *c.moveTo);
            t.run();
        }
        if (c.up)
            t.up(0, *c.up);
        else
            t.cancel(0);
        // Runs more than one frame so that a late or repeated press would show in the exact counts
        // below.
        t.run(3);
        EXPECT_EQ(t.script<Clicker>("/Logic").a, c.a);
        EXPECT_EQ(t.script<Clicker>("/Logic").b, c.b);
    }

    // Two fingers at once press two buttons.
    TestEngine t(registry(), buttonScene());
    // The first argument tells the fingers apart. They are lifted in the reverse order, so each
    // release has to be matched with the press of its own finger.
    t.down(0, onA);
    t.down(1, onB);
    t.run();
    t.up(1, onB);
    t.up(0, onA);
    t.run(2);
    EXPECT_EQ(t.script<Clicker>("/Logic").a, 1);
    EXPECT_EQ(t.script<Clicker>("/Logic").b, 1);
}

TEST(UIButton, OnlyTheTopmostTouchTakingElementGetsTheTouch) {
    // As large as the 1080 by 1920 canvas, so it covers A wherever it is placed in the order.
    const std::string blocker = R"({"name": "Cover", "rect": [1080, 1920], "image": {"blocksTouches": true}})";
    struct Case {
        const char* name;
        std::string before, a, after, topLevel;
        int presses;
    };
    // All cases tap the centre of A. A cover takes the tap if it blocks touches, is active
    // together with its parents, lies over that point and is drawn above the button. The cover
    // moved down by 600 is centred at y = 360 and misses the tap. Between canvases, a later one
    // wins at equal sort order, a sort order of -1 puts it below, and a camera canvas lies below
    // the overlay.
    const Case cases[] = {
        {"nothing above", "", kButtonA, "", "", 1},
        {"a blocking image above", "", kButtonA, blocker, "", 0},
        {"a plain image above does not take touches", "", kButtonA,
         R"({"name": "Cover", "rect": [1080, 1920], "image": {}})", "", 1},
        {"an inactive blocking image", "", kButtonA,
         R"({"name": "Cover", "active": false, "rect": [1080, 1920], "image": {"blocksTouches": true}})", "", 1},
        {"a blocking image under an inactive parent", "", kButtonA,
         R"({"name": "Off", "active": false, "children": [)" + blocker + "]}", "", 1},
        {"a blocking text above", "", kButtonA,
         R"({"name": "Title", "rect": [1080, 1920], "text": {"text": "Title", "blocksTouches": true}})", "", 0},
        {"a blocking image elsewhere on screen", "", kButtonA,
         R"({"name": "Cover", "position": [0, -600, 0], "rect": [200, 100], "image": {"blocksTouches": true}})", "", 1},
        {"a blocking image drawn below the button", blocker, kButtonA, "", "", 1},
        {"a blocking image on a later canvas", "", kButtonA, "",
         R"({"name": "Top", "canvas": {}, "children": [)" + blocker + "]}", 0},
        {"a blocking image on a later canvas of lower sort order", "", kButtonA, "",
         R"({"name": "Low", "canvas": {"sortOrder": -1}, "children": [)" + blocker + "]}", 1},
        {"a blocking image on a camera canvas under the overlay", "", kButtonA, "",
         R"({"name": "World", "canvas": {"mode": "camera", "planeDistance": 10}, "children": [)" + blocker + "]}", 1},
        {"an inactive button", "",
         R"({"name": "A", "active": false, "rect": [200, 100], "button": {"method": "Clicker.PressA", "target": "/Logic"}})",
         "", "", 0},
        {"a button that is not interactable", "",
         R"({"name": "A", "rect": [200, 100], "button": {"method": "Clicker.PressA", "target": "/Logic", "interactable": false}})",
         "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEngine t(registry(), buttonScene(c.before, c.a, c.after, c.topLevel));
        t.run();
        t.tap(Vec3{540, 960, 0});
        t.run();
        EXPECT_EQ(t.script<Clicker>("/Logic").a, c.presses);
    }
}

TEST(UIButton, OverlayLayoutFollowsTheLetterboxedViewport) {
    struct Case {
        float w, h;
        Vec3 a, b;
    };
    // The layout keeps its 1080 by 1920 shape. At 1920x1080 the height limits it: the scale is
    // 1080 / 1920 = 0.5625, so B is 500 * 0.5625 = 281.25 above the centre, at 540 + 281.25 =
    // 821.25. At 1080x2400 the width limits it, the scale stays 1, and B is at 1200 + 500 = 1700.
    const Case cases[] = {
        {1080, 1920, {540, 960, 0}, {540, 1460, 0}},
        {1920, 1080, {960, 540, 0}, {960, 821.25f, 0}},
        {1080, 2400, {540, 1200, 0}, {540, 1700, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        TestEngine t(registry(), buttonScene(), c.w, c.h);
        EXPECT_TRUE(isNear(t.screenOf("/Canvas/A"), c.a));
        EXPECT_TRUE(isNear(t.screenOf("/Canvas/B"), c.b));
        t.run();
        // Tapping the computed point checks that touches use the same layout that screenOf
        // reports.
        t.tap(c.b);
        t.run();
        EXPECT_EQ(t.script<Clicker>("/Logic").b, 1);
        EXPECT_EQ(t.script<Clicker>("/Logic").a, 0);
    }
}

TEST(CameraCanvas, ElementsStandInFrontOfTheCameraAndFollowIt) {
    TestEngine t(registry(), R"({"name": "t", "objects": [
      {"name": "Rig", "position": [1, 2, 3], "euler": [0, 90, 0], "children": [{"name": "Cam", "camera": {}}]},
      {"name": "Bar", "canvas": {"mode": "camera", "planeDistance": 10}, "children": [
        {"name": "Mid", "rect": [100, 100]},
        {"name": "Slot", "position": [270, 480, 0], "rect": [100, 100], "collider": {"size": [100, 100, 1]}}]}]})");
    // 1920 canvas pixels fill the view height at the plane distance.
    const float k = 2 * 10 * static_cast<float>(std::tan(std::numbers::pi / 6)) / 1920;
    // At yaw 90 the camera looks along world +x, so an element 10 ahead of it is at 1 + 10 = 11.
    // The pi / 6 in k is half of a 60 degree vertical view: the view is about 11.55 high at that
    // distance, which makes a canvas pixel about 0.006 units. Slot is therefore about 2.89 up and
    // 1.62 to the right.
    EXPECT_TRUE(isNear(t.object("/Bar/Mid").position(), {11, 2, 3}));
    // Camera right is world -z here (yaw 90), camera up world +y.
    EXPECT_TRUE(isNear(t.object("/Bar/Slot").position(), {11, 2 + 480 * k, 3 - 270 * k}));
    EXPECT_TRUE(isNear(t.object("/Bar/Slot").eulerAngles(), {0, 90, 0}, 1e-3f));
    EXPECT_TRUE(isNear(t.screenOf("/Bar/Mid"), {540, 960, 0}, 1e-2f));
    Vec3 slot = t.screenOf("/Bar/Slot");
    // The offsets in canvas pixels carry over to this screen unchanged: 540 + 270 = 810 and 960 +
    // 480 = 1440.
    EXPECT_NEAR(slot.x, 810, 1e-2);
    EXPECT_NEAR(slot.y, 1440, 1e-2);

    // The slot's collider is hit through its screen point.
    auto hit = t.scene().raycast(t.scene().screenPointToRay(t.object("/Rig/Cam"), slot.x, slot.y), 0xffffffffu);
    // Has to be an ASSERT, since the lines below dereference the result.
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->object->path(), "/Bar/Slot");
    // The ray meets the near face of the box, not its centre. One canvas pixel deep, the box is
    // about 0.006 thick, so the two points differ by about 0.003, within the tolerance.
    EXPECT_TRUE(isNear(hit->point, t.object("/Bar/Slot").position(), 1e-2f));

    // No frame is run between these moves and the reads, so the canvas has to follow the camera at
    // once. The expected points are the camera's position plus 10 along its view: from (0, 1, 0)
    // that is (10, 1, 0) at yaw 90 and (0, 1, -10) at yaw 180.
    t.object("/Rig/Cam").setLocalPosition({0, 1, 0});
    EXPECT_TRUE(isNear(t.object("/Bar/Mid").position(), {11, 3, 3}));
    t.object("/Rig").setLocalPosition({0, 0, 0});
    EXPECT_TRUE(isNear(t.object("/Bar/Mid").position(), {10, 1, 0}));
    t.object("/Rig").setLocalEulerAngles({0, 180, 0});
    EXPECT_TRUE(isNear(t.object("/Bar/Mid").position(), {0, 1, -10}));
    EXPECT_TRUE(isNear(t.object("/Bar/Slot").eulerAngles(), {0, 180, 0}, 1e-3f));
}

// ---- cross-fades ----

namespace {
const char* kFaderScene = R"({"name": "t", "objects": [
  {"name": "Canvas", "canvas": {}, "children": [{"name": "Fader", "rect": [100, 100], "image": {"alpha": 1}}]}]})";
}  // namespace

TEST(CrossFade, MovesTheDisplayAlphaLinearlyOverGameTimeAndEndsExactlyOnTarget) {
    struct Case {
        float from, to, seconds, dt;
    };
    // In the third case the first frame is at 0.3 / 0.5 = 0.6 of the fade, an alpha of 0.2 + 0.6 *
    // 0.6 = 0.56. The second frame is at 0.6 s, past the end, and must give 0.8 and not run beyond
    // it.
    const Case cases[] = {
        {0, 1, 0.5f, 1.0f / 60},
        {1, 0.25f, 0.5f, 0.1f},
        {0.2f, 0.8f, 0.5f, 0.3f},  // overshoots the duration in its second frame
        {1, 0, 1.0f / 3, 1.0f / 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to << " in " << c.seconds << " s at dt " << c.dt);
        TestEngine t(registry(), kFaderScene);
        t.run(1, c.dt);
        UIImage& img = *t.object("/Canvas/Fader").image();
        img.setDisplayAlpha(c.from);
        EXPECT_EQ(img.displayAlpha(), c.from);
        img.crossFadeAlpha(c.to, c.seconds);
        EXPECT_EQ(img.displayAlpha(), c.from) << "a fade starts from the current alpha";
        const double start = t.engine.host().time;
        for (int f = 0; img.fading(); ++f) {
            // Stops the loop if a fade does not end; the longest one here takes about 30 frames.
            ASSERT_LT(f, 1000);
            t.run(1, c.dt);
            double k = (t.engine.host().time - start) / c.seconds;
            if (img.fading()) {
                EXPECT_LT(k, 1);
                EXPECT_NEAR(img.displayAlpha(), c.from + (c.to - c.from) * k, 1e-5);
            } else {
                // The allowance is for rounding: thirty frames of 1/60 s may add up to slightly
                // less than 0.5 s.
                EXPECT_GE(k, 1 - 1e-6);
                // Subtracting one frame's share gives the progress at the frame before, which must
                // still have been short of the end.
                EXPECT_LT(k - c.dt / c.seconds, 1 - 1e-6) << "ended in the first frame past the duration";
            }
        }
        // An exact comparison: the last step has to land on the target itself, not on an
        // interpolated value close to it.
        EXPECT_EQ(img.displayAlpha(), c.to);
        t.run(3, c.dt);
        EXPECT_EQ(img.displayAlpha(), c.to);
    }

    TestEngine t(registry(), kFaderScene);
    UIImage& img = *t.object("/Canvas/Fader").image();
    // No frame is run before the reads, so a zero duration has to take effect within the call.
    img.crossFadeAlpha(0.4f, 0);
    EXPECT_EQ(img.displayAlpha(), 0.4f) << "a fade of no duration is set at once";
    EXPECT_FALSE(img.fading());
}

TEST(CrossFade, ANewFadeReplacesTheRunningOne) {
    TestEngine t(registry(), kFaderScene);
    t.run();
    UIImage& img = *t.object("/Canvas/Fader").image();
    img.setDisplayAlpha(0);
    img.crossFadeAlpha(1, 1);
    // Frames last 1/60 s here, so 15 of them are a quarter of the one-second fade, hence 0.25.
    t.run(15);
    const float mid = img.displayAlpha();
    EXPECT_NEAR(mid, 0.25f, 1e-4);
    // Runs from the alpha reached, about 0.25, down to 0 in 30 frames: 15 frames later it is
    // halfway, at about 0.125. A fade that started from the old target instead would be at 0.5.
    img.crossFadeAlpha(0, 0.5f);
    t.run(15);
    EXPECT_NEAR(img.displayAlpha(), mid / 2, 1e-4);
    t.run(15);
    EXPECT_EQ(img.displayAlpha(), 0.0f);
    // If the first fade were still running beside the new one, it would have brought the alpha to
    // 1 by now.
    t.run(60);  // past the end of the replaced fade
    EXPECT_EQ(img.displayAlpha(), 0.0f);
}

TEST(CrossFade, SetDisplayAlphaStopsAFade) {
    TestEngine t(registry(), kFaderScene);
    t.run();
    UIImage& img = *t.object("/Canvas/Fader").image();
    img.setDisplayAlpha(0);
    img.crossFadeAlpha(1, 0.5f);
    // Ten of the fade's 30 frames, so the stop comes while it is under way.
    t.run(10);
    img.setDisplayAlpha(0.3f);
    EXPECT_FALSE(img.fading());
    // Twice the length of the stopped fade, so had it gone on, it would have reached 1.
    t.run(60);
    EXPECT_EQ(img.displayAlpha(), 0.3f);

    // A fade started after the stop runs from the set value.
    img.crossFadeAlpha(0.5f, 0.5f);
    t.run(15);
    // Halfway from 0.3 to 0.5, after 15 of 30 frames.
    EXPECT_NEAR(img.displayAlpha(), 0.4f, 1e-4);
}
