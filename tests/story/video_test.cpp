// The story clips on the bundled room (and variants with clips of other lengths): when the
// introductory and ending clips hand over, the skip control, and the timed hand-overs to
// play (DisableCanvas) and back to the title (EnableStartCanvas).
#include <string>
#include <vector>

#include "tests/story/story_fixture.h"

namespace story_test {
namespace {

// From the title: the start pressed and the video canvas shown; the clip starts in the
// next frame.
void toVideoCanvas(Story& g) {
    g.run();
    g.pressStart();
    ASSERT_TRUE(g.runUntil([&] { return g.active(kVideoCanvas); }, 200));
}

// Runs frames until the clip's watch ends or `limit` frames have run; returns the frame
// index of the player after each frame, the one before the first frame run included.
// The watch that ends in frame F read the index recorded after frame F - 1.
std::vector<std::int64_t> watch(Story& g, int limit) {
    std::vector<std::int64_t> seen{g.player().frame()};
    for (int i = 0; i < limit && g.video().startPlay; ++i) {
        g.run();
        seen.push_back(g.player().frame());
    }
    return seen;
}

struct ClipCase {
    std::uint64_t frames;
    std::int64_t handOverAt;  // the frame index that starts the hand-over; -1: never
};

std::string describe(const ClipCase& c) {
    return std::to_string(c.frames) + " frames, " +
           (c.handOverAt < 0 ? std::string("never ends") : "hands over at " + std::to_string(c.handOverAt));
}

// Checks where a watch ended: at the first index at or past the case's.
void expectHandOver(const ClipCase& c, const std::vector<std::int64_t>& seen, bool watching) {
    if (c.handOverAt < 0) {
        EXPECT_TRUE(watching);
        return;
    }
    ASSERT_FALSE(watching);
    ASSERT_GE(seen.size(), 3u);
    const std::int64_t read = seen[seen.size() - 2];
    EXPECT_EQ(read, c.handOverAt);
    EXPECT_LT(seen[seen.size() - 3], c.handOverAt);
}

TEST(IntroClip, HandsOverAtTheFirstFrameSixtyBeforeItsEnd) {
    const ClipCase cases[] = {{1, -1}, {2, -1}, {59, -1}, {60, 1}, {61, 1}, {62, 2}, {100, 40}, {300, 240}};
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(describe(c));
        Story g(variant(roomWithClipFrames("Intro", c.frames)));
        toVideoCanvas(g);
        const std::vector<std::int64_t> seen = watch(g, static_cast<int>(c.frames) * 2 + 240);
        // The first watch reads -1, the index before the clip's first frame is ready.
        ASSERT_GE(seen.size(), 2u);
        EXPECT_EQ(seen[0], -1);
        expectHandOver(c, seen, g.video().startPlay);
        EXPECT_EQ(g.blockerUp(), c.handOverAt < 0);
        EXPECT_EQ(g.turning(), c.handOverAt >= 0);
        if (c.handOverAt < 0) {
            // The clip has played out and stays on its last frame behind the canvas.
            EXPECT_FALSE(g.player().isPlaying());
            EXPECT_EQ(g.player().frame(), static_cast<std::int64_t>(c.frames) - 1);
            EXPECT_TRUE(g.active(kVideoCanvas));
            EXPECT_EQ(g.activeLines(kBlocker), Lines{});
            // Only the skip control ends it.
            const std::uint64_t s = g.tap(kSkip);
            EXPECT_EQ(g.activeLines(kBlocker), (Lines{std::to_string(s) + " active " + kBlocker + " 0"}));
            EXPECT_TRUE(g.turning());
        }
    }
}

TEST(IntroClip, HandsOverWithSixtyFramesToPlayAndTurnsTheRigRight) {
    Story g;
    toVideoCanvas(g);
    const std::uint64_t shown = g.frame();
    const std::vector<std::int64_t> seen = watch(g, 1000);
    ASSERT_FALSE(g.video().startPlay);
    const std::uint64_t h = g.frame();
    EXPECT_EQ(seen[seen.size() - 2], 240);
    EXPECT_EQ(g.trace.lines("video"), (Lines{std::to_string(shown + 1) + " video play Intro"}));
    // The touch blocker drops in the hand-over frame; the clip plays on.
    EXPECT_EQ(g.activeLines(kBlocker), (Lines{std::to_string(h) + " active " + kBlocker + " 0"}));
    EXPECT_TRUE(g.player().isPlaying());
    EXPECT_EQ(g.clip(), "Intro");
    // The rig turns one wall right, from yaw 270 to 0, in the frames after the hand-over.
    ASSERT_EQ(g.yaw(), 270.0f);
    ASSERT_TRUE(g.turning());
    std::uint64_t turned = 0;
    for (int k = 1; k <= 40 && !turned; ++k) {
        g.run();
        if (!g.turning()) turned = g.frame();
    }
    EXPECT_EQ(turned, h + 30);
    EXPECT_EQ(g.yaw(), 0.0f);
    // The turn asked for by the clip makes no click and does not touch the comment line.
    EXPECT_EQ(g.trace.lines("sound", shown), Lines{});
    EXPECT_EQ(g.trace.lines("comment", shown), Lines{});
    g.run(60);
    EXPECT_EQ(g.yaw(), 0.0f);
}

TEST(EndingClip, HandsOverAtTheFirstFrameThirtyBeforeItsEnd) {
    const ClipCase cases[] = {{1, -1}, {2, -1}, {29, -1}, {30, 1}, {31, 1}, {33, 3}, {100, 70}, {300, 270}};
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(describe(c));
        Story g(variant(roomWithClipFrames("Ending", c.frames)));
        g.enterPlay();
        g.win();
        g.waitForEnding();
        ASSERT_EQ(g.clip(), "Ending");
        const std::vector<std::int64_t> seen = watch(g, static_cast<int>(c.frames) * 2 + 240);
        expectHandOver(c, seen, g.video().startPlay);
        if (c.handOverAt < 0) {
            EXPECT_FALSE(g.player().isPlaying());
            g.run(300);
            EXPECT_FALSE(g.active(kStartCanvas));
            EXPECT_TRUE(g.active(kVideoCanvas));
            // Only the skip control ends it.
            const std::uint64_t s = g.tap(kSkip);
            g.waitForTitle();
            EXPECT_EQ(g.activeLines(kStartCanvas, s), (Lines{std::to_string(s + 120) + " active /StartCanvas 1"}));
        } else {
            g.waitForTitle();
        }
    }
}

