// The build's own art: the atlas that the art target wrote for the bundled scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "engine/atlas.h"
#include "engine/scene_file.h"
#include "tests/support/paths.h"
#include "tools/artpack/image_io.h"

namespace {

namespace fs = std::filesystem;

const fs::path kArtDir = testsupport::artDir();

// Loads the bundled scene, lets loadAtlas fill in the sprites' texel rectangles, then holds them
// against the sprites' pixel sizes, the atlas's own JSON and the decoded page pictures.
TEST(ArtBuild, AtlasCoversEverySpriteOfTheBundledScene) {
    engine::SceneDocument doc = engine::readSceneFile(testsupport::roomPath());
    engine::AssetLibrary& lib = *doc.assets;
    // With no sprites the loops below would pass without checking anything.
    ASSERT_FALSE(lib.sprites().empty());
    ASSERT_TRUE(fs::exists(kArtDir / "atlas.json")) << "the art target writes " << (kArtDir / "atlas.json");
    std::vector<std::string> problems = engine::loadAtlas(lib, (kArtDir / "atlas.json").string());
    for (const auto& p : problems) ADD_FAILURE() << p;

    // Read again as plain JSON, for the scales and page sizes the sprites are compared with.
    nlohmann::json atlas = nlohmann::json::parse(std::ifstream(kArtDir / "atlas.json"));
    std::map<std::string, artpack::Image> pages;
    std::map<std::string, std::vector<const engine::Sprite*>> byPage;
    for (const auto& [name, sprite] : lib.sprites()) {
        const engine::Sprite& s = *sprite;
        SCOPED_TRACE(s.name);
        ASSERT_GE(s.texPage, 0);
        double scale = atlas["scale"][s.sheet].get<double>();
        EXPECT_GT(scale, 0);
        EXPECT_LE(scale, 2);
        // Rounded to the nearest texel: 101 pixels at scale 1.5 are 151.5, so 152 texels.
        EXPECT_EQ(s.texW, std::lround(s.widthPixels * scale));
        EXPECT_EQ(s.texH, std::lround(s.heightPixels * scale));
        EXPECT_LE(std::max(s.texW, s.texH), 2048);

        // A page is decoded once, at the first sprite that uses it, and kept for the later ones.
        if (!pages.contains(s.texFile)) {
            std::string error;
            ASSERT_TRUE(artpack::readPng((kArtDir / s.texFile).string(), pages[s.texFile], error)) << error;
            EXPECT_EQ(pages[s.texFile].width, atlas["sheets"][s.sheet]["width"].get<int>());
            EXPECT_EQ(pages[s.texFile].height, atlas["sheets"][s.sheet]["height"].get<int>());
        }
        const artpack::Image& page = pages[s.texFile];
        ASSERT_LE(s.texX + s.texW, page.width);
        ASSERT_LE(s.texY + s.texH, page.height);
        // The two texels around the rect repeat its edge: the rect is where the sprite went.
        ASSERT_GE(s.texX, 2);
        ASSERT_GE(s.texY, 2);
        ASSERT_LE(s.texX + s.texW + 2, page.width);
        ASSERT_LE(s.texY + s.texH + 2, page.height);
        int wrong = 0;
        // Walks the rectangle widened by two texels a side; the assertions above keep these reads
        // inside the page.
        for (int y = s.texY - 2; y < s.texY + s.texH + 2; ++y)
            for (int x = s.texX - 2; x < s.texX + s.texW + 2; ++x) {
                // Clamping finds the nearest texel of the sprite. With texX 2 and texW 100,
                // columns 0 and 1 compare with column 2, and 102 and 103 with 101; corners compare
                // with the corner texel.
                int ex = std::clamp(x, s.texX, s.texX + s.texW - 1), ey = std::clamp(y, s.texY, s.texY + s.texH - 1);
                if (ex == x && ey == y) continue;
                // Compares four RGBA bytes and counts the misses, so a bad sprite gives one
                // failure instead of one per texel.
                wrong += !std::equal(page.at(x, y), page.at(x, y) + 4, page.at(ex, ey));
            }
        EXPECT_EQ(wrong, 0) << "padding texels that do not repeat the sprite's edge";
        byPage[s.texFile].push_back(&s);
    }
    // Two sprites of a page keep their two-texel paddings apart.
    for (const auto& [file, sprites] : byPage)
        for (std::size_t i = 0; i < sprites.size(); ++i)
            for (std::size_t j = 0; j < i; ++j) {
                const engine::Sprite& a = *sprites[i];
                const engine::Sprite& b = *sprites[j];
                // A gap along one axis is enough. The 4 is two paddings of 2: after a sprite at x
                // 2, 100 wide, the next may start at 106.
                bool apart = a.texX + a.texW + 4 <= b.texX || b.texX + b.texW + 4 <= a.texX ||
                             a.texY + a.texH + 4 <= b.texY || b.texY + b.texH + 4 <= a.texY;
                EXPECT_TRUE(apart) << a.name << " and " << b.name << " in " << file;
            }
}

}  // namespace
