// The sound recipes as a test parameter, shared by the programs that test them (the
// synthesiser's, and the desktop's that reads what the build wrote): a fixture, and their
// names in test names and failures instead of bytes.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "sound/sfx.h"

namespace sfx {
inline void PrintTo(const Recipe& r, std::ostream* os) { *os << r.name; }
}  // namespace sfx

namespace testsupport {

class Clip : public ::testing::TestWithParam<sfx::Recipe> {};

inline std::string recipeName(const ::testing::TestParamInfo<sfx::Recipe>& info) { return info.param.name; }

}  // namespace testsupport

// Every recipe, each case named by its recipe.
#define INSTANTIATE_FOR_EVERY_RECIPE(Fixture) \
    INSTANTIATE_TEST_SUITE_P(Sfx, Fixture, ::testing::ValuesIn(sfx::recipes()), testsupport::recipeName)
