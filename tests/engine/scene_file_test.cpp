#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/fields.h"
#include "platform/headless/replay.h"
#include "tests/engine/scene_fixture.h"

using namespace engine;

namespace {

class Lamp : public Script {
public:
    bool on = false;
    const Sprite* look = nullptr;
    const SoundClip* click = nullptr;
    void Toggle() { on = !on; }
    static void describe(ClassBuilder<Lamp>& c) {
        c.sceneSet("on", &Lamp::on)
            .sceneSet("look", &Lamp::look)
            .sceneSet("click", &Lamp::click)
            .method<&Lamp::Toggle>("Toggle")
            .handler<&Lamp::Touched>("Touched");
    }

private:
    void Touched() {}
};

// Looks up the tag "Target" and its own child "Eye".
class Seeker : public Script {
public:
    static void describe(ClassBuilder<Seeker>& c) { c.tags({"Target"}).paths({"Eye"}); }
};

class Linker : public Script {
public:
    SceneObject* other = nullptr;
    UIText* label = nullptr;
    static void describe(ClassBuilder<Linker>& c) { c.sceneSet("other", &Linker::other).sceneSet("label", &Linker::label); }
};

const ScriptRegistry& registry() {
    static const ScriptRegistry r = [] {
        ScriptRegistry reg;
        reg.add<Lamp>("Lamp");
        reg.add<Seeker>("Seeker");
        reg.add<Linker>("Linker");
        return reg;
    }();
    return r;
}

// A scene with a few assets around an object list.
std::string scene(const std::string& objects) {
    return R"({"name": "t", "assets": {"sheets": {"UI": {"regions": {"Panel": [800, 900]}}},
               "sounds": {"Click": {"file": "sound/Click.wav"}}}, "objects": [)" +
           objects + "]}";
}

const char* kLamp = R"({"name": "L", "scripts": {"Lamp": {"on": true, "look": "UI[Panel]", "click": "Click"}}})";

std::vector<std::string> problemsOf(const std::string& text) {
    SceneHost host;
    Settings settings;
    host.settings = &settings;
    try {
        SceneDocument doc = parseSceneText(text, "scene.json", ".");
        buildScene(doc, registry(), host);
    } catch (const SceneError& e) {
        return e.problems();
    }
    return {};
}

}  // namespace

TEST(SceneFile, AWellFormedSceneLoads) {
    std::string good = scene(std::string(kLamp) + R"(,
      {"name": "S", "scripts": {"Seeker": {}}, "children": [{"name": "Eye"}]},
      {"name": "T", "tag": "Target", "sprite": "UI[Panel]"},
      {"name": "K", "scripts": {"Linker": {"other": "/T", "label": "/Canvas/Text"}}},
      {"name": "Canvas", "canvas": {}, "children": [
        {"name": "Text", "rect": [100, 100], "text": {"text": "x"}},
        {"name": "Btn", "rect": [100, 100], "button": {"method": "Lamp.Toggle", "target": "/L"}}]})");
    EXPECT_EQ(problemsOf(good), std::vector<std::string>{});
}

