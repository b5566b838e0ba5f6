// Malformed inputs of every kind (scene files, settings, input scripts, options), each as
// a hostile user would write it: the runner must say what is wrong, exit with status 2 and
// run nothing; never abort, hang or read without end. Then a sweep that gives every key of
// every component each wrong JSON type, and the program itself exiting with status 2.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/text_file.h"
#include "game/register.h"
#include "platform/common/program.h"
#include "platform/headless/replay.h"
#include "tests/support/paths.h"
#include "tests/support/replay_run.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::TempDir;

using Result = testsupport::RunResult;
// Takes the arguments by value so that callers can pass either a braced list or a vector they
// built, and moves them on. The result holds the exit status and the text of both output streams,
// which is all that the tests below look at.
Result replay(std::vector<std::string> args) { return testsupport::runHeadless(std::move(args)); }

// Stands in when a case leaves its scene text empty. It has no problem of its own, so whatever the
// runner reports in such a case comes from the settings, the input script or the options.
constexpr const char* kScene = R"({"name": "tiny", "objects": [{"name": "Box", "collider": {}}]})";

// A scene with one object whose description gets `extra` keys.
std::string sceneWith(const std::string& extra) {
    // The raw string stops right after the object's name, so `extra` goes in without a leading
    // comma and the tail closes the object, the list and the scene. With `"layer": 5` the object
    // becomes `{"name": "O", "layer": 5}`. The object is a root named O, hence the "/O:" at the
    // start of the expected messages.
    return R"({"name": "t", "objects": [{"name": "O")" + (extra.empty() ? "" : ", " + extra) + "}]}";
}

// Shared by the table of malformed inputs and the one of names with control characters; the latter
// fills in only `what`, `scene` and `says`. The ReplayRunner test further down declares a local
// struct of the same name with other fields, which hides this one there.
struct Case {
    const char* what;
    std::string scene;     // scene file text ("" for the tiny scene)
    std::string settings;  // settings file text ("" for none)
    std::string input;     // input script text ("" for none)
    // Passed on exactly as written, after the options for the files the test creates. A case can
    // therefore name its own --scene, --settings or --input path here, such as /dev/zero.
    std::vector<std::string> args;  // more options; "SCENE", "SETTINGS", "INPUT" stand for the files
    // Every text listed must occur somewhere in the error output, in any order. The words SETTINGS
    // and INPUT are first replaced by the path of the temporary file, since that path is known
    // only once the file has been written.
    std::vector<std::string> says;  // in the error output
};

