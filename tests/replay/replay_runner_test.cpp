// The replay runner: the bundled demo end to end through the real binary, and options,
// input scripts, tap targets, trace and dump through headless::run in-process.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/headless/replay.h"
#include "tests/core/fixture.h"
#include "tests/support/paths.h"
#include "tests/support/replay_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace.h"

namespace fs = std::filesystem;
using testsupport::Lines;

namespace {


using testsupport::TempDir;

using Result = testsupport::RunResult;
// The arguments start right at the options, with no program name and no --headless among them. The
// result carries the exit status and what went to each output stream, so a test can tell a refusal
// (status 2, text in err) from a run (status 0, trace or dumps in out).
Result replay(std::vector<std::string> args) { return testsupport::runHeadless(std::move(args)); }

// getline drops the newline, so "a\nb\n" gives two lines with no empty one after them, and empty
// text gives none. The dump tests count on this when they take the number of lines for the number
// of dumps.
Lines splitLines(const std::string& text) {
    Lines lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Each line keeps its frame in front, as in "3 message /Back OnTouchUp", so callers can read the
// frame from its start and the message name from its end.
Lines messageLines(const std::string& text) { return testsupport::Trace::fromOutput(text).lines("message"); }

using testsupport::readFile;
using testsupport::shellQuoted;

// A scene of its own for the runner's tests, so that the room's contents do not matter:
// a camera with TouchManager looking at a backdrop that takes every touch, two objects
// named Box, one named MyBox, and two UI images on an overlay canvas.
constexpr const char* kTinyScene = R"({
  "name": "tiny",
  "objects": [
    {"name": "Cam", "camera": {"fov": 60}, "scripts": {"TouchManager": {"touchInputMask": [0]}}},
    {"name": "Back", "position": [0, 0, 20], "collider": {"size": [40, 40, 0.1]}},
    {"name": "A", "children": [{"name": "Box", "position": [-2, 0, 10], "collider": {"size": [1, 1, 0.1]}}]},
    {"name": "B", "children": [{"name": "Box", "position": [2, 0, 10], "collider": {"size": [1, 1, 0.1]}}]},
    {"name": "MyBox", "position": [0, 2, 10], "collider": {"size": [1, 1, 0.1]}},
    {"name": "HUD", "canvas": {"mode": "overlay"}, "children": [
      {"name": "MenuButton", "position": [300, 800, 0], "rect": [100, 100], "image": {}},
      {"name": "MuteButton", "position": [-300, 800, 0], "rect": [100, 100], "image": {}}
    ]}
  ]
})";

// Writes the tiny scene where scene files live (asset files are relative to the folder above).
std::string writeTinyScene(const TempDir& tmp) {
    // create_directories is content with a folder that already exists.
    fs::create_directories(tmp.path("scene"));
    return tmp.write("scene/tiny.json", kTinyScene);
}

// ---- the real binary ----------------------------------------------------------------

