/*
 * Checks engine::loadAtlas from both sides: the list of problems it returns and the texture fields
 * it fills on the sprites of a library. Every test writes its own atlas.json text, or names a path
 * with no file behind it, and loads that against the same three sprites. The fixture is built anew
 * for each test, but the table-driven tests load repeatedly into one library, so what one case
 * fills is still there for the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/atlas.h"
#include "tests/support/temp_dir.h"

namespace {

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

// A substring match against every problem, so a test can look for one report without fixing the
// order or the full wording.
bool mentions(const std::vector<std::string>& problems, const std::string& what) {
    for (const auto& p : problems)
        if (p.find(what) != std::string::npos) return true;
    return false;
}

// A library of three sprites on two sheets and a folder to write atlas.json into.
class AtlasTest : public testing::Test {
protected:
    // The pointers taken here are used after later addSprite calls and after loading, so the
    // library has to keep its sprites at fixed addresses.
    void SetUp() override {
        door = lib.addSprite("Shelf", "Door_Open");
        rod = lib.addSprite("Shelf", "Rod(Up)");
        panel = lib.addSprite("UI", "Panel");
    }
    // The returned problems are only half the result: the sprites behind door, rod and panel
    // change as a side effect.
    std::vector<std::string> load(const std::string& text) {
        return engine::loadAtlas(lib, dir_.write("atlas.json", text));
    }

    testsupport::TempDir dir_;
    engine::AssetLibrary lib;
    engine::Sprite* door = nullptr;
    engine::Sprite* rod = nullptr;
    engine::Sprite* panel = nullptr;
};

TEST_F(AtlasTest, FillsEachSpritesRectPageAndFile) {
    // The region called Unused has no sprite in the library, yet no problem is expected: an atlas
    // may hold more than the library asks for.
    auto problems = load(R"j({
 "scale": {"Shelf": 2, "UI": 1.5},
 "sheets": {
  "Shelf": {"pages": ["Shelf.png", "Shelf.1.png"], "width": 512, "height": 256, "regions": {
   "Door_Open": {"page": 0, "rect": [2, 2, 100, 190]},
   "Rod(Up)": {"page": 1, "rect": [106, 6, 40, 140]}
  }},
  "UI": {"pages": ["UI.png"], "width": 2048, "height": 2048, "regions": {
   "Panel": {"page": 0, "rect": [2, 2, 1200, 1350]},
   "Unused": {"page": 0, "rect": [1206, 2, 8, 8]}
  }}
 }
})j");
    EXPECT_TRUE(problems.empty()) << joined(problems);
    // The file follows from the page: the rod is on page 1, so it gets the second name in its
    // sheet's pages, Shelf.1.png.
    struct Expect {
        engine::Sprite* s;
        int x, y, w, h, page;
        const char* file;
    } expected[] = {
        {door, 2, 2, 100, 190, 0, "Shelf.png"},
        {rod, 106, 6, 40, 140, 1, "Shelf.1.png"},
        {panel, 2, 2, 1200, 1350, 0, "UI.png"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.s->name);
        EXPECT_EQ(e.s->texX, e.x);
        EXPECT_EQ(e.s->texY, e.y);
        EXPECT_EQ(e.s->texW, e.w);
        EXPECT_EQ(e.s->texH, e.h);
        EXPECT_EQ(e.s->texPage, e.page);
        EXPECT_EQ(e.s->texFile, e.file);
    }
}

TEST_F(AtlasTest, ReportsEverySpriteTheAtlasLacks) {
    auto problems = load(R"j({"sheets": {
  "Shelf": {"pages": ["Shelf.png"], "width": 256, "height": 256, "regions": {
   "Door_Open": {"page": 0, "rect": [2, 2, 100, 190]}
  }}
 }})j");
    // Two ways to be lacking: Rod(Up) has no region in a sheet that exists, while Panel's whole
    // sheet is absent.
    EXPECT_EQ(problems.size(), 2u) << joined(problems);
    EXPECT_TRUE(mentions(problems, "Shelf[Rod(Up)]")) << joined(problems);
    EXPECT_TRUE(mentions(problems, "UI[Panel]")) << joined(problems);
    EXPECT_EQ(door->texW, 100);  // the ones present are still filled
    // Nothing in this test sets -1; it is the page of a sprite that has not been filled.
    EXPECT_EQ(rod->texPage, -1);
    EXPECT_EQ(panel->texPage, -1);
}

TEST_F(AtlasTest, ReportsMalformedJsonWithLineAndColumn) {
    struct Case {
        const char* text;
        // Lines and columns count from 1 and point at the offending character: the second comma,
        // the surplus closing brace and the unquoted s.
        const char* where;
    } cases[] = {
        {"{\n \"sheets\": {\n  \"UI\": [1, 2,,]\n }\n}", "line 3, column 15"},
        {"{\"sheets\": {}}}", "line 1, column 15"},
        {"{\n  sheets: {}\n}", "line 2, column 3"},
    };
    for (const auto& c : cases) {
        auto problems = load(c.text);
        // An ASSERT, because problems[0] is read next and an empty list must stop the test first.
        ASSERT_EQ(problems.size(), 1u) << c.text << "\n" << joined(problems);
        EXPECT_NE(problems[0].find("atlas.json: "), std::string::npos) << problems[0];
        EXPECT_NE(problems[0].find(c.where), std::string::npos) << problems[0];
        EXPECT_NE(problems[0].find("malformed JSON"), std::string::npos) << problems[0];
    }
    EXPECT_EQ(panel->texPage, -1);
}

TEST_F(AtlasTest, ReportsEntriesOfTheWrongShapeAndSkipsThem) {
    // Each region entry for UI[Panel] on a 256x256 single-page sheet, and what the problem names.
    struct Case {
        // Raw JSON, spliced in after the Panel key; the four braces that follow it close regions,
        // UI, sheets and the document.
        const char* entry;
        // For instance, x 200 plus width 100 ends at 300, beyond the 256 texels of the page.
        const char* problem;
    } cases[] = {
        {R"j({"page": 0, "rect": [2, 2, 100]})j", "rect"},
        {R"j({"page": 0, "rect": [2, 2, 100, 1.5]})j", "rect"},
        {R"j({"page": 0, "rect": [-2, 2, 100, 100]})j", "rect"},
        {R"j({"rect": [2, 2, 100, 100]})j", "page"},
        {R"j({"page": 1, "rect": [2, 2, 100, 100]})j", "page 1"},
        {R"j({"page": 0, "rect": [200, 2, 100, 100]})j", "leaves the 256x256 page"},
        {R"j({"page": 0, "rect": [2, 2, 0, 100]})j", "empty"},
        {R"j([0, 2, 2, 100, 100])j", "expected"},
    };
    for (const auto& c : cases) {
        // The sprite is shared by all cases, so it is put back to unfilled for the check at the
        // end of the loop body.
        panel->texPage = -1;
        auto problems = load(std::string(R"j({"sheets": {
  "Shelf": {"pages": ["Shelf.png"], "width": 256, "height": 256, "regions": {
   "Door_Open": {"page": 0, "rect": [2, 2, 100, 190]}, "Rod(Up)": {"page": 0, "rect": [106, 2, 40, 140]}}},
  "UI": {"pages": ["UI.png"], "width": 256, "height": 256, "regions": {"Panel": )j") +
                             c.entry + "}}}}");
        // Exactly one: a rejected entry must not be reported a second time as a missing sprite.
        ASSERT_EQ(problems.size(), 1u) << c.entry << "\n" << joined(problems);
        EXPECT_NE(problems[0].find("sheets.UI.regions.Panel"), std::string::npos) << problems[0];
        EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
        EXPECT_EQ(panel->texPage, -1) << c.entry;
        EXPECT_EQ(rod->texX, 106);
    }
}

TEST_F(AtlasTest, ReportsABadSheetOnceAndAMissingFile) {
    // Shelf's pages is a string instead of a list and UI's width is a string. Three sprites are
    // left without a region, but only the two sheets are reported.
    auto problems = load(R"j({"sheets": {"Shelf": {"pages": "Shelf.png", "width": 256, "height": 256, "regions": {}},
                                         "UI": {"pages": ["UI.png"], "width": "wide", "height": 256, "regions": {}}}})j");
    EXPECT_EQ(problems.size(), 2u) << joined(problems);
    EXPECT_TRUE(mentions(problems, "sheets.Shelf")) << joined(problems);
    EXPECT_TRUE(mentions(problems, "sheets.UI: width and height")) << joined(problems);

    // Again a single problem, naming the path, rather than one for each sprite that stays
    // unfilled.
    problems = engine::loadAtlas(lib, dir_.path("nowhere/atlas.json"));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("nowhere/atlas.json"), std::string::npos) << problems[0];
}

}  // namespace
