// The bundled walkthrough (assets/scene/walkthrough.txt, played by the autoplayer from a
// fresh game with the clips watched) through the replay runner: every item in the chain's
// order with its remark, the unlocks, the wall door, the win, the ending, the store page
// and the reload that starts the game afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/settings.h"
#include "platform/headless/replay.h"
#include "tests/support/paths.h"
#include "tests/support/replay_run.h"

namespace {

const std::string kWalkthrough = testsupport::scenePath("walkthrough.txt");

using testsupport::Replay;

Replay replay(const std::vector<std::string>& extra = {}) { return testsupport::replay(kWalkthrough, extra); }

std::string comment(const std::string& text) { return "comment \"" + text + "\""; }

// The events of the frame of event i that come after it and start with `prefix`.
std::vector<std::string> laterInFrame(const Replay& r, std::size_t i, const std::string& prefix) {
    std::vector<std::string> found;
    for (std::size_t j = i + 1; j < r.events.size() && r.frames[j] == r.frames[i]; ++j)
        if (r.events[j].starts_with(prefix)) found.push_back(r.events[j]);
    return found;
}

std::vector<std::string> earlierInFrame(const Replay& r, std::size_t i, const std::string& prefix) {
    std::vector<std::string> found;
    for (std::size_t j = i; j-- > 0 && r.frames[j] == r.frames[i];)
        if (r.events[j].starts_with(prefix)) found.insert(found.begin(), r.events[j]);
    return found;
}

std::size_t indexOf(const Replay& r, const std::string& event, std::size_t from = 0) {
    auto it = std::find(r.events.begin() + static_cast<std::ptrdiff_t>(std::min(from, r.events.size())), r.events.end(),
                        event);
    return static_cast<std::size_t>(it - r.events.begin());
}

class Walkthrough : public ::testing::Test {
protected:
    static void SetUpTestSuite() { run_ = new Replay(replay()); }
    static void TearDownTestSuite() {
        delete run_;
        run_ = nullptr;
    }
    const Replay& run() const { return *run_; }
    static Replay* run_;
};
Replay* Walkthrough::run_ = nullptr;

TEST_F(Walkthrough, RunsCleanly) {
    ASSERT_EQ(run().status, 0) << run().err;
    EXPECT_EQ(run().err, "");
}

// Each item given, with the remark its giver writes in the same frame (the keyholder's
// hook gives the square key without one).
TEST_F(Walkthrough, GivesEveryItemInTheChainsOrder) {
    std::vector<std::string> given;
    for (std::size_t i = 0; i < run().events.size(); ++i) {
        if (run().events[i] != "sound getitem") continue;
        std::vector<std::string> remarks = laterInFrame(run(), i, "comment ");
        given.push_back(remarks.empty() ? "(no remark)" : remarks.front());
    }
    EXPECT_EQ(given, (std::vector<std::string>{
                         "(no remark)",  // the square key from its hook
                         comment("*A torch."),
                         comment("*A screwdriver."),
                         comment("*A circle key."),
                         comment("*A book."),
                         comment("*A diamond key."),
                         comment("*A wire."),
                         comment("*What does it mean?"),  // the second paper
                         comment("*A triangle key."),
                         comment("*What does it mean?"),  // the password paper
                         comment("*A weird key."),
                     }));
}

// Every unlock sound with the picture that changed with it: doors 3, 2, 4 and 1, then the
// coin box.
TEST_F(Walkthrough, UnlocksTheDoorsAndTheCoinBoxWithTheirKeys) {
    std::vector<std::string> unlocked;
    for (std::size_t i = 0; i < run().events.size(); ++i) {
        if (run().events[i] != "sound unlockfinal") continue;
        std::vector<std::string> pictures = earlierInFrame(run(), i, "sprite ");
        unlocked.push_back(pictures.empty() ? "(no picture)" : pictures.front());
    }
    EXPECT_EQ(unlocked, (std::vector<std::string>{
                            "sprite /Room/Shelf/door3 Wooden_Shelf[Door03_Close(Unlock)]",
                            "sprite /Room/Shelf/door2 Wooden_Shelf[Door02_Close(Unlock)]",
                            "sprite /Room/Shelf/door4 Wooden_Shelf[Door04_Close(Unlock)]",
                            "sprite /Room/Shelf/door1 Wooden_Shelf[Door01_Close(Unlock)]",
                            "sprite /CloseUps/DonateBoxView/Box DonateBox[Unlocked1]",
                        }));
    std::size_t door = indexOf(run(), "sound UnlockDoor");
    ASSERT_LT(door, run().events.size()) << "the wall door never opens";
    EXPECT_EQ(earlierInFrame(run(), door, "sprite "), std::vector<std::string>{"sprite /Room/WallDoor WallDoor[Open]"});
    EXPECT_EQ(std::count(run().events.begin(), run().events.end(), "sound UnlockDoor"), 1);
}

// The win flag rises with the tap on the opened box, not before.
TEST_F(Walkthrough, WinsWithTheTapOnTheOpenCoinBox) {
    std::size_t opened = indexOf(run(), "sprite /CloseUps/DonateBoxView/Box DonateBox[Open]");
    std::size_t tap = indexOf(run(), "message /CloseUps/DonateBoxView/Box OnTouchUp", opened + 1);
    ASSERT_LT(tap, run().events.size()) << "the opened coin box is never tapped";
    std::uint64_t frame = run().frames[tap];
    Replay at = replay({"--dump-at", std::to_string(frame - 1), "--dump-at", std::to_string(frame)});
    ASSERT_EQ(at.status, 0) << at.err;
    ASSERT_EQ(at.dumps.size(), 2u);
    auto isWin = [](const nlohmann::json& dump) {
        return testsupport::dumpedObject(dump, "/GameManager")["scripts"]["GameManager"]["isWin"].get<bool>();
    };
    EXPECT_FALSE(isWin(at.dumps[0]));
    EXPECT_TRUE(isWin(at.dumps[1]));
}

// After the ending clip the review title's start opens the store page and loads the room
// anew, which opens on the first remark again.
TEST_F(Walkthrough, EndsWithTheStorePageAndAFreshGame) {
    const std::string url = "url " + engine::Settings().get("store_url");
    std::size_t ending = indexOf(run(), "video play Ending");
    std::size_t store = indexOf(run(), url, ending);
    std::size_t load = indexOf(run(), "scene load room", store);
    std::size_t opening = indexOf(run(), comment("*Get back the golden coin."), load);
    ASSERT_LT(ending, run().events.size()) << "no ending clip";
    ASSERT_LT(store, run().events.size()) << "no " << url << " after the ending clip";
    ASSERT_LT(load, run().events.size()) << "no reload after the store page";
    EXPECT_LT(opening, run().events.size()) << "the reloaded game does not open with its first remark";
    EXPECT_EQ(std::count(run().events.begin(), run().events.end(), "scene load room"), 1);
    EXPECT_LT(indexOf(run(), "sprite /CloseUps/DonateBoxView/Box DonateBox[Open]"), ending);
}

}  // namespace
