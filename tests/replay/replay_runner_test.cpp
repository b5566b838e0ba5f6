// The replay runner: the bundled demo end to end through the real binary, and options,
// input scripts, tap targets, trace and dump through headless::run in-process.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/headless/replay.h"
#include "tests/frame/fixture.h"

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

constexpr const char* kBlocker = "/CamObj/MainCamera/CamBlocker";

// A fresh directory for one test's files, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "escape-room-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string write(const std::string& name, const std::string& text) const {
        fs::path p = dir_ / name;
        std::ofstream(p) << text;
        return p.string();
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

private:
    fs::path dir_;
};

struct Result {
    int status;
    std::string out, err;
};

Result replay(std::vector<std::string> args) {
    args.insert(args.begin(), "--headless");
    std::ostringstream out, err;
    int status = headless::run(args, out, err);
    return {status, out.str(), err.str()};
}

Lines splitLines(const std::string& text) {
    Lines lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

Lines messageLines(const std::string& text) {
    Lines m;
    for (const std::string& l : splitLines(text))
        if (l.find(" message ") != std::string::npos) m.push_back(l);
    return m;
}

std::string readFile(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string shellQuoted(const std::string& s) { return "'" + s + "'"; }

// ---- the real binary ----------------------------------------------------------------

TEST(ReplayBinary, DemoTracesTheOpeningCommentAndEachTapAtItsFrames) {
    TempDir tmp;
    std::string demo = frame_test::assetDir() + "/scene/demo.txt";
    std::string out = tmp.path("out.txt"), err = tmp.path("err.txt");
    std::string cmd = shellQuoted(ESCAPE_ROOM_BINARY) + " --headless --input " + shellQuoted(demo) + " --trace - >" +
                      shellQuoted(out) + " 2>" + shellQuoted(err);
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << readFile(err);
    Lines trace = splitLines(readFile(out));

    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace[0], "1 comment \"*Get back the golden coin.\"");

    // Every tap of the demo: OnTouchDown in its frame, OnTouchUp in the next, nothing else.
    Lines expected;
    std::ifstream in(demo);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string frame, verb;
        if (!(words >> frame >> verb) || verb != "tap") continue;
        expected.push_back(frame + " message " + kBlocker + " OnTouchDown");
        expected.push_back(std::to_string(std::stoul(frame) + 1) + " message " + kBlocker + " OnTouchUp");
    }
    ASSERT_EQ(expected.size(), 8u);
    EXPECT_EQ(messageLines(readFile(out)), expected);
}

TEST(ReplayBinary, BadCommandLineExitsWithStatus2) {
    TempDir tmp;
    std::string err = tmp.path("err.txt");
    for (const char* args : {" --headless --frames", " --headless --dt zero", " --frames 3"}) {
        SCOPED_TRACE(args);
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
        const char* says;
    };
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
        EXPECT_TRUE(r.out.empty());
    }
}

