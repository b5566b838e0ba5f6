// The in-game menu on the bundled room: the touch blocker around it, the two web pages and
// their settings (in-process and through the replay runner), the mute button's label after
// the reload that follows a win, and the room's exit.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/replay.h"
#include "tests/story/story_fixture.h"
#include "tests/support/temp_dir.h"

namespace story_test {
namespace {

TEST(Menu, RaisesTheBlockerBeforeItShows) {
    Story g;
    g.enterPlay();
    ASSERT_FALSE(g.blockerUp());
    const std::uint64_t m = g.tap(kMenuButton);
    const std::string f = std::to_string(m);
    EXPECT_EQ(g.trace.lines("active", m, m), (Lines{f + " active " + kBlocker + " 1", f + " active /MenuCanvas 1"}));
}

// The open menu's backdrop takes every touch outside its own buttons: the turning buttons
// and the menu button beneath it cannot be pressed, and the room does not turn behind it.
TEST(Menu, TheOpenMenuKeepsTheButtonsBeneathItFromBeingPressed) {
    Story g;
    g.enterPlay();
    const float yaw = g.yaw();
    const std::uint64_t m = g.tap(kMenuButton);
    for (const char* beneath : {kLeft, kRight, kMenuButton}) g.tap(beneath);
    g.run(60);
    EXPECT_EQ(g.trace.lines("press", m + 1), Lines{});
    EXPECT_FALSE(g.turning());
    EXPECT_EQ(g.yaw(), yaw);
    EXPECT_TRUE(g.active(kMenuCanvas));
    // Its own buttons still answer.
    const std::uint64_t c = g.tap(kClose);
    EXPECT_EQ(g.trace.lines("press", c, c), (Lines{std::to_string(c) + " press " + kClose + " menuScript.ReturnMenu"}));
}

TEST(Menu, ClosingHidesItAtOnceAndLetsTouchesThroughATenthOfASecondLater) {
    Story g;
    g.enterPlay();
    g.tap(kMenuButton);
    const std::uint64_t c = g.tap(kClose);
    EXPECT_EQ(g.trace.lines("press", c, c), (Lines{std::to_string(c) + " press " + kClose + " menuScript.ReturnMenu"}));
    EXPECT_FALSE(g.active(kMenuCanvas));
    EXPECT_TRUE(g.blockerUp());

    // A tap on the coin box right after closing meets the blocker, not the box.
    const std::uint64_t t = g.tap(kRoomBox);
    ASSERT_EQ(t, c + 2);
    Lines reached;
    for (const std::string& l : g.trace.lines("message", c + 1, t))
        if (!l.ends_with("OnTouchExit")) reached.push_back(l);
    EXPECT_EQ(reached, (Lines{std::to_string(c + 1) + " message " + kBlocker + " OnTouchDown",
                              std::to_string(c + 2) + " message " + kBlocker + " OnTouchUp"}));
    EXPECT_EQ(g.trace.lines("comment", c), Lines{});
    EXPECT_TRUE(isNear(g.object(kBoxView).position(), game::kParking, 0));

    g.run(static_cast<int>(c + 5 - g.frame()));
    EXPECT_TRUE(g.blockerUp());
    g.run();
    EXPECT_EQ(g.activeLines(kBlocker, c), (Lines{std::to_string(c + 6) + " active " + kBlocker + " 0"}));
    // Now the same tap reaches the box and opens its close-up.
    const std::uint64_t u = g.tap(kRoomBox);
    EXPECT_EQ(g.trace.lines("comment", u, u), (Lines{std::to_string(u) + " comment \"*The golden coin!!!\""}));
    EXPECT_FALSE(isNear(g.object(kBoxView).position(), game::kParking, 0));
}

// Found by random play: reopened within the tenth of a second after closing, the menu
// used to lose its blocker to the closing's delayed step, and taps reached the room behind it.
TEST(Menu, ReopenedAtOnceAfterClosingItKeepsItsBlocker) {
    Story g;
    g.enterPlay();
    g.tap(kMenuButton);
    const std::uint64_t c = g.tap(kClose);
    g.tap(kMenuButton);
    ASSERT_TRUE(g.active(kMenuCanvas));
    g.run(30);
    EXPECT_TRUE(g.blockerUp());
    EXPECT_EQ(g.activeLines(kBlocker, c), Lines{});
    const std::uint64_t t = g.tap(kRoomBox);
    EXPECT_EQ(g.trace.lines("comment", c, t), Lines{});
}

TEST(Menu, PageButtonsOpenTheirDefaultAddressesAndChangeNothingElse) {
    struct Case {
        const char* button;
        const char* binding;
        const char* address;
    };
    for (const Case c : {Case{kPrivacy, "menuScript.PrivacyPolicy", kPrivacyUrl},
                         Case{kOtherGames, "menuScript.OtherGames", kOtherGamesUrl}}) {
        SCOPED_TRACE(c.button);
        Story g;
        g.enterPlay();
        g.tap(kMenuButton);
        const std::uint64_t p = g.tap(c.button);
        const std::string f = std::to_string(p);
        Lines seen;
        for (const std::string& l : g.trace.lines("", p, p))
            if (l.find(" message ") == std::string::npos) seen.push_back(l);
        EXPECT_EQ(seen, (Lines{f + " press " + c.button + " " + c.binding, f + " url " + c.address}));
        g.run(30);
        EXPECT_TRUE(g.active(kMenuCanvas));
        EXPECT_TRUE(g.blockerUp());
        EXPECT_EQ(g.trace.lines("", p + 1), Lines{});
    }
}

// Trace lines of the given kinds from a replay-runner run of the room in play.
Lines replayKinds(const std::vector<std::string>& extra, const std::string& input,
                  std::initializer_list<std::string_view> kinds) {
    const testsupport::TempDir dir;
    const std::string inputPath = dir.write("menu.txt", input);
    std::vector<std::string> args{"--headless", "--scene", core_test::playRoomFile(), "--input", inputPath,
                                  "--trace", "-"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::ostringstream out, err;
    // Refused addresses are warned about on the standard error stream; keep it quiet.
    std::streambuf* saved = std::cerr.rdbuf(err.rdbuf());
    const int status = headless::run(args, out, err);
    std::cerr.rdbuf(saved);
    EXPECT_EQ(status, 0) << err.str();
    return testsupport::Trace::fromOutput(out.str()).linesOf(kinds);
}

TEST(MenuPages, AddressesComeFromTheSettingsFileAndOnlyWebAddressesOpen) {
    const std::string input = "10 tap MenuButton\n20 tap Panel/Privacy\n30 tap Panel/OtherGames\n";
    const Lines presses{"11 press /HUD/MenuButton GameManager.OpenMenu",
                        "21 press /MenuCanvas/Panel/Privacy menuScript.PrivacyPolicy",
                        "31 press /MenuCanvas/Panel/OtherGames menuScript.OtherGames"};
    struct Case {
        const char* name;
        const char* settings;  // null: no settings file
        Lines urls;
    };
    const Case cases[] = {
        {"built-in defaults", nullptr,
         {std::string("21 url ") + kPrivacyUrl, std::string("31 url ") + kOtherGamesUrl}},
        {"both set",
         "# test pages\nprivacy_url = https://pages.example.org/privacy?v=2\nother_games_url = http://pages.example.org/more\n",
         {"21 url https://pages.example.org/privacy?v=2", "31 url http://pages.example.org/more"}},
        {"one set", "other_games_url = https://pages.example.org/games\n",
         {std::string("21 url ") + kPrivacyUrl, "31 url https://pages.example.org/games"}},
        {"not web addresses", "privacy_url = file:///etc/passwd\nother_games_url = javascript:alert(1)\n", {}},
        {"no host", "privacy_url = https://\nother_games_url = http:///games\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> extra;
        const testsupport::TempDir dir;
        if (c.settings) extra = {"--settings", dir.write("settings.txt", c.settings)};
        Lines seen = replayKinds(extra, input, {"press", "url"});
        Lines pressLines, urlLines;
        for (const std::string& l : seen) (l.find(" url ") != std::string::npos ? urlLines : pressLines).push_back(l);
        // Every press reached its method; what opened is the address, or nothing.
        EXPECT_EQ(pressLines, presses);
        EXPECT_EQ(urlLines, c.urls);
    }
}

// ---- the mute label after a reload ----

TEST(MuteLabel, AfterAWinTheReloadedMenuShowsTheSoundState) {
    struct Case {
        int mutePresses;
        const char* label;
    };
    for (const Case c : {Case{0, "Mute"}, Case{1, "Unmute"}, Case{2, "Mute"}}) {
        SCOPED_TRACE(std::to_string(c.mutePresses) + " presses of the mute button");
        Story g;
        g.enterPlay();
        g.tap(kMenuButton);
        for (int i = 0; i < c.mutePresses; ++i) g.tap(kMute);
        g.tap(kClose);
        g.run(10);
        g.win();
        g.waitForEnding();
        g.tap(kSkip);
        g.waitForTitle();
        const std::uint64_t reload = g.pressStart();
        ASSERT_EQ(g.trace.lines("scene"), (Lines{std::to_string(reload) + " scene load room"}));
        ASSERT_FALSE(g.manager().isWin);

        // The reloaded game: the start clicks only with sound on.
        const std::uint64_t start = g.pressStart();
        const bool soundOn = std::string(c.label) == "Mute";
        EXPECT_EQ(g.trace.lines("sound", reload + 1),
                  soundOn ? Lines{std::to_string(start) + " sound Click"} : Lines{});
        ASSERT_TRUE(g.runUntil([&] { return g.active(kVideoCanvas); }, 200));
        g.run();
        g.tap(kSkip);
        ASSERT_TRUE(g.runUntil([&] { return !g.turning() && !g.active(kVideoCanvas); }, 200));
        g.tap(kMenuButton);
        EXPECT_EQ(g.object(kMuteLabel).text()->text(), c.label);
        EXPECT_EQ(GameManager::isNotMute, soundOn);
        // The label names what the next press does.
        g.tap(kMute);
        EXPECT_EQ(g.object(kMuteLabel).text()->text(), soundOn ? "Unmute" : "Mute");
    }
}

// ---- the exit ----

TEST(Exit, AnswersWithTheSameRemarkEveryTimeAlsoDuringATurn) {
    Story g;
    g.enterPlay();
    g.tap(kRight);
    ASSERT_TRUE(g.runUntil([&] { return !g.turning(); }, 60));
    ASSERT_EQ(g.yaw(), 90.0f);  // the exit's wall
    const std::string remark = std::string("comment \"") + kExitRemark + "\"";
    const std::uint64_t a = g.tap(kExit);
    const std::uint64_t b = g.tap(kExit);
    const std::uint64_t c = g.tap(kExit);
    EXPECT_EQ(g.trace.lines("comment", a - 1),
              (Lines{std::to_string(a) + " " + remark, std::to_string(b) + " " + remark, std::to_string(c) + " " + remark}));

    // The turning button's press starts the turn and clears the comment line (the button
    // stands clear of the exit, so the finger reaches nothing behind it); a tap on the exit
    // while the turn runs is answered all the same.
    const std::uint64_t r = g.tap(kRight);
    ASSERT_TRUE(g.turning());
    EXPECT_EQ(g.trace.lines("message", r, r), Lines{});
    const std::uint64_t d = g.tap(kExit);
    EXPECT_TRUE(g.turning());
    EXPECT_GT(g.yaw(), 90.0f);
    const std::string f = std::to_string(r);
    EXPECT_EQ(g.trace.lines("comment", r),
              (Lines{f + " comment \"\"", std::to_string(d) + " " + remark}));
    EXPECT_EQ(g.comment(), kExitRemark);
    // The exit does nothing else: no sound, no turn of its own.
    EXPECT_EQ(g.trace.lines("sound", r + 1), Lines{});
    ASSERT_TRUE(g.runUntil([&] { return !g.turning(); }, 60));
    EXPECT_EQ(g.yaw(), 180.0f);
}

}  // namespace
}  // namespace story_test
