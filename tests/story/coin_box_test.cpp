// The golden coin's box on the bundled room, entered from the title as a player enters
// play: only the weird key turns it, two more taps open it, and the tap on the open box
// wins: black screen, touch blocker, and the ending clip 3 s later.
//
// Winning by play takes the whole puzzle chain; the weird key (item 10) and the other
// items are put into the item bar by the harness (Story::giveForTest) and then selected
// by tapping their slot.
#include <string>
#include <vector>

#include "tests/story/story_fixture.h"

namespace story_test {
namespace {

constexpr const char* kLocked = "DonateBox[Locked]";
constexpr const char* kUnlocked1 = "DonateBox[Unlocked1]";
constexpr const char* kUnlocked2 = "DonateBox[Unlocked2]";
constexpr const char* kOpen = "DonateBox[Open]";

TEST(CoinBoxLock, OnlyTheWeirdKeyTurnsIt) {
    struct Case {
        std::string name;
        std::vector<int> items;
        int slot;  // tapped to select; 0: none
        bool turns;
    };
    std::vector<Case> cases{{"nothing selected", {10}, 0, false}, {"an empty slot selected", {10}, 2, false}};
    for (int id = 1; id <= 11; ++id)
        if (id != 10) cases.push_back({"item " + std::to_string(id), {id}, 1, false});
    cases.push_back({"the weird key", {10}, 1, true});
    cases.push_back({"the weird key in slot 2", {3, 10}, 2, true});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Story g;
        g.enterPlay();
        for (int id : c.items) g.giveForTest({id});
        if (c.slot) g.select(c.slot);
        g.openCoinBoxView();
        ASSERT_EQ(g.comment(), "*The golden coin!!!");
        const std::uint64_t t = g.tap(kBox);
        const std::string want = c.turns ? kUnlocked1 : kLocked;
        EXPECT_EQ(g.sprite(kBox), want);
        EXPECT_EQ(g.sprite(kRoomBox), want);
        EXPECT_EQ(g.trace.lines("sound", t), c.turns ? Lines{std::to_string(t) + " sound unlockfinal"} : Lines{});
        EXPECT_EQ(g.trace.lines("comment", t), Lines{});
        EXPECT_EQ(g.comment(), "*The golden coin!!!");
        // The key is not used up.
        EXPECT_EQ(g.bar().items, c.items);
        if (!c.turns) {
            // A refused tap leaves the box as it was: tapping it again still does nothing.
            g.tap(kBox);
            EXPECT_EQ(g.sprite(kBox), kLocked);
        }
    }
}

TEST(CoinBoxLock, TheNextTwoTapsOpenItSilentlyWhateverIsSelected) {
    struct Case {
        const char* name;
        int slotAfter;  // selected after the key has turned; 0: the selection cleared
    };
    for (const Case c : {Case{"the weird key still", 1}, Case{"another item", 2}, Case{"an empty slot", 5},
                         Case{"nothing", 0}}) {
        SCOPED_TRACE(c.name);
        Story g;
        g.enterPlay();
        g.giveForTest({10, 3});
        g.select(1);
        g.openCoinBoxView();
        const std::uint64_t turned = g.tap(kBox);
        ASSERT_EQ(g.sprite(kBox), kUnlocked1);
        if (c.slotAfter) {
            if (c.slotAfter != 1) g.select(c.slotAfter);
        } else {
            g.giveForTest({});  // a redraw of the bar clears the selection
        }
        const std::uint64_t second = g.tap(kBox);
        EXPECT_EQ(g.sprite(kBox), kUnlocked2);
        EXPECT_EQ(g.sprite(kRoomBox), kUnlocked2);
        const std::uint64_t third = g.tap(kBox);
        EXPECT_EQ(g.sprite(kBox), kOpen);
        EXPECT_EQ(g.sprite(kRoomBox), kOpen);
        EXPECT_EQ(g.trace.lines("sound", turned + 1), Lines{});
        EXPECT_EQ(g.trace.lines("comment", turned), Lines{});
        // The room's copy is given each picture in the same frame as the close-up's box.
        const std::string s = std::to_string(second), t = std::to_string(third);
        Lines pictures;
        for (const std::string& l : g.trace.lines("sprite", turned + 1))
            if (l.find("DonateBox") != std::string::npos) pictures.push_back(l);
        EXPECT_EQ(pictures, (Lines{s + " sprite " + kBox + " " + kUnlocked2, s + " sprite " + kRoomBox + " " + kUnlocked2,
                                   t + " sprite " + kBox + " " + kOpen, t + " sprite " + kRoomBox + " " + kOpen}));
        EXPECT_FALSE(g.manager().isWin);
    }
}

TEST(CoinBoxWin, TheTapOnTheOpenBoxWinsAtOnceAndTheEndingFollowsThreeSecondsLater) {
    Story g;
    g.enterPlay();
    g.openCoinBox();
    ASSERT_FALSE(g.blockerUp());
    ASSERT_FALSE(g.active(kBlackCanvas));
    const std::uint64_t w = g.tap(kBox);
    const std::string f = std::to_string(w);

    // At once: black canvas on, then the touch blocker raised; the win is set now, not at
    // the end of the clip.
    EXPECT_TRUE(g.manager().isWin);
    EXPECT_EQ(g.trace.lines("active", w, w), (Lines{f + " active /BlackCanvas 1", f + " active " + kBlocker + " 1"}));
    engine::UIImage& black = g.image(kBlackScreen);
    EXPECT_EQ(black.color(), (engine::Color{0, 0, 0, 1}));
    EXPECT_EQ(black.displayAlpha(), 0.0f);
    // The box and its room copy stay open; no sound, no remark; the key stays in the bar.
    EXPECT_EQ(g.sprite(kBox), kOpen);
    EXPECT_EQ(g.sprite(kRoomBox), kOpen);
    EXPECT_EQ(g.trace.lines("sprite", w), Lines{});
    EXPECT_EQ(g.trace.lines("sound", w), Lines{});
    EXPECT_EQ(g.trace.lines("comment", w), Lines{});
    EXPECT_EQ(g.bar().items, (std::vector<int>{10}));

    // The fade to black takes 0.5 s.
    g.run(15);
    EXPECT_NEAR(black.displayAlpha(), 0.5f, 1e-4f);
    g.run(15);
    EXPECT_EQ(black.displayAlpha(), 1.0f);

    // Touches during the ending reach the blocker only (the box hears only that the
    // earlier touch has left it).
    const std::uint64_t t = g.tap(kBox);
    Lines downsAndUps;
    for (const std::string& l : g.trace.lines("message", t - 1, t))
        if (!l.ends_with("OnTouchExit")) downsAndUps.push_back(l);
    EXPECT_EQ(downsAndUps, (Lines{std::to_string(t - 1) + " message " + kBlocker + " OnTouchDown",
                                  std::to_string(t) + " message " + kBlocker + " OnTouchUp"}));
    EXPECT_EQ(g.sprite(kBox), kOpen);

    g.run(static_cast<int>(w + 179 - g.frame()));
    EXPECT_TRUE(g.active(kBlackCanvas));
    EXPECT_FALSE(g.active(kVideoCanvas));
    EXPECT_EQ(g.trace.lines("video", w), Lines{});
    EXPECT_FALSE(g.video().startPlay);
    g.run();  // 3 s after the tap
    const std::string e = std::to_string(w + 180);
    EXPECT_EQ(g.trace.lines("", w + 180, w + 180),
              (Lines{e + " active /BlackCanvas 0", e + " active /VideoCanvas 1", e + " video play Ending"}));
    EXPECT_EQ(black.color(), (engine::Color{0, 0, 0, 0}));
    EXPECT_TRUE(g.video().startPlay);
    EXPECT_TRUE(g.player().isPlaying());
    EXPECT_EQ(g.clip(), "Ending");
    EXPECT_TRUE(g.blockerUp());
}

TEST(CoinBoxWin, NoStepOfTheEndingDropsTheTouchBlocker) {
    for (bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "ending skipped" : "ending played");
        Story g;
        g.enterPlay();
        const std::uint64_t w = g.win();
        g.waitForEnding();
        if (skip) g.tap(kSkip);
        const std::uint64_t shown = g.frame();
        // Every frame from the win until well after the title is back.
        bool dropped = false;
        for (int k = 0; k < 1200; ++k) {
            g.run();
            dropped = dropped || !g.blockerUp();
        }
        EXPECT_FALSE(dropped);
        ASSERT_TRUE(g.active(kStartCanvas));
        ASSERT_FALSE(g.active(kVideoCanvas));
        EXPECT_EQ(g.activeLines(kBlocker, w), (Lines{std::to_string(w) + " active " + kBlocker + " 1"}));
        EXPECT_GT(g.frame(), shown);
    }
}

// The touch blocker only stops rays into the room; the HUD's buttons are UI. The black
// screen over the 3 s before the ending clip has to cover them, or a press of the menu
// button and its close button drops the blocker, and the still open box can be tapped
// again, which starts the ending over.
TEST(CoinBoxWin, TheBlackScreenCoversTheHudUntilTheEndingClip) {
    Story g;
    g.enterPlay();
    const std::uint64_t w = g.win();
    g.run(30);  // fully black
    g.tap(kMenuButton);
    g.tap(kClose);
    g.run(10);
    g.tap(kBox);
    g.tap(kLeft);
    EXPECT_EQ(g.trace.lines("press", w), Lines{});
    EXPECT_FALSE(g.active(kMenuCanvas));
    EXPECT_FALSE(g.turning());
    g.waitForEnding();
    g.run(120);
    EXPECT_EQ(g.activeLines(kBlocker, w), (Lines{std::to_string(w) + " active " + kBlocker + " 1"}));
    EXPECT_EQ(g.trace.lines("video", w), (Lines{std::to_string(w + 180) + " video play Ending"}));
}

}  // namespace
}  // namespace story_test