// Runs each row in a fresh temporary folder with only the files it needs. A row may expect several
// messages, which checks that the runner gathers the problems of all its inputs instead of
// stopping at the first.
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
             // Each of the 100 levels opens an object and a children list, so with the outer two
             // the JSON is 202 deep. That stays under the limit of 256 which the row above runs
             // into, so this row reaches the separate limit of 64 on nested children.
             std::string s = R"({"objects": [)";
             for (int i = 0; i < 100; ++i) s += R"({"name": "N", "children": [)";
             for (int i = 0; i < 100; ++i) s += "]}";
             return s + "]}";
         }(),
         "", "", {}, {"children nest deeper than 64"}},
        // Files that are no files.
        {"a scene of /dev/zero", "", "", "", {"--scene", "/dev/zero"}, {"/dev/zero: is a device, not a scene file"}},
        {"settings of /dev/zero", "", "", "", {"--settings", "/dev/zero"}, {"/dev/zero: is a device, not a settings file"}},
        {"an input of /dev/zero", "", "", "", {"--input", "/dev/zero"}, {"/dev/zero: is a device, not an input file"}},
        {"settings one byte past 4 MB", "", std::string(4u << 20, '#') + "\n", "", {}, {"SETTINGS: longer than 4 MB"}},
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
        // A bad option beside them: the files are still checked, every problem said at once.
        {"a bad option beside bad settings, a bad input and a bad scene", R"({"objects": 5})", "bogus = 1\n", "1 jump\n",
         {"--bogus"}, {"escape-room: unknown option --bogus", "SETTINGS:1: unknown setting", "INPUT:1: unknown input",
                       "expected \"objects\": [...]", "usage: escape-room --headless"}},
        {"a bad option beside a scene that does not build", sceneWith(R"("colour": 1)"), "", "", {"--dt", "0"},
         {"--dt takes", "/O: unknown object key \"colour\""}},
        {"a bad option beside a tap on no object", "", "", "1 tap Nowhere\n", {"--frames", "x"},
         {"--frames takes", "INPUT:1: tap: no object path ends in \"Nowhere\""}},
        {"a bad option beside a scene file that is not there", "", "", "", {"--seed", "-1", "--scene", "/nonexistent/s.json"},
         {"--seed takes", "/nonexistent/s.json: cannot read the scene file"}},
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
             // The column in the expected message follows from this text. The prefix is 22
             // characters long and each "0," takes two, so zero number k stands at column 21 + 2k.
             // The root object and the two lists count as three values, which makes zero number
             // 499998 the 500001st value, at column 21 + 999996 = 1000017.
             std::string s = R"({"objects": [], "x": [)";
             for (int i = 0; i < 500000; ++i) s += "0,";
             return s + "0]}";
         }(),
         "", "", {}, {"line 1, column 1000017: more than 500000 values"}},
        {"a scene of more objects than the limit",
         [] {
             // A has 20000 children from the loop and one more from the closing text, and A itself
             // counts too: 20002 objects. The whole text holds only a little over 20000 JSON
             // values, far below the 500000 limit, so it is the object limit that refuses it.
             std::string s = R"({"objects": [{"name": "A", "children": [)";
             for (int i = 0; i < 20000; ++i) s += "{},";
             return s + "{}]}]}";
         }(),
         "", "", {}, {"objects: 20002 objects, more than the 20000 a scene may have"}},
    };
    // Failures inside the loop are EXPECTs, so one bad row does not keep the later rows from
    // running, and SCOPED_TRACE puts the row's name on each failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        std::string scene = tmp.write("scene/s.json", c.scene.empty() ? kScene : c.scene);
        std::vector<std::string> args{"--scene", scene};
        // An empty text means that the option is left out altogether, not that an empty file is
        // passed. The empty path is also what marks the option as absent in the lines below.
        std::string settings = c.settings.empty() ? "" : tmp.write("settings.txt", c.settings);
        std::string input = c.input.empty() ? "" : tmp.write("input.txt", c.input);
        if (!settings.empty()) args.insert(args.end(), {"--settings", settings});
        if (!input.empty()) args.insert(args.end(), {"--input", input});
        // These go last on purpose. For a row with its own --scene the option appears twice, and
        // the expected message names the later path, so the order decides which file is reported.
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = replay(args);
        EXPECT_EQ(r.status, 2) << r.err;
        // This matters most for the row that also passes "--trace -": its first line is a valid
        // tap in frame 1 and only the second is bad. Had the runner started before checking the
        // whole script, frame 1 could have left trace lines here.
        EXPECT_EQ(r.out, "") << "nothing runs";
        // Copied rather than referenced, because the placeholder inside is about to be overwritten
        // while the table is const.
        for (std::string s : c.says) {
            // Turns "INPUT:1: unknown input" into the real path followed by ":1: unknown input".
            // The search is case-sensitive and replaces the first match only, so the lower-case
            // word "input" later in the message stays. Rows that use a placeholder must also
            // supply that file's text, or the path put in would be empty.
            for (auto [word, path] : {std::pair{"SETTINGS", settings}, {"INPUT", input}})
                if (auto at = s.find(word); at != std::string::npos) s.replace(at, std::string(word).size(), path);
            EXPECT_NE(r.err.find(s), std::string::npos) << "wanted: " << s << "\ngot:\n" << r.err;
        }
    }
}

