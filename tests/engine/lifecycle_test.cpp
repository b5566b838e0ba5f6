/*
 * Pins down the order in which the engine calls scripts: awake, start, button presses, updates,
 * routines and scene loads, and when declared lookups are filled. Recorder scripts append each
 * call to one global list, and the tests run a scene frame by frame, change objects or the pointer
 * between frames, and then look for entries by step, object name and frame number. The other
 * scripts provoke the special cases: a reload, an activation in the middle of the updates, and
 * lookups. Since the list and the static fields outlive an engine, each test starts from a cleared
 * list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/fields.h"
#include "engine/routine.h"
#include "tests/engine/scene_fixture.h"

using namespace engine;
using enginetest::TestEngine;

namespace {

std::vector<std::string> events;

std::uint64_t frameOf(const Script& s) { return s.owner().scene().host().frame; }

// Logs "STEP NAME FRAME" for each of its steps; its routine logs once a frame.
class Recorder : public Script {
public:
    void awake() override { log("awake"); }
    // Tick runs at once up to its first wait, so a start in frame 1 logs its first "routine" in
    // frame 2. The returned Routine is not kept here, yet the loop goes on until the scene ends.
    void start() override {
        log("start");
        Tick();
    }
    void update() override { log("update"); }
    void Press() { log("press"); }

    static void describe(ClassBuilder<Recorder>& c) { c.method<&Recorder::Press>("Press"); }

private:
    void log(const std::string& step) {
        events.push_back(step + " " + owner().name() + " " + std::to_string(frameOf(*this)));
    }
    Routine Tick() {
        for (;;) {
            co_await nextFrame();
            log("routine");
        }
    }
};

// Counts starts across the program run in a class-wide value; asks for a reload of the
// scene in the frame `loadAt`.
class Reloader : public Script {
public:
    static int starts;
    // Not declared in describe, so a new program run does not reset it; the test sets it and puts
    // it back. 0 means no reload, as the first update already sees frame 1.
    static std::uint64_t loadAt;

    void start() override { ++starts; }
    void update() override {
        // This only asks for the load, so the rest of the frame still runs on the old scene. The
        // frame number goes on across the reload, so the new scene's Reloader sees 4, not 3, and
        // does not ask again.
        if (frameOf(*this) == loadAt) scene().loadScene(scene().name());
    }

    static void describe(ClassBuilder<Reloader>& c) {
        c.shared("starts", &starts).onProgramStart([] { starts = 0; });
    }
};
int Reloader::starts = 0;
std::uint64_t Reloader::loadAt = 0;

// Activates /B from its update in frame 2.
class Switcher : public Script {
public:
    void update() override {
        if (frameOf(*this) == 2) scene().findPath("/B")->setActive(true);
    }
    static void describe(ClassBuilder<Switcher>&) {}
};

// Finds /A by tag (dumped) and by path (kept out of the dump); asks for an undeclared
// lookup when pressed.
class Finder : public Script {
public:
    SceneObject* seen = nullptr;
    Recorder* recorder = nullptr;
    SceneObject* parent = nullptr;
    // Taken inside start, so it tells lookups filled before start from ones filled after it.
    bool filledAtStart = false;
    void start() override { filledAtStart = seen && recorder; }
    void Ask() { lookedUp("elsewhere"); }
    static void describe(ClassBuilder<Finder>& c) {
        // find declares lookups that the dump shows, uses one that it leaves out. Both tag lookups
        // lead to the same object, once as the object and once as its Recorder; ".." is the parent
        // of the script's own object.
        c.find("seen", &Finder::seen, byTag("Seen"))
            .find("recorder", &Finder::recorder, byTag("Seen"))
            .uses(&Finder::parent, byPath(".."))
            .method<&Finder::Ask>("Ask");
    }
};

const ScriptRegistry& registry() {
    return enginetest::registryOf<Finder, Recorder, Reloader, Switcher>(
        "Finder", "Recorder", "Reloader", "Switcher");
}

// A, D active; B inactive with an active child C; a button bound to A's Press.
const char* kScene = R"({"name": "t", "objects": [
  {"name": "A", "scripts": {"Recorder": {}}},
  {"name": "B", "active": false, "scripts": {"Recorder": {}},
   "children": [{"name": "C", "scripts": {"Recorder": {}}}]},
  {"name": "D", "scripts": {"Recorder": {}}},
  {"name": "Canvas", "canvas": {}, "children": [
    {"name": "Button", "rect": [200, 200], "button": {"method": "Recorder.Press", "target": "/A"}}]}
]})";

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override { events.clear(); }

    // Gives -1 for an event that never happened, which would sort before any real one; check that
    // an event is present before comparing its position.
    static std::ptrdiff_t indexOf(const std::string& e) {
        auto it = std::find(events.begin(), events.end(), e);
        return it == events.end() ? -1 : it - events.begin();
    }
    // Keeps the events that start with `prefix` and end with `suffix`; an empty suffix fits all.
    // Pass a frame with its leading space: " 4" does not match frame 14. The size check comes
    // before the subtraction, which would wrap around for an event shorter than the suffix.
    static std::vector<std::string> matching(const std::string& prefix, const std::string& suffix = "") {
        std::vector<std::string> out;
        for (const std::string& e : events)
            if (e.rfind(prefix, 0) == 0 && e.size() >= suffix.size() &&
                e.compare(e.size() - suffix.size(), suffix.size(), suffix) == 0)
                out.push_back(e);
        return out;
    }
    // Every event matching `first` comes before every event matching `then`.
    static void expectBefore(const std::string& first, const std::string& then, const std::string& suffix) {
        // These starting values make the check pass when either kind of event is absent: it proves
        // order, not presence.
        std::ptrdiff_t lastFirst = -1, firstThen = static_cast<std::ptrdiff_t>(events.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            const std::string& e = events[i];
            bool frameMatches = e.size() >= suffix.size() && e.compare(e.size() - suffix.size(), suffix.size(), suffix) == 0;
            if (!frameMatches) continue;
            if (e.rfind(first, 0) == 0) lastFirst = static_cast<std::ptrdiff_t>(i);
            if (e.rfind(then, 0) == 0) firstThen = std::min(firstThen, static_cast<std::ptrdiff_t>(i));
        }
        EXPECT_LT(lastFirst, firstThen) << first << " before " << then << " in " << ::testing::PrintToString(events);
    }
};

}  // namespace

TEST_F(Lifecycle, EveryAwakeRunsBeforeAnyStartAndOnlyActiveObjectsStart) {
    TestEngine t(registry(), kScene);
    EXPECT_TRUE(events.empty()) << "loading runs no script code";
    t.run();
    EXPECT_EQ(matching("awake"), (std::vector<std::string>{"awake A 1", "awake B 1", "awake C 1", "awake D 1"}));
    EXPECT_EQ(matching("start"), (std::vector<std::string>{"start A 1", "start D 1"}));
    expectBefore("awake", "start", "");
    t.run(3);
    EXPECT_TRUE(matching("update B").empty());
    EXPECT_TRUE(matching("update C").empty()) << "C is active itself but not in the hierarchy";
    // One update in each of frames 1 to 4, so the frame of the start has its update too.
    EXPECT_EQ(matching("update A").size(), 4u);
}

TEST_F(Lifecycle, ScriptOnAnInactiveObjectStartsTheFirstFrameItIsActiveBeforeItsUpdate) {
    TestEngine t(registry(), kScene);
    t.run(2);
    t.object("/B").setActive(true);
    t.run();
    // C was active in itself all along, so activating its parent is enough to start it in the same
    // frame.
    EXPECT_EQ(matching("start", " 3"), (std::vector<std::string>{"start B 3", "start C 3"}));
    EXPECT_LT(indexOf("start B 3"), indexOf("update B 3"));
    EXPECT_LT(indexOf("start C 3"), indexOf("update C 3"));

    t.object("/B").setActive(false);
    t.run(2);
    for (const char* f : {" 4", " 5"}) {
        EXPECT_TRUE(matching("update B", f).empty());
        EXPECT_TRUE(matching("update C", f).empty());
    }

    t.object("/B").setActive(true);
    t.run();
    EXPECT_GE(indexOf("update C 6"), 0);
    EXPECT_EQ(matching("start").size(), 4u) << "a script starts once";
}

TEST_F(Lifecycle, ObjectActivatedDuringUpdatesStartsBeforeItsFirstUpdate) {
    struct Case {
        const char* name;
        const char* first;  // scripts of the object before B
        const char* last;   // scripts of the object after B
        std::vector<std::string> bEvents;
    };
    // Objects update in scene order. With the Switcher in First, B's turn in frame 2 is still to
    // come, so it starts and updates there; with it in Last, that turn has passed and B waits for
    // frame 3.
    const Case cases[] = {
        {"by a script updated before B's", R"({"Switcher": {}})", "{}", {"awake B 1", "start B 2", "update B 2", "update B 3"}},
        {"by a script updated after B's", "{}", R"({"Switcher": {}})", {"awake B 1", "start B 3", "update B 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once per test, not once per case.
        events.clear();
        TestEngine t(registry(), std::string(R"({"name": "t", "objects": [{"name": "First", "scripts": )") + c.first +
                                     R"(}, {"name": "B", "active": false, "scripts": {"Recorder": {}}},
                                      {"name": "Last", "scripts": )" + c.last + "}]}");
        t.run(3);
        std::vector<std::string> b;
        // The spaces around B match the name alone. Routine lines are dropped, as they would
        // follow each start from the next frame on.
        for (const std::string& e : events)
            if (e.find(" B ") != std::string::npos && e.rfind("routine", 0) != 0) b.push_back(e);
        EXPECT_EQ(b, c.bEvents);
    }
}

TEST_F(Lifecycle, OneFrameStartsThenPressesThenUpdatesThenRoutines) {
    TestEngine t(registry(), kScene);
    t.run(2);
    auto p = t.screenOf("/Canvas/Button");
    t.down(0, p);
    t.run();
    // Gives frame 4 a start to compare with the press; without it the first order check below
    // would have nothing to test.
    t.object("/B").setActive(true);
    t.up(0, p);
    t.run();  // frame 4: B starts, the button is pressed

    ASSERT_EQ(matching("press"), (std::vector<std::string>{"press A 4"}));
    expectBefore("start", "press", " 4");
    expectBefore("press", "update", " 4");
    expectBefore("update", "routine", " 4");
    // B and C started in this very frame, so their routines first log in frame 5.
    EXPECT_EQ(matching("routine", " 4").size(), 2u) << "the routines of A and D";
}

TEST_F(Lifecycle, SceneLoadHappensAtTheEndOfTheFrameAndKeepsClassWideValues) {
    const char* scene = R"({"name": "t", "objects": [
      {"name": "A", "scripts": {"Recorder": {}, "Reloader": {}}},
      {"name": "D", "scripts": {"Recorder": {}}}]})";
    // Any value but 0 would do: it makes the reset visible, which happens while the engine is set
    // up, before a frame runs.
    Reloader::starts = 41;
    Reloader::loadAt = 3;
    {
        TestEngine t(registry(), scene);
        EXPECT_EQ(Reloader::starts, 0) << "a new program run resets class-wide values";
        t.run(2);
        EXPECT_EQ(Reloader::starts, 1);
        // A change the scene text does not contain, so finding D active again shows that its
        // object was built anew.
        t.object("/D").setActive(false);
        t.run();
        // The whole of frame 3 ran on the old scene.
        EXPECT_GE(indexOf("routine A 3"), 0);
        EXPECT_TRUE(t.trace.contains("3 scene load t"));
        // The new scene already exists here, but its scripts wake in the next frame.
        EXPECT_TRUE(matching("awake", " 3").empty());
        EXPECT_TRUE(t.object("/D").activeSelf()) << "rebuilt from the scene file";

        t.run();
        EXPECT_EQ(matching("awake", " 4"), (std::vector<std::string>{"awake A 4", "awake D 4"}));
        EXPECT_EQ(Reloader::starts, 2) << "a reload keeps class-wide values";
        // The new scene's own routines began in frame 4 and log from frame 5, so a line here could
        // only come from the old ones.
        EXPECT_TRUE(matching("routine", " 4").empty()) << "the old scene's routines ended with it";
    }
    Reloader::loadAt = 0;
    TestEngine fresh(registry(), scene);
    EXPECT_EQ(Reloader::starts, 0);
    fresh.run();
    EXPECT_EQ(Reloader::starts, 1);
}

TEST_F(Lifecycle, DeclaredLookupsAreFilledJustBeforeStartAndHiddenOnesAtLoad) {
    TestEngine t(registry(), R"({"name": "t", "objects": [
      {"name": "A", "tag": "Seen", "scripts": {"Recorder": {}}},
      {"name": "P", "children": [{"name": "B", "active": false, "scripts": {"Finder": {}}}]}]})");
    Finder& f = t.script<Finder>("/P/B");
    EXPECT_EQ(f.parent, &t.object("/P")) << "a reference kept out of the dump is there once the scene is built";
    // Takes a fresh dump at each call. Index 2 is /P/B, after /A and /P.
    auto dumped = [&] { return t.engine.dump()["objects"][2]["scripts"]["Finder"]; };
    t.run(2);
    EXPECT_EQ(f.seen, nullptr) << "not started: not filled";
    EXPECT_TRUE(dumped()["seen"].is_null());
    // The field is left out altogether, not written as null.
    EXPECT_FALSE(dumped().contains("parent"));
    t.object("/P/B").setActive(true);
    t.run();
    EXPECT_TRUE(f.filledAtStart);
    EXPECT_EQ(dumped()["seen"], "/A");
    EXPECT_EQ(dumped()["recorder"], "/A") << "a script reference dumps as its object's path";
}

TEST_F(Lifecycle, AskingForAnUndeclaredLookupStopsTheProgramInEveryBuild) {
    TestEngine t(registry(), R"({"name": "t", "objects": [{"name": "A", "tag": "Seen", "scripts": {"Recorder": {}}},
      {"name": "P", "children": [{"name": "B", "scripts": {"Finder": {}}}]}]})");
    t.run();
    // The statement runs in a child process, which must die with this message on its error output;
    // the engine in this process is not touched. The frame run before it shows that the declared
    // lookups alone do not stop the program.
    EXPECT_DEATH(t.script<Finder>("/P/B").Ask(), "Finder asks for \"elsewhere\", which its class description does not declare");
}
