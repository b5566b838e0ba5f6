// A class description's lookups without a member or with one member for two dumped names,
// reaching the scene's one script of a class, and array fields under numbered scene keys:
// what the engine fills, what the loader reports and what the dump shows.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/fields.h"
#include "tests/engine/scene_fixture.h"

using namespace engine;
using enginetest::TestEngine;

namespace {

// Something to be looked up. An empty description is enough for a class to be registered, found
// and shown in a dump by its object's path.
class Target : public Script {
public:
    static void describe(ClassBuilder<Target>&) {}
};

// The scene's one Lone, found by its tag.
class Lone : public Script {
public:
    // Reacher's single<Lone> names neither tag nor path; the class being looked for says here
    // where it is found.
    static Lookup where() { return byTag("Lone"); }
    static void describe(ClassBuilder<Lone>&) {}
};

// Every way of declaring a reference without a member of its own for the object.
class Reacher : public Script {
public:
    // Backs three names in the dump: its object as "box", the script itself as "boxScript", and
    // the same pointer again as the plain state "after".
    Target* boxScript = nullptr;
    const Target* reachedAtStart = nullptr;
    // Picks the lookup by class, using the one declared with reaches. boxScript is a Target as
    // well, but the result here is the script on ../T, not the one on the box.
    void start() override { reachedAtStart = &the<Target>(); }
    // Valid once the engine has filled the lookups; a call before that ends the program.
    const Lone& lone() const { return the<Lone>(); }
    // The description declares no Reacher, so this ends the program even after start(), although
    // the object itself carries such a script.
    void ReachUndeclared() { the<Reacher>(); }
    static void describe(ClassBuilder<Reacher>& c) {
        // The order of these calls is the order of the names in the dump. Where two names are
        // given, the first shows the object and the second the script on it; the nullptr passed to
        // single leaves the object's name out, so Lone appears as LoneScript alone. The method
        // adds nothing to the dump.
        c.find("box", "boxScript", &Reacher::boxScript, byTag("Box"))
            .shows("shown", byPath("../Shown"))
            .reaches<Target>("target", "targetScript", byPath("../T"))
            .state("after", &Reacher::boxScript)
            .single<Lone>(nullptr, "LoneScript")
            .method<&Reacher::ReachUndeclared>("ReachUndeclared");
    }
};

// Array fields under numbered keys: digits in the dump order of a keypad, padded numbers
// from 1, and numbers inside a key.
class Numbered : public Script {
public:
    std::array<int, 3> d{};
    std::array<int, 12> s{};
    std::array<int, 2> pole{};
    static void describe(ClassBuilder<Numbered>& c) {
        // The # signs mark where the number goes. With a list, a number is itself the index and
        // the list gives the dump order: {1, 2, 0} dumps d1, d2, d0, and d0 is d[0]. With a single
        // starting number, the index is the number less the start: "s##" from 1 makes s01 the
        // element s[0] and s12 the element s[11].
        c.sceneSetEach("d#", &Numbered::d, {1, 2, 0}).sceneSetEach("s##", &Numbered::s, 1).sceneSetEach("pole#u", &Numbered::pole, 1);
    }
};

// Numbered references: two targets by path, dumped; three places by tag, kept out of the dump.
class Each : public Script {
public:
    std::array<Target*, 2> target{};
    std::array<SceneObject*, 3> place{};
    static void describe(ClassBuilder<Each>& c) {
        // The number goes into the path or tag as well as into the dumped name. Counting from 1,
        // target[0] is found at ../T1; counting from 0, place[2] is found by the tag place02. The
        // two arrays are also filled at different times: place when the scene is built, target
        // just before start().
        c.findEach("T#", &Each::target, byPath("../T#"), 1).usesEach(&Each::place, byTag("place##"), 0);
    }
};

const ScriptRegistry& registry() {
    static const ScriptRegistry r = [] {
        ScriptRegistry reg;
        reg.add<Target>("Target");
        reg.add<Lone>("Lone");
        reg.add<Reacher>("Reacher");
        reg.add<Numbered>("Numbered");
        reg.add<Each>("Each");
        return reg;
    }();
    return r;
}

// R (under P, inactive until set) reaches the box by tag, P/Shown and P/T by path, and
// the Lone by its tag.
const char* kReacherScene = R"({"name": "t", "objects": [
  {"name": "Box", "tag": "Box", "scripts": {"Target": {}}},
  {"name": "Single", "tag": "Lone", "scripts": {"Lone": {}}},
  {"name": "P", "children": [
    {"name": "Shown"},
    {"name": "T", "scripts": {"Target": {}}},
    {"name": "R", "active": false, "scripts": {"Reacher": {}}}]}]})";