TEST(ReplayOptions, BadInputLinesExitWith2NamingTheLine) {
    const char* lines[] = {
        "0 tap 540,960",   "x down 0 1 2",  "5",           "5 jump 0 1 2",     "5 down 0 1",
        "5 down -1 1 2",   "5 move 0 a 2",  "5 cancel",    "5 tap",            "5 tap 1,2 3",
        "5 tap 12,y",
    };
    for (const char* bad : lines) {
        SCOPED_TRACE(bad);
        TempDir tmp;
        std::string input = tmp.write("input.txt", std::string("# comment\n\n") + bad + "\n");
        Result r = replay({"--input", input, "--trace", "-"});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(input + ":3:"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << "no frame runs on bad input";
    }
}

// ---- input and trace ------------------------------------------------------------------

TEST(ReplayInput, LinesForFrameFAreSeenByFrameF) {
    struct Case {
        const char* what;
        const char* input;
        Lines messages;  // "F NAME", all on the blocker at the screen centre
    };
    const Case cases[] = {
        {"down, held, up", "3 down 0 540 960\n6 up 0 540 960\n",
         {"3 OnTouchDown", "4 OnTouchStay", "5 OnTouchStay", "6 OnTouchUp"}},
        {"move and cancel", "2 down 0 540 960\n3 move 0 500 900\n4 cancel 0\n",
         {"2 OnTouchDown", "3 OnTouchStay", "4 OnTouchExit"}},
        {"a tap: down at F, up at F+1", "5 tap 540,960\n", {"5 OnTouchDown", "6 OnTouchUp"}},
        {"lines out of order", "6 up 0 540 960\n3 down 0 540 960\n",
         {"3 OnTouchDown", "4 OnTouchStay", "5 OnTouchStay", "6 OnTouchUp"}},
        {"two fingers", "3 down 0 540 960\n3 down 1 540 900\n4 up 0 540 960\n5 up 1 540 900\n",
         {"3 OnTouchDown", "3 OnTouchDown", "4 OnTouchUp", "4 OnTouchStay", "5 OnTouchUp"}},
        {"two taps in a row", "1 tap 540,960\n2 tap 540,960\n",
         {"1 OnTouchDown", "2 OnTouchUp", "2 OnTouchDown", "3 OnTouchUp"}},
        {"a tap beside a finger with the same id", "1 tap 540,960\n1 down 0 540 900\n3 up 0 540 900\n",
         {"1 OnTouchDown", "1 OnTouchDown", "2 OnTouchUp", "2 OnTouchStay", "3 OnTouchUp"}},
        {"a finger right after a tap", "1 tap 540,960\n2 down 0 540 900\n3 up 0 540 900\n",
         {"1 OnTouchDown", "2 OnTouchUp", "2 OnTouchDown", "3 OnTouchUp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        std::string input = tmp.write("input.txt", c.input);
        Result r = replay({"--input", input, "--trace", "-", "--frames", "8"});
        ASSERT_EQ(r.status, 0) << r.err;
        Lines expected;
        for (const std::string& m : c.messages) {
            std::size_t sp = m.find(' ');
            expected.push_back(m.substr(0, sp) + " message " + kBlocker + m.substr(sp));
        }
        EXPECT_EQ(messageLines(r.out), expected);
    }
}

TEST(ReplayInput, TraceGoesToTheNamedFile) {
    TempDir tmp;
    std::string trace = tmp.path("trace.txt");
    Result r = replay({"--input", frame_test::assetDir() + "/scene/demo.txt", "--trace", trace});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.empty());
    Lines lines = splitLines(readFile(trace));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "1 comment \"*Get back the golden coin.\"");
    EXPECT_EQ(messageLines(readFile(trace)).size(), 8u);
}

// ---- tap targets ----------------------------------------------------------------------

TEST(ReplayTapTarget, PathSuffixMustNameExactlyOneObject) {
    TempDir tmp;
    // The room with two objects named Box, and a MyBox whose path merely ends in "Box".
    engine::Json room = frame_test::roomJson();
    auto box = [](float z) {
        return engine::Json{{"name", "Box"}, {"position", {5, 4.95, z}}, {"collider", {{"size", {0.2, 1, 1}}}}};
    };
    room["objects"].push_back({{"name", "A"}, {"children", {box(-1)}}});
    room["objects"].push_back({{"name", "B"}, {"children", {box(1)}}});
    room["objects"].push_back({{"name", "MyBox"}, {"position", {5, 6.5, 0}}, {"collider", {{"size", {0.2, 1, 1}}}}});
    fs::create_directories(tmp.path("scene"));
    std::string scene = tmp.write("scene/room.json", room.dump());

    struct Case {
        const char* target;
        int status;
        Lines says;  // in the error message, besides the input line
    };
    const Case cases[] = {
        {"A/Box", 0, {}},
        {"MyBox", 0, {}},
        {"HUD/MenuButton", 0, {}},
        {"Box", 2, {"\"Box\"", "/A/Box", "/B/Box"}},
        {"Nowhere", 2, {"\"Nowhere\""}},
        {"Button", 2, {"\"Button\""}},  // MenuButton and MuteButton end in "Button", not "/Button"
        {"C/Box", 2, {"\"C/Box\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        std::string input = tmp.write("input.txt", std::string("# a comment line\n3 tap ") + c.target + "\n");
        Result r = replay({"--scene", scene, "--input", input, "--trace", "-"});
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 0) {
            EXPECT_EQ(messageLines(r.out).size(), 2u) << r.out;
            continue;
        }
        EXPECT_NE(r.err.find(input + ":2:"), std::string::npos) << r.err;
        for (const std::string& s : c.says) EXPECT_NE(r.err.find(s), std::string::npos) << r.err;
    }
}

// ---- dump -----------------------------------------------------------------------------

TEST(ReplayDump, EachDumpIsOneLineOfJsonForItsFrame) {
    Result r = replay({"--dump-at", "7", "--dump-at", "3", "--frames", "10"});
    ASSERT_EQ(r.status, 0) << r.err;
    Lines lines = splitLines(r.out);
    ASSERT_EQ(lines.size(), 2u);
    const int frames[] = {3, 7};
    for (int i = 0; i < 2; ++i) {
        nlohmann::json j = nlohmann::json::parse(lines[i]);  // throws on invalid JSON
        EXPECT_EQ(j["frame"], frames[i]);
        EXPECT_NEAR(j["time"].get<double>(), frames[i] / 60.0, 1e-6);
        ASSERT_TRUE(j["objects"].is_array());
        std::map<std::string, nlohmann::json> byPath;
        for (const auto& o : j["objects"]) byPath[o["path"].get<std::string>()] = o;
        ASSERT_TRUE(byPath.contains("/GameManager"));
        EXPECT_EQ(byPath["/GameManager"]["scripts"]["GameManager"]["isNotMute"], true);
        EXPECT_EQ(byPath["/HUD/Comment"]["text"], "*Get back the golden coin.");
        EXPECT_EQ(byPath["/HUD/MenuButton"]["button"], "GameManager.OpenMenu");
        EXPECT_TRUE(byPath["/HUD/MenuButton"].contains("screen"));
    }
}

TEST(ReplayDump, ShowsTheStateTheDemoLeaves) {
    struct Case {
        int frame;
        bool menu, soundOn;
        const char* label;
    };
    // The demo opens the menu at 30 and presses mute at 60 and 90; presses land a frame later.
    const Case cases[] = {{30, false, true, "Mute"}, {31, true, true, "Mute"}, {61, true, false, "Unmute"},
                          {90, true, false, "Unmute"}, {91, true, true, "Mute"}};
    Lines args = {"--input", frame_test::assetDir() + "/scene/demo.txt"};
    for (const Case& c : cases) {
        args.push_back("--dump-at");
        args.push_back(std::to_string(c.frame));
    }
    Result r = replay(args);
    ASSERT_EQ(r.status, 0) << r.err;
    Lines lines = splitLines(r.out);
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
