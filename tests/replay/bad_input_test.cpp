// Malformed inputs of every kind (scene files, settings, input scripts, options), each as
// a hostile user would write it: the runner must say what is wrong, exit with status 2 and
// run nothing; never abort, hang or read without end. Then a sweep that gives every key of
// every component each wrong JSON type, and the program itself exiting with status 2.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "game/register.h"
#include "platform/headless/replay.h"
#include "tests/support/paths.h"
#include "tests/support/replay_run.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::TempDir;

using Result = testsupport::RunResult;
Result replay(std::vector<std::string> args) { return testsupport::runHeadless(std::move(args)); }

constexpr const char* kScene = R"({"name": "tiny", "objects": [{"name": "Box", "collider": {}}]})";

// A scene with one object whose description gets `extra` keys.
std::string sceneWith(const std::string& extra) {
    return R"({"name": "t", "objects": [{"name": "O")" + (extra.empty() ? "" : ", " + extra) + "}]}";
}

struct Case {
    const char* what;
    std::string scene;     // scene file text ("" for the tiny scene)
    std::string settings;  // settings file text ("" for none)
    std::string input;     // input script text ("" for none)
    std::vector<std::string> args;  // more options; "SCENE", "SETTINGS", "INPUT" stand for the files
    std::vector<std::string> says;  // in the error output
};