TEST(SceneFile, EachBrokenSceneGetsAClearMessage) {
    struct Case {
        const char* name;
        std::string text;
        std::string message;  // a part of the one problem reported
    };
    const std::string button = R"({"name": "Canvas", "canvas": {}, "children": [{"name": "Btn", "rect": [100, 100],
                                  "button": {"method": ")";
    const Case cases[] = {
        {"malformed JSON", "{\n  \"objects\": [\n    {\"name\": \"A\",}\n  ]\n}", "scene.json: line 3, column 18: malformed JSON"},
        {"unknown script type", scene(R"({"name": "A", "scripts": {"Lantern": {}}})"),
         "scene.json: /A: unknown script type \"Lantern\""},
        {"unknown field", scene(R"({"name": "A", "scripts": {"Lamp": {"on": true, "look": null, "click": null, "bright": 1}}})"),
         "scene.json: /A: Lamp.bright: unknown field"},
        {"mistyped field", scene(R"({"name": "A", "scripts": {"Lamp": {"on": "yes", "look": null, "click": null}}})"),
         "scene.json: /A: Lamp.on: expected true or false"},
        {"scene-set field not set", scene(R"({"name": "A", "scripts": {"Lamp": {"look": null, "click": null}}})"),
         "scene.json: /A: Lamp.on: scene-set bool field is not set"},
        {"missing sprite of an object", scene(R"({"name": "A", "sprite": "UI[Door]"})"),
         "scene.json: /A: no sprite named \"UI[Door]\""},
        {"missing sprite of a field", scene(R"({"name": "A", "scripts": {"Lamp": {"on": true, "look": "UI[Door]", "click": null}}})"),
         "scene.json: /A: Lamp.look: no sprite named \"UI[Door]\""},
        {"missing sound clip", scene(R"({"name": "A", "scripts": {"Lamp": {"on": true, "look": null, "click": "Bang"}}})"),
         "scene.json: /A: Lamp.click: no sound clip named \"Bang\""},
        {"object reference to nothing", scene(R"({"name": "A", "scripts": {"Linker": {"other": "/Nowhere", "label": null}}})"),
         "scene.json: /A: Linker.other: no object at \"/Nowhere\""},
        {"object reference without the component", scene(R"({"name": "A", "scripts": {"Linker": {"other": null, "label": "/A"}}})"),
         "scene.json: /A: Linker.label: \"/A\" has no UI text"},
        {"duplicate tag", scene(R"({"name": "A", "tag": "Target"}, {"name": "B", "tag": "Target"})"),
         "scene.json: /B: tag \"Target\" is also carried by /A"},
        {"a looked-up tag no object carries", scene(R"({"name": "S", "scripts": {"Seeker": {}}, "children": [{"name": "Eye"}]})"),
         "scene.json: /S: Seeker: looks up tag \"Target\", which no object carries"},
        {"a looked-up child the scene lacks",
         scene(R"({"name": "S", "scripts": {"Seeker": {}}, "children": [{"name": "Ear"}]}, {"name": "T", "tag": "Target"})"),
         "scene.json: /S: Seeker: looks up \"Eye\" from its object, which the scene lacks"},
        {"button bound to a missing method", scene(std::string(kLamp) + "," + button + R"(Lamp.Explode", "target": "/L"}}]})"),
         "scene.json: /Canvas/Btn: script Lamp has no public method Explode for a button"},
        {"button bound to a non-public method", scene(std::string(kLamp) + "," + button + R"(Lamp.Touched", "target": "/L"}}]})"),
         "scene.json: /Canvas/Btn: script Lamp has no public method Touched for a button"},
        {"button target without the script", scene(std::string(kLamp) + "," + button + R"(Lamp.Toggle"}}]})"),
         "scene.json: /Canvas/Btn: button target /Canvas/Btn has no script Lamp"},
        {"unknown object key", scene(R"({"name": "A", "colour": [1, 0, 0]})"), "scene.json: /A: unknown object key \"colour\""},
        {"siblings of one name", scene(R"({"name": "P", "children": [{"name": "C"}, {"name": "C"}]})"),
         "scene.json: /P/C: two objects have this path"},
        {"roots of one name", scene(R"({"name": "A"}, {"name": "A"})"), "scene.json: /A: two objects have this path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> problems = problemsOf(c.text);
        ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
        EXPECT_NE(problems[0].find(c.message), std::string::npos) << problems[0];
    }
}

TEST(SceneFile, EveryProblemIsReportedAtOnce) {
    // Problems of objects, of scripts and of lookups together.
    std::string text = scene(R"(
      {"name": "A", "tag": "Twin", "sprite": "UI[Door]"},
      {"name": "B", "tag": "Twin", "colour": 1},
      {"name": "C", "scripts": {"Lamp": {"on": 1, "look": null, "bright": 2}, "Lantern": {}}},
      {"name": "S", "scripts": {"Seeker": {}}},
      {"name": "Canvas", "canvas": {}, "children": [{"name": "Btn", "rect": [100, 100],
        "button": {"method": "Lamp.Explode", "target": "/C"}}]})");
    const std::vector<std::string> expected = {
        "/A: no sprite named \"UI[Door]\"",
        "/B: tag \"Twin\" is also carried by /A",
        "/B: unknown object key \"colour\"",
        "/C: Lamp.on: expected true or false",
        "/C: Lamp.bright: unknown field",
        "/C: Lamp.click: scene-set sound clip field is not set",
        "/C: unknown script type \"Lantern\"",
        "/S: Seeker: looks up tag \"Target\"",
        "/S: Seeker: looks up \"Eye\"",
        "/Canvas/Btn: script Lamp has no public method Explode",
    };
    std::vector<std::string> problems = problemsOf(text);
    EXPECT_EQ(problems.size(), expected.size()) << ::testing::PrintToString(problems);
    for (const std::string& e : expected) {
        bool found = false;
        for (const std::string& p : problems) found = found || p.find(e) != std::string::npos;
        EXPECT_TRUE(found) << "missing: " << e;
    }
}

// ---- the replay runner on bad input ----

namespace {

std::string writeFile(const std::string& name, const std::string& text) {
    std::string path = ::testing::TempDir() + "/" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
    std::ofstream(path) << text;
    return path;
}

const char* kGoodScene = R"({"name": "t", "objects": [{"name": "A"}]})";

}  // namespace

TEST(ReplayRunner, BadInputExitsWithStatusTwoAndSaysWhy) {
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
        std::vector<std::string> args = {"--headless", "--scene", writeFile("scene.json", c.scene), "--frames", "5"};
        if (!c.input.empty()) {
            args.push_back("--input");
            args.push_back(writeFile("input.txt", c.input));
        }
        if (!c.settings.empty()) {
            args.push_back("--settings");
            args.push_back(writeFile("settings.txt", c.settings));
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
    std::string scenePath = writeFile("scene.json", R"({"name": "t", "objects": [{"name": "A", "colour": 1}]})");
    std::string errPath = ::testing::TempDir() + "/replay_binary_err.txt";
    std::string command = std::string("'") + ESCAPE_ROOM_BINARY + "' --headless --scene '" + scenePath + "' 2>'" + errPath +
                          "' >/dev/null";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::ifstream f(errPath);
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_NE(ss.str().find("unknown object key \"colour\""), std::string::npos) << ss.str();
}