// Loads the text without an engine and returns the problems, or an empty list if there are none.
std::vector<std::string> problemsOf(const std::string& text) {
    SceneHost host;
    Settings settings;
    host.settings = &settings;
    try {
        buildScene(parseSceneText(text, "scene.json", "."), registry(), host);
    } catch (const SceneError& e) {
        return e.problems();
    }
    return {};
}

// Takes a new dump in each call, so the result shows the script as it is at that moment. A path
// that no object has gives null.
Json scriptDump(TestEngine& t, const std::string& path, const std::string& cls) {
    // Needs a name of its own: the loop walks a part of the dump by reference, and a temporary
    // dump could be gone before the loop starts.
    const Json dump = t.engine.dump();
    for (const Json& o : dump["objects"])
        if (o["path"] == path) return o["scripts"][cls];
    return nullptr;
}

// Keeps the order in which the JSON object yields its keys, because the tests compare it with the
// order of declaration.
std::vector<std::string> keysOf(const Json& fields) {
    std::vector<std::string> keys;
    for (auto& [k, v] : fields.items()) keys.push_back(k);
    return keys;
}

}  // namespace

// R is inactive in the scene, which separates loading from starting: the first run leaves its
// lookups empty, and the run after setActive(true) fills them and calls start(). The names are in
// the dump from the beginning, with null as their value until then.
TEST(Lookups, WithoutAMemberAreFilledJustBeforeStartAndDumpTheirObjectsPaths) {
    TestEngine t(registry(), kReacherScene);
    Reacher& r = t.script<Reacher>("/P/R");
    t.run();
    const Json before = scriptDump(t, "/P/R", "Reacher");
    EXPECT_EQ(keysOf(before), (std::vector<std::string>{"box", "boxScript", "shown", "target", "targetScript", "after", "LoneScript"}))
        << "every declared name in the order declared";
    for (auto& [name, value] : before.items()) EXPECT_TRUE(value.is_null()) << name << " before start";

    t.object("/P/R").setActive(true);
    t.run();
    EXPECT_EQ(r.boxScript, &t.script<Target>("/Box")) << "one member for two names";
    EXPECT_EQ(r.reachedAtStart, &t.script<Target>("/P/T")) << "reached in start(), filled just before it";
    EXPECT_EQ(&r.lone(), &t.script<Lone>("/Single")) << "the scene's one Lone, found as Lone::where() says";
    // A script is dumped as the path of the object that carries it, which is why "box" and
    // "boxScript" read the same.
    EXPECT_EQ(scriptDump(t, "/P/R", "Reacher"), Json::parse(R"({"box": "/Box", "boxScript": "/Box", "shown": "/P/Shown",
        "target": "/P/T", "targetScript": "/P/T", "after": "/Box", "LoneScript": "/Single"})"));
}

// The two mistakes have messages of their own. While R is inactive, even a declared lookup is too
// early; once it has started, asking for a class missing from the description still fails.
// EXPECT_DEATH runs its statement in a child process, so the test goes on with R intact after the
// first one.
TEST(Lookups, ReachingAScriptTheClassDidNotDeclareOrBeforeStartStopsTheProgram) {
    TestEngine t(registry(), kReacherScene);
    t.run();
    Reacher& r = t.script<Reacher>("/P/R");
    // The .* leaves room for a qualifier in front of the class name, since these classes live in
    // an unnamed namespace.
    EXPECT_DEATH(r.lone(), "Reacher reaches its .*Lone before the engine has filled its lookups");
    t.object("/P/R").setActive(true);
    t.run();
    EXPECT_DEATH(r.ReachUndeclared(), "Reacher reaches a .*Reacher script, which its class description does not declare");
}

