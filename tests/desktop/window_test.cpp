// The real window under Xvfb: the walkthrough played through its touches with
// screenshots at the moments a player would remember, the picture tests' play compared
// with its reference pictures, and a real X mouse click on a turning button. Screenshots
// stay in build/<preset>/screenshots (or SCREENSHOT_DIR).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "platform/desktop/webm.h"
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
fs::path screenshotDir();

// Each run has an authority file of its own (-f): xvfb-run then makes no temporary folder,
// whose removal at its end can fail when runs overlap and would turn the program's exit
// status into xvfb-run's own (5).
std::string xvfb() {
    static int next = 0;
    const int n = next++;
    int start = 100 + static_cast<int>((::getpid() * 7 + n * 13) % 800);
    const fs::path auth = screenshotDir() / "xauth" / (std::to_string(::getpid()) + "-" + std::to_string(n));
    fs::create_directories(auth.parent_path());
    return "timeout 300 xvfb-run -a -n " + std::to_string(start) + " -f " + shellQuoted(auth.string()) +
           " -s '-screen 0 720x1280x24' ";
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

// Every frame of a turn, one left and one right, shows room in every column of the view:
// the walls meet at the room's corners, so no column between the banner and the item bar
// is the clear colour alone. The rows of the turning buttons and the menu button are left
// out (drawn over the room, they would hide a void beneath them); a frame the fade has made
// wholly black is no evidence either way.
TEST(Window, EveryFrameOfATurnShowsRoomInEveryColumn) {
    std::vector<std::string> trace = headlessTrace({"--input", kWalkthrough});
    std::uint64_t left = firstFrame(trace, "press /HUD/Left");
    std::uint64_t right = firstFrame(trace, "press /HUD/Right", left);
    ASSERT_TRUE(left && right);
    fs::path dir = screenshotDir() / "turn";
    fs::create_directories(dir);
    std::vector<std::uint64_t> frames;
    for (std::uint64_t start : {left, right})
        for (std::uint64_t f = start; f <= start + 31; ++f) frames.push_back(f);
    std::string cmd = xvfb() + shellQuoted(ESCAPE_ROOM_BINARY) + " --size 540x960 --input " +
                      shellQuoted(kWalkthrough) + " --frames " + std::to_string(frames.back() + 1);
    for (std::uint64_t f : frames)
        cmd += " --screenshot " + std::to_string(f) + ":" + shellQuoted((dir / (std::to_string(f) + ".png")).string());
    cmd += " > " + shellQuoted((dir / "turn.log").string()) + " 2>&1";
    ASSERT_EQ(shell(cmd), 0) << "see " << (dir / "turn.log");

    // Rows from the top of a 540x960 picture: below the banner and the menu button, above the
    // comment line and the item bar, without the turning buttons' rows.
    const std::pair<int, int> rows[] = {{150, 365}, {495, 795}};
    int judged = 0;
    for (std::uint64_t f : frames) {
        SCOPED_TRACE("frame " + std::to_string(f));
        Picture p = load(dir / (std::to_string(f) + ".png"));
        ASSERT_EQ(p.w, 540);
        ASSERT_EQ(p.h, 960);
        std::vector<int> voidColumns;
        for (int x = 0; x < p.w; ++x) {
            bool room = false;
            for (auto [top, bottom] : rows)
                for (int y = top; y < bottom && !room; ++y) {
                    const unsigned char* px = &p.rgba[(static_cast<std::size_t>(y) * p.w + x) * 4];
                    room = px[0] || px[1] || px[2];
                }
            if (!room) voidColumns.push_back(x);
        }
        if (static_cast<int>(voidColumns.size()) == p.w) continue;  // faded to black
        ++judged;
        if (!voidColumns.empty())
            ADD_FAILURE() << voidColumns.size() << " columns of the view show nothing but the background, from x "
                          << voidColumns.front() << " to " << voidColumns.back() << "; see "
                          << (dir / (std::to_string(f) + ".png"));
    }
    // The frames before the fade closes and after it opens again.
    EXPECT_GE(judged, 20);
}

// A picture's colours alone, three bytes a pixel.
struct RgbPicture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
};