TEST(SkipControl, PressedTwiceTurnsOnceAndRunsTheHandOverTwice) {
    Story g;
    toVideoCanvas(g);
    g.run();
    const std::uint64_t s1 = g.tap(kSkip);
    ASSERT_TRUE(g.turning());
    g.run(12);
    const std::uint64_t s2 = g.tap(kSkip);  // during the turn, before the canvas goes
    ASSERT_EQ(s2, s1 + 14);
    ASSERT_TRUE(g.active(kVideoCanvas));
    EXPECT_EQ(g.trace.count("press"), 3u);  // the start and both skips

    // The first hand-over ends 0.3 s after the first press; the highlight is then moved
    // onto a slot by a tap, and the second hand-over parks it again.
    g.run(static_cast<int>(s1 + 18 - g.frame()));
    EXPECT_FALSE(g.active(kVideoCanvas));
    EXPECT_EQ(g.clip(), "Ending");
    g.select(3);
    ASSERT_EQ(g.frame(), s1 + 20);
    // Read in the bar's own space: the bar turns with the camera.
    const engine::Vec3 onSlot = g.object(kHighlight).localPosition();
    ASSERT_FALSE(isNear(g.object(kHighlight).position(), game::kFarParking, 1000));
    g.run(static_cast<int>(s2 + 17 - g.frame()));
    EXPECT_EQ(g.object(kHighlight).localPosition(), onSlot);
    g.run();
    // Within 0.5: the highlight sits on the item bar's camera canvas, so its world position
    // goes through the camera's rotation.
    EXPECT_TRUE(isNear(g.object(kHighlight).position(), game::kFarParking, 0.5f));
    EXPECT_EQ(g.clip(), "Ending");
    EXPECT_FALSE(g.player().isPlaying());

    // One turn only: the second request came while the first turn ran.
    g.run(60);
    EXPECT_FALSE(g.turning());
    EXPECT_EQ(g.yaw(), 0.0f);
    EXPECT_EQ(g.activeLines(kVideoCanvas, s1), (Lines{std::to_string(s1 + 18) + " active /VideoCanvas 0"}));
    EXPECT_EQ(g.activeLines(kBlocker), (Lines{std::to_string(s1) + " active " + kBlocker + " 0"}));
}

