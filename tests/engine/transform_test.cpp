/*
 * Checks how an object's world position and angles follow from its own local values and those of
 * its ancestors. Scenes are small parent and child trees loaded into a TestEngine, then read or
 * changed through the object's setters. Some tests allow a tolerance because rotations are
 * composed; others compare with EXPECT_EQ, because turns added up frame by frame must not drift.
 * Angles are in degrees and are normalised when read back.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/math.h"
#include "tests/engine/scene_fixture.h"
#include "tests/support/vec.h"

using namespace engine;
using enginetest::TestEngine;
using testsupport::isNear;
using enginetest::noScripts;

namespace {

// Compares matrices and not angles, because different Euler triples can describe the same
// rotation.
void expectSameRotation(const Mat3& a, const Mat3& b) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-4f) << "at " << r << "," << c;
}

// One parent with one child "C" at local `child`, per row.
std::string pair(const std::string& name, const std::string& parent, const std::string& child) {
    // The parent and child arguments are JSON members without braces. With "Moved" the result is
    // an object holding its name, its position and a children list with the one object C, found at
    // /Moved/C.
    return R"({"name": ")" + name + "\", " + parent + R"(, "children": [{"name": "C", )" + child + "}]}";
}

}  // namespace

TEST(Transform, WorldPositionComposesParentTranslationRotationAndScale) {
    // The last entry opens Grand by hand and puts a pair inside its children, which gives a chain
    // of three levels.
    std::string scene = R"({"name": "t", "objects": [)" +
        pair("Moved", R"("position": [1, 2, 3])", R"("position": [1, 0, 0])") + "," +
        pair("Scaled", R"("scale": [2, 3, 4])", R"("position": [1, 1, 1])") + "," +
        pair("Yawed", R"("euler": [0, 90, 0])", R"("position": [1, 0, 2])") + "," +
        pair("Pitched", R"("euler": [90, 0, 0])", R"("position": [0, 1, 2])") + "," +
        pair("Rolled", R"("euler": [0, 0, 90])", R"("position": [1, 0, 0])") + "," +
        pair("All", R"("position": [1, 2, 3], "euler": [0, 90, 0], "scale": [2, 2, 2])", R"("position": [1, 0, 0])") +
        R"(, {"name": "Grand", "position": [10, 0, 0], "euler": [0, 90, 0], "children": [)" +
        pair("P", R"("position": [0, 0, 1], "scale": [2, 2, 2])", R"("position": [0, 0, 1])") + "]}]}";
    TestEngine t(noScripts(), scene);
    struct Case {
        const char* path;
        Vec3 world;
    };
    // A local position is scaled, then rotated, then moved by each parent in turn. For /All/C,
    // (1,0,0) is scaled to (2,0,0), turned to (0,0,-2) and moved by (1,2,3) to (1,2,1). For
    // /Grand/P/C, (0,0,1) becomes (0,0,2), then (0,0,3) under P, then (3,0,0) by the yaw and
    // (13,0,0) by the move.
    const Case cases[] = {
        {"/Moved/C", {2, 2, 3}},
        {"/Scaled/C", {2, 3, 4}},
        {"/Yawed/C", {2, 0, -1}},    // yaw 90: +z to +x, +x to -z
        {"/Pitched/C", {0, -2, 1}},  // pitch 90: +z down, +y to +z
        {"/Rolled/C", {0, 1, 0}},    // roll 90: +x to +y
        {"/All/C", {1, 2, 1}},
        {"/Grand/P", {11, 0, 0}},
        {"/Grand/P/C", {13, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_TRUE(isNear(t.object(c.path).position(), c.world));
    }
}

TEST(Transform, WorldValuesFollowAMovedAncestor) {
    TestEngine t(noScripts(), R"({"name": "t", "objects": [{"name": "G", "children": [
        {"name": "P", "position": [0, 0, 1], "children": [{"name": "C", "position": [0, 0, 1]}]}]}]})");
    // The reference is kept while only ancestors change, so each later read must notice a change
    // made above the object and not on it.
    SceneObject& c = t.object("/G/P/C");
    EXPECT_TRUE(isNear(c.position(), {0, 0, 2}));  // cached from here on
    // No frame is run between a change and the read after it. The yaw turns (0,0,2) into (2,0,0),
    // and the scale then makes it (6,0,0).
    t.object("/G").setLocalEulerAngles({0, 90, 0});
    EXPECT_TRUE(isNear(c.position(), {2, 0, 0}));
    t.object("/G").setLocalScale({3, 3, 3});
    EXPECT_TRUE(isNear(c.position(), {6, 0, 0}));
    // The parent change alters the sum before G acts on it: (0,1,0) plus (0,0,1) is (0,1,1),
    // scaled to (0,3,3) and turned to (3,3,0).
    t.object("/G/P").setLocalPosition({0, 1, 0});
    EXPECT_TRUE(isNear(c.position(), {3, 3, 0}));
    EXPECT_TRUE(isNear(c.eulerAngles(), {0, 90, 0}));
}

TEST(Transform, SetPositionAndEulerUnderARotatedScaledParentRoundTrip) {
    TestEngine t(noScripts(), R"({"name": "t", "objects": [{"name": "P", "position": [1, 2, 3],
        "euler": [10, 20, 30], "scale": [2, 2, 2], "children": [{"name": "C"}]}]})");
    SceneObject& c = t.object("/P/C");
    // Setting a world position means undoing the parent's move, rotation and scale. (1,2,3) is the
    // parent's own position, where the local position comes out as zero.
    const Vec3 targets[] = {{5, -1, 7}, {0, 0, 0}, {1, 2, 3}, {-4, 8, 0.5f}};
    for (Vec3 w : targets) {
        c.setPosition(w);
        EXPECT_TRUE(isNear(c.position(), w));
    }
    // These are already in normalised form, so the value read back can be compared with the value
    // set.
    const Vec3 angles[] = {{0, 45, 0}, {20, 300, 0}, {0, 0, 350}};
    for (Vec3 e : angles) {
        c.setEulerAngles(e);
        EXPECT_TRUE(isNear(c.eulerAngles(), e, 1e-3f));
    }
}

TEST(Transform, EulerAnglesReadBackNormalisedExactlyWithoutRotatedAncestors) {
    // The parent moves and scales but does not rotate: read-back is the stored angle,
    // normalised, with no matrix round trip.
    TestEngine t(noScripts(), R"({"name": "t", "objects": [{"name": "P", "position": [3, 0, 1],
        "scale": [2, 2, 2], "children": [{"name": "C"}]}]})");
    SceneObject& c = t.object("/P/C");
    struct Case {
        float set, read;
    };
    // Whole turns are removed: 450 reads 90 and 720.25 reads 0.25. The range is shifted slightly
    // below zero, so -0.005 stays as it is while -0.006 becomes 359.994, and 359.995 drops to just
    // under zero. That last value is written as a subtraction because 359.995f is rounded, and the
    // literal -0.005f would differ too much for EXPECT_FLOAT_EQ.
    const Case cases[] = {
        {360, 0},     {-90, 270},       {450, 90},        {359.5f, 359.5f}, {-0.005f, -0.005f},
        {-0.006f, 359.994f}, {359.995f, 359.995f - 360}, {720.25f, 0.25f}, {33.3f, 33.3f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.set);
        c.setLocalEulerAngles({k.set, k.set, k.set});
        Vec3 local = c.localEulerAngles(), world = c.eulerAngles();
        EXPECT_FLOAT_EQ(local.y, k.read);
        // Exact equality is meant here: with no rotated ancestor, the world angles must be the
        // same floats as the local ones.
        EXPECT_EQ(world.x, local.x);
        EXPECT_EQ(world.y, local.y);
        EXPECT_EQ(world.z, local.z);
    }
}

TEST(Transform, FrameCountedTurnsLandExactly) {
    TestEngine t(noScripts(), R"({"name": "t", "objects": [{"name": "P", "position": [3, 0, 1],
        "scale": [2, 2, 2], "children": [{"name": "C", "euler": [0, 359, 0],
        "children": [{"name": "Tip", "position": [0, 0, 1]}]}]}]})");
    SceneObject& c = t.object("/P/C");
    // Reads the angle back before adding to it, as a script turning an object each frame would, so
    // any error in one read-back is carried into the next step.
    auto turn = [&](float degrees) {
        Vec3 e = c.eulerAngles();
        e.y += degrees;
        c.setEulerAngles(e);
    };
    // 359 plus 1 must read as 0 and not 360.
    turn(1);
    EXPECT_EQ(c.eulerAngles().y, 0.0f);

    c.setEulerAngles({0, 270, 0});
    // From 270, ninety steps of one degree reach 360, read as 0. Tip then lies one unit ahead,
    // doubled by the parent's scale: (3,0,1) plus (0,0,2).
    for (int i = 0; i < 90; ++i) turn(1);
    EXPECT_EQ(c.eulerAngles(), (Vec3{0, 0, 0}));
    EXPECT_EQ(t.object("/P/C/Tip").position(), (Vec3{3, 0, 3}));

    // Nine steps of ten degrees give 90, which swings the same two units from +z to +x.
    for (int i = 0; i < 9; ++i) turn(10);
    EXPECT_EQ(c.eulerAngles().y, 90.0f);
    EXPECT_EQ(t.object("/P/C/Tip").position(), (Vec3{5, 0, 1}));
}

TEST(Transform, FrameCountedTurnsUnderAYawedParentLandExactly) {
    // Like the camera rig: a turned parent, a child turning in world angles.
    TestEngine t(noScripts(), R"({"name": "t", "objects": [{"name": "Rig", "euler": [0, 90, 0], "children": [
        {"name": "C", "euler": [0, 180, 0], "children": [{"name": "Tip", "position": [0, 0, 1]}]}]}]})");
    SceneObject& c = t.object("/Rig/C");
    // World yaw is the sum of the two here, 90 plus 180.
    EXPECT_EQ(c.eulerAngles(), (Vec3{0, 270, 0}));
    // Each set has to be converted to a local angle under the turned rig and back again on the
    // next read. The ninety steps must still end on exactly 0.
    for (int i = 0; i < 90; ++i) {
        Vec3 e = c.eulerAngles();
        e.y += 1;
        c.setEulerAngles(e);
    }
    EXPECT_EQ(c.eulerAngles(), (Vec3{0, 0, 0}));
    EXPECT_EQ(t.object("/Rig/C/Tip").position(), (Vec3{0, 0, 1}));
    EXPECT_EQ(t.object("/Rig/C/Tip").eulerAngles(), (Vec3{0, 0, 0}));
}

TEST(Transform, WorldEulerUnderARotatedParentIsTheComposedRotationNormalised) {
    struct Case {
        Vec3 parent, child, world;
    };
    // About a shared axis the angles add, then wrap: 40 and -60 give -20, read as 340. A pitch
    // under a yawed parent keeps both parts, giving (20, 90, 0).
    const Case cases[] = {
        {{0, 90, 0}, {0, 30, 0}, {0, 120, 0}},
        {{0, 180, 0}, {0, 90, 0}, {0, 270, 0}},
        {{0, 90, 0}, {20, 0, 0}, {20, 90, 0}},
        {{30, 0, 0}, {0, 0, 0}, {30, 0, 0}},
        {{-30, 0, 0}, {0, 0, 0}, {330, 0, 0}},
        {{0, 0, 40}, {0, 0, -60}, {0, 0, 340}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "parent " << k.parent.x << "," << k.parent.y << "," << k.parent.z
                                          << " child " << k.child.x << "," << k.child.y << "," << k.child.z);
        TestEngine t(noScripts(), R"({"name": "t", "objects": [{"name": "P", "children": [{"name": "C"}]}]})");
        t.object("/P").setLocalEulerAngles(k.parent);
        t.object("/P/C").setLocalEulerAngles(k.child);
        EXPECT_TRUE(isNear(t.object("/P/C").eulerAngles(), k.world, 1e-3f));
    }

    // Any composition: the read-back angles give back the world rotation.
    TestEngine t(noScripts(), R"({"name": "t", "objects": [{"name": "P", "euler": [10, 20, 30],
        "children": [{"name": "C", "euler": [40, 50, 60]}]}]})");
    Vec3 e = t.object("/P/C").eulerAngles();
    // Only the range is checked for the angles themselves; whether they are right is decided by
    // the rotation they rebuild.
    for (float a : {e.x, e.y, e.z}) {
        EXPECT_GE(a, 0.0f);
        EXPECT_LT(a, 360.0f);
    }
    // The parent stands on the left of the product because the child's rotation is applied first.
    expectSameRotation(rotationFromEuler(e), rotationFromEuler({10, 20, 30}) * rotationFromEuler({40, 50, 60}));
}