// The counterpart to the refusals above: two unusual but valid forms must still work. A UTF-8 byte
// order mark may precede the first line of either text file, and a tap target may be a full path
// with its leading slash.
TEST(BadInput, AByteOrderMarkAndAFullPathTargetAreFine) {
    TempDir tmp;
    // Cam carries the TouchManager and Box has a collider five units away along z, so an accepted
    // tap leaves a message to Box in the trace. Status 0 alone would not show that the line after
    // the byte order mark had been understood.
    std::string scene = tmp.write("scene/s.json", R"({"name": "t", "objects": [
        {"name": "Cam", "camera": {}, "scripts": {"TouchManager": {"touchInputMask": [0]}}},
        {"name": "Box", "position": [0, 0, 5], "collider": {"size": [4, 4, 0.1]}}]})");
    std::string settings = tmp.write("settings.txt", "\xEF\xBB\xBFstore_url = https://example.com/x\n");
    // The literal is split in two because a hex escape takes in every hex digit that follows: in
    // one piece, the 2 of "2 tap" would become part of the last escape. The settings text above
    // needs no split, as the s of store_url is no hex digit.
    std::string input = tmp.write("input.txt", "\xEF\xBB\xBF" "2 tap /Box\n");
    Result r = replay({"--scene", scene, "--settings", settings, "--input", input, "--trace", "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The leading 2 is the frame given in the input line, so this also checks that the number
    // right behind the byte order mark was read correctly.
    EXPECT_NE(r.out.find("2 message /Box OnTouchDown"), std::string::npos) << r.out;
}

// Every key of every component, given each JSON type it must not take: a problem naming the
// object, never an abort or a silently ignored value.
TEST(BadInput, EveryKeyOfEveryComponentRefusesEachWrongType) {
    // Each value is paired with a label, and the `takes` lists below refer to values by that
    // label. There are several numbers because range and wholeness matter as well as type: a whole
    // one, a fraction, a negative one and a huge one.
    const std::vector<std::pair<std::string, nlohmann::json>> wrong = {
        {"true", true}, {"5", 5}, {"2.5", 2.5}, {"\"s\"", "s"}, {"[]", nlohmann::json::array()},
        {"{}", nlohmann::json::object()}, {"null", nullptr}, {"-7", -7}, {"1e30", 1e30},
    };
    struct Key {
        std::string component;  // "" for the object itself
        std::string key;
        // Labels must match those in `wrong` letter for letter, quotes included, as in "\"s\"". A
        // label that matches nothing excludes nothing, and the test would then fail on a value the
        // key rightly accepts.
        std::vector<std::string> takes;  // the wrong values that are right for this key
    };
    // An empty list means that all nine values must be refused. For position or rect even "[]" is
    // wrong, since it lacks the numbers. Number keys show the ranges: layer takes 5 but not -7,
    // order takes both but not 2.5, and camera fov takes 5 and 2.5 but neither -7 nor 1e30. A new
    // component key needs a row here to be covered.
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
            // Named O so that the path "/O" can be looked for in the problems below.
            nlohmann::json o = {{"name", "O"}};
            if (k.component.empty()) {
                o[k.key] = value;
            } else {
                // The double braces make a JSON object with one member, the key under test, rather
                // than a list of two elements.
                o[k.component] = {{k.key, value}};
                // The other button keys get a method beside them, so its absence is not an extra
                // problem. The method key itself is left out of this, because the assignment would
                // overwrite the wrong value being tested.
                if (k.component == "button" && k.key != "method") o[k.component]["method"] = "Nobody.Nothing";
            }
            // Objects with an image, text or button get a valid rect, whether the component as a
            // whole or a key inside it is being tested. This keeps the little scene free of a
            // second problem that has nothing to do with the value under test.
            if (k.component == "image" || k.component == "text" || k.component == "button" || k.key == "image" ||
                k.key == "text" || k.key == "button")
                o["rect"] = {1, 1};
            // Written out as text and parsed again, so the value takes the same way in as one from
            // a scene file. The text also serves as the trace, which shows the exact scene for any
            // failure.
            std::string text = nlohmann::json({{"name", "t"}, {"objects", {o}}}).dump();
            SCOPED_TRACE(text);
            try {
                // A new engine for each value, so nothing left by a load that threw halfway can
                // reach the next one. The real game scripts are registered, while platform and
                // settings are left at their defaults.
                engine::Engine e(game::scripts(), engine::Platform{}, engine::Settings{});
                e.load(engine::parseSceneText(text, "scene.json", "."));
                // Reached only if neither parsing nor loading threw, which means that the wrong
                // value was silently accepted.
                ADD_FAILURE() << "loaded without a problem";
            } catch (const engine::SceneError& err) {
                // The object and the key itself, not some other problem of the little scene.
                bool named = false;
                // One and the same problem must name both the object and the key. A message about
                // /O and another that happens to mention the key would not do.
                for (const std::string& p : err.problems())
                    named = named || (p.find("/O") != std::string::npos && p.find(k.key) != std::string::npos);
                EXPECT_TRUE(named) << err.what();
            }
        }
    }
}