RgbPicture loadRgb(const fs::path& p) {
    RgbPicture pic;
    int n = 0;
    unsigned char* px = stbi_load(p.c_str(), &pic.w, &pic.h, &n, 3);
    if (px) {
        pic.rgb.assign(px, px + static_cast<std::size_t>(pic.w) * pic.h * 3);
        stbi_image_free(px);
    }
    return pic;
}

bool save(const fs::path& p, const RgbPicture& pic) {
    return stbi_write_png(p.c_str(), pic.w, pic.h, 3, pic.rgb.data(), pic.w * 3) != 0;
}

// Half the size, as the reference pictures are made (scripts/reference-pictures.mjs): each
// pixel the rounded mean of a 2x2 block, per colour channel.
RgbPicture halve(const Picture& p) {
    RgbPicture out;
    out.w = p.w / 2;
    out.h = p.h / 2;
    out.rgb.resize(static_cast<std::size_t>(out.w) * out.h * 3);
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) {
            const std::size_t i = (static_cast<std::size_t>(2 * y) * p.w + 2 * x) * 4, j = i + std::size_t(p.w) * 4;
            for (int c = 0; c < 3; ++c)
                out.rgb[(static_cast<std::size_t>(y) * out.w + x) * 3 + c] = static_cast<unsigned char>(
                    (p.rgba[i + c] + p.rgba[i + 4 + c] + p.rgba[j + c] + p.rgba[j + 4 + c] + 2) >> 2);
        }
    return out;
}

// How far a picture is from its reference (of one size): the mean absolute difference per
// colour channel over all pixels (0..255), and the share of pixels with a channel off by
// more than `threshold`.
struct Difference {
    double mean = 0, offShare = 0;
};

Difference difference(const RgbPicture& a, const RgbPicture& b, int threshold) {
    long long sum = 0, off = 0;
    for (std::size_t i = 0; i < a.rgb.size(); i += 3) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
            int d = std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c]));
            sum += d;
            worst = std::max(worst, d);
        }
        off += worst > threshold;
    }
    const double pixels = static_cast<double>(a.rgb.size() / 3);
    return {static_cast<double>(sum) / (3 * pixels), static_cast<double>(off) / pixels};
}

// The difference made visible: each channel's distance times eight.
RgbPicture amplifiedDifference(const RgbPicture& a, const RgbPicture& b) {
    RgbPicture out = a;
    for (std::size_t i = 0; i < out.rgb.size(); ++i)
        out.rgb[i] = static_cast<unsigned char>(std::min(255, 8 * std::abs(int(a.rgb[i]) - int(b.rgb[i]))));
    return out;
}

// What a picture of the window may differ from its reference by (tests/pictures/README.md).
// Two runs on one machine come out the same to the byte; Mesa's rasteriser on a CPU with
// fewer vector instructions rounds blends and filtering a level apart here and there (no
// channel off by more than 2, a mean of up to 0.3). A text line left out, a fade gone
// wrong or a sprite culled goes far past these at some moment.
constexpr int kOffThreshold = 8;
constexpr double kMeanLimit = 1.0, kOffShareLimit = 0.0005;

std::string fixed(double v, int decimals) {
    std::ostringstream s;
    s.setf(std::ios::fixed);
    s.precision(decimals);
    s << v;
    return s.str();
}

