// A sheet page's picture is checked against what the atlas says of it before a renderer
// allocates anything for it: the header alone can claim a gigabyte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/atlas.h"
#include "tests/engine/scene_fixture.h"
#include "tests/support/temp_dir.h"

using namespace engine;

namespace {

// Both pages come from one small atlas on disk, and each row of the table then goes through
// pageSizeProblem with a claimed width and height; no picture is ever written or decoded.
TEST(AtlasPages, APictureOfAnotherSizeThanTheAtlasSaysOrPastTheLimitIsRefused) {
    const testsupport::TempDir dir;
    const std::string atlas = dir.path("pages-atlas.json");
    std::ofstream(atlas) << R"({"sheets": {"S": {"pages": ["S.png"], "width": 2048, "height": 1024, "regions": {
        "A": {"page": 0, "rect": [0, 0, 100, 100]}}}, "T": {"pages": ["T.png"], "width": 1, "height": 1, "regions": {
        "B": {"page": 0, "rect": [0, 0, 1, 1]}}}}})";
    SceneDocument doc = enginetest::sceneDocument(
        R"({"assets": {"sheets": {"S": {"regions": {"A": [100, 100]}}, "T": {"regions": {"B": [1, 1]}}}}, "objects": []})");
    // The scene declares the same sheets, regions and region sizes as the atlas, and an empty
    // result means loading reported no problem.
    ASSERT_TRUE(loadAtlas(*doc.assets, atlas).empty());
    const Sprite& a = *doc.assets->sprite("S[A]");
    const Sprite& b = *doc.assets->sprite("T[B]");
    EXPECT_EQ(a.texPageWidth, 2048);
    EXPECT_EQ(a.texPageHeight, 1024);
    struct Case {
        const Sprite* sprite;
        // When set, the picture must match the halved page: 2048x1024 becomes 1024x512, while 1x1
        // stays 1x1.
        bool half;
        int width, height, maxSide;
        std::string problem;  // "" when it loads
    };
    // The 16384x16384 row breaks both rules and expects the mismatch message, so the atlas
    // comparison comes before the limit. The last row matches the atlas exactly and fails only
    // because 2048 exceeds its maxSide of 1024.
    const Case cases[] = {
        {&a, false, 2048, 1024, 8192, ""},
        {&a, true, 1024, 512, 8192, ""},
        {&b, true, 1, 1, 8192, ""},  // a half page is never below one texel
        {&a, false, 16384, 16384, 8192, "the picture is 16384x16384 but the atlas makes the page 2048x1024"},
        {&a, true, 2048, 1024, 8192, "the picture is 2048x1024 but the atlas makes the half-size page 1024x512"},
        {&a, false, 1024, 2048, 8192, "the picture is 1024x2048 but the atlas makes the page 2048x1024"},
        {&a, false, 0, 0, 8192, "the picture is 0x0 but the atlas makes the page 2048x1024"},
        {&a, false, 2048, 1024, 1024, "the picture is 2048x1024, larger than the 1024x1024 a page may have here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.half ? " half" : ""));
        // Messages are compared whole, so rewording one in pageSizeProblem means changing the
        // table too.
        EXPECT_EQ(pageSizeProblem(*c.sprite, c.half, c.width, c.height, c.maxSide), c.problem);
    }
}

}  // namespace
