/*
 * Tests the art packer's steps: placing sprites on pages, choosing a sheet's scale, copying a
 * sprite with its edges repeated, and making placeholder pictures. Most packing tests run pack on
 * fixed or seeded random sizes, pass the result to expectValidPacking, and then check what is
 * particular to the case, such as the page count or size. Placements are judged by rules and not
 * by exact coordinates, so a different arrangement still passes as long as it keeps them.
 */
#include <gtest/gtest.h>

#include <bit>
#include <random>

#include "tools/artpack/pack.h"

namespace {

using artpack::Image;
using artpack::PackResult;
using artpack::Size;

// Texels of padding on each side of a sprite, so a sprite of width w takes w + 4 across.
constexpr int kPad = 2;

// Every invariant of a packing: each sprite on a page, its padding inside the page, two
// sprites on one page at least two paddings apart, pages power-of-two and within bounds.
void expectValidPacking(const std::vector<Size>& sizes, const PackResult& r, int padding, int maxSide) {
    // An ASSERT leaves only this helper, not the test that called it, so the caller's own checks
    // still run.
    ASSERT_TRUE(r.ok) << r.error;
    // Placements are matched to sizes by index, so the counts must agree before the loop.
    ASSERT_EQ(r.placements.size(), sizes.size());
    // has_single_bit accepts unsigned types only and is false for 0, so a page without width fails
    // too.
    EXPECT_TRUE(std::has_single_bit(static_cast<unsigned>(r.pageWidth))) << r.pageWidth;
    EXPECT_TRUE(std::has_single_bit(static_cast<unsigned>(r.pageHeight))) << r.pageHeight;
    EXPECT_LE(r.pageWidth, maxSide);
    EXPECT_LE(r.pageHeight, maxSide);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const auto& p = r.placements[i];
        ASSERT_GE(p.page, 0) << "sprite " << i;
        ASSERT_LT(p.page, r.pageCount) << "sprite " << i;
        EXPECT_GE(p.x, padding) << "sprite " << i;
        EXPECT_GE(p.y, padding) << "sprite " << i;
        EXPECT_LE(p.x + sizes[i].w + padding, r.pageWidth) << "sprite " << i;
        EXPECT_LE(p.y + sizes[i].h + padding, r.pageHeight) << "sprite " << i;
        // Looking only at earlier sprites compares each pair once.
        for (std::size_t j = 0; j < i; ++j) {
            const auto& q = r.placements[j];
            if (q.page != p.page) continue;
            // Separation along one axis is enough. With padding 2, a sprite at x 2 and 50 wide
            // lets the next start at 2 + 50 + 4 = 56.
            bool apart = p.x + sizes[i].w + 2 * padding <= q.x || q.x + sizes[j].w + 2 * padding <= p.x ||
                         p.y + sizes[i].h + 2 * padding <= q.y || q.y + sizes[j].h + 2 * padding <= p.y;
            EXPECT_TRUE(apart) << "sprites " << j << " and " << i << " overlap or share padding";
        }
    }
}

// A fixed seed repeats the same sizes from run to run, but uniform_int_distribution may give
// others under a different standard library, so tests should not rely on exact values. The braces
// make the width be drawn before the height.
std::vector<Size> randomSizes(unsigned seed, int count, int minSide, int maxSide) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> side(minSide, maxSide);
    std::vector<Size> sizes;
    for (int i = 0; i < count; ++i) sizes.push_back({side(rng), side(rng)});
    return sizes;
}

struct PackCase {
    const char* name;
    std::vector<Size> sizes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in PackCase's namespace;
// without it a failure would print the parameter's raw bytes.
void PrintTo(const PackCase& c, std::ostream* os) { *os << c.name; }

class PackOnePage : public testing::TestWithParam<PackCase> {};

TEST_P(PackOnePage, PlacesEverySpriteApartInsideOnePage) {
    const auto& sizes = GetParam().sizes;
    PackResult r = artpack::pack(sizes, kPad, 4096);
    expectValidPacking(sizes, r, kPad, 4096);
    EXPECT_EQ(r.pageCount, 1);
}

// The lambda at the end turns each case's name into part of the test's name, so names must be
// unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Sets, PackOnePage,
    testing::Values(
        PackCase{"single", {{100, 50}}},
        PackCase{"one_texel_sprites", std::vector<Size>(40, Size{1, 1})},
        PackCase{"equal_squares", std::vector<Size>(30, Size{256, 256})},
        PackCase{"tall_and_wide", {{20, 1500}, {1500, 20}, {700, 700}, {10, 10}, {1000, 30}, {30, 1000}}},
        // Sizes of the shelf sheet at 2x: bodies, doors, rods, finds.
        PackCase{"shelf_like", {{230, 440}, {100, 190}, {100, 190}, {100, 190}, {100, 190}, {100, 190}, {100, 190},
                                {40, 140},  {40, 140},  {40, 140},  {40, 140},  {40, 140},  {40, 140},  {70, 70},
                                {80, 80},   {80, 70},   {100, 70},  {220, 40},  {220, 40},  {80, 70},   {50, 40}}},
        PackCase{"random_small", randomSizes(1, 80, 4, 120)},
        PackCase{"random_mixed", randomSizes(2, 40, 8, 600)},
        PackCase{"random_large", randomSizes(3, 12, 200, 1400)}),
    [](const testing::TestParamInfo<PackCase>& info) { return std::string(info.param.name); });

