// The one parser of numbers that options and input scripts share: decimal numbers within a
// float's range, taken as written; hex, inf, nan and anything around the number refused,
// and values too small for a float taken as the nearest one.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "platform/common/program.h"
#include "platform/common/replay_input.h"

namespace {

TEST(NumberParsing, DecimalNumbersAreTakenAndNothingElse) {
    struct Case {
        const char* text;
        bool taken;
        float value;  // when taken
    };
    const Case cases[] = {
        {"540", true, 540},     {"-12.5", true, -12.5f}, {"+3", true, 3},     {".5", true, 0.5f},
        {"5.", true, 5},        {"1e3", true, 1000},     {"2.5E-1", true, 0.25f}, {"1e-40", true, 1e-40f},
        {"-1e-60", true, -0.0f}, {"3.4e38", true, 3.4e38f},
        {"0x10", false, 0},     {"0X1p4", false, 0},     {"inf", false, 0},   {"-infinity", false, 0},
        {"nan", false, 0},      {"1e39", false, 0},      {"", false, 0},      {" 5", false, 0},
        {"5 ", false, 0},       {"5x", false, 0},        {".", false, 0},     {"e5", false, 0},
        {"1e", false, 0},       {"1e+", false, 0},       {"--1", false, 0},   {"1.2.3", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        float v = -7;
        EXPECT_EQ(platform::parseFloat(c.text, v), c.taken);
        if (c.taken) {
            EXPECT_EQ(v, c.value);
            EXPECT_TRUE(std::isfinite(v));
        } else {
            EXPECT_EQ(v, -7) << "a refused number leaves the value as it was";
        }
    }
}

// Input scripts read their points through it: a tiny coordinate is a point, hex is not.
TEST(NumberParsing, InputPointsAreDecimal) {
    std::istringstream good("1 down 0 1e-40 5\n2 up 0 1e-40 5\n3 tap 1e-40,2\n");
    auto cmds = platform::parseInput(good, "input");
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(cmds[0].x, 1e-40f);
    EXPECT_EQ(cmds[2].x, 1e-40f);
    std::istringstream bad("1 down 0 0x10 5\n2 tap 0x10,5\n");
    try {
        platform::parseInput(bad, "input");
        FAIL() << "hex points were taken";
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("input:1: X and Y must be numbers (screen pixels, in decimal"), std::string::npos) << what;
        EXPECT_NE(what.find("input:2: tap target \"0x10,5\" is neither X,Y (decimal numbers) nor an object path"),
                  std::string::npos)
            << what;
    }
}

}  // namespace