TEST(BadInput, EachMalformedInputIsReportedWithStatus2AndNothingRuns) {
    const std::vector<Case> cases = {
        // Numbers the types cannot hold.
        {"a number past a double", R"({"objects":[],"x":1e400})", "", "", {}, {"malformed JSON", "number overflow"}},
        {"a position past a float", sceneWith(R"("position": [1e308, 0, 0])"), "", "", {}, {"/O: position must be [x, y, z]"}},
        {"a layer past an int", sceneWith(R"("layer": 4294967296)"), "", "", {}, {"/O: layer must be a whole number from 0 to 31"}},
        {"a camera with no field of view", sceneWith(R"("camera": {"fov": 0})"), "", "", {}, {"/O: camera fov must be"}},
        {"a region rect past an int", R"({"assets": {"sheets": {"S": {"regions": {"A": {"size": [1, 1], "rect": [0, 1e300, 0, 0]}}}}}, "objects": []})",
         "", "", {}, {"assets.sheets.S.A: rect must be"}},
        {"a region rect of a string", R"({"assets": {"sheets": {"S": {"regions": {"A": {"size": [1, 1], "rect": [0, "a", 0, 0]}}}}}, "objects": []})",
         "", "", {}, {"assets.sheets.S.A: rect must be"}},
        // Mistyped values.
        {"a name that is a number", R"({"name": 5, "objects": []})", "", "", {}, {"name: expected a string"}},
        {"a canvas mode that is a number", sceneWith(R"("canvas": {"mode": 5})"), "", "", {}, {"/O: canvas mode must be"}},
        {"a text alignment that is a number", sceneWith(R"("rect": [1, 1], "text": {"align": 5})"), "", "", {}, {"/O: text align must be"}},
        {"six mistyped values, six problems",
         sceneWith(R"("camera": {"fov": "wide", "near": true}, "canvas": {"planeDistance": "far", "sortOrder": 1.5}, "rect": [1, 1], "image": {"alpha": "half", "blocksTouches": 1})"),
         "", "", {}, {"camera fov", "camera near", "canvas planeDistance", "canvas sortOrder", "image alpha", "image blocksTouches"}},
        {"a key given twice", R"({"name": "a", "name": "b", "objects": []})", "", "", {}, {"\"name\" is given twice"}},
        // What the scripts take from the objects they look up (found by fuzzing: the game
        // would have failed on the missing sound script at the first press).
        {"a tagged object without the script taken from it",
         R"({"assets": {"sheets": {"B": {"regions": {"Up": [1, 1], "Down": [1, 1]}}}}, "objects": [
            {"name": "Sound", "tag": "Sound"},
            {"name": "Box", "children": [{"name": "skin"},
              {"name": "button", "scripts": {"Obj_PWBox_button": {"up": "B[Up]", "down": "B[Down]"}}}]}]})",
         "", "", {}, {"/Box/button: Obj_PWBox_button: looks up tag \"Sound\", whose object /Sound has no SoundScript script"}},
        // Nesting.
        // Found by fuzzing: a camera canvas placed itself through the camera inside it, without end.
        {"a camera inside a camera canvas",
         R"({"objects": [{"name": "C", "canvas": {"mode": "camera"}, "children": [{"name": "Cam", "camera": {}}]}]})", "",
         "", {}, {"/C/Cam: a camera cannot lie inside a camera canvas (/C)"}},
        {"arrays nested 100000 deep", R"({"objects": [], "x": )" + std::string(100000, '[') + std::string(100000, ']') + "}", "", "", {},
         {"nested deeper than 256"}},
        {"objects nested 100 deep",
         [] {
             std::string s = R"({"objects": [)";
             for (int i = 0; i < 100; ++i) s += R"({"name": "N", "children": [)";
             for (int i = 0; i < 100; ++i) s += "]}";
             return s + "]}";
         }(),
         "", "", {}, {"children nest deeper than 64"}},
        // Files that are no files.
        {"a scene of /dev/zero", "", "", "", {"--scene", "/dev/zero"}, {"/dev/zero: longer than"}},
        {"settings of /dev/zero", "", "", "", {"--settings", "/dev/zero"}, {"/dev/zero: longer than"}},
        {"an input of /dev/zero", "", "", "", {"--input", "/dev/zero"}, {"/dev/zero: longer than"}},
        {"a scene that is a folder", "", "", "", {"--scene", "/tmp"}, {"/tmp: is a folder"}},
        {"settings that are a folder", "", "", "", {"--settings", "/tmp"}, {"/tmp: is a folder"}},
        {"an input that is a folder", "", "", "", {"--input", "/tmp"}, {"/tmp: is a folder"}},
        // Options out of range.
        {"a screen of nan", "", "", "", {"--screen", "nanxnan"}, {"--screen takes"}},
        {"a screen of inf", "", "", "", {"--screen", "infxinf"}, {"--screen takes"}},
        {"a frame time of inf", "", "", "", {"--dt", "inf"}, {"--dt takes"}},
        {"frames past the limit", "", "", "", {"--frames", "18446744073709551615"}, {"--frames takes a whole number up to"}},
        {"every bad option at once", "", "", "", {"--bogus", "--dt", "0"}, {"unknown option --bogus", "--dt takes"}},
        // Input scripts.
        {"an input frame past the limit", "", "", "18446744073709551615 tap 1,1\n", {}, {"INPUT:1: expected a frame number from 1 to"}},
        {"a touch id past the limit", "", "", "1 down 2147483647 1 1\n", {}, {"INPUT:1: touch id must be a whole number from 0 to"}},
        {"a point of nan", "", "", "1 down 1 nan 1\n", {}, {"INPUT:1: X and Y must be numbers"}},
        {"every bad input line at once", "", "", "1 jump\nx tap 1,1\n2 tap 1,1\n3 up 1\n", {},
         {"INPUT:1: unknown input", "INPUT:2: expected a frame number", "INPUT:4: up takes ID X Y"}},
        {"a tap on no object, found before frame 1 runs", "", "", "1 tap 5,5\n500 tap Nowhere\n", {"--trace", "-"},
         {"INPUT:2: tap: no object path ends in \"Nowhere\""}},
        // Settings.
        {"every bad settings line at once", "", "bogus = 1\nnot a setting line\nalso_bogus = 2\n", "", {},
         {"SETTINGS:1: unknown setting \"bogus\"", "SETTINGS:2: expected `key = value`", "SETTINGS:3: unknown setting \"also_bogus\""}},
        // All inputs' problems together.
        {"bad settings, bad input and a bad scene at once", R"({"objects": 5})", "bogus = 1\n", "1 jump\n", {},
         {"SETTINGS:1: unknown setting", "INPUT:1: unknown input", "expected \"objects\": [...]"}},
        // Numbers that would turn bad at run time, and numbers written other than in decimal.
        {"a scale whose world scale is past a float's reach", sceneWith(R"("scale": [3e38, 1, 1], "collider": {})"), "", "", {},
         {"/O: scale (its own times its parents') is beyond 1e9"}},
        {"a position through a parent's scale past reach",
         R"({"objects": [{"name": "P", "scale": [1e6, 1e6, 1e6], "children": [{"name": "C", "position": [0, 5000, 0]}]}]})", "", "",
         {}, {"/P/C: position (through its parents' positions and scales) lies beyond 1e9"}},
        {"a point in hex", "", "", "1 down 1 0x10 5\n", {}, {"INPUT:1: X and Y must be numbers (screen pixels, in decimal"}},
        {"a tap point in hex", "", "", "1 tap 0x10,5\n", {}, {"INPUT:1: tap target \"0x10,5\" is neither X,Y (decimal numbers)"}},
        {"a frame time in hex", "", "", "", {"--dt", "0x1p-4"}, {"--dt takes a number of seconds above 0 and up to 10, in decimal"}},
        // Files far smaller than the size limit whose parsed form would take GBs: refused
        // before the tree or the objects are built.
        {"a scene of more values than the limit",
         [] {
             std::string s = R"({"objects": [], "x": [)";
             for (int i = 0; i < 500000; ++i) s += "0,";
             return s + "0]}";
         }(),
         "", "", {}, {"line 1, column 1000017: more than 500000 values"}},
        {"a scene of more objects than the limit",
         [] {
             std::string s = R"({"objects": [{"name": "A", "children": [)";
             for (int i = 0; i < 20000; ++i) s += "{},";
             return s + "{}]}]}";
         }(),
         "", "", {}, {"objects: 20002 objects, more than the 20000 a scene may have"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        std::string scene = tmp.write("scene/s.json", c.scene.empty() ? kScene : c.scene);
        std::vector<std::string> args{"--scene", scene};
        std::string settings = c.settings.empty() ? "" : tmp.write("settings.txt", c.settings);
        std::string input = c.input.empty() ? "" : tmp.write("input.txt", c.input);
        if (!settings.empty()) args.insert(args.end(), {"--settings", settings});
        if (!input.empty()) args.insert(args.end(), {"--input", input});
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = replay(args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.out, "") << "nothing runs";
        for (std::string s : c.says) {
            for (auto [word, path] : {std::pair{"SETTINGS", settings}, {"INPUT", input}})
                if (auto at = s.find(word); at != std::string::npos) s.replace(at, std::string(word).size(), path);
            EXPECT_NE(r.err.find(s), std::string::npos) << "wanted: " << s << "\ngot:\n" << r.err;
        }
    }
}

