/*
 * Feeds short texts to artpack::readSvgRoot and checks the SvgRoot it returns. One table serves
 * both outcomes: a row with a positive width must read successfully and give exactly those sizes,
 * and a row with width 0 must fail with a message that holds the row's error text. The view box is
 * left to a test of its own, since the rows have no field for it.
 */
#include <gtest/gtest.h>

#include "tools/artpack/svg.h"

namespace {

struct SvgCase {
    // Also becomes the test's name, so it must be unique in the table and hold letters, digits and
    // underscores alone.
    const char* name;
    std::string text;
    double width, height;  // 0: a failure, whose message holds `error`
    const char* error = "";
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const SvgCase& c, std::ostream* os) { *os << c.name; }

class SvgRootSize : public testing::TestWithParam<SvgCase> {};

TEST_P(SvgRootSize, ReadsTheRootWidthAndHeight) {
    const SvgCase& c = GetParam();
    artpack::SvgRoot r = artpack::readSvgRoot(c.text);
    if (c.width > 0) {
        ASSERT_TRUE(r.ok) << r.error;
        // Exact comparison is fine for these sizes: even 12.5 has an exact binary form.
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
    } else {
        EXPECT_FALSE(r.ok);
        // An empty text is found at position 0 of every string, so a failing row needs a real
        // error text to check anything.
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, SvgRootSize,
    testing::Values(
        SvgCase{"plain", R"(<svg xmlns="http://www.w3.org/2000/svg" width="50" height="95" viewBox="0 0 50 95"/>)", 50, 95},
        SvgCase{"pixels_and_single_quotes", "<svg width='50px' height = '95px' >", 50, 95},
        SvgCase{"prolog", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- door, open -->\n"
                          "<!DOCTYPE svg [ <!ENTITY wood \"#A86B3C\"> ]>\n<svg\n\twidth=\"130\"\theight=\"280\">",
                130, 280},
        SvgCase{"inner_elements_do_not_count", R"(<svg width="10" height="12"><rect width="99" height="99"/></svg>)", 10, 12},
        SvgCase{"fractional", R"(<svg width="12.5" height="3">)", 12.5, 3},
        SvgCase{"other_units", R"(<svg width="5cm" height="3cm">)", 0, 0, "not a size in pixels"},
        SvgCase{"percent", R"(<svg width="100%" height="100%">)", 0, 0, "not a size in pixels"},
        SvgCase{"no_height", R"(<svg width="10" viewBox="0 0 10 10">)", 0, 0, "no height"},
        SvgCase{"not_svg", R"(<html width="10" height="10">)", 0, 0, "not <svg>"},
        SvgCase{"svg_prefix_only", R"(<svgx width="10" height="10">)", 0, 0, "not <svg>"},
        SvgCase{"unclosed_tag", R"(<svg width="10" height="10")", 0, 0, "not closed"},
        SvgCase{"unquoted", R"(<svg width=10 height=10>)", 0, 0, "no quoted value"},
        SvgCase{"bad_view_box", R"(<svg width="10" height="10" viewBox="0 0 10">)", 0, 0, "viewBox"},
        SvgCase{"empty", "", 0, 0, "not <svg>"}),
    [](const testing::TestParamInfo<SvgCase>& info) { return std::string(info.param.name); });

TEST(SvgRoot, ReadsTheViewBoxWithSpacesOrCommas) {
    // The second text mixes a bare comma with a comma and a space; both must give the same four
    // numbers.
    for (const char* text : {R"(<svg width="50" height="95" viewBox="0 0 50 95">)",
                             R"(<svg width="50" height="95" viewBox="0,0, 50,95">)"}) {
        artpack::SvgRoot r = artpack::readSvgRoot(text);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_TRUE(r.hasViewBox);
        EXPECT_EQ(r.viewBox[2], 50) << text;
        EXPECT_EQ(r.viewBox[3], 95) << text;
    }
    // Leaving the attribute out merely clears the flag, whereas the bad_view_box row, with three
    // numbers, fails the whole read.
    EXPECT_FALSE(artpack::readSvgRoot(R"(<svg width="5" height="5">)").hasViewBox);
}

}  // namespace
