// The autoplayer itself: it wins from a fresh game with the clips watched, its recorded
// input repeats its run exactly in a fresh engine, it gives up naming the goal and what
// blocks it, and the autoplay program writes, resumes and reports.
#include "tools/autoplay/autoplay.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "game/register.h"
#include "platform/headless/replay.h"
#include "tests/support/paths.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace.h"

namespace {

namespace fs = std::filesystem;
using autoplay::AutoPlayer;
using autoplay::Point;

// The document is taken by value and moved into the engine, so each call gives an engine that
// shares no scene data with another. Platform and settings are left at their defaults.
std::unique_ptr<engine::Engine> freshEngine(engine::SceneDocument doc) {
    auto e = std::make_unique<engine::Engine>(game::scripts(), engine::Platform{}, engine::Settings{});
    e->load(std::move(doc));
    return e;
}

// Read from disk on every call, so a test may edit its document without affecting the others.
engine::SceneDocument bundledScene() { return engine::readSceneFile(platform::defaultScenePath()); }

// Gives the first match, or null. The pointer leads into the caller's own document, so edits
// through it take effect there; it holds only as long as that array is left alone.
engine::Json* childNamed(engine::Json& objects, const std::string& name) {
    for (engine::Json& o : objects)
        if (o["name"] == name) return &o;
    return nullptr;
}

TEST(AutoPlayer, WinsFromAFreshGameWatchingTheClipsAndSeesTheReload) {
    auto e = freshEngine(bundledScene());
    AutoPlayer player(*e);
    // With default options the clips are not skipped, unlike in the tests below that set
    // skipVideos.
    ASSERT_EQ(player.play(), AutoPlayer::Status::Won) << player.message();
    // By now the scene has been loaded again, so the win shows only in the status: isWin is false,
    // the items are gone and the start canvas is back.
    const autoplay::State& s = player.refresh();
    EXPECT_TRUE(s.active("/StartCanvas"));
    EXPECT_FALSE(s.field<bool>("/GameManager", "GameManager", "isWin")) << "the game after the reload is a fresh one";
    EXPECT_TRUE(s.items().empty());
    // A floor rather than an exact count, so the route may change while a win without real play
    // would still fail.
    EXPECT_GT(player.taps(), 40);
}

// Taps of every kind, in quick succession and sliding off, then the autoplayer's own into
// the middle of the chain: the replay runner's player, fed the recorded lines in a fresh
// engine, comes to the same state.
TEST(AutoPlayer, RecordedInputRepeatsTheRunExactly) {
    auto e = freshEngine(bundledScene());
    testsupport::Trace played, replayed;
    e->setTrace(&played);
    AutoPlayer::Options options;
    options.skipVideos = true;
    AutoPlayer player(*e, options);
    ASSERT_EQ(player.enterPlay(), AutoPlayer::Status::Playing) << player.message();
    // Some ordinary steps first, so that the hand-made input below lands in a game already under
    // way.
    for (int i = 0; i < 12; ++i) player.step();
    player.tapThen({1010, 1060}, 2);  // a turn, and a tap on the keyholder during it
    player.tapThen({336, 1282}, 0);
    player.slide({540, 960}, {900, 400}, 3, 5);
    player.wait(40);
    for (int i = 0; i < 40; ++i) player.step();
    // The run must still be open here: a win or a surrender would mean the comparison no longer
    // covers the middle of the chain.
    ASSERT_EQ(player.status(), AutoPlayer::Status::Playing) << player.message();
    ASSERT_GE(player.state().items().size(), 4u) << "the run should be well into the chain";

    std::ostringstream text;
    // The lines go through text and the parser instead of being handed over directly, so the
    // written form is tested along with the input.
    for (const std::string& l : player.lines()) text << l << '\n';
    std::istringstream in(text.str());
    platform::InputPlayer replay(platform::parseInput(in, "recorded"), "recorded");
    auto again = freshEngine(bundledScene());
    again->setTrace(&replayed);
    // Stops at the frame the first engine reached, not at the end of the input, so both are
    // compared at the same moment. Input is fed before the frame that has to see it, and the step
    // is the fixed replay length.
    while (again->host().frame < e->host().frame) {
        replay.feed(*again);
        again->frame(platform::FrameClock::kReplayFrameSeconds);
    }
    // The trace compares the way there and the dump the end state; a difference that evens out
    // later would show only in the trace.
    EXPECT_EQ(replayed.lines(), played.lines());
    EXPECT_EQ(again->dump(), e->dump());
    // Locals are destroyed in reverse order, so this engine outlives both traces and would be left
    // pointing at a dead one.
    e->setTrace(nullptr);
    again->setTrace(nullptr);
}

// With the hand out of sight the weird key cannot be had: the autoplayer says so.
TEST(AutoPlayer, GivesUpNamingTheGoalAndWhatBlocksIt) {
    engine::SceneDocument doc = bundledScene();
    // Goes down one level at a time, Room, InnerRoom, Hand, with a check at each because the next
    // lookup dereferences the result.
    engine::Json* room = childNamed(doc.json["objects"], "Room");
    ASSERT_NE(room, nullptr);
    engine::Json* inner = childNamed((*room)["children"], "InnerRoom");
    ASSERT_NE(inner, nullptr);
    engine::Json* hand = childNamed((*inner)["children"], "Hand");
    ASSERT_NE(hand, nullptr);
    (*hand)["position"] = {60, 5.6, -13.95};
    // The document is moved away here, so room, inner and hand must not be used from this point
    // on.
    auto e = freshEngine(std::move(doc));
    AutoPlayer::Options options;
    options.skipVideos = true;
    AutoPlayer player(*e, options);
    ASSERT_EQ(player.play(), AutoPlayer::Status::GaveUp);
    // Three separate parts are wanted in the message: the goal, the object in the way and where
    // the player was.
    EXPECT_NE(player.message().find("take the weird key from the hand"), std::string::npos) << player.message();
    EXPECT_NE(player.message().find("/Room/InnerRoom/Hand is not on screen"), std::string::npos) << player.message();
    EXPECT_NE(player.message().find("inner room 1"), std::string::npos) << player.message();
}

// ---- the program ----

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::shellQuoted;

// Gives the exit code, or -1 when the command did not end by a normal exit. The arguments are
// pasted in as they are, since they hold several options, so callers quote their own paths. The
// error file is overwritten by each run.
int runProgram(const std::string& args, const std::string& errFile) {
    int status = std::system((shellQuoted(AUTOPLAY_BINARY) + " " + args + " 2>" + shellQuoted(errFile)).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The trace of the replay runner on an input file.
std::string traceOf(const std::string& input) {
    std::ostringstream out, err;
    int status = headless::run({"--headless", "--input", input, "--trace", "-"}, out, err);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; after a
    // failed run the caller still gets whatever trace was written.
    EXPECT_EQ(status, 0) << err.str();
    return out.str();
}

TEST(AutoplayProgram, WritesAnInputThatReplaysThroughTheWinToTheReload) {
    TempDir dir;
    ASSERT_EQ(runProgram("--skip-videos --out " + shellQuoted(dir.path("run.txt")), dir.path("err")), 0)
        << readFile(dir.path("err"));
    std::string input = readFile(dir.path("run.txt"));
    EXPECT_TRUE(input.starts_with("# Played by the autoplayer")) << input.substr(0, 200);
    std::string trace = traceOf(dir.path("run.txt"));
    // The leading space and the newline pin the whole end of the line, so a longer name that
    // merely starts with UnlockDoor does not match.
    EXPECT_NE(trace.find(" sound UnlockDoor\n"), std::string::npos);
    EXPECT_NE(trace.find(" scene load room\n"), std::string::npos);
}

TEST(AutoplayProgram, GoesOnFromAStartingInput) {
    TempDir dir;
    // Each line is a frame number, an action and its target. The clip is skipped by the tap at
    // frame 140, which is why the program is run without --skip-videos.
    std::ofstream(dir.path("start.txt"))
        << "5 tap StartCanvas/StartButton\n140 tap VideoCanvas/Skip\n180 tap HUD/Left\n"
           "230 tap Room/Keyholder\n240 tap KeyholderView/key3\n";
    ASSERT_EQ(runProgram("--start " + shellQuoted(dir.path("start.txt")) + " --out " + shellQuoted(dir.path("run.txt")),
                         dir.path("err")),
              0)
        << readFile(dir.path("err"));
    std::string input = readFile(dir.path("run.txt"));
    // The last starting line has to turn up unchanged in the output, and the trace must then reach
    // the reload from there.
    EXPECT_NE(input.find("240 tap KeyholderView/key3\n"), std::string::npos) << "the starting input is kept";
    std::string trace = traceOf(dir.path("run.txt"));
    EXPECT_NE(trace.find(" scene load room\n"), std::string::npos);
}

TEST(AutoplayProgram, ExitsWithThreeAndSaysWhyWhenItGivesUp) {
    TempDir dir;
    // Twenty actions are too few: the full run above is expected to need more than 40 taps.
    EXPECT_EQ(runProgram("--skip-videos --max-actions 20 --out " + shellQuoted(dir.path("run.txt")), dir.path("err")), 3);
    // Read before the second run, which writes to the same file.
    std::string err = readFile(dir.path("err"));
    EXPECT_NE(err.find("gave up on \"win\": no win after 20 actions"), std::string::npos) << err;
    EXPECT_NE(err.find("state at frame"), std::string::npos) << err;
    // A limit that is not a number gives 2, which keeps a bad command line apart from the 3 for
    // giving up.
    EXPECT_EQ(runProgram("--max-actions none", dir.path("err")), 2);
}

}  // namespace