// The picture tests' play (tests/pictures/play.txt) in the window at the moments'
// size with a screenshot at every moment of moments.json, each halved and compared with
// the moment's reference picture. The screenshots stay in <screenshots>/pictures/window/;
// beside a picture unlike its reference, the halved picture and the difference x8.
TEST(Window, MatchesItsReferencePictures) {
    const fs::path pictures = testsupport::testFile("pictures");
    const nlohmann::json moments = nlohmann::json::parse(testsupport::readFile(pictures / "moments.json"));
    const int width = moments["size"][0], height = moments["size"][1];
    const int refWidth = moments["referenceSize"][0], refHeight = moments["referenceSize"][1];
    ASSERT_EQ(refWidth * 2, width);
    ASSERT_EQ(refHeight * 2, height);
    ASSERT_FALSE(moments["moments"].empty());

    const fs::path dir = screenshotDir() / "pictures" / "window";
    // The play presses Start after the win, which opens the store page through the
    // desktop's opener (xdg-open): here one that opens nothing, so that no browser starts.
    const fs::path noBrowser = dir / "no-browser";
    fs::create_directories(noBrowser);
    std::ofstream(noBrowser / "xdg-open") << "#!/bin/sh\nexit 0\n";
    fs::permissions(noBrowser / "xdg-open", fs::perms::owner_all);
    std::string cmd = "PATH=" + shellQuoted(noBrowser.string()) + ":\"$PATH\" " + xvfb() +
                      shellQuoted(ESCAPE_ROOM_BINARY) + " --size " + std::to_string(width) + "x" +
                      std::to_string(height) + " --input " +
                      shellQuoted((pictures / moments["input"].get<std::string>()).string());
    std::uint64_t last = 0;
    for (const auto& m : moments["moments"]) {
        const std::string name = m["name"];
        const std::uint64_t frame = m["frame"];
        last = std::max(last, frame);
        for (const char* suffix : {".png", "-halved.png", "-difference.png"}) fs::remove(dir / (name + suffix));
        cmd += " --screenshot " + std::to_string(frame) + ":" + shellQuoted((dir / (name + ".png")).string());
    }
    cmd += " --frames " + std::to_string(last + 2) + " > " + shellQuoted((dir / "window.log").string()) + " 2>&1";
    ASSERT_EQ(shell(cmd), 0) << "see " << (dir / "window.log");

    for (const auto& m : moments["moments"]) {
        const std::string name = m["name"];
        const std::uint64_t frame = m["frame"];
        const Picture shot = load(dir / (name + ".png"));
        const RgbPicture reference = loadRgb(pictures / (name + ".png"));
        if (shot.w != width || shot.h != height || reference.w != refWidth || reference.h != refHeight) {
            ADD_FAILURE() << name << " (frame " << frame << "): the window's picture is " << shot.w << "x" << shot.h
                          << " (wanted " << width << "x" << height << "), the reference " << reference.w << "x"
                          << reference.h << " (wanted " << refWidth << "x" << refHeight << ")";
            continue;
        }
        const RgbPicture halved = halve(shot);
        const Difference d = difference(halved, reference, kOffThreshold);
        std::printf("%-20s frame %5llu: mean difference %.3f, %.3f %% of pixels off by more than %d\n",
                    name.c_str(), static_cast<unsigned long long>(frame), d.mean, 100 * d.offShare, kOffThreshold);
        if (d.mean <= kMeanLimit && d.offShare <= kOffShareLimit) continue;
        save(dir / (name + "-halved.png"), halved);
        save(dir / (name + "-difference.png"), amplifiedDifference(halved, reference));
        ADD_FAILURE() << name << " (frame " << frame << ") is unlike its reference: mean difference "
                      << fixed(d.mean, 3) << " per channel (limit " << fixed(kMeanLimit, 3) << "), "
                      << fixed(100 * d.offShare, 3) << " % of pixels off by more than " << kOffThreshold << " (limit "
                      << fixed(100 * kOffShareLimit, 3) << " %); see " << (dir / (name + "-difference.png"));
    }
}

