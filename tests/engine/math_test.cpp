/*
 * Checks angle wrapping and the Euler-to-rotation conversions against fixed numbers. The rotation
 * test turns +z by known yaws, then sends mixed angles to a rotation and back.
 */
#include <gtest/gtest.h>

#include "engine/math.h"

using namespace engine;

TEST(EulerReadBack, NormalisesIntoTheDocumentedRange) {
    struct Case { float set, read; };
    const Case cases[] = {
        {360, 0},        {-1, 359},     {0, 0},          {90, 90},         {450, 90},
        {-90, 270},      {720, 0},      {-0.005f, -0.005f}, {-0.006f, 359.994f},
        {359.99f, 359.99f}, {359.995f, -0.005f},
    };
    // The tolerance is far below the 0.001 between -0.005 and -0.006, the inputs on either side of
    // the wrap.
    for (const Case& c : cases) EXPECT_NEAR(normalizeAngle(c.set), c.read, 1e-4) << "set " << c.set;
}

TEST(Rotation, MatchesTheAxisConvention) {
    // yaw 0 looks along +z, yaw 90 along +x; exact for multiples of 90.
    Vec3 f = rotationFromEuler({0, 90, 0}) * Vec3{0, 0, 1};
    EXPECT_EQ(f, (Vec3{1, 0, 0}));
    f = rotationFromEuler({0, 180, 0}) * Vec3{0, 0, 1};
    EXPECT_EQ(f, (Vec3{0, 0, -1}));
    Vec3 e = eulerFromRotation(rotationFromEuler({10, 20, 30}));
    EXPECT_NEAR(e.x, 10, 1e-3);
    EXPECT_NEAR(e.y, 20, 1e-3);
    EXPECT_NEAR(e.z, 30, 1e-3);
}