TEST(ReplayBinary, DemoTracesTheOpeningCommentAndEachTapAtItsFrames) {
    TempDir tmp;
    std::string demo = testsupport::scenePath("demo.txt");
    std::string out = tmp.path("out.txt"), err = tmp.path("err.txt");
    // The trace goes to stdout and errors go to a file of their own, so the trace can be parsed
    // alone and the errors shown when the run fails. Paths are quoted because the whole line
    // passes through the shell.
    std::string cmd = shellQuoted(ESCAPE_ROOM_BINARY) + " --headless --input " + shellQuoted(demo) + " --trace - >" +
                      shellQuoted(out) + " 2>" + shellQuoted(err);
    // std::system returns a wait status, not an exit code: WEXITSTATUS has a meaning only once
    // WIFEXITED has been found true, hence the order of the two asserts.
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << readFile(err);
    const testsupport::Trace trace = testsupport::Trace::fromOutput(readFile(out));
    EXPECT_TRUE(trace.contains("1 comment \"*Get back the golden coin.\""));

    struct Tap {
        // The frame as written in the script, where the finger comes down.
        std::uint64_t frame;
        std::string target;
    };
    // The taps are read from the demo itself, so the checks below follow the script when its
    // frames or targets are edited. Only tap lines are collected: a "down" or "up" line in the
    // demo would produce touches that match no entry here, and the frame check would fail.
    std::vector<Tap> taps;
    std::ifstream in(demo);
    for (std::string line; std::getline(in, line);) {
        // Cuts off a trailing comment: "10 tap Box # note" is read as 10, tap, Box. Without a '#',
        // find returns npos and substr keeps the whole line. A line that is all comment leaves no
        // words, so the extraction below fails and the line is skipped.
        std::istringstream words(line.substr(0, line.find('#')));
        std::string frame, verb, target;
        if (words >> frame >> verb >> target && verb == "tap") taps.push_back({std::stoull(frame), target});
    }
    // taps.front() below needs at least one entry, and without taps the test would prove nothing
    // about them.
    ASSERT_FALSE(taps.empty());

    // A tap at F lands at F and lifts at F+1: no finger is down or up at any other frame.
    auto isTapFrame = [&](std::uint64_t f, std::uint64_t offset) {
        // Offset 0 asks whether a tap lands at f, offset 1 whether one lifts there: with a tap at
        // 10, frame 11 passes only with offset 1.
        return std::any_of(taps.begin(), taps.end(), [&](const Tap& t) { return t.frame + offset == f; });
    };
    for (const std::string& l : messageLines(readFile(out))) {
        // stoull reads the leading digits and stops at the space, so "11 message /X OnTouchUp"
        // gives 11.
        std::uint64_t f = std::stoull(l);
        // The space before the name makes the whole last word match. OnTouchStay and OnTouchExit
        // lines go unchecked here.
        if (l.ends_with(" OnTouchDown")) {
            EXPECT_TRUE(isTapFrame(f, 0)) << l;
        } else if (l.ends_with(" OnTouchUp")) {
            EXPECT_TRUE(isTapFrame(f, 1)) << l;
        }
    }
    // The first tap meets the untouched room: its target gets both halves.
    const Tap& first = taps.front();
    // A target with a comma, such as "540,960", is a point on the screen and names no object to
    // look for in the trace.
    if (first.target.find(',') == std::string::npos) {
        Lines down = trace.in(first.frame, "message");
        Lines up = trace.in(first.frame + 1, "message");
        // The slash and the space pin both ends of the path suffix: target "Box" matches "/A/Box "
        // but neither "/MyBox " nor "/Box/Lid ".
        std::string suffix = "/" + first.target + " ";
        auto hits = [&](const Lines& ls, const char* name) {
            return std::any_of(ls.begin(), ls.end(), [&](const std::string& l) {
                return l.find(suffix) != std::string::npos && l.ends_with(name);
            });
        };
        // Presses are looked up one frame after the tap, because a button is pressed when the
        // finger lifts.
        Lines pressed = trace.in(first.frame + 1, "press");
        bool uiButton = std::any_of(pressed.begin(), pressed.end(),
                                    [&](const std::string& l) { return l.find(suffix) != std::string::npos; });
        // A UI button takes the press; a room object gets both touch messages.
        if (!uiButton) {
            EXPECT_TRUE(hits(down, "OnTouchDown")) << first.target;
            EXPECT_TRUE(hits(up, "OnTouchUp")) << first.target;
        }
    }
}

// Goes through the shell to check the status the process really exits with, which the in-process
// tests cannot show.
TEST(ReplayBinary, BadCommandLineExitsWithStatus2) {
    TempDir tmp;
    std::string err = tmp.path("err.txt");
    // Each string begins with a space because it is appended directly to the quoted binary path.
    // The last one goes without --headless, so the windowed command line is held to the same
    // status.
    for (const char* args : {" --headless --frames", " --headless --dt zero", " --size 1x1"}) {
        SCOPED_TRACE(args);
        // The redirection empties the error file at the start of each run, so the check for a
        // message below cannot be met by text from the run before.
        std::string cmd = shellQuoted(ESCAPE_ROOM_BINARY) + args + " >/dev/null 2>" + shellQuoted(err);
        int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
        EXPECT_FALSE(readFile(err).empty());
    }
}

// ---- options --------------------------------------------------------------------------

