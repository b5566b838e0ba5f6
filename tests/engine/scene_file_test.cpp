/*
 * Feeds small scenes written as JSON text to the scene parser and builder and checks the problems
 * they report. The path is the same throughout: a test puts an object list inside a common
 * wrapper, problemsOf parses and builds it against a registry of four script classes, and a thrown
 * SceneError comes back as its list of messages. An empty list stands for a scene that loaded. The
 * script classes serve through their descriptions, which tell the loader what fields must be set,
 * what lookups must succeed and what a button may call. No frame is run here.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/fields.h"
#include "tests/engine/scene_fixture.h"

using namespace engine;

namespace {

// Gives the loader one scene-set field of three kinds (bool, sprite, sound clip), a method a
// button may call and a handler it may not.
class Lamp : public Script {
public:
    bool on = false;
    const Sprite* look = nullptr;
    const SoundClip* click = nullptr;
    void Toggle() { on = !on; }
    static void describe(ClassBuilder<Lamp>& c) {
        // A sceneSet field has to appear in the scene: leaving out "on" is reported as "scene-set
        // bool field is not set". An explicit null is accepted for the two asset pointers, and the
        // broken scenes below use it to keep those fields out of the way.
        c.sceneSet("on", &Lamp::on)
            .sceneSet("look", &Lamp::look)
            .sceneSet("click", &Lamp::click)
            .method<&Lamp::Toggle>("Toggle")
            .handler<&Lamp::Touched>("Touched");
    }

private:
    // Private, but describe is a member and so may take its address. It is registered as a handler
    // and not as a method, so a button bound to Lamp.Touched is refused with the same message as
    // one bound to a name that does not exist.
    void Touched() {}
};

// Looks up the tag "Target" and its own child "Eye".
class Seeker : public Script {
public:
    SceneObject* target = nullptr;
    SceneObject* eye = nullptr;
    static void describe(ClassBuilder<Seeker>& c) {
        // The tag is looked for in the scene at large, the path from the object that carries the
        // script. The two are checked separately, so a scene that lacks both gets two messages.
        c.find("target", &Seeker::target, byTag("Target")).find("eye", &Seeker::eye, byPath("Eye"));
    }
};

// Takes more than the object from what it finds: the Lamp script on "Target" (beside the
// object itself, under one tag), and the UI text of "Label", kept out of the dump.
class Finder : public Script {
public:
    SceneObject* target = nullptr;
    Lamp* lamp = nullptr;
    UIText* label = nullptr;
    bool filledAtStart = false;
    void start() override { filledAtStart = target && lamp && label; }
    static void describe(ClassBuilder<Finder>& c) {
        // target and lamp share a tag but ask for different things. If no object carries the tag,
        // the two lookups yield one message between them; if the tagged object lacks a Lamp, the
        // lookup of the object itself succeeds and the one for the script is reported.
        c.find("target", &Finder::target, byTag("Target"))
            .find("lamp", &Finder::lamp, byTag("Target"))
            .uses(&Finder::label, byTag("Label"));
    }
};

// References that the scene spells out as object paths, one to an object and one to a component on
// it. A path to an object without UI text is a different problem from a path to nothing, and null
// is accepted for both fields.
class Linker : public Script {
public:
    SceneObject* other = nullptr;
    UIText* label = nullptr;
    static void describe(ClassBuilder<Linker>& c) { c.sceneSet("other", &Linker::other).sceneSet("label", &Linker::label); }
};

const ScriptRegistry& registry() {
    // Classes and names are paired by position, so the two lists must keep the same order. The
    // registry is built in the first call and shared by the later ones.
    return enginetest::registryOf<Lamp, Seeker, Finder, Linker>(
        "Lamp", "Seeker", "Finder", "Linker");
}

// A scene with a few assets around an object list.
std::string scene(const std::string& objects) {
    // The argument lands between the brackets of the "objects" array, so it may be one object or
    // several separated by commas. The assets define one sprite, UI[Panel], and one sound clip,
    // Click; the broken scenes get a missing asset by naming something else, such as UI[Door] or
    // Bang.
    return R"({"name": "t", "assets": {"sheets": {"UI": {"regions": {"Panel": [800, 900]}}},
               "sounds": {"Click": {"file": "sound/Click.wav"}}}, "objects": [)" +
           objects + "]}";
}

// An object at /L with all of Lamp's scene-set fields filled, so that it adds no problem of its
// own to a case that needs a button target.
const char* kLamp = R"({"name": "L", "scripts": {"Lamp": {"on": true, "look": "UI[Panel]", "click": "Click"}}})";

// Parsing and building share one try block, so a SceneError from either ends up as the same list.
// Other exceptions pass through and fail the test. The host and its settings are new in every
// call, which keeps one case from affecting the next.
std::vector<std::string> problemsOf(const std::string& text) {
    SceneHost host;
    Settings settings;
    host.settings = &settings;
    try {
        // The second argument is the name that the messages start with, as in "scene.json: /A:
        // ...".
        SceneDocument doc = parseSceneText(text, "scene.json", ".");
        buildScene(doc, registry(), host);
    } catch (const SceneError& e) {
        return e.problems();
    }
    return {};
}

}  // namespace

// The counterpart to the broken scenes below: the same constructs, used correctly. Some references
// point forward in the file (the Linker on /K names /Canvas/Text, and the Seeker needs the tag on
// /T), so they cannot be resolved while their own object is being read.
TEST(SceneFile, AWellFormedSceneLoads) {
    std::string good = scene(std::string(kLamp) + R"(,
      {"name": "S", "scripts": {"Seeker": {}}, "children": [{"name": "Eye"}]},
      {"name": "T", "tag": "Target", "sprite": "UI[Panel]"},
      {"name": "K", "scripts": {"Linker": {"other": "/T", "label": "/Canvas/Text"}}},
      {"name": "Canvas", "canvas": {}, "children": [
        {"name": "Text", "rect": [100, 100], "text": {"text": "x"}},
        {"name": "Btn", "rect": [100, 100], "button": {"method": "Lamp.Toggle", "target": "/L"}}]})");
    // Comparing with an empty list, rather than checking a size, makes a failure print the
    // unexpected messages.
    EXPECT_EQ(problemsOf(good), std::vector<std::string>{});
}

// Each case has one fault and must yield one problem, so a fault may not set off follow-up
// messages. A Lamp whose "look" names a missing sprite, for instance, is reported for the sprite
// and not also for an unset field.
TEST(SceneFile, EachBrokenSceneGetsAClearMessage) {
    struct Case {
        const char* name;
        std::string text;
        std::string message;  // a part of the one problem reported
    };
    // Ends inside the value of "method". A case continues with the method's name and closing
    // quote, adds a target if it wants one, and then closes the button, Btn, the child list and
    // the canvas with }}]}.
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
        {"a looked-up tag whose object lacks the script taken",
         scene(R"({"name": "F", "scripts": {"Finder": {}}}, {"name": "T", "tag": "Target"},
                  {"name": "Canvas", "canvas": {}, "children": [{"name": "L", "tag": "Label", "rect": [1, 1], "text": {}}]})"),
         "scene.json: /F: Finder: looks up tag \"Target\", whose object /T has no Lamp script"},
        {"a looked-up tag whose object lacks the component taken",
         scene(std::string(kLamp) + R"(, {"name": "F", "scripts": {"Finder": {}}}, {"name": "T", "tag": "Target",
                  "scripts": {"Lamp": {"on": true, "look": null, "click": null}}}, {"name": "Lbl", "tag": "Label"})"),
         "scene.json: /F: Finder: looks up tag \"Label\", whose object /Lbl has no UI text"},
        {"one message for a missing tag that two members share",
         scene(R"({"name": "F", "scripts": {"Finder": {}}}, {"name": "Canvas", "canvas": {}, "children": [
                  {"name": "L", "tag": "Label", "rect": [1, 1], "text": {}}]})"),
         "scene.json: /F: Finder: looks up tag \"Target\", which no object carries"},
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
        // Has to be an ASSERT: with an empty list, the access to problems[0] below would be out of
        // range.
        ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
        // A search rather than an equality, so a message may say more after the expected part.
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
    // The field "on" is present with a wrong type, so it counts as mistyped and not as unset too,
    // while "click" is absent and counts as unset. A doubled tag is blamed on the later object,
    // /B. The button's method is still checked although its target /C has a faulty Lamp.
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
    // The count closes the gap that the search below leaves: ten fragments found among ten
    // messages rule out an additional or repeated one.
    EXPECT_EQ(problems.size(), expected.size()) << ::testing::PrintToString(problems);
    // Searching through the whole list leaves the order of the messages open.
    for (const std::string& e : expected) {
        bool found = false;
        for (const std::string& p : problems) found = found || p.find(e) != std::string::npos;
        EXPECT_TRUE(found) << "missing: " << e;
    }
}

// Positions and scales multiply down the tree: the load refuses a file that would put a
// world position or scale past 1e9 (where products of them stop being finite floats), once
// for the topmost object beyond, and takes what stays within, rotated or not.
TEST(SceneFile, WorldPositionsAndScalesStayWithinReach) {
    struct Case {
        const char* name;
        std::string objects;
        // Empty when the objects have to load.
        std::vector<std::string> problems;  // parts of each problem, in order
    };
    const std::string farScale = "scale (its own times its parents') is beyond 1e9";
    const std::string farPosition = "position (through its parents' positions and scales) lies beyond 1e9 from the origin";
    // The expected results follow the largest factor of each level, whichever axis it is on. Down
    // three levels that is 1e4 * 1e4 = 1e8 at B, still within, and 1e8 * 20 = 2e9 at C; D, below
    // C, gets no message. A child 2e4 up under a parent scaled 1e5 along x counts as 2e9. A
    // position of 8e8 on two axes is about 1.13e9 long. The limit itself is allowed: 1e9 loads,
    // and so do 3e4 * 3e4 = 9e8 and 1e4 * 5e4 = 5e8.
    const Case cases[] = {
        {"a scale past 1e9", R"({"name": "A", "scale": [1, 3e38, 1]})", {"/A: " + farScale}},
        {"a negative scale past 1e9", R"({"name": "A", "scale": [-2e9, 1, 1]})", {"/A: " + farScale}},
        {"a position past 1e9", R"({"name": "A", "position": [0, 0, -1.5e9]})", {"/A: " + farPosition}},
        {"a position within 1e9 on each axis, beyond it in length", R"({"name": "A", "position": [8e8, 8e8, 0]})",
         {"/A: " + farPosition}},
        {"scales multiplied down three levels",
         R"({"name": "A", "scale": [1e4, 1, 1], "children": [{"name": "B", "scale": [1, 1e4, 1],
             "children": [{"name": "C", "scale": [20, 1, 1], "children": [{"name": "D", "scale": [1e30, 1, 1]}]}]}]})",
         {"/A/B/C: " + farScale}},
        {"a child's position through its parent's scale",
         R"({"name": "A", "scale": [1e5, 1, 1], "children": [{"name": "B", "position": [0, 2e4, 0]}]})",
         {"/A/B: " + farPosition}},
        {"rotated parents reach no further", R"({"name": "A", "euler": [30, 45, 60], "scale": [1e4, 1e4, 1e4],
             "children": [{"name": "B", "position": [5e4, 0, 0], "euler": [0, 90, 0]}]})",
         {}},
        {"large but within", R"({"name": "A", "position": [1e9, 0, 0], "scale": [1e9, 1e-9, 1]},
             {"name": "B", "scale": [3e4, 3e4, 3e4], "children": [{"name": "C", "scale": [3e4, 1, 1]}]})",
         {}},
        {"each of two roots", R"({"name": "A", "scale": [2e9, 1, 1]}, {"name": "B", "position": [2e9, 0, 0]})",
         {"/A: " + farScale, "/B: " + farPosition}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> problems = problemsOf(scene(c.objects));
        ASSERT_EQ(problems.size(), c.problems.size()) << ::testing::PrintToString(problems);
        // Compared index by index, so here the order counts: with two faulty roots, /A must come
        // before /B.
        for (std::size_t i = 0; i < problems.size(); ++i)
            EXPECT_NE(problems[i].find("scene.json: " + c.problems[i]), std::string::npos) << problems[i];
    }
}
