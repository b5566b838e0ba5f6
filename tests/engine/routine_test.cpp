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
int routinesFreed = 0;

// Counts the routine frames that are freed, whether they ran to their end or not.
struct FreeCounter {
    ~FreeCounter() { ++routinesFreed; }
};

// Starts one routine from its update at frame `startAt` (or when Begin is called): it
// waits `seconds` of game time (or one frame with `byFrame`) and logs when it begins and
// when it resumes. Without `waits` it ends at once; with `reloadOnResume` it asks for its
// scene to be loaded again once resumed, then goes on and waits a frame more.
class Waiter : public Script {
public:
    std::uint64_t startAt = 1;
    float seconds = 0.1f;
    bool byFrame = false;
    bool waits = true;
    bool reloadOnResume = false;

    void update() override {
        log("update");
        if (frame() == startAt) Begin();
    }
    void Begin() {
        Sleep();
        log("after start");
    }

    static void describe(ClassBuilder<Waiter>&) {}

private:
    std::uint64_t frame() const { return owner().scene().host().frame; }
    void log(const std::string& what) { events.push_back(what + " " + std::to_string(frame())); }

    Routine Sleep() {
        FreeCounter counter;
        log("begin");
        if (!waits) co_return;
        if (byFrame)
            co_await nextFrame();
        else
            co_await wait(seconds);
        log("resumed");
        if (!reloadOnResume) co_return;
        scene().loadScene(scene().name());
        log("reload asked");
        co_await nextFrame();
        log("resumed again");
    }
};

const ScriptRegistry& registry() { return enginetest::registryOf<Waiter>("Waiter"); }

const char* kScene = R"({"name": "t", "objects": [{"name": "W", "scripts": {"Waiter": {}}}]})";

