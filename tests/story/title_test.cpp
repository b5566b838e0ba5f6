// The title screen on the bundled room: the pulse of its text, the start button's press
// and its 2 s hand-over to the introductory clip, and the title after a win, whose start
// button opens the store page and loads the scene anew.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/atlas.h"
#include "engine/draw_list.h"
#include "tests/story/story_fixture.h"

namespace story_test {
namespace {

// ---- the pulse ----

struct AlphaCase {
    float start;
    bool fadesIn;
};

TEST(TitlePulse, FirstFadeFollowsTheStartingAlpha) {
    const AlphaCase cases[] = {
        {0.0f, true},
        {0.01f, true},  // 0.01 as a float is a hair below 0.01 as a double
        {std::nextafter(0.01f, 1.0f), false},
        {0.5f, false},
        {1.0f, false},
    };
    for (const AlphaCase& c : cases) {
        SCOPED_TRACE("title text alpha " + std::to_string(c.start));
        Story g(variant(roomWithTitleAlpha(c.start)));
        ASSERT_EQ(g.titleAlpha(), c.start);
        g.run();
        // The fade sets its starting alpha and makes its first step in the frame it starts.
        const float first = c.fadesIn ? 0.0f + g.dt / 2 : 1.0f - g.dt / 2;
        EXPECT_FLOAT_EQ(g.titleAlpha(), first);
        EXPECT_TRUE(g.title().fading);
        g.run();
        EXPECT_FLOAT_EQ(g.titleAlpha(), c.fadesIn ? first + g.dt / 2 : first - g.dt / 2);
        // The colour's red, green and blue are kept.
        engine::Color col = g.titleText().color();
        EXPECT_EQ(col.r, 1.0f);
        EXPECT_EQ(col.g, 0.93f);
        EXPECT_EQ(col.b, 0.8f);
    }
}

TEST(TitlePulse, FadesTakeTwoSecondsEachWay) {
    Story g;  // the bundled title text starts opaque: it fades out first
    g.run();
    ASSERT_LT(g.titleAlpha(), 1.0f);
    // 120 steps of 1/120 each: the alpha reaches (about) 0 in the 120th frame, and the
    // next frame's routine step ends the fade.
    g.run(119);
    EXPECT_GT(g.titleAlpha(), 0.0f);
    EXPECT_TRUE(g.title().fading);
    g.run(2);
    EXPECT_LE(g.titleAlpha(), 1e-5f);
    EXPECT_FALSE(g.title().fading);
    g.run();
    EXPECT_FLOAT_EQ(g.titleAlpha(), g.dt / 2);
    g.run(121);
    EXPECT_GE(g.titleAlpha(), 1.0f - 1e-5f);
    g.run();
    EXPECT_FLOAT_EQ(g.titleAlpha(), 1.0f - g.dt / 2);
}

TEST(TitlePulse, ALongFrameOvershootsAndTheNextFadeStartsFromExactlyZeroOrOne) {
    struct Case {
        float start;  // 1: the first fade goes out, 0: in
        float sign;   // of the steps of that fade
    };
    for (const Case c : {Case{1.0f, -1.0f}, Case{0.0f, 1.0f}}) {
        SCOPED_TRACE(c.sign < 0 ? "fading out" : "fading in");
        Story g(variant(roomWithTitleAlpha(c.start)));
        const float target = c.start == 1.0f ? 0.0f : 1.0f;
        ASSERT_TRUE(g.runUntil([&] { return std::fabs(g.titleAlpha() - target) < 0.1f; }, 200));
        const float before = g.titleAlpha();
        // One long frame near the end of the fade.
        g.run(1, 0.5f);
        const float overshot = g.titleAlpha();
        EXPECT_FLOAT_EQ(overshot, before + c.sign * 0.25f);
        EXPECT_TRUE(c.sign < 0 ? overshot < 0.0f : overshot > 1.0f) << overshot;  // never clamped
        // The next frame's step ends the fade and leaves the alpha where it is.
        g.run();
        EXPECT_EQ(g.titleAlpha(), overshot);
        EXPECT_FALSE(g.title().fading);
        // The fade the other way starts from exactly 0 or 1.
        g.run();
        EXPECT_FLOAT_EQ(g.titleAlpha(), target - c.sign * g.dt / 2);
        EXPECT_TRUE(g.title().fading);
    }
}

// ---- the start button ----

TEST(TitleStart, PressClicksAndFadesTheBackgroundToBlack) {
    Story g;
    g.run(3);
    const std::uint64_t p = g.pressStart();
    EXPECT_EQ(g.trace.lines("sound"), (Lines{std::to_string(p) + " sound Click"}));
    EXPECT_TRUE(g.title().isPressed);
    engine::UIImage& bg = g.image(kBackground);
    EXPECT_EQ(bg.color(), (engine::Color{0, 0, 0, 1}));
    EXPECT_EQ(bg.displayAlpha(), 0.0f);
    g.run(15);
    EXPECT_NEAR(bg.displayAlpha(), 0.5f, 1e-4f);
    g.run(15);
    EXPECT_EQ(bg.displayAlpha(), 1.0f);
    // Only the background fades: the canvases stay as they are until the hand-over.
    EXPECT_TRUE(g.active(kStartCanvas));
    EXPECT_FALSE(g.active(kVideoCanvas));
    EXPECT_FALSE(g.active(kBlackCanvas));
}

TEST(TitleStart, HandsOverToTheVideoCanvasTwoSecondsAfterThePress) {
    struct Case {
        float dt;
        int frames;  // from the press to the hand-over
    };
    for (const Case c : {Case{1.0f / 60, 120}, Case{1.0f / 30, 60}, Case{0.25f, 8}, Case{0.3f, 7}}) {
        SCOPED_TRACE("dt " + std::to_string(c.dt));
        Story g(core_test::roomDocument(), c.dt);
        g.run();
        const std::uint64_t p = g.pressStart();
        g.run(c.frames - 1);
        EXPECT_TRUE(g.active(kStartCanvas));
        EXPECT_FALSE(g.active(kVideoCanvas));
        EXPECT_TRUE(g.title().isPressed);
        g.run();
        const std::uint64_t h = p + c.frames;
        ASSERT_EQ(g.frame(), h);
        EXPECT_TRUE(g.active(kVideoCanvas));
        EXPECT_FALSE(g.active(kStartCanvas));
        EXPECT_FALSE(g.active(kBlackCanvas));
        EXPECT_EQ(g.image(kBackground).color(), (engine::Color{0, 0, 0, 1}));
        EXPECT_EQ(g.image(kBackground).displayAlpha(), 1.0f);
        EXPECT_FALSE(g.title().isPressed);
        EXPECT_FALSE(g.title().fading);
        // The video canvas comes on before the title canvas goes.
        const std::string f = std::to_string(h);
        EXPECT_EQ(g.trace.lines("active"), (Lines{f + " active /VideoCanvas 1", f + " active /StartCanvas 0"}));
        g.run();
        EXPECT_EQ(g.trace.lines("video"), (Lines{std::to_string(h + 1) + " video play Intro"}));
    }
}

// The title stands on an opaque picture: through the pulse, the press and the fade to black
// nothing of the room or the HUD is drawn (nor need its art be loaded) until the clip takes over.
TEST(TitleStart, TheRoomIsNeverDrawnUnderTheTitle) {
    // The built atlas says which pictures are opaque, as it does for the window and the web app.
    engine::SceneDocument doc = core_test::roomDocument();
    ASSERT_EQ(engine::loadAtlas(*doc.assets, testsupport::artDir() + "/atlas.json"),
              std::vector<std::string>{});
    Story g(std::move(doc));
    engine::DrawList list;
    auto onTitle = [&](const engine::DrawItem& item) {
        if (!item.object) return true;  // the banner
        for (const engine::SceneObject* o = item.object; o; o = o->parent())
            if (o->path() == kStartCanvas) return true;
        return false;
    };
    auto check = [&] {
        engine::buildDrawList(g.scene(), list);
        ASSERT_FALSE(list.items.empty());
        for (const engine::DrawItem& item : list.items)
            ASSERT_TRUE(onTitle(item)) << "frame " << g.frame() << ": " << item.object->path() << " is drawn";
    };
    for (int i = 0; i < 150; ++i) {  // more than one pulse
        g.run();
        check();
    }
    g.pressStart();
    while (g.active(kStartCanvas)) {
        check();
        g.run();
    }
}

TEST(TitleStart, ASecondPressWithinTwoSecondsDoesNothing) {
    Story g;
    g.run();
    const std::uint64_t p1 = g.pressStart();
    g.run(58);
    const std::uint64_t p2 = g.pressStart();  // one second after the first
    ASSERT_EQ(p2, p1 + 60);
    // Both presses reached the button; only the first clicked and faded.
    EXPECT_EQ(g.trace.count("press"), 2u);
    EXPECT_EQ(g.trace.lines("sound"), (Lines{std::to_string(p1) + " sound Click"}));
    EXPECT_EQ(g.image(kBackground).displayAlpha(), 1.0f);
    EXPECT_FALSE(g.image(kBackground).fading());

    ASSERT_TRUE(g.runUntil([&] { return g.active(kVideoCanvas); }, 100));
    EXPECT_EQ(g.frame(), p1 + 120);
    // Skipping the clip takes the video canvas away 0.3 s later. A second hand-over,
    // 2 s after the second press, would bring it back.
    g.run();
    const std::uint64_t skip = g.tap(kSkip);
    g.run(static_cast<int>(p2 + 130 - g.frame()));
    EXPECT_FALSE(g.active(kVideoCanvas));
    EXPECT_EQ(g.activeLines(kVideoCanvas),
              (Lines{std::to_string(p1 + 120) + " active /VideoCanvas 1",
                     std::to_string(skip + 18) + " active /VideoCanvas 0"}));
}

// ---- after the win ----

TEST(TitleAfterWin, ReadsTheReviewRequestEveryFrameWhileWon) {
    Story g;
    g.enterPlay();
    g.win();
    g.waitForEnding();
    g.tap(kSkip);
    ASSERT_TRUE(g.runUntil([&] { return g.active(kStartCanvas); }, 200));
    // The title canvas is back (still under the black screen); its script runs from the
    // next frame on.
    EXPECT_EQ(g.titleText().text(), kSceneTitle);
    g.run();
    EXPECT_EQ(g.titleText().text(), kReview);
    EXPECT_TRUE(g.title().fading);  // and the text pulses again
    float lowest = 1, highest = 0;
    for (int k = 0; k < 300; ++k) {
        g.run();
        ASSERT_EQ(g.titleText().text(), kReview) << "frame " << g.frame();
        lowest = std::min(lowest, g.titleAlpha());
        highest = std::max(highest, g.titleAlpha());
    }
    EXPECT_LT(lowest, 0.05f);
    EXPECT_GT(highest, 0.95f);
    // Put back by hand, the scene's own title text lasts no longer than a frame.
    g.titleText().setText(kSceneTitle);
    g.run();
    EXPECT_EQ(g.titleText().text(), kReview);
}

TEST(TitleAfterWin, EveryPressOpensTheStorePageAndReloadsWithoutClickOrFade) {
    Story g;
    g.winAndReturnToTitle();
    g.run(5);
    const std::uint64_t before = g.frame();
    const engine::Vec3 at = g.screenOf(kStart);
    // Two fingers press the button in the same frame: each press is served.
    g.down(0, at);
    g.down(1, at);
    g.run();
    g.up(0, at);
    g.up(1, at);
    g.run();
    const std::string f = std::to_string(g.frame());
    const std::string press = f + " press /StartCanvas/StartButton startButton.Starting";
    const std::string url = f + " url " + kStoreUrl;
    const std::string load = f + " scene load room";
    Lines seen;
    for (const std::string& l : g.trace.lines("", before + 1, g.frame()))
        if (l.find(" message ") == std::string::npos) seen.push_back(l);
    EXPECT_EQ(seen, (Lines{press, url, load, press, url, load}));
    // The scene has been loaded anew: the win is forgotten, the title starts afresh.
    EXPECT_FALSE(g.manager().isWin);
    EXPECT_FALSE(g.title().isPressed);
    EXPECT_EQ(g.titleText().text(), kSceneTitle);
    g.run();
    EXPECT_EQ(g.titleText().text(), kSceneTitle);
}

TEST(TitleAfterWin, StoreAddressComesFromTheSettingsAndOnlyWebAddressesOpen) {
    struct Case {
        const char* store;
        bool opened;
    };
    const Case cases[] = {{"https://shop.example.org/escape?id=7", true},
                          {"http://shop.example.org/escape", true},
                          {"file:///etc/passwd", false},
                          {"javascript:alert(1)", false},
                          {"market://details?id=escape", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.store);
        engine::Settings settings;
        settings.set("store_url", c.store);
        Story g(core_test::roomDocument(), testsupport::kFrameSeconds, settings);
        g.winAndReturnToTitle();
        // A refused address is warned about on the standard error stream.
        std::ostringstream warnings;
        std::streambuf* saved = std::cerr.rdbuf(warnings.rdbuf());
        const std::uint64_t p = g.pressStart();
        std::cerr.rdbuf(saved);
        EXPECT_EQ(warnings.str().find(c.store) != std::string::npos, !c.opened) << warnings.str();
        EXPECT_EQ(g.trace.lines("url"), c.opened ? Lines{std::to_string(p) + " url " + c.store} : Lines{});
        // The reload follows either way.
        EXPECT_EQ(g.trace.lines("scene"), (Lines{std::to_string(p) + " scene load room"}));
    }
}

}  // namespace
}  // namespace story_test
