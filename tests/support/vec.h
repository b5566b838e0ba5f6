// Points and vectors in assertions: EXPECT_TRUE(isNear(got, want, eps)) for values computed
// through transforms, EXPECT_TRUE(isAt(got, want)) for values that must come out exact;
// both say where the value was.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/math.h"

namespace testsupport {

inline std::string show(engine::Vec3 v) {
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

// Within eps on every axis.
inline ::testing::AssertionResult isNear(engine::Vec3 actual, engine::Vec3 expected, float eps = 1e-4f) {
    if (std::fabs(actual.x - expected.x) <= eps && std::fabs(actual.y - expected.y) <= eps &&
        std::fabs(actual.z - expected.z) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at " << show(actual) << ", expected " << show(expected) << " within "
                                         << eps;
}

// Exactly equal on every axis.
inline ::testing::AssertionResult isAt(engine::Vec3 actual, engine::Vec3 expected) {
    if (actual.x == expected.x && actual.y == expected.y && actual.z == expected.z)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at " << show(actual) << ", expected " << show(expected);
}

// A point as a scene file or a state dump writes it: [x, y, z] (either JSON flavour).
template <class Json>
engine::Vec3 vec3(const Json& a) {
    return {a.at(0).template get<float>(), a.at(1).template get<float>(), a.at(2).template get<float>()};
}

}  // namespace testsupport