// ---- scenes, inputs and settings one problem each, and the program's exit status ----

TEST(ReplayRunner, BadInputExitsWithStatusTwoAndSaysWhy) {
    // Valid on its own, so in the rows that use it the expected problem can come only from the
    // input script or the settings.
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
        // The file names are fixed because the expected messages contain them, as in "scene.json:
        // /A: ...". The folder in front of them changes from run to run, which is why the check
        // below searches for the message instead of comparing the whole output.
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
        // Calls the runner's entry function directly with its own streams, so the returned value
        // is what is checked here. The test after this one checks that the same status leaves the
        // real program.
        EXPECT_EQ(headless::run(args, out, err), c.status) << err.str();
        // A good run must leave the error output completely empty; a bad one only has to contain
        // the message.
        if (c.status == 0)
            EXPECT_EQ(err.str(), "");
        else
            EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    }
}

// Starts the built program through the shell, to cover the step from the runner's result to the
// exit status of the process.
TEST(ReplayRunner, TheProgramExitsWithStatusTwoOnABadScene) {
    TempDir dir;
    std::string scenePath = dir.write("scene.json", R"({"name": "t", "objects": [{"name": "A", "colour": 1}]})");
    std::string errPath = dir.path("err.txt");
    // All paths are quoted, since any of them may hold spaces. Error output goes to a file that is
    // read after the program has ended, and standard output is dropped.
    std::string command = testsupport::shellQuoted(ESCAPE_ROOM_BINARY) + " --headless --scene " +
                          testsupport::shellQuoted(scenePath) + " 2>" + testsupport::shellQuoted(errPath) + " >/dev/null";
    // This is a wait status, not the exit code. WEXITSTATUS has a meaning only when WIFEXITED is
    // true, hence the ASSERT before it.
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    const std::string err = testsupport::readFile(errPath);
    EXPECT_NE(err.find("unknown object key \"colour\""), std::string::npos) << err;
}

// ---- outputs that fail, names that would split trace lines, inputs that are no regular
// files, every input's problems beside a bad option, and the bound on messages ----

// The program run with its standard output on a file (or, with "closed pipe", on a pipe
// whose reader is gone), standard error and exit status kept.
struct ProgramRun {
    bool exited = false;  // false: killed by a signal
    int status = -1;
    std::string err;
};

