// The game away from its build tree: where it looks for its data (the installed folder beside
// the executable, the build tree only from inside the build folder, ESCAPE_ROOM_DATA_DIR),
// this build installed with `cmake --install` and run from another folder, and a copy
// without its data, which must say where it looked and exit with status 2.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "engine/atlas.h"
#include "engine/scene_file.h"
#include "platform/common/data_dir.h"
#include "tests/support/paths.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using testsupport::TempDir;

using testsupport::readFile;
using testsupport::shellQuoted;

const fs::path kAssets = testsupport::assetDir();
const fs::path kBuild = testsupport::buildDir();

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs `command` in `cwd`, with ESCAPE_ROOM_DATA_DIR unset and then `env` (options and
// assignments of env(1)); the output goes through files in `scratch`.
Outcome run(const std::string& command, const fs::path& cwd, const TempDir& scratch, const std::string& env = "") {
    static int n = 0;
    const std::string out = scratch.path("out" + std::to_string(n)), err = scratch.path("err" + std::to_string(n));
    ++n;
    // Under AddressSanitizer the window's system libraries leak a little of their own.
    std::string cmd = "cd " + shellQuoted(cwd.string()) + " && env -u " + platform::kDataDirVariable + " " + env +
                      " ASAN_OPTIONS=detect_leaks=0 timeout 120 " + command + " > " + shellQuoted(out) + " 2> " + shellQuoted(err);
    int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), readFile(err)};
}

// This build installed under `prefix`.
void install(const fs::path& prefix, const TempDir& scratch) {
    Outcome r = run(shellQuoted(ESCAPE_ROOM_CMAKE) + " --install " + shellQuoted(kBuild.string()) + " --prefix " + shellQuoted(prefix.string()),
                "/", scratch);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
}

void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "{}";
}

// ---- The lookup itself, on made-up folders.

struct LookupCase {
    const char* what;
    std::string executable;                  // under the temp folder; "" for a path that could not be read
    std::optional<std::string> overrideDir;  // under the temp folder; nullopt: the variable is not set
    std::string assets, built;               // expected, under the temp folder; "" for nothing found
    std::vector<std::string> looked;         // each in some line of the places looked at, in order
    std::vector<std::string> notLooked;      // in none of them
};