TEST(Lookups, WithoutAMemberAreCheckedAtLoadLikeFinds) {
    struct Case {
        const char* scene;
        const char* message;
    };
    // Each scene is kReacherScene with one thing taken away: the object Shown, the Target script
    // on T, the Target script on Box, and the object tagged Lone. R is active in them, but nothing
    // is run, so the problems have to come from the load itself.
    const Case cases[] = {
        {R"({"name": "t", "objects": [{"name": "Box", "tag": "Box", "scripts": {"Target": {}}},
           {"name": "Single", "tag": "Lone", "scripts": {"Lone": {}}},
           {"name": "P", "children": [{"name": "T", "scripts": {"Target": {}}}, {"name": "R", "scripts": {"Reacher": {}}}]}]})",
         "/P/R: Reacher: looks up \"../Shown\" from its object, which the scene lacks"},
        {R"({"name": "t", "objects": [{"name": "Box", "tag": "Box", "scripts": {"Target": {}}},
           {"name": "Single", "tag": "Lone", "scripts": {"Lone": {}}},
           {"name": "P", "children": [{"name": "Shown"}, {"name": "T"}, {"name": "R", "scripts": {"Reacher": {}}}]}]})",
         "/P/R: Reacher: looks up \"../T\", whose object /P/T has no Target script"},
        {R"({"name": "t", "objects": [{"name": "Box", "tag": "Box"},
           {"name": "Single", "tag": "Lone", "scripts": {"Lone": {}}},
           {"name": "P", "children": [{"name": "Shown"}, {"name": "T", "scripts": {"Target": {}}}, {"name": "R", "scripts": {"Reacher": {}}}]}]})",
         "/P/R: Reacher: looks up tag \"Box\", whose object /Box has no Target script"},
        {R"({"name": "t", "objects": [{"name": "Box", "tag": "Box", "scripts": {"Target": {}}},
           {"name": "P", "children": [{"name": "Shown"}, {"name": "T", "scripts": {"Target": {}}}, {"name": "R", "scripts": {"Reacher": {}}}]}]})",
         "/P/R: Reacher: looks up tag \"Lone\", which no object carries"},
    };
    EXPECT_EQ(problemsOf(kReacherScene), std::vector<std::string>{});
    for (const Case& c : cases) {
        const std::vector<std::string> problems = problemsOf(c.scene);
        ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
        EXPECT_NE(problems[0].find(c.message), std::string::npos) << problems[0];
    }
}

TEST(NumberedFields, EachSceneKeySetsItsElementAndTheDumpListsTheKeysInOrder) {
    std::string fields = R"("d1": 1, "d2": 2, "d0": 100, "pole1u": 41, "pole2u": 42)";
    // Adds s01 to s12 with the values 201 to 212. Each entry brings its own leading comma, as the
    // text before it already holds fields.
    for (int n = 1; n <= 12; ++n) fields += ", \"" + numberedKey("s##", n) + "\": " + std::to_string(200 + n);
    TestEngine t(registry(), R"({"name": "t", "objects": [{"name": "N", "scripts": {"Numbered": {)" + fields + "}}}]}");
    t.run();
    const Numbered& n = t.script<Numbered>("/N");
    EXPECT_EQ(n.d, (std::array<int, 3>{100, 1, 2})) << "d0 is element 0 though listed last";
    EXPECT_EQ(n.s[0], 201);
    EXPECT_EQ(n.s[11], 212);
    EXPECT_EQ(n.pole, (std::array<int, 2>{41, 42}));
    const Json dumped = scriptDump(t, "/N", "Numbered");
    // This is the order of the description, not of the scene: the text above lists the pole keys
    // before the s keys, yet they are dumped last.
    EXPECT_EQ(keysOf(dumped), (std::vector<std::string>{"d1", "d2", "d0", "s01", "s02", "s03", "s04", "s05", "s06", "s07", "s08",
                                                        "s09", "s10", "s11", "s12", "pole1u", "pole2u"}));
    EXPECT_EQ(dumped["d0"], 100);
    EXPECT_EQ(dumped["s10"], 210);
}

TEST(NumberedFields, AKeyLeftOutOrWrongIsReportedUnderItsOwnName) {
    std::string all;
    for (int n = 1; n <= 12; ++n) all += ", \"" + numberedKey("s##", n) + "\": 0";
    // The s and pole fields are complete, so a problem can come only from the d fields passed in.
    auto scene = [&](const std::string& d) {
        return R"({"name": "t", "objects": [{"name": "N", "scripts": {"Numbered": {)" + d + R"(, "pole1u": 1, "pole2u": 2)" + all + "}}}]}";
    };
    // Shows that the fixed part loads without problems before the next two scenes leave out or
    // spoil one key.
    EXPECT_EQ(problemsOf(scene(R"("d1": 1, "d2": 2, "d0": 0)")), std::vector<std::string>{});
    EXPECT_EQ(problemsOf(scene(R"("d1": 1, "d2": 2)")),
              std::vector<std::string>{"scene.json: /N: Numbered.d0: scene-set int field is not set"});
    const std::vector<std::string> wrong = problemsOf(scene(R"("d1": 1, "d2": "two", "d0": 0)"));
    ASSERT_EQ(wrong.size(), 1u) << ::testing::PrintToString(wrong);
    // Given position 0, rfind can match only at the start, so this tests for a prefix and leaves
    // the rest of the message open.
    EXPECT_EQ(wrong[0].rfind("scene.json: /N: Numbered.d2: expected a whole number", 0), 0u) << wrong[0];
}