TEST(SkipControl, DisableCanvasRunsThreeTenthsOfASecondAfterTheSkip) {
    struct Case {
        float dt;
        int frames;  // from the skip to the canvas going
    };
    for (const Case c : {Case{1.0f / 60, 18}, Case{1.0f / 30, 9}, Case{0.05f, 6}}) {
        SCOPED_TRACE("dt " + std::to_string(c.dt));
        Story g(core_test::roomDocument(), c.dt);
        toVideoCanvas(g);
        g.run();
        ASSERT_TRUE(g.player().isPlaying());
        ASSERT_FALSE(g.player().textureReleased());
        const std::uint64_t s = g.tap(kSkip);
        EXPECT_FALSE(g.video().startPlay);
        EXPECT_FALSE(g.blockerUp());
        // With the blocker down a tap on a slot selects it and moves the highlight there.
        g.select(3);
        ASSERT_EQ(g.bar().pressedItem, 3);
        // Read in the bar's own space: the bar turns with the camera.
        const engine::Vec3 onSlot = g.object(kHighlight).localPosition();
        ASSERT_FALSE(isNear(g.object(kHighlight).position(), game::kFarParking, 1000));
        g.run(static_cast<int>(s + c.frames - 1 - g.frame()));
        EXPECT_TRUE(g.active(kVideoCanvas));
        EXPECT_EQ(g.object(kHighlight).localPosition(), onSlot);
        EXPECT_FALSE(g.player().textureReleased());
        EXPECT_EQ(g.clip(), "Intro");
        EXPECT_TRUE(g.player().isPlaying());
        g.run();
        EXPECT_FALSE(g.active(kVideoCanvas));
        EXPECT_TRUE(isNear(g.object(kHighlight).position(), game::kFarParking, 0.5f));
        EXPECT_TRUE(g.player().textureReleased());
        EXPECT_EQ(g.clip(), "Ending");
        EXPECT_FALSE(g.player().isPlaying());
        EXPECT_EQ(g.player().frame(), -1);
        EXPECT_EQ(g.activeLines(kVideoCanvas, s),
                  (Lines{std::to_string(s + c.frames) + " active /VideoCanvas 0"}));
        // The ending clip is loaded, not played.
        g.run(30);
        EXPECT_EQ(g.trace.lines("video"), (Lines{std::to_string(s - 2) + " video play Intro"}));
    }
}

// The title's return after the ending, frame by frame from the hand-over frame `e`.
void expectTitleReturn(Story& g, std::uint64_t e) {
    engine::UIImage& black = g.image(kBlackScreen);
    g.run(static_cast<int>(e + 119 - g.frame()));
    EXPECT_FALSE(g.active(kBlackCanvas));
    EXPECT_FALSE(g.active(kStartCanvas));
    g.run();  // 2 s: black canvas on, fading from black over 0.7 s, title canvas on
    EXPECT_TRUE(g.active(kBlackCanvas));
    EXPECT_TRUE(g.active(kStartCanvas));
    EXPECT_TRUE(g.active(kVideoCanvas));
    EXPECT_EQ(black.color(), (engine::Color{0, 0, 0, 1}));
    EXPECT_EQ(black.displayAlpha(), 1.0f);
    const std::string at2 = std::to_string(e + 120);
    EXPECT_EQ(g.trace.lines("active", e + 120, e + 120), (Lines{at2 + " active /BlackCanvas 1", at2 + " active /StartCanvas 1"}));
    g.run(21);
    EXPECT_NEAR(black.displayAlpha(), 0.5f, 1e-4f);
    g.run(21);
    EXPECT_EQ(black.displayAlpha(), 0.0f);
    g.run(static_cast<int>(e + 179 - g.frame()));
    EXPECT_TRUE(g.active(kBlackCanvas));
    EXPECT_FALSE(g.player().textureReleased());
    g.run();  // 1 s later: black canvas off, texture released
    EXPECT_FALSE(g.active(kBlackCanvas));
    EXPECT_TRUE(g.player().textureReleased());
    EXPECT_TRUE(g.active(kVideoCanvas));
    g.run(5);
    EXPECT_TRUE(g.active(kVideoCanvas));
    g.run();  // 0.1 s later: the video canvas goes and the title shows
    EXPECT_FALSE(g.active(kVideoCanvas));
    EXPECT_EQ(g.activeLines(kVideoCanvas, e), (Lines{std::to_string(e + 186) + " active /VideoCanvas 0"}));
    EXPECT_EQ(g.activeLines(kBlackCanvas, e), (Lines{at2 + " active /BlackCanvas 1",
                                                       std::to_string(e + 180) + " active /BlackCanvas 0"}));
    EXPECT_EQ(g.clip(), "Ending");
}

TEST(EndingClip, HandsBackToTheTitleOnTheClipsEndAndOnSkipAlike) {
    for (bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "skipped" : "played to its hand-over");
        Story g;
        g.enterPlay();
        g.win();
        g.waitForEnding();
        std::uint64_t e;
        if (skip) {
            g.run(30);
            e = g.tap(kSkip);
            EXPECT_FALSE(g.video().startPlay);
        } else {
            watch(g, 1000);
            ASSERT_FALSE(g.video().startPlay);
            e = g.frame();
            EXPECT_EQ(g.player().frame(), 270);
        }
        // Not stopped by the hand-over: hidden with its canvas 3.1 s later.
        EXPECT_TRUE(g.player().isPlaying());
        expectTitleReturn(g, e);
        EXPECT_EQ(g.titleText().text(), kReview);
    }
}

}  // namespace
}  // namespace story_test
