// The road of one game. Through the replay runner (tests/story/road.txt) as far as input
// alone takes it: the title, the start, the introductory clip played to its hand-over, the
// turn to the coin box's wall and a few taps in the room. Then the whole road in-process,
// from the title through a win to the title again and the reload, with the weird key put
// into the item bar by the harness, since no input script can give items.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/story/story_fixture.h"
#include "tests/support/paths.h"
#include "tests/support/replay_run.h"

namespace story_test {
namespace {

const std::string kRoad = testsupport::testFile("story/road.txt");

using testsupport::dumpedObject;
using testsupport::Replay;

Replay replayRoad(const std::vector<std::uint64_t>& dumpAt) {
    Replay r = testsupport::replay(kRoad, testsupport::dumpsAt(dumpAt));
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
}

TEST(Road, FromTheTitleIntoPlayThroughTheReplayRunner) {
    const Replay r = replayRoad({6, 125, 126, 606, 607, 608, 625, 626, 637, 638, 661, 681, 701});
    ASSERT_EQ(r.dumps.size(), 13u);

    Lines events;
    Lines touchUps;
    for (const std::string& l : r.trace.lines()) {
        if (l.find(" message ") == std::string::npos)
            events.push_back(l);
        else if (l.ends_with(" OnTouchUp"))
            touchUps.push_back(l);
    }
    EXPECT_EQ(events, (Lines{
                          "1 comment \"*Get back the golden coin.\"",
                          "1 ad banner house-banner-top top",
                          "6 press /StartCanvas/StartButton startButton.Starting",
                          "6 sound Click",
                          "126 active /VideoCanvas 1",
                          "126 active /StartCanvas 0",
                          "127 video play Intro",
                          "608 active /CamObj/MainCamera/CamBlocker 0",
                          "626 active /VideoCanvas 0",
                          "661 comment \"*The golden coin!!!\"",
                          "721 press /HUD/Right Navigate.OnTouchUp",
                          "721 comment \"\"",
                          "721 sound Click",
                          "771 comment \"*Tavo is not leaving without the golden coin.\"",
                      }));
    // Until the hand-over the blocker takes every touch; after it the taps reach the room.
    EXPECT_EQ(touchUps, (Lines{
                            "6 message /CamObj/MainCamera/CamBlocker OnTouchUp",
                            "661 message /Room/Donatebox OnTouchUp",
                            "681 message /CloseUps/DonateBoxView/Box OnTouchUp",
                            "701 message /CloseUps/DonateBoxView/Return OnTouchUp",
                            "771 message /Room/Exit OnTouchUp",
                        }));

    // The press: the background turns black, fading in from transparent.
    const nlohmann::json& bg = dumpedObject(r.dumpAt(6), kBackground);
    EXPECT_EQ(bg["color"], nlohmann::json::array({0, 0, 0, 1}));
    EXPECT_EQ(bg["alpha"], 0);
    EXPECT_TRUE(dumpedObject(r.dumpAt(6), kStart)["scripts"]["startButton"]["isPressed"].get<bool>());
    EXPECT_TRUE(dumpedObject(r.dumpAt(125), kStartCanvas)["active"].get<bool>());
    EXPECT_FALSE(dumpedObject(r.dumpAt(126), kStartCanvas)["active"].get<bool>());
    EXPECT_EQ(dumpedObject(r.dumpAt(126), kBackground)["alpha"], 1);

    // The clip hands over at its frame 240 of 300, in the frame after it has come up, and
    // plays on for 0.3 s.
    EXPECT_EQ(dumpedObject(r.dumpAt(606), kVideo)["video"]["frame"], 239);
    const nlohmann::json& before = dumpedObject(r.dumpAt(607), kVideo);
    EXPECT_EQ(before["video"]["frame"], 240);
    EXPECT_EQ(before["video"]["frameCount"], 300);
    EXPECT_TRUE(before["scripts"]["PlayVideo"]["startPlay"].get<bool>());
    EXPECT_TRUE(dumpedObject(r.dumpAt(607), kBlocker)["active"].get<bool>());
    const nlohmann::json& at = dumpedObject(r.dumpAt(608), kVideo);
    EXPECT_FALSE(at["scripts"]["PlayVideo"]["startPlay"].get<bool>());
    EXPECT_TRUE(at["video"]["playing"].get<bool>());
    EXPECT_FALSE(dumpedObject(r.dumpAt(608), kBlocker)["active"].get<bool>());
    EXPECT_TRUE(dumpedObject(r.dumpAt(608), kRig)["scripts"]["CamObj"]["isMoveRight"].get<bool>());
    EXPECT_EQ(dumpedObject(r.dumpAt(625), kVideo)["video"]["clip"], "Intro");
    const nlohmann::json& gone = dumpedObject(r.dumpAt(626), kVideo)["video"];
    EXPECT_EQ(gone["clip"], "Ending");
    EXPECT_FALSE(gone["playing"].get<bool>());
    EXPECT_TRUE(gone["textureReleased"].get<bool>());

    // The turn from the keyholder's wall to the coin box's.
    EXPECT_EQ(dumpedObject(r.dumpAt(607), kRig)["euler"][1], 270);
    EXPECT_TRUE(dumpedObject(r.dumpAt(637), kRig)["scripts"]["CamObj"]["isMoveRight"].get<bool>());
    EXPECT_EQ(dumpedObject(r.dumpAt(638), kRig)["euler"][1], 0);
    EXPECT_FALSE(dumpedObject(r.dumpAt(638), kRig)["scripts"]["CamObj"]["isMoveRight"].get<bool>());

    // The coin box's close-up before the camera; the locked box ignores a bare tap; the
    // return control parks the close-up.
    const nlohmann::json& view = dumpedObject(r.dumpAt(661), kBoxView);
    EXPECT_TRUE(isNear(testsupport::vec3(view["position"]), {-0.02f, 5.57f, 4.59f}, 0));
    EXPECT_EQ(dumpedObject(r.dumpAt(681), kBox)["sprite"], "DonateBox[Locked]");
    EXPECT_EQ(dumpedObject(r.dumpAt(701), kBoxView)["position"], nlohmann::json::array({game::kParking.x, game::kParking.y, game::kParking.z}));
}

TEST(Road, OneGameFromTheTitleThroughTheWinToTheReloadedTitle) {
    Story g;

    // The title: the opening comment and the banner in the first frame, the text pulsing
    // out from its opaque start.
    g.run(4);
    EXPECT_EQ(g.trace.lines("comment"), (Lines{std::string("1 comment \"") + kOpening + "\""}));
    EXPECT_EQ(g.trace.lines("ad"), (Lines{std::string("1 ad banner ") + kBannerUnit + " top"}));
    EXPECT_FLOAT_EQ(g.titleAlpha(), 1.0f - 4 * g.dt / 2);

    // Start: click, and 2 s later the video canvas with the introductory clip.
    const std::uint64_t p = g.pressStart();
    EXPECT_EQ(g.trace.lines("sound"), (Lines{std::to_string(p) + " sound Click"}));
    ASSERT_TRUE(g.runUntil([&] { return g.active(kVideoCanvas); }, 200));
    EXPECT_EQ(g.frame(), p + 120);
    EXPECT_FALSE(g.active(kStartCanvas));
    g.run();
    EXPECT_EQ(g.trace.lines("video"), (Lines{std::to_string(p + 121) + " video play Intro"}));

    // The clip plays to its hand-over, 60 frames before its end; the blocker drops and the
    // rig turns right to the coin box's wall without a click.
    std::int64_t read = -1;
    while (g.video().startPlay && g.frame() < p + 2000) {
        read = g.player().frame();
        g.run();
    }
    const std::uint64_t h = g.frame();
    EXPECT_EQ(read, 240);
    EXPECT_FALSE(g.blockerUp());
    ASSERT_TRUE(g.runUntil([&] { return !g.turning(); }, 60));
    EXPECT_EQ(g.frame(), h + 30);
    EXPECT_EQ(g.yaw(), 0.0f);
    EXPECT_FALSE(g.active(kVideoCanvas));
    EXPECT_EQ(g.activeLines(kVideoCanvas, h), (Lines{std::to_string(h + 18) + " active /VideoCanvas 0"}));
    EXPECT_EQ(g.trace.lines("sound", p + 1), Lines{});
    EXPECT_EQ(g.comment(), kOpening);

    // In the room: the coin box's close-up.
    const std::uint64_t t = g.tap(kRoomBox);
    EXPECT_EQ(g.trace.lines("comment", t), (Lines{std::to_string(t) + " comment \"*The golden coin!!!\""}));
    EXPECT_TRUE(isNear(g.object(kBoxView).position(), {-0.02f, 5.57f, 4.59f}, 0));

    // The weird key, put into the bar by the harness, selected by a tap on its slot, turns
    // the box; then the sound is muted from the menu.
    g.giveForTest({10});
    g.select(1);
    const std::uint64_t k = g.tap(kBox);
    EXPECT_EQ(g.sprite(kBox), "DonateBox[Unlocked1]");
    EXPECT_EQ(g.trace.lines("sound", k), (Lines{std::to_string(k) + " sound unlockfinal"}));
    g.tap(kMenuButton);
    g.tap(kMute);
    EXPECT_EQ(g.object(kMuteLabel).text()->text(), "Unmute");
    g.tap(kClose);
    g.run(6);
    ASSERT_FALSE(g.blockerUp());
    g.tap(kBox);
    g.tap(kBox);
    EXPECT_EQ(g.sprite(kBox), "DonateBox[Open]");
    EXPECT_EQ(g.sprite(kRoomBox), "DonateBox[Open]");

    // The win: black, blocker, and 3 s later the ending clip.
    const std::uint64_t w = g.tap(kBox);
    EXPECT_TRUE(g.manager().isWin);
    EXPECT_TRUE(g.blockerUp());
    EXPECT_TRUE(g.active(kBlackCanvas));
    g.waitForEnding();
    EXPECT_EQ(g.frame(), w + 180);
    EXPECT_EQ(g.trace.lines("video", w), (Lines{std::to_string(w + 180) + " video play Ending"}));
    EXPECT_FALSE(g.active(kBlackCanvas));

    // The ending clip plays to its hand-over, 30 frames before its end; the title comes
    // back under a fade from black, asking for a review.
    while (g.video().startPlay && g.frame() < w + 2000) {
        read = g.player().frame();
        g.run();
    }
    const std::uint64_t e = g.frame();
    EXPECT_EQ(read, 270);
    g.waitForTitle();
    EXPECT_EQ(g.frame(), e + 186);
    EXPECT_EQ(g.activeLines(kStartCanvas, e), (Lines{std::to_string(e + 120) + " active /StartCanvas 1"}));
    EXPECT_EQ(g.titleText().text(), kReview);
    EXPECT_TRUE(g.blockerUp());

    // Start: the store page and a new load of the scene.
    const std::uint64_t s = g.pressStart();
    const std::string f = std::to_string(s);
    EXPECT_EQ(g.trace.lines("url"), (Lines{f + " url " + kStoreUrl}));
    EXPECT_EQ(g.trace.lines("scene"), (Lines{f + " scene load room"}));
    EXPECT_LT(g.trace.indexOf(f + " url " + kStoreUrl), g.trace.indexOf(f + " scene load room"));

    // The reloaded game: the title afresh with the opening comment in its first frame, and
    // the sound still off.
    g.run();
    const std::string first = std::to_string(s + 1);
    EXPECT_EQ(g.trace.lines("comment", s + 1), (Lines{first + " comment \"" + kOpening + "\""}));
    EXPECT_EQ(g.trace.lines("ad", s + 1), (Lines{first + " ad banner " + kBannerUnit + " top"}));
    EXPECT_FALSE(g.manager().isWin);
    EXPECT_TRUE(g.active(kStartCanvas));
    EXPECT_FALSE(g.active(kVideoCanvas));
    EXPECT_TRUE(g.blockerUp());
    EXPECT_EQ(g.titleText().text(), kSceneTitle);
    EXPECT_EQ(g.sprite(kBox), "DonateBox[Locked]");
    EXPECT_TRUE(g.bar().items.empty());
    EXPECT_FALSE(GameManager::isNotMute);

    const std::uint64_t again = g.pressStart();
    EXPECT_EQ(g.trace.lines("press", again), (Lines{std::to_string(again) + " press " + kStart + " startButton.Starting"}));
    EXPECT_EQ(g.trace.lines("sound", s), Lines{});
    ASSERT_TRUE(g.runUntil([&] { return g.active(kVideoCanvas); }, 200));
    g.run();
    EXPECT_EQ(g.trace.lines("video", s), (Lines{std::to_string(g.frame()) + " video play Intro"}));
    g.tap(kSkip);
    ASSERT_TRUE(g.runUntil([&] { return !g.turning() && !g.active(kVideoCanvas); }, 200));
    g.tap(kMenuButton);
    EXPECT_EQ(g.object(kMuteLabel).text()->text(), "Unmute");
    EXPECT_EQ(g.trace.lines("sound", s), Lines{});
}

}  // namespace
}  // namespace story_test