// Forks and executes the binary without a shell, so that the test decides exactly what standard
// output is and how SIGPIPE is set. The error file is truncated on every call, so several runs can
// share one temporary folder one after another.
ProgramRun runProgram(const std::vector<std::string>& args, const std::string& stdoutTo, const TempDir& tmp) {
    const std::string errPath = tmp.path("program-err.txt");
    int pipeEnds[2] = {-1, -1};
    if (stdoutTo == "closed pipe") {
        // The read end is closed before the fork, so neither process holds it. The program's very
        // first write to the pipe therefore fails, without any dependence on timing.
        if (::pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
        ::close(pipeEnds[0]);
    }
    pid_t child = ::fork();
    if (child == 0) {
        int out = pipeEnds[1] >= 0 ? pipeEnds[1] : ::open(stdoutTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Status 127 also marks a failed execv below, so either failure shows up as a status that
        // no case expects. _exit is used because exit would flush output buffers copied from the
        // parent and run its exit handlers a second time in the child.
        if (out < 0 || err < 0) ::_exit(127);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // As a shell would leave it for a program at the start of a pipeline.
        ::signal(SIGPIPE, SIG_DFL);
        // execv takes pointers to non-const char but does not change the strings, so the casts are
        // sound. The pointers refer to `args`, which stays alive in the child until the program
        // replaces it, and the list must end with a null pointer.
        std::vector<char*> argv{const_cast<char*>(ESCAPE_ROOM_BINARY)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(ESCAPE_ROOM_BINARY, argv.data());
        ::_exit(127);
    }
    // The child has its own copy of the write end. Without this close, each run on a closed pipe
    // would leave one descriptor open in the test process.
    if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The error file is read only after waitpid has returned, when the program can write no more.
    // A program killed by a signal gives exited false and status -1, because it has no exit code.
    return {WIFEXITED(status), WIFEXITED(status) ? WEXITSTATUS(status) : -1, testsupport::readFile(errPath)};
}

// Writes to /dev/full fail with "No space left on device", and writes to a pipe without a reader
// with "Broken pipe". Each message must name the output, say what could not be written and give
// the system's reason in brackets.
TEST(BadOutput, EveryOutputThatCannotBeWrittenIsSaidWithStatus2) {
    TempDir tmp;
    const std::string walkthrough = std::string(ESCAPE_ROOM_ASSET_DIR) + "/scene/walkthrough.txt";
    struct OutputCase {
        const char* what;
        std::vector<std::string> args;
        std::string stdoutTo;  // a file, or "closed pipe"
        std::string says;
    };
    const std::vector<OutputCase> cases = {
        {"a trace file on a full device", {"--trace", "/dev/full"}, "/dev/null",
         "escape-room: /dev/full: cannot write the trace (No space left on device)"},
        {"a trace on a full standard output", {"--trace", "-"}, "/dev/full",
         "escape-room: standard output: cannot write the trace (No space left on device)"},
        {"a trace on a pipe nobody reads", {"--trace", "-"}, "closed pipe",
         "escape-room: standard output: cannot write the trace (Broken pipe)"},
        {"a dump on a full standard output", {"--dump-at", "5"}, "/dev/full",
         "escape-room: standard output: cannot write the state dump (No space left on device)"},
        {"a dump on a pipe nobody reads", {"--dump-at", "5"}, "closed pipe",
         "escape-room: standard output: cannot write the state dump (Broken pipe)"},
        {"the scene check on a full standard output", {"--check-scene", std::string(ESCAPE_ROOM_ASSET_DIR) + "/scene/room.json"},
         "/dev/full", "escape-room: standard output: cannot write the output (No space left on device)"},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        // Checking a scene is a mode of its own that takes its file directly, so that row runs
        // without --headless and an input script. All other rows play the walkthrough, which gives
        // them something to write.
        if (args[0] != "--check-scene") args.insert(args.begin(), {"--headless", "--input", walkthrough});
        ProgramRun r = runProgram(args, c.stdoutTo, tmp);
        // The child starts with SIGPIPE at its default action, which ends a process on such a
        // write. The closed pipe rows pass only if the program deals with the signal itself and
        // lives to print its message.
        ASSERT_TRUE(r.exited) << "killed by a signal without a word";
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << "wanted: " << c.says << "\ngot:\n" << r.err;
    }
    // The same outputs that can be written: status 0 and nothing said.
    for (std::vector<std::string> args : {std::vector<std::string>{"--trace", tmp.path("trace.txt")},
                                          std::vector<std::string>{"--trace", "-", "--dump-at", "5"}}) {
        args.insert(args.begin(), {"--headless", "--input", walkthrough});
        ProgramRun r = runProgram(args, tmp.path("out.txt"), tmp);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
}

TEST(BadInput, NamesWithControlCharactersAreRefusedNamingThePlace) {
    const std::string regions = R"("regions": {"Up": [1, 1]})";
    const std::vector<Case> cases = {
        {"an object name with a newline",
         R"({"name": "t", "objects": [{"name": "Box\n2 scene load Fake", "collider": {}}]})", "", "", {},
         {R"(/Box\n2 scene load Fake: object name "Box\n2 scene load Fake" holds a control character)"}},
        {"a child's name with a carriage return", R"({"name": "t", "objects": [{"name": "A", "children": [{"name": "B\rC"}]}]})",
         "", "", {}, {R"(/A/B\rC: object name)"}},
        {"a tag with a tab", sceneWith(R"("tag": "Sound\tX")"), "", "", {}, {R"(/O: tag "Sound\tX" holds a control character)"}},
        {"a scene name with a newline", R"({"name": "room\n2 url https://x.example/", "objects": []})", "", "", {},
         {R"(name: scene name "room\n2 url https://x.example/" holds a control character)"}},
        {"a sheet name with an escape", R"({"assets": {"sheets": {"S\u001b": {)" + regions + R"(}}}, "objects": []})", "", "", {},
         {R"(assets.sheets.S\x1b: sheet name)"}},
        {"a region name with a newline", R"({"assets": {"sheets": {"S": {"regions": {"U\np": [1, 1]}}}}, "objects": []})", "", "",
         {}, {R"(assets.sheets.S: region name "U\np")"}},
        {"a sound name with a newline", R"({"assets": {"sounds": {"Cl\nick": {"file": "a.wav"}}}, "objects": []})", "", "", {},
         {R"(assets.sounds.Cl\nick: sound name)"}},
        {"a video clip name with a delete", R"({"assets": {"videos": {"In\u007ftro": {"file": "a.webm", "fps": 30, "frames": 3}}}, "objects": []})",
         "", "", {}, {R"(assets.videos.In\x7ftro: video clip name)"}},
        {"a font name with a newline", R"({"assets": {"fonts": {"M\n": {"file": "a.ttf"}}}, "objects": []})", "", "", {},
         {R"(assets.fonts.M\n: font name)"}},
        {"a text table name with a newline", R"({"assets": {"texts": {"h\ni": {"file": "h.json"}}}, "objects": []})", "", "", {},
         {R"(assets.texts.h\ni: text table name)"}},
        {"every bad name at once, each said on a line of its own",
         R"({"name": "t", "objects": [{"name": "A\n1", "tag": "x"}, {"name": "B", "tag": "y\n2"}]})", "", "", {},
         {R"(/A\n1: object name)", R"(/B: tag "y\n2")"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        Result r = replay({"--scene", tmp.write("scene/s.json", c.scene), "--trace", "-"});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.out, "") << "nothing runs";
        for (const std::string& s : c.says) EXPECT_NE(r.err.find(s), std::string::npos) << "wanted: " << s << "\ngot:\n" << r.err;
        // If the name Box\n2 scene load Fake were printed raw, its message would break into "/Box"
        // and a second line. The first piece holds no ": ", so this check would catch it.
        for (const std::string& line : platform::splitLines(r.err))
            EXPECT_TRUE(line.find(": ") != std::string::npos) << "a message split into a line of its own: " << line;
        // The loader's own messages are one line each, for every program that prints them.
        try {
            // Loads the same text without the runner in between. That shows the escaping is done
            // in the problems themselves, and not merely where the runner prints them.
            engine::Engine e(game::scripts(), engine::Platform{}, engine::Settings{});
            e.load(engine::parseSceneText(c.scene, "s.json", tmp.path("")));
            ADD_FAILURE() << "loaded without a problem";
        } catch (const engine::SceneError& err) {
            for (const std::string& p : err.problems()) EXPECT_FALSE(engine::hasControlCharacter(p)) << p;
        }
    }
    // A key of the hint file names a goal in trace lines.
    TempDir tmp;
    // The hint file lies one folder above the scene file. The message expected below is about a
    // key inside it, so it can appear only if the file was found there and read.
    tmp.write("hints.json", R"({"first\n2 scene load Fake": ["a", "b", "c"]})");
    Result r = replay({"--scene", tmp.write("scene/s.json", R"({"assets": {"texts": {"hints": {"file": "hints.json"}}}, "objects": []})")});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(R"(assets.texts.hints: hints.json: key "first\n2 scene load Fake" holds a control character)"),
              std::string::npos)
        << r.err;
}

// What the loader does not check (a setting's value) reaches a trace line as it is, yet
// the line stays one line: its control characters are written escaped.
TEST(TraceLines, TextWithControlCharactersStaysOnItsLine) {
    TempDir tmp;
    std::string scene = tmp.write("s.json", R"({"name": "t", "objects": [{"name": "Ads", "scripts": {"adsManager": {}}}]})");
    // The literal is split after \x0b so that the digit 2 does not become part of the escape. The
    // value holds an escape, a vertical tab, a tab and a trailing carriage return, and the text
    // after the vertical tab is shaped like a trace line of its own.
    std::string settings = tmp.write("settings.txt", "ad_banner_unit = unit\x1b[2J\x0b" "2 scene load Fake\ttab\r\n");
    Result r = replay({"--scene", scene, "--settings", settings, "--trace", "-", "--frames", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Compares the whole output, so a second line of any kind fails the test. The control
    // characters inside the value appear as visible escapes, while the carriage return at its end
    // is gone: " top" follows the value directly.
    EXPECT_EQ(r.out, "1 ad banner unit\\x1b[2J\\x0b2 scene load Fake\\ttab top\n");
}

// A FIFO, a folder or a device named as an input is refused at once (opening a FIFO that
// no one writes would wait for ever); a trace FIFO that no one reads likewise. Should
// the runner wait after all, a watchdog opens the FIFO's other end after a while, so
// that the test fails rather than hangs.
TEST(BadInput, InputsThatAreNotRegularFilesAreRefusedWithoutWaiting) {
    struct FifoCase {
        const char* option;
        std::string says;
    };
    const std::vector<FifoCase> cases = {
        {"--scene", ": is a FIFO (named pipe), not a scene file"},
        {"--settings", ": is a FIFO (named pipe), not a settings file"},
        {"--input", ": is a FIFO (named pipe), not an input file"},
        {"--trace", ": cannot write the trace file: it is a FIFO (named pipe) that nobody reads"},
    };
    for (const FifoCase& c : cases) {
        SCOPED_TRACE(c.option);
        TempDir tmp;
        const std::string fifo = tmp.path("fifo");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Shared between the test and the watchdog thread, hence atomic. `done` tells the watchdog
        // that the runner has returned, and `waited` tells the test that the watchdog had to step
        // in.
        std::atomic<bool> done{false}, waited{false};
        std::thread watchdog([&] {
            // Up to 100 naps of 50 ms, about five seconds in all. The short naps let the thread
            // notice `done` quickly, so a passing case is not held up by the full time.
            for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (done) return;
            // Set before the FIFO is opened, so it is already true when the runner comes free. The
            // end opened next is the opposite of the runner's: reading for --trace, writing for
            // the inputs. O_NONBLOCK keeps the watchdog from getting stuck there itself.
            waited = true;
            // The other end, so that the open waiting for it returns.
            int fd = ::open(fifo.c_str(), (std::string(c.option) == "--trace" ? O_RDONLY : O_WRONLY) | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        });
        std::vector<std::string> args{"--frames", "1", c.option, fifo};
        // The other options get a good scene, so the FIFO is the only thing to complain about. For
        // --scene the FIFO is the scene.
        if (std::string(c.option) != "--scene") args.insert(args.end(), {"--scene", tmp.write("s.json", kScene)});
        Result r = replay(args);
        // Must come before the join. Otherwise the watchdog would sleep out its five seconds, set
        // `waited`, and fail a runner that had returned at once.
        done = true;
        watchdog.join();
        EXPECT_FALSE(waited) << "the runner waited on the FIFO";
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(fifo + c.says), std::string::npos) << r.err;
    }
}

TEST(TraceLines, GoToAFifoThatHasAReader) {
    TempDir tmp;
    const std::string fifo = tmp.path("trace-fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader is there before the runner opens the FIFO; it is slow to start and holds
    // little, so the runner must wait for it as a writer to any pipe does.
    int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ::fcntl(fd, F_SETPIPE_SZ, 4096);
    // Tells the reader whether an end of file is the real end. Reading a FIFO that no writer has
    // opened yet also returns 0, so before the run is over a 0 means only "nothing yet".
    std::atomic<bool> ran{false};
    std::string got;
    std::thread reader([&] {
        // Leaves the runner time to fill the small pipe before anything is taken out of it, so
        // that it really meets a full pipe.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        char buffer[4096];
        // Ten seconds at most: a runner that never closes its end fails the test, not hangs it.
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10); std::chrono::steady_clock::now() < until;) {
            // The descriptor does not block, so there are three outcomes: data, 0 when no writer
            // has the FIFO open, and -1, usually because it is empty for the moment. The last
            // case, and a 0 before the run is over, lead to a nap of one millisecond and another
            // try.
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 && ran) break;  // the runner is done and closed its end
            else std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const std::string walkthrough = std::string(ESCAPE_ROOM_ASSET_DIR) + "/scene/walkthrough.txt";
    Result r = replay({"--input", walkthrough, "--trace", fifo});
    // Set only after the runner has returned, then the reader is joined so that `got` is complete
    // and no longer written to when it is compared. The descriptor is closed after that, since the
    // reader uses it until the end.
    ran = true;
    reader.join();
    ::close(fd);
    EXPECT_EQ(r.status, 0) << r.err;
    Result direct = replay({"--input", walkthrough, "--trace", "-"});
    // Shows that the trace was larger than the 4096 bytes asked for as the pipe's size, so the
    // comparison below covers a writer that had to wait and not just one buffer that fitted.
    EXPECT_GT(got.size(), 4096u);
    // The same input traced to standard output must give the same bytes. This relies on two runs
    // of the walkthrough producing identical traces.
    EXPECT_EQ(got, direct.out);
}

// Millions of bad lines are not millions of messages: 100 are said, then how many more.
TEST(BadInput, AtMost100ProblemsAreSaidThenHowManyMore) {
    // The text brings its own newline, so n copies are n lines and, with a bad line, n problems.
    auto lines = [](const std::string& text, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += text;
        return s;
    };
    struct BoundCase {
        const char* what;
        std::string settings, input;
        std::vector<std::string> args;
        std::string lastProblem;  // the 100th message said
        std::string more;         // the line after it; "" for none
    };
    // The limit covers all inputs together, with bad options first, then settings, then input. For
    // 60 and 60 bad lines, the settings take 60 places and the input the other 40, so the last one
    // said is INPUT:40 and 120 - 100 = 20 remain. A bad option takes one place itself, which
    // leaves 99 of 150 input lines said and 51 over. Exactly 100 problems must give no closing
    // line.
    const std::vector<BoundCase> cases = {
        {"1000 bad input lines", "", lines("x\n", 1000), {}, "INPUT:100: expected a frame number", "... and 900 more problems"},
        {"1000 bad settings lines", lines("x\n", 1000), "", {}, "SETTINGS:100: expected `key = value`", "... and 900 more problems"},
        {"exactly 100 bad input lines", "", lines("x\n", 100), {}, "INPUT:100: expected a frame number", ""},
        {"60 bad settings and 60 bad input lines", lines("bogus = 1\n", 60), lines("x\n", 60), {},
         "INPUT:40: expected a frame number", "... and 20 more problems"},
        {"150 taps on no object", "", lines("1 tap Nowhere\n", 150), {}, "INPUT:100: tap: no object path", "... and 50 more problems"},
        {"a bad option and 150 bad input lines", "", lines("x\n", 150), {"--bogus"}, "INPUT:99: expected a frame number",
         "... and 51 more problems"},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        std::vector<std::string> args{"--scene", tmp.write("s.json", kScene)};
        std::string settings = c.settings.empty() ? "" : tmp.write("settings.txt", c.settings);
        std::string input = c.input.empty() ? "" : tmp.write("input.txt", c.input);
        if (!settings.empty()) args.insert(args.end(), {"--settings", settings});
        if (!input.empty()) args.insert(args.end(), {"--input", input});
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = replay(args);
        EXPECT_EQ(r.status, 2);
        // One message per line, so the index gives the place of a problem: said[99] is the
        // hundredth and said[100], if there is one, the closing count. This holds only once the
        // usage lines are removed below.
        std::vector<std::string> said = platform::splitLines(r.err);
        // The usage that follows a bad option is no problem.
        std::erase_if(said, [](const std::string& l) { return l.starts_with("usage:") || l.starts_with("       "); });
        // An ASSERT, because the lines below index said[99] and said[100] and must not run on a
        // shorter list.
        ASSERT_EQ(said.size(), c.more.empty() ? 100u : 101u) << r.err;
        std::string last = c.lastProblem;
        // Swaps the placeholder at the start for the real path: INPUT is 5 characters long and
        // SETTINGS 8. Every `lastProblem` has to begin with one of the two, since the else branch
        // cuts 8 characters without looking.
        if (last.starts_with("INPUT")) last.replace(0, 5, input);
        else last.replace(0, 8, settings);
        EXPECT_TRUE(said[99].starts_with(last)) << said[99];
        if (!c.more.empty()) {
            EXPECT_EQ(said[100], c.more);
        }
    }
}

}  // namespace