TEST(NumberedFields, KeysAreThePatternWithItsNumberPadded) {
    struct Case {
        const char* pattern;
        int n;
        const char* key;
    };
    // The number is padded with zeros to as many digits as there are signs, but a longer one is
    // not cut: in "s##", 1 gives s01 and 123 gives s123. A pattern without a sign gets the number
    // at its end, so "k" and 4 give k4.
    const Case cases[] = {{"nd#", 0, "nd0"}, {"s##", 1, "s01"}, {"s##", 12, "s12"}, {"s##", 123, "s123"},
                          {"pole#u", 3, "pole3u"}, {"k", 4, "k4"}};
    for (const Case& c : cases) EXPECT_EQ(numberedKey(c.pattern, c.n), c.key) << c.pattern << " " << c.n;
}

TEST(NumberedFields, NumbersThatDoNotNameEachElementOnceStopTheProgram) {
    // Names element 1 twice and element 0 not at all, so the count of numbers is right and the
    // numbers are not. Short below fails the other way, with two numbers for three elements. Both
    // stay out of registry(), since adding such a class ends the program.
    struct Twice : Script {
        std::array<int, 3> a{};
        static void describe(ClassBuilder<Twice>& c) { c.sceneSetEach("a#", &Twice::a, {1, 1, 2}); }
    };
    struct Short : Script {
        std::array<int, 3> a{};
        static void describe(ClassBuilder<Short>& c) { c.sceneSetEach("a#", &Short::a, {0, 1}); }
    };
    // The program stops inside add, before a scene is involved, so a temporary registry is enough.
    EXPECT_DEATH(ScriptRegistry().add<Twice>("Twice"), "the description of Twice: a#: its numbers must name each element");
    EXPECT_DEATH(ScriptRegistry().add<Short>("Short"), "the description of Short: a#: its numbers must name each element");
}

TEST(NumberedLookups, EachElementIsFoundUnderItsNumberAndDumpedUnderItsName) {
    const std::string scene = R"({"name": "t", "objects": [
      {"name": "place00", "tag": "place00"}, {"name": "place01", "tag": "place01"}, {"name": "place02", "tag": "place02"},
      {"name": "G", "children": [{"name": "T1", "scripts": {"Target": {}}}, {"name": "T2", "scripts": {"Target": {}}},
                                 {"name": "E", "scripts": {"Each": {}}}]}]})";
    TestEngine t(registry(), scene);
    Each& e = t.script<Each>("/G/E");
    EXPECT_EQ(e.place, (std::array<SceneObject*, 3>{&t.object("/place00"), &t.object("/place01"), &t.object("/place02")}))
        << "kept out of the dump: filled when the scene is built";
    EXPECT_EQ(e.target[0], nullptr) << "dumped: filled just before start";
    t.run();
    EXPECT_EQ(e.target, (std::array<Target*, 2>{&t.script<Target>("/G/T1"), &t.script<Target>("/G/T2")}));
    EXPECT_EQ(scriptDump(t, "/G/E", "Each"), Json::parse(R"({"T1": "/G/T1", "T2": "/G/T2"})"));

    std::string lacking = scene;
    // Replaces the first occurrence of a text that must be there: if find fails, replace throws
    // std::out_of_range.
    auto swap = [&](const std::string& from, const std::string& to) { lacking.replace(lacking.find(from), from.size(), to); };
    swap(R"({"name": "T2", "scripts": {"Target": {}}})", R"({"name": "T2"})");
    // Changes the tag and leaves the object's name as place01, so the message that follows shows
    // that the lookup goes by tag and not by name.
    swap(R"("tag": "place01")", R"("tag": "other")");
    // Compared as a whole list, so the messages must also come in the order of the description,
    // the targets before the places. The elements that are still found, T1, place00 and place02,
    // are not mentioned.
    EXPECT_EQ(problemsOf(lacking), (std::vector<std::string>{
                                       "scene.json: /G/E: Each: looks up \"../T2\", whose object /G/T2 has no Target script",
                                       "scene.json: /G/E: Each: looks up tag \"place01\", which no object carries"}));
}