TEST(BadInput, AByteOrderMarkAndAFullPathTargetAreFine) {
    TempDir tmp;
    std::string scene = tmp.write("scene/s.json", R"({"name": "t", "objects": [
        {"name": "Cam", "camera": {}, "scripts": {"TouchManager": {"touchInputMask": [0]}}},
        {"name": "Box", "position": [0, 0, 5], "collider": {"size": [4, 4, 0.1]}}]})");
    std::string settings = tmp.write("settings.txt", "\xEF\xBB\xBFstore_url = https://example.com/x\n");
    std::string input = tmp.write("input.txt", "\xEF\xBB\xBF" "2 tap /Box\n");
    Result r = replay({"--scene", scene, "--settings", settings, "--input", input, "--trace", "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("2 message /Box OnTouchDown"), std::string::npos) << r.out;
}

// Every key of every component, given each JSON type it must not take: a problem naming the
// object, never an abort or a silently ignored value.
TEST(BadInput, EveryKeyOfEveryComponentRefusesEachWrongType) {
    const std::vector<std::pair<std::string, nlohmann::json>> wrong = {
        {"true", true}, {"5", 5}, {"2.5", 2.5}, {"\"s\"", "s"}, {"[]", nlohmann::json::array()},
        {"{}", nlohmann::json::object()}, {"null", nullptr}, {"-7", -7}, {"1e30", 1e30},
    };
    struct Key {
        std::string component;  // "" for the object itself
        std::string key;
        std::vector<std::string> takes;  // the wrong values that are right for this key
    };
    const std::vector<Key> keys = {
        {"", "tag", {"\"s\""}}, {"", "layer", {"5"}}, {"", "active", {"true"}}, {"", "position", {}},
        {"", "euler", {}}, {"", "scale", {}}, {"", "sprite", {"null"}}, {"", "order", {"5", "-7"}},
        {"", "visible", {"true"}}, {"", "collider", {"{}"}}, {"", "camera", {"{}"}}, {"", "canvas", {"{}"}},
        {"", "rect", {}}, {"", "image", {"{}"}}, {"", "text", {"{}"}}, {"", "button", {}},
        {"", "video", {"{}"}}, {"", "sound", {"{}"}}, {"", "scripts", {"{}"}}, {"", "children", {"[]"}},
        {"collider", "size", {}}, {"collider", "center", {}},
        {"camera", "fov", {"5", "2.5"}}, {"camera", "near", {"5", "2.5"}}, {"camera", "far", {"5", "2.5"}},
        {"canvas", "mode", {}}, {"canvas", "planeDistance", {"5", "2.5"}}, {"canvas", "sortOrder", {"5", "-7"}},
        {"canvas", "camera", {}},
        {"image", "color", {}}, {"image", "alpha", {}}, {"image", "blocksTouches", {"true"}},
        {"text", "text", {"\"s\""}}, {"text", "color", {}}, {"text", "size", {"5", "2.5"}}, {"text", "font", {}},
        {"text", "align", {}}, {"text", "blocksTouches", {"true"}}, {"text", "trace", {"true"}},
        {"button", "method", {}}, {"button", "target", {}}, {"button", "interactable", {"true"}},
        {"video", "clip", {}},
    };
    for (const Key& k : keys) {
        for (const auto& [name, value] : wrong) {
            if (std::find(k.takes.begin(), k.takes.end(), name) != k.takes.end()) continue;
            nlohmann::json o = {{"name", "O"}};
            if (k.component.empty()) {
                o[k.key] = value;
            } else {
                o[k.component] = {{k.key, value}};
                if (k.component == "button" && k.key != "method") o[k.component]["method"] = "Nobody.Nothing";
            }
            if (k.component == "image" || k.component == "text" || k.component == "button" || k.key == "image" ||
                k.key == "text" || k.key == "button")
                o["rect"] = {1, 1};
            std::string text = nlohmann::json({{"name", "t"}, {"objects", {o}}}).dump();
            SCOPED_TRACE(text);
            try {
                engine::Engine e(game::scripts(), engine::Platform{}, engine::Settings{});
                e.load(engine::parseSceneText(text, "scene.json", "."));
                ADD_FAILURE() << "loaded without a problem";
            } catch (const engine::SceneError& err) {
                // The object and the key itself, not some other problem of the little scene.
                bool named = false;
                for (const std::string& p : err.problems())
                    named = named || (p.find("/O") != std::string::npos && p.find(k.key) != std::string::npos);
                EXPECT_TRUE(named) << err.what();
            }
        }
    }
}

// ---- scenes, inputs and settings one problem each, and the program's exit status ----

TEST(ReplayRunner, BadInputExitsWithStatusTwoAndSaysWhy) {
    const char* kGoodScene = R"({"name": "t", "objects": [{"name": "A"}]})";
    struct Case {
        const char* name;
        std::string scene, input, settings;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"all good", kGoodScene, "1 tap 540,960\n", "store_url = https://example.com/\n", 0, ""},
        {"a scene problem", R"({"name": "t", "objects": [{"name": "A", "colour": 1}]})", "", "", 2,
         "scene.json: /A: unknown object key \"colour\""},
        {"malformed scene", "{\"objects\": [\n", "", "", 2, "scene.json: line 2, column 1: malformed JSON"},
        {"a scene with no objects list", R"({"name": "t"})", "", "", 2, "expected \"objects\""},
        {"an unknown input verb", kGoodScene, "# a comment\n1 tap 540,960\n5 jump 0 1 2\n", "", 2,
         "input.txt:3: unknown input \"jump\""},
        {"an input line without a frame", kGoodScene, "down 0 1 2\n", "", 2, "input.txt:1: expected a frame number"},
        {"an input point that is not a number", kGoodScene, "\n2 down 0 x 2\n", "", 2, "input.txt:2: X and Y must be numbers"},
        {"a tap on no object", kGoodScene, "3 tap Nowhere\n", "", 2,
         "input.txt:1: tap: no object path ends in \"Nowhere\""},
        {"a settings line without =", kGoodScene, "", "store_url https://example.com/\n", 2,
         "settings.txt:1: expected `key = value`"},
        {"an unknown setting", kGoodScene, "", "# colours\ncolour = red\n", 2, "settings.txt:2: unknown setting \"colour\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<std::string> args = {"--headless", "--scene", dir.write("scene.json", c.scene), "--frames", "5"};
        if (!c.input.empty()) {
            args.push_back("--input");
            args.push_back(dir.write("input.txt", c.input));
        }
        if (!c.settings.empty()) {
            args.push_back("--settings");
            args.push_back(dir.write("settings.txt", c.settings));
        }
        std::ostringstream out, err;
        EXPECT_EQ(headless::run(args, out, err), c.status) << err.str();
        if (c.status == 0)
            EXPECT_EQ(err.str(), "");
        else
            EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    }
}

TEST(ReplayRunner, TheProgramExitsWithStatusTwoOnABadScene) {
    TempDir dir;
    std::string scenePath = dir.write("scene.json", R"({"name": "t", "objects": [{"name": "A", "colour": 1}]})");
    std::string errPath = dir.path("err.txt");
    std::string command = testsupport::shellQuoted(ESCAPE_ROOM_BINARY) + " --headless --scene " +
                          testsupport::shellQuoted(scenePath) + " 2>" + testsupport::shellQuoted(errPath) + " >/dev/null";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    const std::string err = testsupport::readFile(errPath);
    EXPECT_NE(err.find("unknown object key \"colour\""), std::string::npos) << err;
}

}  // namespace