TEST(DataLookup, FindsTheInstalledDataTheBuildTreeFromInsideItOrTheOverride) {
    TempDir tmp;
    const fs::path t = fs::path(tmp.path("")).parent_path();
    for (const char* f : {"inst/share/escape-room/scene/room.json", "src/assets/scene/room.json", "data/scene/room.json",
                          "build/dev/prefix/share/escape-room/scene/room.json"})
        touch(t / f);
    fs::create_directories(t / "empty");
    const platform::BuildTree tree{(t / "src/assets").string(), (t / "build/dev").string()};
    const std::vector<LookupCase> cases = {
        {"installed: share/escape-room beside bin/", "inst/bin/escape-room", {},
         "inst/share/escape-room", "inst/share/escape-room", {"inst/share/escape-room"}, {}},
        {"from the build folder: the source's assets and the build folder", "build/dev/escape-room", {},
         "src/assets", "build/dev", {"build/share/escape-room", "src/assets"}, {}},
        {"from a folder inside the build folder", "build/dev/fuzz/fuzz_input", {},
         "src/assets", "build/dev", {"src/assets"}, {}},
        {"installed into the build folder: the installed copy first", "build/dev/prefix/bin/escape-room", {},
         "build/dev/prefix/share/escape-room", "build/dev/prefix/share/escape-room",
         {"build/dev/prefix/share/escape-room"}, {"src/assets"}},
        {"a copy elsewhere never reads the build tree", "bare/bin/escape-room", {},
         "", "", {"bare/share/escape-room"}, {"src/assets"}},
        {"a folder beside the build folder is not inside it", "build/dev2/escape-room", {},
         "", "", {"build/share/escape-room"}, {"src/assets"}},
        {"the variable wins over the installed data", "inst/bin/escape-room", "data",
         "data", "data", {"data (ESCAPE_ROOM_DATA_DIR)"}, {"inst/share"}},
        {"the variable naming a folder without the scene: nothing stands in", "inst/bin/escape-room", "empty",
         "", "", {"empty (ESCAPE_ROOM_DATA_DIR)"}, {"inst/share", "src/assets"}},
        {"the variable set but empty is not set", "inst/bin/escape-room", "",
         "inst/share/escape-room", "inst/share/escape-room", {"inst/share/escape-room"}, {}},
        {"the executable's path unknown", "", {}, "", "", {"could not be read"}, {"src/assets"}},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string exe = c.executable.empty() ? "" : (t / c.executable).string();
        const std::string over = c.overrideDir ? (c.overrideDir->empty() ? "" : (t / *c.overrideDir).string()) : "";
        const platform::DataLookup r = platform::lookForData(exe, c.overrideDir ? over.c_str() : nullptr, tree);
        if (c.assets.empty()) {
            EXPECT_FALSE(r.found) << r.found->assets;
        } else {
            ASSERT_TRUE(r.found);
            EXPECT_EQ(fs::path(r.found->assets), (t / c.assets).lexically_normal());
            EXPECT_EQ(fs::path(r.found->built), (t / c.built).lexically_normal());
        }
        std::string all;
        for (const std::string& l : r.looked) all += l + "\n";
        std::size_t at = 0;
        for (const std::string& s : c.looked) {
            std::size_t found = all.find(s, at);
            EXPECT_NE(found, std::string::npos) << "not looked in (in this order): " << s << "\n" << all;
            if (found != std::string::npos) at = found;
        }
        for (const std::string& s : c.notLooked) EXPECT_EQ(all.find(s), std::string::npos) << s << "\n" << all;
        if (!r.found) {
            // The message names every place and how to point the game at its data.
            std::string message;
            for (const std::string& l : platform::missingDataMessage(r)) message += l + "\n";
            for (const std::string& l : r.looked) EXPECT_NE(message.find(l), std::string::npos) << message;
            EXPECT_NE(message.find(platform::kDataDirVariable), std::string::npos) << message;
        }
    }
}

TEST(DataLookup, ProgramsInTheBuildFolderReadTheBuildTree) {
    if (std::getenv(platform::kDataDirVariable)) GTEST_SKIP() << platform::kDataDirVariable << " is set";
    const platform::DataLookup& r = platform::dataLookup();
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.found->assets, kAssets.string());
    EXPECT_EQ(r.found->built, kBuild.string());
}

// ---- This build installed.

TEST(Installed, HoldsEveryFileTheGameReadsAndPlaysLikeTheBuildTreeFromAnyFolder) {
    TempDir tmp;
    const fs::path prefix = tmp.path("prefix"), elsewhere = tmp.path("elsewhere");
    fs::create_directories(elsewhere);
    ASSERT_NO_FATAL_FAILURE(install(prefix, tmp));
    const fs::path bin = prefix / "bin/escape-room", data = prefix / "share/escape-room";
    ASSERT_TRUE(fs::is_regular_file(bin));

    // The scene, its settings, every sheet page the atlas names, every sound and clip the
    // scene names: each as the build made it.
    EXPECT_EQ(readFile(data / "settings.txt"), readFile(kAssets / "settings.txt"));
    EXPECT_EQ(readFile(data / "scene/room.json"), readFile(kAssets / "scene/room.json"));
    engine::SceneDocument doc = engine::readSceneFile((data / "scene/room.json").string());
    EXPECT_EQ(engine::loadAtlas(*doc.assets, (data / "art/atlas.json").string()), std::vector<std::string>{});
    std::vector<std::string> files;
    for (const auto& [name, s] : doc.assets->sprites()) files.push_back("art/" + s->texFile);
    for (const auto& [name, s] : doc.assets->sounds())
        if (!s->file.empty()) files.push_back(s->file);
    for (const auto& [name, v] : doc.assets->videos()) files.push_back(v->file);
    ASSERT_GT(files.size(), 3u);
    for (const std::string& f : files) {
        ASSERT_TRUE(fs::is_regular_file(data / f)) << f;
        EXPECT_TRUE(readFile(data / f) == readFile(kBuild / f)) << f << " differs from the build's";
    }

    Outcome shortRun = run(shellQuoted(bin.string()) + " --headless --frames 5", elsewhere, tmp);
    EXPECT_EQ(shortRun.status, 0) << shortRun.err;
    EXPECT_EQ(shortRun.err, "");

    // The walkthrough, from a folder with nothing of the game in it, traces as the build
    // tree's program does.
    const std::string args = " --headless --input " + shellQuoted((kAssets / "scene/walkthrough.txt").string()) + " --trace -";
    Outcome installed = run(shellQuoted(bin.string()) + args, elsewhere, tmp);
    Outcome built = run(shellQuoted(ESCAPE_ROOM_BINARY) + args, kBuild, tmp);
    ASSERT_EQ(installed.status, 0) << installed.err;
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_NE(built.out.find("video play Ending"), std::string::npos);
    EXPECT_TRUE(installed.out == built.out) << "the installed game's trace differs from the build tree's";
}

struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
};

Picture load(const fs::path& p) {
    Picture pic;
    int n = 0;
    if (unsigned char* px = stbi_load(p.c_str(), &pic.w, &pic.h, &n, 3)) {
        pic.rgb.assign(px, px + static_cast<std::size_t>(pic.w) * pic.h * 3);
        stbi_image_free(px);
    }
    return pic;
}

double meanDifference(const Picture& a, const Picture& b) {
    if (a.w != b.w || a.h != b.h || a.rgb.empty()) return 255;
    double d = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) d += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    return d / static_cast<double>(a.rgb.size());
}

double meanLevel(const Picture& p) {
    double sum = 0;
    for (unsigned char v : p.rgb) sum += v;
    return p.rgb.empty() ? 0 : sum / static_cast<double>(p.rgb.size());
}

// The window reads the art, the sounds and the clips; the headless runner reads none of them.
TEST(Installed, TheWindowShowsTheInstalledArtAndClipsAndLoadsItsSounds) {
    TempDir tmp;
    const fs::path prefix = tmp.path("prefix"), elsewhere = tmp.path("elsewhere");
    fs::create_directories(elsewhere);
    ASSERT_NO_FATAL_FAILURE(install(prefix, tmp));
    // The title, then the introductory clip well under way; the last event (a touch that
    // never began) keeps the frames at the replay's fixed 1/60 s up to the screenshots.
    const std::string input = tmp.write("start.txt", "2 tap StartCanvas/StartButton\n199 cancel 7\n");
    auto game = [&](const std::string& binary, const std::string& name) {
        return shellQuoted(binary) + " --input " + shellQuoted(input) + " --frames 200 --screenshot 1:" +
               shellQuoted(tmp.path(name + "-title.png")) + " --screenshot 190:" + shellQuoted(tmp.path(name + "-clip.png")) + " 2>" +
               shellQuoted(tmp.path(name + ".log"));
    };
    const std::string both = game((prefix / "bin/escape-room").string(), "installed") + " && " +
                             game(ESCAPE_ROOM_BINARY, "built");
    // Its own starting display number, so that window tests side by side do not race for one.
    const std::string display = std::to_string(100 + (::getpid() * 7) % 800);
    // Its own authority file: xvfb-run then makes no temporary folder, whose removal can fail
    // when runs overlap and would turn the status into its own.
    Outcome r = run("xvfb-run -a -n " + display + " -f " + shellQuoted(tmp.path("xauth")) +
                        " -s '-screen 0 720x1280x24' sh -c " + shellQuoted(both),
                    elsewhere, tmp);
    ASSERT_EQ(r.status, 0) << r.err << readFile(tmp.path("installed.log")) << readFile(tmp.path("built.log"));
    // Every sound and the atlas loaded: no warning.
    EXPECT_EQ(readFile(tmp.path("installed.log")).find("warning"), std::string::npos) << readFile(tmp.path("installed.log"));
    Picture title = load(tmp.path("installed-title.png")), clip = load(tmp.path("installed-clip.png"));
    ASSERT_FALSE(title.rgb.empty());
    ASSERT_FALSE(clip.rgb.empty());
    EXPECT_LT(meanDifference(title, load(tmp.path("built-title.png"))), 0.5);
    // A clip that is not found leaves its canvas black.
    EXPECT_GT(meanLevel(clip), 40.0);
    EXPECT_LT(meanDifference(clip, load(tmp.path("built-clip.png"))), 1.0);
}