class Routines : public ::testing::Test {
protected:
    void SetUp() override {
        events.clear();
        routinesFreed = 0;
    }
    long count(const std::string& prefix) const {
        return std::count_if(events.begin(), events.end(),
                             [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    }
    // The routine resumed once, in `frame`, in the routine phase (after that frame's update).
    void expectResumedOnceIn(std::uint64_t frame) const {
        const std::string resumed = "resumed " + std::to_string(frame);
        auto at = std::find(events.begin(), events.end(), resumed);
        ASSERT_NE(at, events.end()) << ::testing::PrintToString(events);
        EXPECT_EQ(count("resumed"), 1) << "resumed once, never earlier";
        ASSERT_NE(at, events.begin());
        EXPECT_EQ(*(at - 1), "update " + std::to_string(frame));
    }
};

}  // namespace

TEST_F(Routines, StartingOneRunsItAtOnceUpToItsFirstWait) {
    TestEngine t(registry(), kScene);
    t.script<Waiter>("/W").startAt = 2;
    t.run(2);
    EXPECT_EQ(events, (std::vector<std::string>{"update 1", "update 2", "begin 2", "after start 2"}));
    EXPECT_EQ(t.scene().routines().waiting(), 1u);
}

TEST_F(Routines, OneThatNeverWaitsEndsWithinItsStartAndIsFreed) {
    TestEngine t(registry(), kScene);
    t.script<Waiter>("/W").waits = false;
    t.run();
    EXPECT_EQ(events, (std::vector<std::string>{"update 1", "begin 1", "after start 1"}));
    EXPECT_EQ(routinesFreed, 1);
    EXPECT_EQ(t.scene().routines().waiting(), 0u);
}

TEST_F(Routines, ResumeInTheRoutinePhaseOfTheFirstFrameTheWaitIsOver) {
    struct Case {
        const char* name;
        std::vector<float> dts;  // per frame from frame 1; the last repeats
        std::uint64_t startAt;
        float seconds;
        bool byFrame;
        std::uint64_t resumeFrame;
    };
    const Case cases[] = {
        {"0.1 s at 1/60 s: the 6th frame after", {1.0f / 60}, 1, 0.1f, false, 7},
        {"counted from the frame it began", {1.0f / 60}, 4, 0.1f, false, 10},
        {"0.1 s at 0.1/3 s: the 3rd frame after", {0.1f / 3}, 1, 0.1f, false, 4},
        {"varying dt summing to the wait exactly", {0.016f, 0.05f, 0.03f, 0.02f, 0.5f}, 1, 0.1f, false, 4},
        {"varying dt just short of the wait, then over", {0.016f, 0.05f, 0.04f, 0.009f, 0.2f}, 1, 0.1f, false, 5},
        {"one long frame covers a long wait", {0.016f, 1.0f / 3}, 1, 0.3f, false, 2},
        {"next frame", {1.0f / 60}, 1, 0, true, 2},
        {"next frame whatever the dt", {0.001f}, 3, 0, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        TestEngine t(registry(), kScene);
        Waiter& w = t.script<Waiter>("/W");
        w.startAt = c.startAt;
        w.seconds = c.seconds;
        w.byFrame = c.byFrame;
        for (std::size_t f = 0; f < c.resumeFrame + 5; ++f) t.run(1, c.dts[std::min(f, c.dts.size() - 1)]);

        expectResumedOnceIn(c.resumeFrame);
    }
}

TEST_F(Routines, SceneLoadEndsWaitingRoutines) {
    TestEngine t(registry(), kScene);
    t.script<Waiter>("/W").seconds = 0.5f;
    t.run(2);
    ASSERT_EQ(count("begin"), 1);
    t.scene().loadScene("t");
    t.run();  // the load is carried out at the end of this frame
    EXPECT_EQ(routinesFreed, 1);
    t.run(60);
    EXPECT_EQ(count("resumed"), 0);
    EXPECT_EQ(t.scene().routines().waiting(), 0u);
}

TEST_F(Routines, RunOnWhenTheirObjectIsDeactivated) {
    TestEngine t(registry(), kScene);
    t.run();
    t.object("/W").setActive(false);
    t.run(10);
    EXPECT_EQ(count("resumed 7"), 1);
    EXPECT_EQ(count("update"), 1);  // the script itself no longer updates
    EXPECT_EQ(routinesFreed, 1);
}

// Scripts' methods are called between frames too (by a test, by the platform): a routine
// started there belongs to the scene all the same, and its wait counts from the frame
// last run, as if it had been started in that frame.
TEST_F(Routines, StartedBetweenFramesWaitAsIfStartedInTheFrameBefore) {
    struct Case {
        const char* name;
        int framesBefore;  // frames run before the start
        bool reloadFirst;  // the scene was loaded again at the end of the last of them
        float seconds;
        bool byFrame;
        std::uint64_t resumeFrame;
    };
    const Case cases[] = {
        {"after loading, before the first frame: 0.1 s", 0, false, 0.1f, false, 6},
        {"after loading, before the first frame: next frame", 0, false, 0, true, 1},
        {"after a reload, before the next frame: 0.1 s", 3, true, 0.1f, false, 9},
        {"after a reload, before the next frame: next frame", 3, true, 0, true, 4},
        {"between two frames of a running scene", 2, false, 0.1f, false, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        routinesFreed = 0;
        TestEngine t(registry(), kScene);
        t.script<Waiter>("/W").startAt = 0;
        if (c.reloadFirst) {
            t.run(c.framesBefore - 1);
            t.scene().loadScene("t");
        }
        t.run(c.reloadFirst ? 1 : c.framesBefore);
        ASSERT_EQ(t.frame(), static_cast<std::uint64_t>(c.framesBefore));
        Waiter& w = t.script<Waiter>("/W");  // the new scene's after a reload
        w.startAt = 0;
        w.seconds = c.seconds;
        w.byFrame = c.byFrame;
        events.clear();
        w.Begin();
        const std::string before = std::to_string(c.framesBefore);
        EXPECT_EQ(events, (std::vector<std::string>{"begin " + before, "after start " + before}));
        EXPECT_EQ(t.scene().routines().waiting(), 1u);
        t.run(static_cast<int>(c.resumeFrame) + 5 - c.framesBefore);

        expectResumedOnceIn(c.resumeFrame);
        EXPECT_EQ(routinesFreed, 1);
    }
}

// A routine that asks for a reload goes on to its next wait: the scene, and the routine
// with it, ends at the end of the frame, not under the routine's feet.
TEST_F(Routines, OneAskingForAReloadRunsOnToItsNextWaitThenEndsWithTheScene) {
    for (bool byFrame : {false, true}) {
        SCOPED_TRACE(byFrame ? "asked while resumed after a frame" : "asked while resumed after 0.1 s");
        events.clear();
        routinesFreed = 0;
        TestEngine t(registry(), kScene);
        Waiter& w = t.script<Waiter>("/W");
        w.byFrame = byFrame;
        w.reloadOnResume = true;
        const std::uint64_t resumeFrame = byFrame ? 2 : 7;
        t.run(static_cast<int>(resumeFrame));
        const std::string f = std::to_string(resumeFrame);
        auto at = std::find(events.begin(), events.end(), "resumed " + f);
        ASSERT_NE(at, events.end()) << ::testing::PrintToString(events);
        EXPECT_EQ(std::vector<std::string>(at, events.end()),
                  (std::vector<std::string>{"resumed " + f, "reload asked " + f}));
        EXPECT_TRUE(t.trace.contains(f + " scene load t"));
        EXPECT_EQ(routinesFreed, 1) << "freed by the reload at the end of the frame";
        EXPECT_EQ(t.scene().routines().waiting(), 0u);
        t.run(10);
        EXPECT_EQ(count("resumed again"), 0);
        EXPECT_EQ(count("begin"), 1) << "the new scene's script starts none: its start frame is past";
    }
}

namespace {

// Loads its engine's scene anew from inside its routine, which is then still running.
class SceneDestroyer : public Script {
public:
    static Engine* engine;
    static SceneDocument doc;
    void start() override { Destroy(); }
    static void describe(ClassBuilder<SceneDestroyer>&) {}

private:
    Routine Destroy() {
        co_await nextFrame();
        engine->load(doc);
    }
};
Engine* SceneDestroyer::engine = nullptr;
SceneDocument SceneDestroyer::doc;

}  // namespace

// Nothing a script is given can end its scene at once; a program that does so from a
// routine stops there rather than run on in a freed frame.
TEST(RoutinesDeathTest, EndingTheSceneFromInsideARoutineStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScriptRegistry reg;
    reg.add<SceneDestroyer>("SceneDestroyer");
    const char* scene = R"({"name": "t", "objects": [{"name": "D", "scripts": {"SceneDestroyer": {}}}]})";
    EXPECT_DEATH(
        {
            TestEngine t(reg, scene);
            SceneDestroyer::engine = &t.engine;
            SceneDestroyer::doc = enginetest::sceneDocument(scene);
            t.run(2);
        },
        "ended by one of them while it ran");
}