// A side needs the sprites plus 4 texels each, rounded up to a power of two: 124 + 4 = 128 fits
// exactly, while 125 + 4 = 129 needs 256. The two 300x10 sprites stack to 2 * 14 = 28, so 512x32;
// side by side they would need 1024x16, the same area, so this case also fixes which of the two
// wins.
TEST(Pack, ChoosesTheSmallestPowerOfTwoPage) {
    struct Case {
        std::vector<Size> sizes;
        int w, h;
    } cases[] = {
        {{{100, 50}}, 128, 64},
        {{{124, 60}}, 128, 64},    // exactly fills it with its padding
        {{{125, 60}}, 256, 64},    // one texel more does not
        {{{4, 4}}, 8, 8},
        {{{60, 124}}, 64, 128},
        {{{300, 10}, {300, 10}}, 512, 32},
        {{{59, 60}, {61, 60}}, 128, 64},  // odd widths side by side fill it: none rounded up
        {std::vector<Size>(64, Size{60, 60}), 512, 512},  // 8 x 8 cells of 64 texels, no gap left
    };
    for (const auto& c : cases) {
        PackResult r = artpack::pack(c.sizes, kPad, 4096);
        expectValidPacking(c.sizes, r, kPad, 4096);
        EXPECT_EQ(r.pageWidth, c.w) << c.sizes.size() << " sprites, first " << c.sizes[0].w << "x" << c.sizes[0].h;
        EXPECT_EQ(r.pageHeight, c.h) << c.sizes.size() << " sprites, first " << c.sizes[0].w << "x" << c.sizes[0].h;
    }
}

TEST(Pack, SpillsOntoMorePagesOnlyWhenOneIsNotEnough) {
    // Two across take 2 * 2004 = 4008 texels, and the same down, so the fifth sprite needs a
    // second page.
    std::vector<Size> five(5, Size{2000, 2000});  // four fit a 4096 page with padding
    PackResult r = artpack::pack(five, kPad, 4096);
    expectValidPacking(five, r, kPad, 4096);
    EXPECT_EQ(r.pageCount, 2);

    // Two across would take 2 * 604 = 1208 texels, more than 1024.
    std::vector<Size> lone(3, Size{600, 600});  // one a page when pages are 1024
    r = artpack::pack(lone, kPad, 1024);
    expectValidPacking(lone, r, kPad, 1024);
    EXPECT_EQ(r.pageCount, 3);
    EXPECT_EQ(r.pageWidth, 1024);

    // Sides average 500, so 60 sprites come to roughly 15 million texels against 4.2 million on a
    // 2048 page. The exact count depends on the arrangement and is left open.
    auto many = randomSizes(4, 60, 100, 900);
    r = artpack::pack(many, kPad, 2048);
    expectValidPacking(many, r, kPad, 2048);
    EXPECT_GT(r.pageCount, 1);
}

TEST(Pack, RejectsWhatCannotFit) {
    // 4092 + 4 fills 4096 exactly, so the 4093 in the next call is the first width too large. That
    // one sprite fails the whole packing, although the other would fit.
    EXPECT_TRUE(artpack::pack({{4092, 10}}, kPad, 4096).ok);
    PackResult r = artpack::pack({{10, 10}, {4093, 10}}, kPad, 4096);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("4093x10"), std::string::npos) << r.error;
    // An empty sprite is refused, not given a place.
    EXPECT_FALSE(artpack::pack({{0, 10}}, kPad, 4096).ok);
}

TEST(Pack, NothingToPackNeedsNoPage) {
    PackResult r = artpack::pack({}, kPad, 4096);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.pageCount, 0);
}