// ---- A copy of the program without its data.

struct MissingCase {
    const char* what;
    std::string args;  // "SCENE" stands for the source's scene file
    std::string env;
    int status;
    std::vector<std::string> says;  // "LONE" stands for the copy's share/escape-room, "TMP" for the temp folder
                                    // (in `env` too)
    std::vector<std::string> saysNot;
};

std::string substitute(std::string s, const std::string& key, const std::string& value) {
    for (std::size_t at = s.find(key); at != std::string::npos; at = s.find(key, at + value.size()))
        s.replace(at, key.size(), value);
    return s;
}

TEST(MissingData, SaysWhereItLookedAndExitsWith2) {
    TempDir tmp;
    const fs::path lone = tmp.path("lone/bin/escape-room"), elsewhere = tmp.path("elsewhere");
    fs::create_directories(lone.parent_path());
    fs::create_directories(elsewhere);
    fs::copy_file(ESCAPE_ROOM_BINARY, lone);
    fs::copy_file(fs::path(ESCAPE_ROOM_BINARY).parent_path() / "escape-room-window", lone.parent_path() / "escape-room-window");
    const std::string share = tmp.path("lone/share/escape-room");
    const std::string root = fs::path(tmp.path("")).parent_path().string();
    const std::string noDisplay = "-u DISPLAY -u WAYLAND_DISPLAY";
    const std::vector<MissingCase> cases = {
        {"the replay runner", "--headless --frames 5", "", 2, {"LONE", platform::kDataDirVariable}, {}},
        {"the window, before it looks for a display", "--frames 5", noDisplay, 2, {"LONE"}, {"display"}},
        {"the window with a scene named: it still needs the art", "--scene SCENE --frames 5", noDisplay, 2, {"LONE"}, {}},
        {"the variable naming a folder without the data", "--headless --frames 5",
         std::string(platform::kDataDirVariable) + "=TMP/nowhere", 2, {"TMP/nowhere (" + std::string(platform::kDataDirVariable)},
         {"LONE"}},
        {"the replay runner with a scene named needs no data folder", "--headless --scene SCENE --frames 5", "", 0, {}, {}},
        {"the variable naming a data folder", "--headless --frames 5",
         std::string(platform::kDataDirVariable) + "=" + kAssets.string(), 0, {}, {}},
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string args = substitute(c.args, "SCENE", shellQuoted((kAssets / "scene/room.json").string()));
        Outcome r = run(shellQuoted(lone.string()) + " " + args, elsewhere, tmp, substitute(c.env, "TMP", root));
        EXPECT_EQ(r.status, c.status) << r.err;
        for (std::string s : c.says) {
            s = substitute(substitute(s, "LONE", share), "TMP", root);
            EXPECT_NE(r.err.find(s), std::string::npos) << s << "\n" << r.err;
        }
        for (std::string s : c.saysNot) {
            s = substitute(s, "LONE", share);
            EXPECT_EQ(r.err.find(s), std::string::npos) << s << "\n" << r.err;
        }
        if (c.status == 0) {
            EXPECT_EQ(r.err, "");
        }
    }
    // Without the window program beside it, the window cannot start, and says so.
    fs::remove(lone.parent_path() / "escape-room-window");
    Outcome r = run(shellQuoted(lone.string()) + " --frames 5", elsewhere, tmp, "");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("escape-room-window"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
}

}  // namespace