TEST(ReplayOptions, BadOptionsExitWith2AndSayWhy) {
    struct Case {
        Lines args;
        // A fragment that the error output must contain. Many rows give just the option or the
        // path at fault, which leaves the rest of the wording free to change.
        const char* says;
    };
    // Frames count from 1, so --dump-at 0 is refused, just as an input line at frame 0 is in the
    // next test.
    const Case cases[] = {
        {{"--frames"}, "--frames needs a value"},
        {{"--frames", "ten"}, "--frames"},
        {{"--frames", "-3"}, "--frames"},
        {{"--dt", "0"}, "--dt"},
        {{"--dt", "-0.1"}, "--dt"},
        {{"--screen", "1080"}, "--screen"},
        {{"--screen", "0x1920"}, "--screen"},
        {{"--dump-at", "0"}, "--dump-at"},
        {{"--dump-at", "x"}, "--dump-at"},
        {{"--seed", "abc"}, "--seed"},
        {{"--speed", "2"}, "unknown option --speed"},
        {{"--input", "/nonexistent/input.txt"}, "/nonexistent/input.txt"},
        {{"--scene", "/nonexistent/room.json"}, "/nonexistent/room.json"},
        {{"--settings", "/nonexistent/settings.txt"}, "/nonexistent/settings.txt"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        Result r = replay(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Output here would mean that something ran or was dumped before the options were refused.
        EXPECT_TRUE(r.out.empty());
    }
}

TEST(ReplayOptions, BadInputLinesExitWith2NamingTheLine) {
    // Each line breaks one rule: "5 cancel" lacks its finger, "5 down 0 1" lacks Y, "5 tap 1,2 3"
    // has a word too many, and "5 tap 12,y" has a comma but no second number.
    const char* lines[] = {
        "0 tap 540,960",   "x down 0 1 2",  "5",           "5 jump 0 1 2",     "5 down 0 1",
        "5 down -1 1 2",   "5 move 0 a 2",  "5 cancel",    "5 tap",            "5 tap 1,2 3",
        "5 tap 12,y",
    };
    for (const char* bad : lines) {
        SCOPED_TRACE(bad);
        TempDir tmp;
        // The comment and the blank line put the bad line third, so the expected ":3:" also proves
        // that skipped lines are counted.
        std::string input = tmp.write("input.txt", std::string("# comment\n\n") + bad + "\n");
        Result r = replay({"--input", input, "--trace", "-"});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(input + ":3:"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << "no frame runs on bad input";
    }
}

// ---- input and trace ------------------------------------------------------------------

struct InputCase {
    const char* what;
    const char* input;
    Lines messages;  // "F NAME", all on the backdrop
};

// Compares the whole list of messages, so a missing, extra or misplaced one fails as surely as a
// wrong name. The scripts must therefore touch nothing but the backdrop.
void expectMessages(const InputCase& c) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    std::string input = tmp.write("input.txt", c.input);
    // Eight frames run past the last event of these scripts, which is at frame 6 at the latest, so
    // a stray message after the final lift would show up.
    Result r = replay({"--scene", writeTinyScene(tmp), "--input", input, "--trace", "-", "--frames", "8"});
    ASSERT_EQ(r.status, 0) << r.err;
    Lines expected;
    for (const std::string& m : c.messages) {
        // Splits at the first space and keeps that space with the name: "3 OnTouchDown" becomes "3
        // message /Back OnTouchDown".
        std::size_t sp = m.find(' ');
        expected.push_back(m.substr(0, sp) + " message /Back" + m.substr(sp));
    }
    EXPECT_EQ(messageLines(r.out), expected);
}

TEST(ReplayInput, LinesForFrameFAreSeenByFrameF) {
    // The points lie at or near 540,960, the centre of a 1080 by 1920 screen. The nearest edges of
    // the three boxes are 1.5 units off the axis, so these touches pass between them and reach the
    // backdrop. With two fingers down, each one gets a message line of its own per frame.
    const InputCase cases[] = {
        {"down, held, up", "3 down 0 540 960\n6 up 0 540 960\n",
         {"3 OnTouchDown", "4 OnTouchStay", "5 OnTouchStay", "6 OnTouchUp"}},
        {"move and cancel", "2 down 0 540 960\n3 move 0 500 900\n4 cancel 0\n",
         {"2 OnTouchDown", "3 OnTouchStay", "4 OnTouchExit"}},
        {"a tap: down at F, up at F+1", "5 tap 540,960\n", {"5 OnTouchDown", "6 OnTouchUp"}},
        {"lines out of order", "6 up 0 540 960\n3 down 0 540 960\n",
         {"3 OnTouchDown", "4 OnTouchStay", "5 OnTouchStay", "6 OnTouchUp"}},
        {"two fingers", "3 down 0 540 960\n3 down 1 540 900\n4 up 0 540 960\n5 up 1 540 900\n",
         {"3 OnTouchDown", "3 OnTouchDown", "4 OnTouchUp", "4 OnTouchStay", "5 OnTouchUp"}},
    };
    for (const InputCase& c : cases) expectMessages(c);
}

// The runner picks the ids of tap fingers itself; they must not hold back the fingers
// the script names, nor the next tap.
TEST(ReplayInput, TapFingersDelayNoOtherFinger) {
    // In the first and last case a new finger lands in the very frame the tap lifts, so frame 2
    // must show both an up and a down. If the tap shared id 0 with the script's finger, the two
    // would be taken for one and the second down would come late or not at all.
    const InputCase cases[] = {
        {"two taps in a row", "1 tap 540,960\n2 tap 540,960\n",
         {"1 OnTouchDown", "2 OnTouchUp", "2 OnTouchDown", "3 OnTouchUp"}},
        {"a tap beside a finger with the same id", "1 tap 540,960\n1 down 0 540 900\n3 up 0 540 900\n",
         {"1 OnTouchDown", "1 OnTouchDown", "2 OnTouchUp", "2 OnTouchStay", "3 OnTouchUp"}},
        {"a finger right after a tap", "1 tap 540,960\n2 down 0 540 900\n3 up 0 540 900\n",
         {"1 OnTouchDown", "2 OnTouchUp", "2 OnTouchDown", "3 OnTouchUp"}},
    };
    for (const InputCase& c : cases) expectMessages(c);
}

TEST(ReplayInput, TraceGoesToTheNamedFile) {
    TempDir tmp;
    std::string scene = writeTinyScene(tmp);
    std::string input = tmp.write("input.txt", "2 tap 540,960\n4 tap MyBox\n");
    // No --frames is given: the run ends by itself, and the expected trace reaches frame 5, where
    // the tap made at 4 lifts.
    Result toStdout = replay({"--scene", scene, "--input", input, "--trace", "-"});
    ASSERT_EQ(toStdout.status, 0) << toStdout.err;
    std::string trace = tmp.path("trace.txt");
    Result toFile = replay({"--scene", scene, "--input", input, "--trace", trace});
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_TRUE(toFile.out.empty());
    // These are two separate runs, so equal text also shows that the same script gives the same
    // trace again.
    EXPECT_EQ(readFile(trace), toStdout.out);
    // The backdrop, touched in frame 3 but not in frame 4, gets an OnTouchExit once MyBox has
    // taken the new touch. A lift with no later touch brings no exit, as the single tap in the
    // cases above shows.
    EXPECT_EQ(messageLines(toStdout.out), (Lines{"2 message /Back OnTouchDown", "3 message /Back OnTouchUp",
                                                 "4 message /MyBox OnTouchDown", "4 message /Back OnTouchExit",
                                                 "5 message /MyBox OnTouchUp"}));
}

// ---- tap targets ----------------------------------------------------------------------

TEST(ReplayTapTarget, PathSuffixMustNameExactlyOneObject) {
    TempDir tmp;
    std::string scene = writeTinyScene(tmp);
    struct Case {
        // Goes into the script as it stands, after "3 tap ".
        const char* target;
        int status;
        Lines says;  // in the error message, besides the input line
    };
    // The menu button has no expected message, so for that row only the exit status is checked.
    const Case cases[] = {
        {"A/Box", 0, {"/A/Box OnTouchDown"}},
        {"MyBox", 0, {"/MyBox OnTouchDown"}},  // ends in "Box" but is no "/Box"
        {"HUD/MenuButton", 0, {}},
        {"Box", 2, {"\"Box\" names several objects", "/A/Box", "/B/Box"}},
        {"Nowhere", 2, {"no object path ends in \"Nowhere\""}},
        {"ack", 2, {"no object path ends in \"ack\""}},  // /Back ends in "ack", not "/ack"
        {"Button", 2, {"no object path ends in \"Button\""}},
        {"C/Box", 2, {"no object path ends in \"C/Box\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        std::string input = tmp.write("input.txt", std::string("# a comment line\n3 tap ") + c.target + "\n");
        Result r = replay({"--scene", scene, "--input", input, "--trace", "-"});
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 0) {
            // On success the expected text is the rest of a trace line after its frame and kind,
            // as in "3 message /A/Box OnTouchDown".
            for (const std::string& s : c.says) EXPECT_NE(r.out.find("3 message " + s), std::string::npos) << r.out;
            continue;
        }
        EXPECT_NE(r.err.find(input + ":2:"), std::string::npos) << r.err;
        for (const std::string& s : c.says) EXPECT_NE(r.err.find(s), std::string::npos) << r.err;
    }
}

// ---- dump -----------------------------------------------------------------------------

TEST(ReplayDump, EachDumpIsOneLineOfJsonForItsFrame) {
    // Frame 7 is asked for before frame 3, yet the dumps must come out in frame order.
    Result r = replay({"--dump-at", "7", "--dump-at", "3", "--frames", "10"});
    ASSERT_EQ(r.status, 0) << r.err;
    Lines lines = splitLines(r.out);
    ASSERT_EQ(lines.size(), 2u);
    const int frames[] = {3, 7};
    for (int i = 0; i < 2; ++i) {
        nlohmann::json j = nlohmann::json::parse(lines[i]);  // throws on invalid JSON
        EXPECT_EQ(j["frame"], frames[i]);
        // Time advances by a sixtieth of a second per frame, so frame 3 is at 0.05 seconds.
        EXPECT_NEAR(j["time"].get<double>(), frames[i] / 60.0, 1e-6);
        ASSERT_TRUE(j["objects"].is_array());
        // Indexed by full path, so that the checks do not depend on the order in which objects are
        // dumped.
        std::map<std::string, nlohmann::json> byPath;
        for (const auto& o : j["objects"]) byPath[o["path"].get<std::string>()] = o;
        ASSERT_TRUE(byPath.contains("/GameManager"));
        EXPECT_EQ(byPath["/GameManager"]["scripts"]["GameManager"]["isNotMute"], true);
        EXPECT_EQ(byPath["/HUD/Comment"]["text"], "*Get back the golden coin.");
        EXPECT_EQ(byPath["/HUD/MenuButton"]["button"], "GameManager.OpenMenu");
        EXPECT_TRUE(byPath["/HUD/MenuButton"].contains("screen"));
    }
}

TEST(ReplayDump, ShowsTheStateThePressesLeave) {
    struct Case {
        // The frame whose dump is compared with the rest of the row.
        int frame;
        bool menu, soundOn;
        const char* label;
    };
    // Presses land in the frame the finger lifts, one after the tap.
    TempDir tmp;
    fs::create_directories(tmp.path("scene"));
    std::string scene = tmp.write("scene/room.json", core_test::playRoomJson().dump());
    // The first tap opens the menu that holds MuteButton, so it has to come before the other two.
    std::string input = tmp.write("input.txt", "10 tap HUD/MenuButton\n20 tap MuteButton\n30 tap MuteButton\n");
    // Rows come in pairs, the tap's frame and the one after: at 10 the menu is still closed, at 11
    // it is open. The label names what a press would do next, so it reads "Mute" while the sound
    // is on. Keep the frames ascending, since line i of the output is compared with row i.
    const Case cases[] = {{10, false, true, "Mute"}, {11, true, true, "Mute"},  {20, true, true, "Mute"},
                          {21, true, false, "Unmute"}, {30, true, false, "Unmute"}, {31, true, true, "Mute"}};
    Lines args = {"--scene", scene, "--input", input};
    for (const Case& c : cases) {
        args.push_back("--dump-at");
        args.push_back(std::to_string(c.frame));
    }
    Result r = replay(args);
    ASSERT_EQ(r.status, 0) << r.err;
    Lines lines = splitLines(r.out);
    // Must stop the test on a mismatch, because the loop uses the line number as an index into
    // cases.
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("frame " + std::to_string(c.frame));
        nlohmann::json j = nlohmann::json::parse(lines[i]);
        EXPECT_EQ(j["frame"], c.frame);
        std::map<std::string, nlohmann::json> byPath;
        for (const auto& o : j["objects"]) byPath[o["path"].get<std::string>()] = o;
        EXPECT_EQ(byPath["/MenuCanvas"]["active"], c.menu);
        EXPECT_EQ(byPath["/GameManager"]["scripts"]["GameManager"]["isNotMute"], c.soundOn);
        EXPECT_EQ(byPath["/MenuCanvas/Panel/MuteButton/Label"]["text"], c.label);
    }
}

}  // namespace
