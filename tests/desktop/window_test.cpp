// The real window under Xvfb: the walkthrough played through its touches with
// screenshots at the moments a player would remember, and a real X mouse click on a
// turning button. Screenshots stay in build/<preset>/screenshots (or SCREENSHOT_DIR).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <stb/stb_image.h>

#include "platform/headless/replay.h"
#include "tests/support/paths.h"
#include "tests/support/trace.h"

namespace {

namespace fs = std::filesystem;

const std::string kWalkthrough = testsupport::scenePath("walkthrough.txt");

using testsupport::shellQuoted;

int shell(const std::string& cmd) {
    // Under AddressSanitizer the window's system libraries (D-Bus, the GL driver, which is
    // unloaded before the leak check can name it) leave small leaks of their own; our code's
    // leaks are checked by the headless runs.
    std::string env = "ASAN_OPTIONS=detect_leaks=0 ";
    int status = std::system((env + cmd).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// xvfb-run looking for a free display from its own starting number, so that window tests
// running side by side do not race for the same one; bounded in time in case the window
// never comes up.
std::string xvfb() {
    static int next = 0;
    int start = 100 + static_cast<int>((::getpid() * 7 + next++ * 13) % 800);
    return "timeout 300 xvfb-run -a -n " + std::to_string(start) + " -s '-screen 0 720x1280x24' ";
}

fs::path screenshotDir() {
    const char* dir = std::getenv("SCREENSHOT_DIR");
    fs::path p = dir ? fs::path(dir) : fs::path(testsupport::buildDir()) / "screenshots";
    fs::create_directories(p);
    return p;
}

std::vector<std::string> headlessTrace(const std::vector<std::string>& extra) {
    std::vector<std::string> args{"--headless", "--trace", "-"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::ostringstream out, err;
    EXPECT_EQ(headless::run(args, out, err), 0) << err.str();
    return testsupport::Trace::fromOutput(out.str()).lines();
}

// First frame whose trace line contains `text` after frame `after`; 0 when none.
std::uint64_t firstFrame(const std::vector<std::string>& trace, const std::string& text, std::uint64_t after = 0) {
    for (const std::string& l : trace) {
        std::uint64_t f = std::stoull(l);
        if (f > after && l.find(text) != std::string::npos) return f;
    }
    return 0;
}

struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
};

Picture load(const fs::path& p) {
    Picture pic;
    int n = 0;
    unsigned char* px = stbi_load(p.c_str(), &pic.w, &pic.h, &n, 4);
    if (px) {
        pic.rgba.assign(px, px + static_cast<std::size_t>(pic.w) * pic.h * 4);
        stbi_image_free(px);
    }
    return pic;
}

double variance(const Picture& p) {
    double sum = 0, sq = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
        double v = 0.299 * p.rgba[i] + 0.587 * p.rgba[i + 1] + 0.114 * p.rgba[i + 2];
        sum += v;
        sq += v * v;
        ++n;
    }
    if (!n) return 0;
    double mean = sum / n;
    return sq / n - mean * mean;
}

double meanDifference(const Picture& a, const Picture& b) {
    if (a.w != b.w || a.h != b.h || a.rgba.empty()) return 255;
    double d = 0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i) d += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
    return d / static_cast<double>(a.rgba.size());
}

struct Moment {
    std::string name;
    std::uint64_t frame;
    bool sequence;  // one of the walkthrough's main moments, each unlike the one before
};

// Plays an input in the window with a screenshot after each moment's frame; checks that each
// is a 540x960 picture with something on it and that the main moments differ in turn.
void playWithScreenshots(const std::string& input, const std::vector<Moment>& moments, std::uint64_t frames,
                         const std::string& log) {
    fs::path dir = screenshotDir();
    std::string cmd = xvfb() + shellQuoted(ESCAPE_ROOM_BINARY) + " --input " + shellQuoted(input) + " --frames " +
                      std::to_string(frames);
    for (const Moment& m : moments)
        cmd += " --screenshot " + std::to_string(m.frame) + ":" + shellQuoted((dir / (m.name + ".png")).string());
    cmd += " > " + shellQuoted((dir / log).string()) + " 2>&1";
    ASSERT_EQ(shell(cmd), 0) << "see " << (dir / log);
    Picture previous;
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.name);
        Picture p = load(dir / (m.name + ".png"));
        ASSERT_FALSE(p.rgba.empty());
        EXPECT_EQ(p.w, 540);
        EXPECT_EQ(p.h, 960);
        EXPECT_GT(variance(p), 50.0) << "blank";
        if (!m.sequence) continue;
        if (!previous.rgba.empty()) {
            EXPECT_GT(meanDifference(p, previous), 2.0) << "same as the one before";
        }
        previous = std::move(p);
    }
}