// The window made larger in play: the art is drawn again for the size it now needs (here
// from the half-size pages to the full ones), so that the picture is the one of a window
// opened at that size.
TEST(Window, DrawsItsArtForTheSizeItIsResizedTo) {
    fs::path dir = screenshotDir() / "resize";
    fs::create_directories(dir);
    fs::path input = dir / "prologue.txt";
    std::ofstream(input) << "2 tap StartCanvas/StartButton\n140 tap VideoCanvas/Skip\n";
    fs::path traceFile = dir / "trace.txt", grown = dir / "grown.png", opened = dir / "opened.png";
    fs::remove(traceFile);
    // In real time once the input is over: made larger a second after the clip's hand-over,
    // the picture taken at rest well after it.
    const std::string game = shellQuoted(ESCAPE_ROOM_BINARY) + " --input " + shellQuoted(input.string()) + " --frames 600";
    std::string script = game + " --size 360x640 --trace " + shellQuoted(traceFile.string()) + " --screenshot 600:" +
                         shellQuoted(grown.string()) + " & game=$!; " +
                         "for i in $(seq 100); do grep -q 'active /VideoCanvas 0' " + shellQuoted(traceFile.string()) +
                         " 2>/dev/null && break; sleep 0.1; done; sleep 1; " +
                         "timeout 30 xdotool search --sync --name 'Escape Room' windowsize %1 720 1280; wait $game";
    ASSERT_EQ(shell(xvfb() + "sh -c " + shellQuoted(script) + " > " + shellQuoted((dir / "grown.log").string()) + " 2>&1"), 0)
        << "see " << (dir / "grown.log");
    ASSERT_EQ(shell(xvfb() + game + " --size 720x1280 --screenshot 600:" + shellQuoted(opened.string()) + " > " +
                    shellQuoted((dir / "opened.log").string()) + " 2>&1"),
              0)
        << "see " << (dir / "opened.log");
    const RgbPicture a = loadRgb(grown), b = loadRgb(opened);
    ASSERT_EQ(a.w, 720);
    ASSERT_EQ(a.h, 1280);
    ASSERT_EQ(b.w, a.w);
    ASSERT_EQ(b.h, a.h);
    const Difference d = difference(a, b, kOffThreshold);
    if (d.mean > kMeanLimit || d.offShare > kOffShareLimit) save(dir / "difference.png", amplifiedDifference(a, b));
    EXPECT_LE(d.mean, kMeanLimit) << "see " << dir;
    EXPECT_LE(d.offShare, kOffShareLimit) << "share of pixels off by more than " << kOffThreshold << "; see " << dir;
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

// ---- Broken files in a copy of the data folder.

namespace {

// A data folder (ESCAPE_ROOM_DATA_DIR) holding the source tree's assets and this build's
// art, clips and sounds, for a test to break one file of; the build's own stay whole.
fs::path dataCopy(const std::string& name) {
    const fs::path dir = screenshotDir() / "broken" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    const auto options = fs::copy_options::recursive;
    fs::copy(testsupport::assetDir(), dir, options);
    for (const char* built : {"art", "clips", "sound"})
        fs::copy(fs::path(testsupport::buildDir()) / built, dir / built, options);
    return dir;
}

struct WindowRun {
    int status = -1;
    std::string err;
    std::vector<std::string> trace;
};

// The window on a data folder with an input, tracing.
WindowRun runWindow(const fs::path& data, const fs::path& input, std::uint64_t frames) {
    const fs::path traceFile = data / "trace.txt", log = data / "window.log";
    fs::remove(traceFile);
    WindowRun r;
    r.status = shell("ESCAPE_ROOM_DATA_DIR=" + shellQuoted(data.string()) + " " + xvfb() +
                     shellQuoted(ESCAPE_ROOM_BINARY) + " --input " + shellQuoted(input.string()) + " --frames " +
                     std::to_string(frames) + " --trace " + shellQuoted(traceFile.string()) + " 2> " +
                     shellQuoted(log.string()) + " > /dev/null");
    r.err = testsupport::readFile(log);
    std::istringstream lines(testsupport::readFile(traceFile));
    for (std::string l; std::getline(lines, l);)
        if (!l.empty()) r.trace.push_back(l);
    return r;
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The lines of frames first..last, each frame moved by `shift`.
std::vector<std::string> linesBetween(const std::vector<std::string>& trace, std::uint64_t first, std::uint64_t last,
                                      std::int64_t shift = 0) {
    std::vector<std::string> out;
    for (const std::string& l : trace) {
        const std::uint64_t f = std::stoull(l);
        if (f < first || f > last) continue;
        out.push_back(std::to_string(static_cast<std::int64_t>(f) + shift) + l.substr(l.find(' ')));
    }
    return out;
}

// Start pressed, then a cancel of a finger never down at frame 700: it keeps the window on
// the replay's fixed 1/60 s a frame until then (the frames would run in real time after
// the input's last event), and changes nothing. The runner hands over from the whole
// intro before then.
constexpr std::uint64_t kQuietEnd = 700;
// The intro's frames are shown for two of the game's each (30 a second in 60).
constexpr std::uint64_t kFramesPerClipFrame = 2;
const std::string kStartInput = "2 tap StartCanvas/StartButton\n" + std::to_string(kQuietEnd) + " cancel 9\n";

// The frames of a WebM file's video (0 when it does not read).
std::size_t frameCount(const std::string& bytes) {
    const std::span<const std::uint8_t> s(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return desktop::parseWebm(s).frames.size();
}

constexpr std::uint64_t kAtItsLastFrame = ~std::uint64_t(0);

struct BrokenClip {
    const char* name;
    std::function<void(std::string& bytes)> breakIt;
    std::uint64_t failsAt;  // the frame of the clip where it breaks off (kAtItsLastFrame: after the broken file's last)
};

void PrintTo(const BrokenClip& c, std::ostream* os) { *os << c.name; }

class WindowWithABrokenClip : public testing::TestWithParam<BrokenClip> {};

// The intro clip broken: the window says which file and why, once, skips the clip and hands
// over to play as after Skip, plays on, and ends with status 2.
TEST_P(WindowWithABrokenClip, SaysSoSkipsItAndPlaysOn) {
    const BrokenClip& c = GetParam();
    const fs::path data = dataCopy(std::string("clip-") + c.name);
    const fs::path clip = data / "clips" / "intro.webm";
    std::string bytes = testsupport::readFile(clip);
    ASSERT_GT(bytes.size(), 100000u);
    c.breakIt(bytes);
    std::ofstream(clip, std::ios::binary | std::ios::trunc) << bytes;
    const std::uint64_t failsAt = c.failsAt == kAtItsLastFrame ? frameCount(bytes) : c.failsAt;
    const fs::path input = data / "input.txt";
    std::ofstream(input) << kStartInput;

    const WindowRun w = runWindow(data, input, kQuietEnd);
    EXPECT_EQ(w.status, 2) << w.err;
    EXPECT_EQ(occurrences(w.err, clip.string() + ": cannot play the clip ("), 1u) << w.err;
    EXPECT_NE(w.err.find("); going on without it\n"), std::string::npos) << w.err;
    EXPECT_NE(w.err.find("exit status 2"), std::string::npos) << w.err;

    // Up to the clip the window traces as the runner does; the runner (with no video
    // decoder) plays the clip by its length, the window hands over to play right after it
    // broke off: in the 0.3 s the hand-over takes, plus a frame or two.
    const std::vector<std::string> runner = headlessTrace({"--input", input.string(), "--frames", std::to_string(kQuietEnd)});
    const std::uint64_t play = firstFrame(w.trace, "video play Intro");
    ASSERT_GT(play, 0u) << w.err;
    EXPECT_EQ(firstFrame(runner, "video play Intro"), play);
    EXPECT_EQ(linesBetween(w.trace, 0, play), linesBetween(runner, 0, play));
    const std::uint64_t handOver = firstFrame(w.trace, "active /VideoCanvas 0");
    ASSERT_GT(handOver, 0u) << "the window never handed over to play";
    const std::uint64_t brokeOff = play + failsAt * kFramesPerClipFrame;
    EXPECT_GE(handOver, brokeOff + 18);
    EXPECT_LE(handOver, brokeOff + 21);
    EXPECT_GT(firstFrame(runner, "active /VideoCanvas 0"), play + 400);

    // After the hand-over the game goes on as it does after Skip: the same lines at the
    // same distance from it, the first wall turned to and the room in play.
    std::ofstream(data / "skip.txt") << "2 tap StartCanvas/StartButton\n"
                                     << handOver - 19 << " tap VideoCanvas/Skip\n"
                                     << kQuietEnd << " cancel 9\n";
    const std::vector<std::string> skipped =
        headlessTrace({"--input", (data / "skip.txt").string(), "--frames", std::to_string(kQuietEnd)});
    const std::uint64_t skipHandOver = firstFrame(skipped, "active /VideoCanvas 0");
    ASSERT_GT(skipHandOver, 0u);
    const std::int64_t shift = static_cast<std::int64_t>(handOver) - static_cast<std::int64_t>(skipHandOver);
    const std::vector<std::string> after = linesBetween(w.trace, handOver, kQuietEnd - 1);
    EXPECT_FALSE(after.empty());
    EXPECT_EQ(after, linesBetween(skipped, skipHandOver, kQuietEnd - 1 - shift, shift));
}

// The offset of frame `i` of a WebM file's video in its bytes.
std::size_t frameOffset(const std::string& bytes, std::size_t i) {
    const std::span<const std::uint8_t> s(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    const desktop::WebmVideo v = desktop::parseWebm(s);
    return v.error.empty() && i < v.frames.size() ? v.frames[i].offset : 0;
}

INSTANTIATE_TEST_SUITE_P(
    Clips, WindowWithABrokenClip,
    testing::Values(BrokenClip{"truncated", [](std::string& b) { b.resize(b.size() / 3); }, 0},
                    BrokenClip{"empty", [](std::string& b) { b.clear(); }, 0},
                    BrokenClip{"random",
                               [](std::string& b) {
                                   std::mt19937 rng(7);
                                   for (char& c : b) c = static_cast<char>(rng());
                               },
                               0},
                    // Three bytes of frame 100's header: its first partition's size now runs
                    // past the frame.
                    BrokenClip{"corrupted",
                               [](std::string& b) {
                                   const std::size_t at = frameOffset(b, 100);
                                   ASSERT_GT(at, 0u);
                                   b[at] = b[at + 1] = b[at + 2] = static_cast<char>(0xff);
                               },
                               100},
                    // Whole, but for all clusters after the first: a well-formed file that ends
                    // early (the Segment's size made to match), its frames running out before
                    // the story would hand over (60 of them before the intro's last).
                    BrokenClip{"short",
                               [](std::string& b) {
                                   const std::string cluster("\x1f\x43\xb6\x75", 4), segment("\x18\x53\x80\x67", 4);
                                   const std::size_t cut = b.find(cluster, frameOffset(b, 1));
                                   const std::size_t at = b.find(segment);
                                   ASSERT_NE(cut, std::string::npos);
                                   ASSERT_NE(at, std::string::npos);
                                   ASSERT_EQ(b[at + 4], '\x01') << "the Segment's size is not 8 bytes long";
                                   b.resize(cut);
                                   std::uint64_t size = cut - (at + 12);
                                   for (int i = 11; i > 4; --i, size >>= 8) b[at + i] = static_cast<char>(size & 0xff);
                                   ASSERT_GT(frameCount(b), 1u);
                                   ASSERT_LT(frameCount(b), 240u);
                               },
                               kAtItsLastFrame}),
    [](const testing::TestParamInfo<BrokenClip>& i) { return std::string(i.param.name); });

struct BrokenPage {
    const char* name;
    std::vector<std::string> truncate;  // files of art/ cut to nothing
    std::vector<std::string> remove;    // and removed
    std::string said;                   // the page the message names
    std::string why;                    // and the reason it gives
};

void PrintTo(const BrokenPage& c, std::ostream* os) { *os << c.name; }

class WindowWithABrokenPage : public testing::TestWithParam<BrokenPage> {};

// A sheet page missing or unreadable: said once with the file and the reason in every
// build, the game plays on as the runner's trace shows, and the run ends with status 2.
TEST_P(WindowWithABrokenPage, SaysSoOnceAndPlaysOn) {
    const BrokenPage& c = GetParam();
    const fs::path data = dataCopy(std::string("page-") + c.name);
    for (const std::string& f : c.remove) ASSERT_TRUE(fs::remove(data / "art" / f)) << f;
    for (const std::string& f : c.truncate) fs::resize_file(data / "art" / f, 40);
    const fs::path input = data / "input.txt";
    // Start, Skip, and the room in play.
    std::ofstream(input) << "2 tap StartCanvas/StartButton\n140 tap VideoCanvas/Skip\n" << kQuietEnd << " cancel 9\n";
    const WindowRun w = runWindow(data, input, kQuietEnd);
    EXPECT_EQ(w.status, 2) << w.err;
    const std::string said = (data / "art" / c.said).string() + ": cannot load the sheet page: " + c.why;
    EXPECT_EQ(occurrences(w.err, said), 1u) << w.err;
    EXPECT_NE(w.err.find("; going on without it\n"), std::string::npos) << w.err;
    EXPECT_NE(w.err.find("exit status 2"), std::string::npos) << w.err;
    const std::vector<std::string> runner = headlessTrace({"--input", input.string(), "--frames", std::to_string(kQuietEnd)});
    EXPECT_EQ(w.trace, runner);
}

INSTANTIATE_TEST_SUITE_P(Pages, WindowWithABrokenPage,
                         testing::Values(BrokenPage{"missing", {}, {"Title.png", "Title@half.png"}, "Title.png", "no such file"},
                                         BrokenPage{"truncated", {"Walls.png", "Walls@half.png"}, {}, "Walls.png", "Read Error"}),
                         [](const testing::TestParamInfo<BrokenPage>& i) { return std::string(i.param.name); });

}  // namespace

// A screenshot, timing file or trace the window cannot write is said, with status 2.
TEST(Window, SaysWhichOutputItCannotWriteWithStatus2) {
    const fs::path dir = screenshotDir() / "bad-output";
    fs::create_directories(dir);
    struct OutputCase {
        std::string option, says;
    };
    const std::vector<OutputCase> cases = {
        {"--screenshot 3:/dev/full", "escape-room: /dev/full: cannot write the screenshot (No space left on device)"},
        {"--screenshot 3:/nonexistent/x.png", "escape-room: /nonexistent/x.png: cannot write the screenshot (No such file or directory)"},
        {"--timing /dev/full", "escape-room: /dev/full: cannot write the timing file (No space left on device)"},
        {"--trace /dev/full", "escape-room: /dev/full: cannot write the trace (No space left on device)"},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.option);
        const fs::path log = dir / "window.log";
        int status = shell(xvfb() + shellQuoted(ESCAPE_ROOM_BINARY) + " --input " + shellQuoted(kWalkthrough) +
                           " --frames 5 " + c.option + " > " + shellQuoted(log.string()) + " 2>&1");
        EXPECT_EQ(status, 2);
        const std::string text = testsupport::readFile(log);
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
}

namespace {

// A sheet page picture whose header claims 16384x16384 (a gigabyte of texels) in 65 bytes,
// with no pixels after it.
std::string pngClaimingAGigabyte() {
    auto be = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    const std::string ihdr = "IHDR" + be(16384) + be(16384) + std::string("\x08\x06\x00\x00\x00", 5);
    // An empty zlib stream: the header is all there is.
    const std::string idat = "IDAT" + std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    return std::string("\x89PNG\r\n\x1a\n", 8) + be(13) + ihdr + be(0xA9C81084) + be(8) + idat + be(0x480689D2) + be(0) +
           "IEND" + be(0xAE426082);
}

}  // namespace

// The window is given a data folder whose title page (or only its half-size copy) is a
// tiny file claiming a huge picture: the page is refused with the file and both sizes
// before anything is allocated for it, and a bad half-size copy falls back to the full page.
TEST(Window, APageWhoseHeaderDisagreesWithTheAtlasIsRefusedBeforeItIsRead) {
    const nlohmann::json atlas = nlohmann::json::parse(std::ifstream(testsupport::artDir() + "/atlas.json"));
    const nlohmann::json& title = atlas["sheets"]["Title"];
    const std::string page = title["pages"][0].get<std::string>();
    const std::string size = std::to_string(title["width"].get<int>()) + "x" + std::to_string(title["height"].get<int>());
    struct Case {
        const char* what;
        std::vector<std::string> replaced;  // page files given the huge header
        int status;
        std::string says;  // in the window's output; "" for no page error
    };
    const std::string half = page.substr(0, page.size() - 4) + "@half.png";
    const Case cases[] = {
        {"the page and its half", {page, half}, 2,
         page + ": cannot load the sheet page: the picture is 16384x16384 but the atlas makes the page " + size},
        {"only the half", {half}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path data = fs::path(::testing::TempDir()) / ("bad-page-data-" + std::to_string(::getpid()));
        fs::remove_all(data);
        fs::create_directories(data / "art");
        fs::create_directory_symlink(fs::absolute(testsupport::assetDir()) / "scene", data / "scene");
        for (const char* d : {"clips", "sound"})
            fs::create_directory_symlink(fs::absolute(testsupport::buildDir()) / d, data / d);
        for (const auto& e : fs::directory_iterator(testsupport::artDir()))
            fs::create_symlink(fs::absolute(e.path()), data / "art" / e.path().filename());
        for (const std::string& f : c.replaced) {
            fs::remove(data / "art" / f);
            std::ofstream(data / "art" / f, std::ios::binary) << pngClaimingAGigabyte();
        }
        const fs::path log = screenshotDir() / "bad-page.log";
        const std::string cmd = "ESCAPE_ROOM_DATA_DIR=" + shellQuoted(data.string()) + " " + xvfb() +
                                shellQuoted(ESCAPE_ROOM_BINARY) + " --frames 3 > " + shellQuoted(log.string()) + " 2>&1";
        EXPECT_EQ(shell(cmd), c.status) << "see " << log;
        std::ifstream in(log);
        const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (c.says.empty())
            EXPECT_EQ(out.find("cannot load the sheet page"), std::string::npos) << out;
        else
            EXPECT_NE(out.find(c.says), std::string::npos) << out;
        fs::remove_all(data);
    }
}
