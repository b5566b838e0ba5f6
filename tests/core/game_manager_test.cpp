// GameManager on the bundled room: the opening comment, the item bar's first redraw
// request, the menu and its touch blocker, the blocker's delayed drop, and the sound-on
// flag that outlives a scene reload but not the program run.
#include <gtest/gtest.h>

#include "game/core/game_manager.h"
#include "game/inventory/item_bar.h"
#include "tests/core/fixture.h"
#include "tests/support/replay_run.h"

using core_test::Game;
using core_test::kBlocker;
using core_test::kWall;
using testsupport::Lines;

namespace {

constexpr const char* kOpening = "*Get back the golden coin.";

GameManager& manager(Game& g) { return g.script<GameManager>(testsupport::kGameManager); }

void openMenu(Game& g) { g.tap("/HUD/MenuButton"); }
void pressMute(Game& g) { g.tap("/MenuCanvas/Panel/MuteButton"); }
// Opens the menu and presses the button bound to DisableBlocker; returns the press frame.
std::uint64_t openAndCloseMenu(Game& g) {
    openMenu(g);
    g.tap("/MenuCanvas/Panel/TestDropButton");
    return g.frame();
}
std::string muteLabel(Game& g) { return g.object("/MenuCanvas/Panel/MuteButton/Label").text()->text(); }
Lines blockerLines(Game& g) {
    Lines out;
    for (const std::string& l : g.trace.lines("active"))
        if (l.find(std::string(" ") + kBlocker + " ") != std::string::npos) out.push_back(l);
    return out;
}

TEST(GameManagerStart, ShowsTheOpeningComment) {
    Game g(core_test::roomDocument());
    g.run(3);
    EXPECT_EQ(g.trace.in(1, "comment"), (Lines{std::string("\"") + kOpening + "\""}));
    EXPECT_EQ(g.object("/HUD/Comment").text()->text(), kOpening);
    EXPECT_EQ(manager(g).comment, g.object("/HUD/Comment").text());
}

TEST(GameManagerStart, AsksTheItemBarToRedraw) {
    Game g(core_test::roomDocument());
    // An inactive bar keeps its slots, which serve the request, from clearing it.
    g.object("/ItemBar").setActive(false);
    auto& items = g.script<ItemsMain>("/ItemBar/ItemsMain");
    ASSERT_FALSE(items.renewItems);
    g.run();
    EXPECT_TRUE(items.renewItems);
    EXPECT_EQ(manager(g).classInfo().field("ItemsMainScript")->dump(manager(g)), "/ItemBar/ItemsMain");
}

TEST(GameManagerMenu, RaisesTheBlockerBeforeShowingTheMenu) {
    Game g(core_test::shieldedRoom());
    g.run();
    ASSERT_FALSE(g.object(kBlocker).activeSelf());
    openMenu(g);  // down in frame 2, pressed in frame 3
    // With the blocker down the finger reaches the room behind the button too.
    EXPECT_EQ(g.trace.in(2, "message"), (Lines{std::string(kWall) + " OnTouchDown"}));
    long blocker = g.trace.indexOf(std::string("3 active ") + kBlocker + " 1");
    long menu = g.trace.indexOf("3 active /MenuCanvas 1");
    ASSERT_GE(blocker, 0);
    ASSERT_GE(menu, 0);
    EXPECT_LT(blocker, menu);
    EXPECT_TRUE(g.object("/MenuCanvas").activeSelf());
    // The press comes before the touch dispatch: its own lifting finger meets the blocker.
    EXPECT_EQ(g.trace.in(3, "message"),
              (Lines{std::string(kBlocker) + " OnTouchUp", std::string(kWall) + " OnTouchExit"}));
}

TEST(GameManagerMenu, DropsTheBlockerNoEarlierThanATenthOfASecond) {
    struct Case {
        float dt;
        int framesUntilDrop;
    };
    const Case cases[] = {{1.0f / 60, 6}, {1.0f / 30, 3}, {0.025f, 4}, {0.03f, 4}, {0.05f, 2}, {0.1f, 1}, {0.25f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("dt " + std::to_string(c.dt));
        Game g(core_test::shieldedRoom(), game::scripts(), c.dt);
        g.run();
        std::uint64_t call = openAndCloseMenu(g);
        ASSERT_EQ(g.trace.in(call, "press"), (Lines{"/MenuCanvas/Panel/TestDropButton GameManager.DisableBlocker"}));
        EXPECT_TRUE(g.object(kBlocker).activeSelf());
        for (int k = 1; k <= c.framesUntilDrop + 1; ++k) {
            g.run();
            bool dropped = k >= c.framesUntilDrop;
            EXPECT_EQ(g.object(kBlocker).activeSelf(), !dropped) << k << " frames after the call";
        }
        EXPECT_EQ(blockerLines(g), (Lines{std::string("3 active ") + kBlocker + " 1",
                                          std::to_string(call + c.framesUntilDrop) + " active " + kBlocker + " 0"}));
    }
}

TEST(GameManagerMenu, TouchBeforeTheDropStillReachesOnlyTheBlocker) {
    Game g(core_test::shieldedRoom());
    g.run();
    std::uint64_t call = openAndCloseMenu(g);
    auto centre = engine::Vec3{540, 960, 0};
    g.down(0, centre);
    g.run(6);  // frames call+1 .. call+6; the drop comes after the touches of call+6
    for (std::uint64_t f = call + 1; f <= call + 6; ++f) {
        Lines m = g.trace.in(f, "message");
        ASSERT_EQ(m.size(), 1u) << "frame " << f;
        EXPECT_TRUE(m[0].starts_with(std::string(kBlocker) + " ")) << m[0];
    }
    g.up(0, centre);
    g.run();
    EXPECT_EQ(g.trace.in(call + 7, "message"),
              (Lines{std::string(kWall) + " OnTouchUp", std::string(kBlocker) + " OnTouchExit"}));
}

TEST(GameManagerMenu, DisableBlockerRunsItsRoutineToTheWaitAtOnce) {
    Game g(core_test::shieldedRoom());
    g.run();
    openMenu(g);
    ASSERT_TRUE(g.object(kBlocker).activeSelf());
    std::size_t waiting = g.scene().routines().waiting();
    // Called as the menu's return button does; no frame runs in between.
    manager(g).DisableBlocker();
    EXPECT_EQ(g.scene().routines().waiting(), waiting + 1);
    EXPECT_TRUE(g.object(kBlocker).activeSelf());
    g.run(5);
    EXPECT_TRUE(g.object(kBlocker).activeSelf());
    g.run();
    EXPECT_FALSE(g.object(kBlocker).activeSelf());
}

TEST(GameManagerMute, PressedTwiceReturnsToSoundOn) {
    Game g(core_test::shieldedRoom());
    g.run();
    openMenu(g);
    ASSERT_TRUE(GameManager::isNotMute);
    ASSERT_EQ(muteLabel(g), "Mute");
    pressMute(g);
    EXPECT_FALSE(GameManager::isNotMute);
    EXPECT_EQ(muteLabel(g), "Unmute");
    pressMute(g);
    EXPECT_TRUE(GameManager::isNotMute);
    EXPECT_EQ(muteLabel(g), "Mute");
    EXPECT_EQ(g.trace.count("press"), 3u);
}

TEST(GameManagerMute, SurvivesASceneReloadWhileTheRestStartsAfresh) {
    Game g(core_test::shieldedRoom());
    g.run();
    openMenu(g);
    pressMute(g);
    ASSERT_FALSE(GameManager::isNotMute);
    // Winning takes the whole puzzle chain; set the flag the opened coin box sets.
    manager(g).isWin = true;

    g.scene().loadScene("room");
    g.run();  // the reload is carried out at the end of this frame
    std::uint64_t reloaded = g.frame();
    g.run();

    EXPECT_FALSE(GameManager::isNotMute);
    EXPECT_FALSE(manager(g).isWin);
    EXPECT_FALSE(g.object("/MenuCanvas").activeSelf());
    EXPECT_EQ(g.trace.in(reloaded + 1, "comment"), (Lines{std::string("\"") + kOpening + "\""}));
    EXPECT_EQ(g.trace.count("comment"), 2u);
    const engine::Json dump = g.engine.dump();
    EXPECT_EQ(testsupport::dumpedObject(dump, testsupport::kGameManager).at("scripts").at("GameManager").at("isNotMute"), false);
}

TEST(GameManagerMute, ANewProgramRunStartsWithSoundOn) {
    {
        Game g(core_test::shieldedRoom());
        g.run();
        openMenu(g);
        pressMute(g);
        ASSERT_FALSE(GameManager::isNotMute);
    }
    Game next(core_test::shieldedRoom());
    EXPECT_TRUE(GameManager::isNotMute);
}

}  // namespace