TEST(Window, PlaysTheWalkthroughWithScreenshotsAtEachMoment) {
    ASSERT_TRUE(fs::exists(kWalkthrough));
    std::vector<std::string> trace = headlessTrace({"--input", kWalkthrough});
    std::uint64_t start = firstFrame(trace, "press /StartCanvas/StartButton");
    std::uint64_t handOver = firstFrame(trace, "active /VideoCanvas 0");
    std::uint64_t closeUp = firstFrame(trace, "comment \"*A keyholder.\"");
    std::uint64_t inspected = firstFrame(trace, "comment \"*A torch.\"");
    std::uint64_t inner = firstFrame(trace, "comment \"*......................\"");
    std::uint64_t innerInspected = firstFrame(trace, "comment \"*A weird key.\"");
    std::uint64_t boxOpen = firstFrame(trace, "sprite /CloseUps/PWBoxView/skin PW_Box[Unlocked_Open]");
    std::uint64_t win = firstFrame(trace, "video play Ending");
    std::uint64_t titleAgain = firstFrame(trace, "active /StartCanvas 1", win);
    ASSERT_TRUE(start && handOver && closeUp && inspected && inner && innerInspected && boxOpen && win &&
                titleAgain);
    std::vector<Moment> moments = {
        {"1-title", 1, true},
        {"2-first-wall", handOver + 45, true},
        {"3-close-up", closeUp + 3, true},
        {"4-inspected-item", inspected + 3, true},
        {"5-inner-room", inner + 5, true},
        {"6-title-after-win", titleAgain + 90, true},
        // The title fading to black after Start (never the room), the password box open in
        // its close-up, an item looked at in the inner room.
        {"start-1", start + 1, false},
        {"start-20", start + 20, false},
        {"box-open-close-up", boxOpen + 2, false},
        {"inner-room-inspected", innerInspected + 3, false},
    };
    // Each find just revealed by its door.
    for (int door = 1; door <= 4; ++door) {
        std::string n = std::to_string(door);
        std::uint64_t open =
            firstFrame(trace, "sprite /Room/Shelf/door" + n + " Wooden_Shelf[Door0" + n + "_Open]");
        ASSERT_TRUE(open) << "door " << n << " never opens";
        moments.push_back({"shelf-door" + n + "-open", open + 3, false});
    }
    std::sort(moments.begin(), moments.end(), [](const Moment& a, const Moment& b) { return a.frame < b.frame; });
    playWithScreenshots(kWalkthrough, moments, titleAgain + 100, "window.log");
}

// The walkthrough up to the circle key taken from the open password box (and its inspection
// put away), then a look at the room: its box shows open too.
TEST(Window, ShowsThePasswordBoxOpenInTheRoomAsInItsCloseUp) {
    std::vector<std::string> trace = headlessTrace({"--input", kWalkthrough});
    std::uint64_t boxOpen = firstFrame(trace, "sprite /CloseUps/PWBoxView/skin PW_Box[Unlocked_Open]");
    std::uint64_t keyAway = firstFrame(trace, "message /Inspect/CircleKey/Return OnTouchUp", boxOpen);
    ASSERT_TRUE(boxOpen && keyAway);
    fs::path input = screenshotDir() / "box-input.txt";
    std::ifstream walkthrough(kWalkthrough);
    std::ofstream out(input);
    for (std::string line; std::getline(walkthrough, line);) {
        std::istringstream words(line);
        std::uint64_t f = 0;
        if (words >> f && f <= keyAway) out << line << "\n";
    }
    // Turned away and back, the close-up is put away with the box still open (its own return
    // control would close the box).
    out << keyAway + 4 << " tap HUD/Right\n" << keyAway + 44 << " tap HUD/Left\n";
    out.close();
    playWithScreenshots(input.string(), {{"box-open-room", keyAway + 90, false}}, keyAway + 95, "box.log");
}