TEST(SheetScale, LowersTheScaleOnlyForSheetsWithAnOversizedSprite) {
    constexpr int kMax = 2044;
    // 1022 * 2 = 2044 just reaches the cap, so the scale stays at 2.
    EXPECT_EQ(artpack::sheetScale({{100, 50}, {1022, 300}}, 2, kMax), 2);
    // At scale 2 the height would be 3840, so the scale drops to 2044 / 1920, about 1.065. It
    // applies to the whole sheet: the 520 wide sprite, which would have fitted at 2, becomes
    // 553.6, rounded to 554.
    double s = artpack::sheetScale({{520, 160}, {1080, 1920}}, 2, kMax);
    EXPECT_LT(s, 2);
    EXPECT_EQ(artpack::texelSize({1080, 1920}, s, kMax).h, kMax);
    EXPECT_EQ(artpack::texelSize({1080, 1920}, s, kMax).w, 1150);  // 1080 * 2044 / 1920, rounded
    EXPECT_EQ(artpack::texelSize({520, 160}, s, kMax).w, 554);
    // Whatever the size, the longest side lands on the cap, never past it.
    for (int side = 1000; side <= 5000; side += 7) {
        double t = artpack::sheetScale({{side, 3}}, 2, kMax);
        Size z = artpack::texelSize({side, 3}, t, kMax);
        // Side 1021 still doubles to 2042; the next one, 1028, would give 2056 and is held at
        // 2044.
        EXPECT_EQ(z.w, std::min(2 * side, kMax)) << side;
        // At the last side, 4997, the 3 texels of height shrink to about 1.2 and must not round
        // away to nothing.
        EXPECT_GE(z.h, 1) << side;
    }
}

TEST(BlitExtruded, RepeatsTheEdgeTexelsIntoThePadding) {
    Image sprite(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            std::uint8_t* p = sprite.at(x, y);
            // Red tells the column and green the row, so a texel copied from the wrong place shows
            // up.
            p[0] = static_cast<std::uint8_t>(10 + x), p[1] = static_cast<std::uint8_t>(20 + y), p[2] = 30, p[3] = 255;
        }
    Image page(10, 9);
    // 7 is not among the sprite's values, so a texel still holding it was not written.
    for (auto& b : page.rgba) b = 7;  // anything the blit must leave alone
    artpack::blitExtruded(page, sprite, 3, 4, kPad);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const std::uint8_t* p = page.at(x, y);
            // For a 3x2 sprite at (3, 4) the written area is columns 1 to 7 and rows 2 to 7, which
            // leaves untouched texels around it on each side of the page.
            bool inside = x >= 3 - kPad && x < 3 + 3 + kPad && y >= 4 - kPad && y < 4 + 2 + kPad;
            if (inside) {
                // Column 1 is two left of the sprite and clamps to its column 0; column 7 clamps
                // to column 2.
                const std::uint8_t* s = sprite.at(std::clamp(x - 3, 0, 2), std::clamp(y - 4, 0, 1));
                EXPECT_TRUE(std::equal(s, s + 4, p)) << x << "," << y;
            } else {
                EXPECT_EQ(p[0], 7) << x << "," << y;
                EXPECT_EQ(p[3], 7) << x << "," << y;
            }
        }
    // The padding counts towards the bounds: at x 1 it would begin at -1, and at x 6 it would end
    // at 6 + 3 + 2 = 11 on a page 10 wide.
    EXPECT_THROW(artpack::blitExtruded(page, sprite, 1, 4, kPad), std::out_of_range);
    EXPECT_THROW(artpack::blitExtruded(page, sprite, 6, 4, kPad), std::out_of_range);
}

TEST(Placeholder, IsOpaqueAndMostlyMagenta) {
    for (Size z : {Size{4, 4}, Size{256, 64}, Size{40, 280}}) {
        Image img = artpack::placeholder(z.w, z.h);
        ASSERT_EQ(img.width, z.w);
        ASSERT_EQ(img.height, z.h);
        int magenta = 0;
        for (int y = 0; y < z.h; ++y)
            for (int x = 0; x < z.w; ++x) {
                const std::uint8_t* p = img.at(x, y);
                EXPECT_EQ(p[3], 255);
                magenta += p[0] == 255 && p[1] == 0 && p[2] == 255;
            }
        // The 4x4 picture is held only to its size and opacity. The larger ones must be more than
        // half magenta: over 5600 of the 11200 texels at 40x280.
        if (z.w > 8 && z.h > 8) {
            EXPECT_GT(magenta * 2, z.w * z.h) << z.w << "x" << z.h;
        }
    }
}

}  // namespace
