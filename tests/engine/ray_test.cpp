/*
 * Pins the numbers of the letterboxed viewport, of rays through screen points and of ray hits on
 * box colliders. Expected values are worked out by hand for small JSON scenes, except where two
 * results of the engine are compared: a screen point with its own round trip, or a long-used scene
 * with a fresh one. The scene tests build a TestEngine, get rays from screenPointToRay or by hand,
 * and read hits from raycast. Tests that change things between rays do so step by step on one
 * scene, each step starting from the state the last one left.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "engine/math.h"
#include "tests/engine/scene_fixture.h"
#include "tests/support/vec.h"

using namespace engine;
using enginetest::TestEngine;
using testsupport::isNear;
using enginetest::noScripts;

namespace {

struct Screen {
    float w, h;
};
// An exact 9:16 fit, then bars at the sides, then bars at top and bottom: the last two show up a
// ray computed from the whole screen.
const Screen kScreens[] = {{1080, 1920}, {1920, 1080}, {1080, 2400}};

// Tangent of half the 60 degree vertical field of view expected of a camera written as {}: at
// depth 1 the view reaches 0.577 above its centre.
const float kTan30 = static_cast<float>(std::tan(std::numbers::pi / 6));

}  // namespace

TEST(Viewport, LetterboxesTheScreenToNineBySixteen) {
    struct Case {
        float w, h;
        float x, y, width, height, scale;
    };
    // The scale is the smaller of w / 1080 and h / 1920, and the space left over is split evenly.
    // For 1920x1080 it is 0.5625, so the width is 1080 * 0.5625 = 607.5 and x is (1920 - 607.5) /
    // 2 = 656.25.
    const Case cases[] = {
        {1080, 1920, 0, 0, 1080, 1920, 1},
        {540, 960, 0, 0, 540, 960, 0.5f},
        {1920, 1080, 656.25f, 0, 607.5f, 1080, 0.5625f},  // wide: bars left and right
        {2160, 1920, 540, 0, 1080, 1920, 1},
        {1080, 2400, 0, 240, 1080, 1920, 1},  // tall: bars top and bottom
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        Viewport v = Viewport::forScreen(c.w, c.h);
        EXPECT_FLOAT_EQ(v.x, c.x);
        EXPECT_FLOAT_EQ(v.y, c.y);
        EXPECT_FLOAT_EQ(v.width, c.width);
        EXPECT_FLOAT_EQ(v.height, c.height);
        EXPECT_FLOAT_EQ(v.scale(), c.scale);
        EXPECT_EQ(v.screenWidth, c.w);
        EXPECT_EQ(v.screenHeight, c.h);
    }
}

TEST(ScreenRay, ThroughTheCentreGoesAlongTheCameraForward) {
    const char* scene = R"({"name": "t", "objects": [
      {"name": "Ahead", "camera": {}},
      {"name": "Right", "camera": {}, "euler": [0, 90, 0]},
      {"name": "Back", "camera": {}, "euler": [0, 180, 0], "position": [0, 1, 0]},
      {"name": "Down", "camera": {}, "euler": [90, 0, 0]},
      {"name": "Rig", "position": [1, 2, 3], "euler": [0, 90, 0],
       "children": [{"name": "Cam", "camera": {}, "euler": [10, 0, 0]}]}]})";
    // Sine and cosine of 10 degrees. The child's pitch turns +z to (0, -s10, c10), then the rig's
    // yaw of 90 carries the z part over to +x, giving (c10, -s10, 0).
    const float s10 = static_cast<float>(std::sin(std::numbers::pi / 18)), c10 = static_cast<float>(std::cos(std::numbers::pi / 18));
    struct Case {
        const char* path;
        Vec3 origin, forward;
    };
    const Case cases[] = {
        {"/Ahead", {0, 0, 0}, {0, 0, 1}},
        {"/Right", {0, 0, 0}, {1, 0, 0}},
        {"/Back", {0, 1, 0}, {0, 0, -1}},
        {"/Down", {0, 0, 0}, {0, -1, 0}},
        {"/Rig/Cam", {1, 2, 3}, {c10, -s10, 0}},
    };
    for (const Screen& s : kScreens) {
        TestEngine t(noScripts(), scene, s.w, s.h);
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.path << " on " << s.w << "x" << s.h);
            Ray r = t.scene().screenPointToRay(t.object(c.path), s.w / 2, s.h / 2);
            EXPECT_TRUE(isNear(r.origin, c.origin));
            EXPECT_TRUE(isNear(r.direction, c.forward));
        }
    }
}

TEST(ScreenRay, ViewportEdgesAreTheEdgesOfTheFieldOfView) {
    const char* scene = R"({"name": "t", "objects": [{"name": "Cam", "camera": {}}]})";
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(::testing::Message() << s.w << "x" << s.h);
        TestEngine t(noScripts(), scene, s.w, s.h);
        Viewport v = Viewport::forScreen(s.w, s.h);
        Ray left = t.scene().screenPointToRay(t.object("/Cam"), v.x, v.y + v.height / 2);
        // Dividing by z gives the slope at depth 1, whatever the length of the direction. The
        // sideways slope is the vertical one times 9/16, about 0.325, and negative on the left.
        EXPECT_NEAR(left.direction.x / left.direction.z, -kTan30 * 9 / 16, 1e-5);
        EXPECT_NEAR(left.direction.y, 0, 1e-6);
        // Screen y grows upwards: v.y + v.height is the top edge and gives a ray with positive y.
        Ray top = t.scene().screenPointToRay(t.object("/Cam"), v.x + v.width / 2, v.y + v.height);
        EXPECT_NEAR(top.direction.y / top.direction.z, kTan30, 1e-5);
        EXPECT_NEAR(top.direction.x, 0, 1e-6);
    }
}

TEST(Raycast, ReturnsTheNearestSelectedActiveBoxWithItsHitPoint) {
    // The boxes at x 0 stand in line for the mask and activity cases; the others are set apart so
    // that a ray along z meets one at a time. Stretched has its centre offset scaled too: 10 + 0.5
    // * 4 = 12 with length 4, so it spans z 10 to 14. Holder's child becomes 2 by 2 by 6 and lies
    // along x from 27 to 33.
    TestEngine t(noScripts(), R"({"name": "t", "objects": [
      {"name": "Hidden", "position": [0, 0, 2], "layer": 1, "active": false, "collider": {}},
      {"name": "Off", "active": false, "children": [{"name": "Box", "position": [0, 0, 3], "collider": {}}]},
      {"name": "Near", "position": [0, 0, 5], "layer": 1, "collider": {}},
      {"name": "Far", "position": [0, 0, 10], "layer": 2, "collider": {}},
      {"name": "Turned", "position": [10, 0, 10], "euler": [0, 90, 0], "collider": {"size": [4, 1, 1]}},
      {"name": "Stretched", "position": [20, 0, 10], "scale": [1, 1, 4],
       "collider": {"center": [0, 0, 0.5], "size": [1, 1, 1]}},
      {"name": "Holder", "position": [30, 0, 10], "euler": [0, 90, 0], "scale": [2, 2, 2],
       "children": [{"name": "Box", "collider": {"size": [1, 1, 3]}}]}]})");
    constexpr std::uint32_t all = 0xffffffffu;
    const Vec3 ahead{0, 0, 1};
    struct Case {
        const char* name;
        Vec3 origin, direction;
        // Bit n selects layer n, so 1u << 2 reaches Far through Near.
        std::uint32_t mask;
        const char* hit;  // null: nothing
        Vec3 point;
    };
    const Case cases[] = {
        {"nearest; the inactive box in front is skipped", {0, 0, 0}, ahead, all, "/Near", {0, 0, 4.5f}},
        {"mask leaves out the near layer", {0, 0, 0}, ahead, 1u << 2, "/Far", {0, 0, 9.5f}},
        {"mask of the near layer only", {0, 0, 0}, ahead, 1u << 1, "/Near", {0, 0, 4.5f}},
        {"under an inactive parent is skipped", {0, 0, 0}, ahead, 1u << 0, nullptr, {}},
        {"mask of an empty layer", {0, 0, 0}, ahead, 1u << 5, nullptr, {}},
        {"a ray from inside a box passes out of it", {0, 0, 5}, ahead, all, "/Far", {0, 0, 9.5f}},
        {"oblique ray", {0, 0, 0}, normalize({0, 0.05f, 1}), all, "/Near", {0, 0.225f, 4.5f}},
        {"a rotated box is long along z", {10, 0, 0}, ahead, all, "/Turned", {10, 0, 8}},
        {"a rotated box is thin along x", {11.5f, 0, 0}, ahead, all, nullptr, {}},
        {"a scaled box with an offset centre", {20, 0, 0}, ahead, all, "/Stretched", {20, 0, 10}},
        {"the same box from behind", {20, 0, 20}, {0, 0, -1}, all, "/Stretched", {20, 0, 14}},
        {"under a rotated, scaled parent", {32.5f, 0, 0}, ahead, all, "/Holder/Box", {32.5f, 0, 9}},
        {"from the side, the nearest of several in line", {40, 0, 10.5f}, {-1, 0, 0}, all, "/Holder/Box", {33, 0, 10.5f}},
        {"pointing away from everything", {0, 0, 0}, {0, 1, 0}, all, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto hit = t.scene().raycast({c.origin, c.direction}, c.mask);
        if (!c.hit) {
            // The message is evaluated only when the check fails, that is when there is a hit, so
            // an empty result is not dereferenced.
            EXPECT_FALSE(hit.has_value()) << "hit " << hit->object->path();
            continue;
        }
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->object->path(), c.hit);
        EXPECT_TRUE(isNear(hit->point, c.point));
        // Distance is in world units, under scaled parents too. The oblique ray reaches z 4.5 at y
        // 4.5 * 0.05 = 0.225, so it has travelled about 4.506, not 4.5.
        EXPECT_NEAR(hit->distance, length(c.point - c.origin), 1e-4);
    }
}

TEST(Raycast, TheTapPointOfABoxCastsBackOntoThatBox) {
    // A camera rig like the room's: the rig turns, the camera pitches down a little.
    const char* scene = R"({"name": "t", "objects": [
      {"name": "Rig", "position": [0, 5, 0], "euler": [0, 90, 0],
       "children": [{"name": "Cam", "camera": {}, "euler": [10, 0, 0]}]},
      {"name": "Centre", "position": [8, 3.6, 0], "collider": {}},
      {"name": "Turned", "position": [8, 5, 1.5], "euler": [0, 45, 0], "collider": {}},
      {"name": "Flat", "position": [10, 2, -1.5], "scale": [2, 0.5, 1], "collider": {}},
      {"name": "Offset", "position": [6, 4.5, 0.8], "collider": {"center": [0, 0.2, 0], "size": [0.5, 0.5, 0.5]}},
      {"name": "Behind", "position": [-5, 5, 0], "collider": {}},
      {"name": "Aside", "position": [1, 5, 8], "collider": {}}]})";
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(::testing::Message() << s.w << "x" << s.h);
        TestEngine t(noScripts(), scene, s.w, s.h);
        const SceneObject& cam = t.object("/Rig/Cam");
        // tapPoint takes no camera, so the rays below must go through the one the scene views with
        // for the round trip to mean anything.
        ASSERT_EQ(t.scene().viewCamera(), &cam);
        Viewport v = Viewport::forScreen(s.w, s.h);
        for (const char* path : {"/Centre", "/Turned", "/Flat", "/Offset"}) {
            SCOPED_TRACE(path);
            auto p = t.scene().tapPoint(t.object(path));
            ASSERT_TRUE(p.has_value());
            EXPECT_GE(p->x, v.x);
            EXPECT_LE(p->x, v.x + v.width);
            EXPECT_GE(p->y, v.y);
            EXPECT_LE(p->y, v.y + v.height);
            auto hit = t.scene().raycast(t.scene().screenPointToRay(cam, p->x, p->y), 0xffffffffu);
            ASSERT_TRUE(hit.has_value());
            EXPECT_EQ(hit->object->path(), path);
        }
        EXPECT_FALSE(t.scene().tapPoint(t.object("/Behind")).has_value());
        EXPECT_FALSE(t.scene().tapPoint(t.object("/Aside")).has_value());

        // And the other way: a point on a screen ray projects back to that screen point.
        for (float fx : {0.1f, 0.5f, 0.9f})
            for (float fy : {0.2f, 0.7f}) {
                // Fractions are of the viewport, not of the screen: on 1920x1080, fx 0.1 gives
                // 656.25 + 60.75 = 717.
                float sx = v.x + fx * v.width, sy = v.y + fy * v.height;
                Ray r = t.scene().screenPointToRay(cam, sx, sy);
                auto back = t.scene().worldToScreen(cam, r.origin + r.direction * 7);
                ASSERT_TRUE(back.has_value());
                EXPECT_NEAR(back->x, sx, 1e-2);
                EXPECT_NEAR(back->y, sy, 1e-2);
            }
    }
}

// Rays keep each box's world bounds between casts: whatever moves a box (its own move, a
// parent's move, turn or scale, the camera its canvas hangs on), parks it or hides it, the
// next ray sees it where it is now.
TEST(Raycast, FollowsBoxesMovedHiddenOrParkedBetweenRays) {
    TestEngine t(noScripts(), R"({"name": "t", "objects": [
      {"name": "Cam", "camera": {}},
      {"name": "Box", "position": [0, 0, 5], "collider": {}},
      {"name": "Arm", "position": [10, 0, 0],
       "children": [{"name": "Long", "position": [0, 0, 5], "collider": {"size": [4, 1, 1]}}]},
      {"name": "Bar", "canvas": {"mode": "camera", "planeDistance": 10, "camera": "/Cam"},
       "children": [{"name": "Slot", "position": [0, -500, 0], "rect": [100, 100], "collider": {"size": [100, 100, 1]}}]}]})");
    Scene& scene = t.scene();
    const Vec3 ahead{0, 0, 1};
    // What a ray from a point straight ahead hits: an object's path, or "" for nothing.
    auto hitFrom = [&](Vec3 origin) {
        auto hit = scene.raycast({origin, ahead}, 0xffffffffu);
        return hit ? hit->object->path() : std::string();
    };
    // Where the slot stands in the world just now, a little in front of the camera.
    auto slotRayOrigin = [&] {
        Vec3 p = t.object("/Bar/Slot").position();
        Vec3 forward = t.object("/Cam").worldRotation() * ahead;
        // Starting only 1 unit short of the slot leaves boxes nearer the camera behind the ray.
        return p - forward * 1.0f;
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        Vec3 from;  // a ray straight ahead from here
        const char* hit;
    };
    // Order matters, as the changes add up. With Arm at (10, 3, 0), a yaw of 90 swings Long to
    // (15, 3, 0) and lays it along z from -2 to 2, so the ray at x 11.5 misses and the one at x 15
    // hits. A scale of 0.25 then pulls it in to x 11.25. The slot's ray origin is computed while
    // this table is built, which holds because no step moves the camera.
    const Step steps[] = {
        {"the box where it was loaded", [] {}, {0, 0, 0}, "/Box"},
        {"the box moved aside: the old ray misses", [&] { t.object("/Box").setPosition({3, 0, 5}); }, {0, 0, 0}, ""},
        {"the box moved aside: a ray at its new place", [] {}, {3, 0, 0}, "/Box"},
        {"the box parked far away", [&] { t.object("/Box").setPosition({999, 999, 999}); }, {3, 0, 0}, ""},
        {"the box back from parking", [&] { t.object("/Box").setPosition({0, 0, 5}); }, {0, 0, 0}, "/Box"},
        {"the box hidden", [&] { t.object("/Box").setActive(false); }, {0, 0, 0}, ""},
        {"the box shown again", [&] { t.object("/Box").setActive(true); }, {0, 0, 0}, "/Box"},
        {"the long box across the ray, beside it", [] {}, {11.5f, 0, 0}, "/Arm/Long"},
        {"its parent moved up", [&] { t.object("/Arm").setLocalPosition({10, 3, 0}); }, {11.5f, 0, 0}, ""},
        {"its parent moved up: the ray at its new height", [] {}, {11.5f, 3, 0}, "/Arm/Long"},
        {"its parent turned: the box lies along the ray", [&] { t.object("/Arm").setLocalEulerAngles({0, 90, 0}); },
         {11.5f, 3, 0}, ""},
        {"its parent turned: a ray along its length", [] {}, {15, 3, -5}, "/Arm/Long"},
        {"its parent shrunk: the box is out of that ray's way",
         [&] { t.object("/Arm").setLocalScale({0.25f, 0.25f, 0.25f}); }, {15, 3, -5}, ""},
        {"shrunk: a ray at its new place", [] {}, {11.25f, 3, -5}, "/Arm/Long"},
        {"the slot on the camera's canvas", [] {}, slotRayOrigin(), "/Bar/Slot"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(hitFrom(s.from), s.hit);
    }
    // The camera turns and rises; its canvas and the slot on it go with it.
    const Vec3 before = slotRayOrigin();
    t.object("/Cam").setLocalPosition({0, 2, 0});
    t.object("/Cam").setLocalEulerAngles({0, 30, 0});
    const Vec3 after = slotRayOrigin();
    // Without a clear shift the old ray might still touch the slot, and the last check would prove
    // nothing.
    ASSERT_GT(length(after - before), 1.0f);
    const Vec3 forward = t.object("/Cam").worldRotation() * ahead;
    auto along = [&](Vec3 origin) {
        auto hit = scene.raycast({origin, forward}, 0xffffffffu);
        return hit ? hit->object->path() : std::string();
    };
    EXPECT_EQ(along(after), "/Bar/Slot");
    // Same direction from the old origin: the slot has left that place, so a hit here would come
    // from bounds kept from before the turn.
    EXPECT_EQ(along(before), "");
}

// A screen point's ray is kept while no camera moves: whatever moves the camera (its own
// move or turn, its parent's), turns its lens or resizes the screen, the next ray from the
// same point is the one a scene built afresh in that state gives.
TEST(ScreenRay, FollowsTheCameraBetweenRaysFromTheSamePoint) {
    const char* scene = R"({"name": "t", "objects": [
      {"name": "Rig", "children": [{"name": "Cam", "camera": {"fov": 60}}]},
      {"name": "Other", "camera": {}, "position": [5, 0, 0]}]})";
    struct Step {
        const char* what;
        std::function<void(TestEngine&)> act;
    };
    // The changes add up in this order. The lens step writes a camera field directly and the
    // resize goes to the engine, so neither shows in an object's position or rotation.
    const std::vector<Step> steps = {
        {"as loaded", [](TestEngine&) {}},
        {"the camera moved", [](TestEngine& t) { t.object("/Rig/Cam").setLocalPosition({0, 1, 0}); }},
        {"the camera turned", [](TestEngine& t) { t.object("/Rig/Cam").setLocalEulerAngles({0, 30, 0}); }},
        {"its parent turned", [](TestEngine& t) { t.object("/Rig").setLocalEulerAngles({0, 90, 0}); }},
        {"its parent moved", [](TestEngine& t) { t.object("/Rig").setLocalPosition({2, 0, 3}); }},
        {"another camera moved", [](TestEngine& t) { t.object("/Other").setLocalPosition({6, 0, 0}); }},
        {"the lens widened", [](TestEngine& t) { t.object("/Rig/Cam").camera()->fieldOfViewDegrees = 90; }},
        {"the screen resized", [](TestEngine& t) { t.engine.setScreen(720, 1280); }},
    };
    TestEngine kept(noScripts(), scene);
    const Vec3 point{300, 500, 0};
    auto ray = [&](TestEngine& t, const char* cam) { return t.scene().screenPointToRay(t.object(cam), point.x, point.y); };
    // Cast from both cameras before the first step, so that there is already a ray from this point
    // that could go stale.
    ray(kept, "/Rig/Cam");
    ray(kept, "/Other");
    for (std::size_t n = 0; n < steps.size(); ++n) {
        SCOPED_TRACE(steps[n].what);
        steps[n].act(kept);
        TestEngine fresh(noScripts(), scene);
        // Replays steps 0 to n before casting, so the fresh scene has no ray from an earlier
        // state. At n = 2 its camera is moved, then turned, with no ray in between.
        for (std::size_t k = 0; k <= n; ++k) steps[k].act(fresh);
        // Both cameras use the same screen point, so a ray kept by point alone would be given to
        // the wrong camera.
        for (const char* cam : {"/Rig/Cam", "/Other"}) {
            const Ray a = ray(kept, cam), b = ray(fresh, cam);
            // Tolerance 0 asks for equal floats, not close ones: both scenes have been through the
            // same changes, so the same arithmetic is expected.
            EXPECT_TRUE(isNear(a.origin, b.origin, 0));
            EXPECT_TRUE(isNear(a.direction, b.direction, 0));
        }
    }
}