TEST(Window, ShowsTheOpenMenuOverTheDimmedRoom) {
    fs::path input = screenshotDir() / "menu-input.txt";
    std::ofstream(input) << "2 tap StartCanvas/StartButton\n140 tap VideoCanvas/Skip\n260 tap HUD/MenuButton\n";
    playWithScreenshots(input.string(), {{"menu-open", 275, false}}, 280, "menu.log");
}

TEST(Window, ARealMouseClickOnTheRightButtonTurnsTheView) {
    // From the title into play by replay, then the game runs in real time and a real X
    // pointer clicks the right turning button.
    fs::path dir = screenshotDir();
    fs::path input = dir / "click-prologue.txt";
    std::ofstream(input) << "5 tap StartCanvas/StartButton\n140 tap VideoCanvas/Skip\n";
    fs::path traceFile = dir / "click-trace.txt";
    // Where the right button is in a 540x960 window: its tap point on that screen.
    std::ostringstream out, err;
    ASSERT_EQ(headless::run({"--headless", "--screen", "540x960", "--frames", "1", "--dump-at", "1"}, out, err), 0);
    nlohmann::json dump = nlohmann::json::parse(out.str());
    int x = -1, y = -1;
    for (const auto& o : dump["objects"])
        if (o["path"] == "/HUD/Right") {
            x = static_cast<int>(o["screen"][0].get<double>());
            y = 960 - static_cast<int>(o["screen"][1].get<double>());
        }
    ASSERT_GE(x, 0);
    std::string script = shellQuoted(ESCAPE_ROOM_BINARY) + " --input " + shellQuoted(input.string()) + " --trace " +
                         shellQuoted(traceFile.string()) + " --frames 900 & game=$!; " +
                         "for i in $(seq 100); do grep -q '^2[4-9][0-9] ' " + shellQuoted(traceFile.string()) +
                         " 2>/dev/null && break; sleep 0.1; done; sleep 1; " +
                         "timeout 30 xdotool search --sync --name 'Escape Room' mousemove --window %1 " +
                         std::to_string(x) + " " +
                         std::to_string(y) + " click 1; wait $game";
    std::string cmd = xvfb() + "sh -c " + shellQuoted(script) + " > " +
                      shellQuoted((dir / "click.log").string()) + " 2>&1";
    ASSERT_EQ(shell(cmd), 0) << "see " << (dir / "click.log");
    std::ifstream t(traceFile);
    std::string all((std::istreambuf_iterator<char>(t)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("press /HUD/Right Navigate.OnTouchUp"), std::string::npos) << all;
    // The press starts a turn: its click plays (sound is on).
    std::size_t press = all.find("press /HUD/Right");
    ASSERT_NE(press, std::string::npos);
    EXPECT_NE(all.find("sound Click", press), std::string::npos);
}

}  // namespace

TEST(Window, WithoutADisplayItSaysSoAndPointsAtTheHeadlessRunner) {
    fs::path log = screenshotDir() / "no-display.log";
    int status = shell("env -u DISPLAY -u WAYLAND_DISPLAY timeout 30 " + shellQuoted(ESCAPE_ROOM_BINARY) + " --frames 30 > " +
                       shellQuoted(log.string()) + " 2>&1");
    EXPECT_EQ(status, 1);
    std::ifstream f(log);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("no display to open a window on"), std::string::npos) << text;
    EXPECT_NE(text.find("escape-room --headless"), std::string::npos) << text;
}
