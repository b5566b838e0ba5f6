// Touch dispatch: which object gets which touch message in which frame, driven by raw
// finger events on a small scene of boxes in front of a camera carrying TouchManager.
#include <gtest/gtest.h>

#include "engine/fields.h"
#include "game/core/touch_manager.h"
#include "tests/core/fixture.h"

using engine::Vec3;
using core_test::Game;
using testsupport::Lines;

namespace {

// Test-only receiver: records every touch message its object gets, as "F PATH NAME",
// and may raise an object when touched down (to see handlers act before the next ray).
class TouchRecorder : public engine::Script {
public:
    engine::SceneObject* raiseOnDown = nullptr;

    static Lines& log() {
        static Lines l;
        return l;
    }
    static void describe(engine::ClassBuilder<TouchRecorder>& c) {
        c.sceneSet("raiseOnDown", &TouchRecorder::raiseOnDown)
            .handler<&TouchRecorder::OnTouchDown>("OnTouchDown")
            .handler<&TouchRecorder::OnTouchUp>("OnTouchUp")
            .handler<&TouchRecorder::OnTouchStay>("OnTouchStay")
            .handler<&TouchRecorder::OnTouchExit>("OnTouchExit");
    }

private:
    void record(const char* name) {
        log().push_back(std::to_string(scene().host().frame) + " " + owner().path() + " " + name);
    }
    void OnTouchDown() {
        record("OnTouchDown");
        if (raiseOnDown) raiseOnDown->setActive(true);
    }
    void OnTouchUp() { record("OnTouchUp"); }
    void OnTouchStay() { record("OnTouchStay"); }
    void OnTouchExit() { record("OnTouchExit"); }
};

const engine::ScriptRegistry& registry() {
    static const engine::ScriptRegistry r = [] {
        engine::ScriptRegistry r;
        game::registerScripts(r);
        r.add<TouchRecorder>("TouchRecorder");
        return r;
    }();
    return r;
}

// The camera at the origin looks along +z. A (layer 0) and B (layer 2) stand side by side;
// Parent has a smaller Child in front of its centre; Hidden, on layer 1 outside the mask,
// stands in front of A; Plain has no receiver; Raiser raises Blocker, which then covers
// the whole view. Nothing lies under (0, -4.5, 10).
const char* kScene = R"({
  "name": "touch",
  "objects": [
    {"name": "Cam", "camera": {"fov": 60}, "scripts": {"TouchManager": {"touchInputMask": [0, 2]}}},
    {"name": "A", "layer": 0, "position": [-2, 0, 10], "collider": {"size": [2, 2, 0.2]},
     "scripts": {"TouchRecorder": {"raiseOnDown": null}}},
    {"name": "B", "layer": 2, "position": [2, 0, 10], "collider": {"size": [2, 2, 0.2]},
     "scripts": {"TouchRecorder": {"raiseOnDown": null}}},
    {"name": "Parent", "position": [0, 3, 10], "collider": {"size": [2, 1, 0.2]},
     "scripts": {"TouchRecorder": {"raiseOnDown": null}},
     "children": [
       {"name": "Child", "position": [0, 0, -1], "collider": {"size": [0.5, 0.5, 0.2]},
        "scripts": {"TouchRecorder": {"raiseOnDown": null}}}
     ]},
    {"name": "Hidden", "layer": 1, "position": [-2, -0.5, 5], "collider": {"size": [3, 3, 0.2]},
     "scripts": {"TouchRecorder": {"raiseOnDown": null}}},
    {"name": "Plain", "position": [2, -3, 10], "collider": {"size": [1, 1, 0.2]}},
    {"name": "Raiser", "position": [-2, -3, 10], "collider": {"size": [1, 1, 0.2]},
     "scripts": {"TouchRecorder": {"raiseOnDown": "/Blocker"}}},
    {"name": "Blocker", "active": false, "position": [0, 0, 2], "collider": {"size": [20, 20, 0.1]},
     "scripts": {"TouchRecorder": {"raiseOnDown": null}}}
  ]
})";

class TouchDispatch : public ::testing::Test {
protected:
    TouchDispatch() : game(core_test::document(engine::Json::parse(kScene), "touch.json"), registry()) {
        TouchRecorder::log().clear();
        game.run();  // scripts start
        a = game.screenOf("/A");
        b = game.screenOf("/B");
        empty = game.screenOfWorld({0, -4.5f, 10});
    }

    TouchManager& manager() { return game.script<TouchManager>("/Cam"); }
    std::vector<engine::SceneObject*> objects(std::initializer_list<const char*> paths) {
        std::vector<engine::SceneObject*> v;
        for (const char* p : paths) v.push_back(&game.object(p));
        return v;
    }
    // What the receivers got in one frame, as "PATH NAME".
    Lines got(std::uint64_t frame) const {
        Lines out;
        std::string prefix = std::to_string(frame) + " ";
        for (const std::string& l : TouchRecorder::log())
            if (l.starts_with(prefix)) out.push_back(l.substr(prefix.size()));
        return out;
    }
    std::string at(std::uint64_t frame, const std::string& rest) const { return std::to_string(frame) + " " + rest; }
    const Lines& log() const { return TouchRecorder::log(); }

    Game game;
    Vec3 a, b, empty;
};

TEST_F(TouchDispatch, MessageGoesToTheHitObjectOnly) {
    struct Case {
        const char* what;
        Vec3 world;
        const char* receiver;
    };
    // Each case in a fresh scene, so nothing carries over.
    const Case cases[] = {
        {"the child, not its parent behind it", {0, 3, 9}, "/Parent/Child"},
        {"the parent, beside its child, not the child", {0.8f, 3, 10}, "/Parent"},
        {"A, through a box on a layer outside the mask", {-2, 0, 10}, "/A"},
        {"B, on another selected layer", {2, 0, 10}, "/B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TouchRecorder::log().clear();
        Game g(core_test::document(engine::Json::parse(kScene), "touch.json"), registry());
        g.run();
        g.tap(g.screenOfWorld(c.world));
        std::string r = c.receiver;
        EXPECT_EQ(TouchRecorder::log(), (Lines{"2 " + r + " OnTouchDown", "3 " + r + " OnTouchUp"}));
        EXPECT_EQ(g.trace.lines("message"), (Lines{"2 message " + r + " OnTouchDown", "3 message " + r + " OnTouchUp"}));
    }
}

TEST_F(TouchDispatch, PhaseChoosesTheMessage) {
    game.down(0, a);
    game.run();  // began
    game.run();  // stationary
    game.move(0, {a.x + 20, a.y + 10, 0});
    game.run();  // moved, still on A
    game.up(0, {a.x + 20, a.y + 10, 0});
    game.run();  // ended
    EXPECT_EQ(log(), (Lines{"2 /A OnTouchDown", "3 /A OnTouchStay", "4 /A OnTouchStay", "5 /A OnTouchUp"}));
}

TEST_F(TouchDispatch, FrameWithoutTouchesSendsNothingAndKeepsBothLists) {
    // Slide from A onto B and lift there in one frame: touchList holds B, touchesOld A.
    game.down(0, a);
    game.run();
    game.move(0, b);
    game.up(0, b);
    game.run();
    auto list = manager().touchList;
    auto old = manager().touchesOld;
    ASSERT_EQ(list, objects({"/B"}));
    ASSERT_EQ(old, objects({"/A"}));
    std::size_t logged = log().size(), traced = game.trace.count("message");

    game.run(5);
    EXPECT_EQ(log().size(), logged) << "no message, not even OnTouchExit, without touches";
    EXPECT_EQ(game.trace.count("message"), traced);
    EXPECT_EQ(manager().touchList, list);
    EXPECT_EQ(manager().touchesOld, old);
}

TEST_F(TouchDispatch, TwoFingersOnOneObjectStandTwiceAndExitTwice) {
    game.down(0, {a.x - 30, a.y, 0});
    game.down(1, {a.x + 30, a.y, 0});
    game.run();
    EXPECT_EQ(got(2), (Lines{"/A OnTouchDown", "/A OnTouchDown"}));
    EXPECT_EQ(manager().touchList, objects({"/A", "/A"}));

    game.run();  // both held
    EXPECT_EQ(got(3), (Lines{"/A OnTouchStay", "/A OnTouchStay"}));
    EXPECT_EQ(manager().touchList, objects({"/A", "/A"}));

    game.move(0, empty);
    game.move(1, empty);
    game.run();
    EXPECT_EQ(got(4), (Lines{"/A OnTouchExit", "/A OnTouchExit"}));
    EXPECT_TRUE(manager().touchList.empty());
}

TEST_F(TouchDispatch, ExitPassComesAfterAllTouchMessagesOfTheFrame) {
    game.down(0, a);
    game.run();
    // Finger 0 slides onto B while finger 1 lands on Parent: A's exit comes last.
    game.move(0, b);
    game.down(1, game.screenOfWorld({0.8f, 3, 10}));
    game.run();
    EXPECT_EQ(got(3), (Lines{"/B OnTouchStay", "/Parent OnTouchDown", "/A OnTouchExit"}));
}

TEST_F(TouchDispatch, SlideFromOneObjectToAnother) {
    game.down(0, a);
    game.run();
    game.move(0, b);
    game.run();
    game.run();
    game.up(0, b);
    game.run();
    // A leaves in the frame the ray first hits B; B never gets OnTouchDown.
    EXPECT_EQ(log(), (Lines{"2 /A OnTouchDown", "3 /B OnTouchStay", "3 /A OnTouchExit", "4 /B OnTouchStay",
                            "5 /B OnTouchUp"}));
}

TEST_F(TouchDispatch, SlideOntoEmptySpaceExitsTheObject) {
    game.down(0, a);
    game.run();
    game.move(0, empty);
    game.run();
    game.up(0, empty);
    game.run();
    game.run();
    EXPECT_EQ(log(), (Lines{"2 /A OnTouchDown", "3 /A OnTouchExit"}));
}

TEST_F(TouchDispatch, CancelledTouchExitsOnceAndNotAgainFromTheExitPass) {
    game.down(0, a);
    game.run();
    game.cancel(0);
    game.run();
    EXPECT_EQ(got(3), (Lines{"/A OnTouchExit"}));
    game.run(3);
    EXPECT_EQ(log(), (Lines{"2 /A OnTouchDown", "3 /A OnTouchExit"}));
}

TEST_F(TouchDispatch, ObjectHitAgainGetsNoExitInBetween) {
    game.tap(a);
    game.run(3);  // frames without touches in between do not count
    game.tap(a);
    game.down(0, a);
    game.run();
    game.run();  // and consecutive frames with touches
    EXPECT_EQ(log(), (Lines{"2 /A OnTouchDown", "3 /A OnTouchUp", "7 /A OnTouchDown", "8 /A OnTouchUp",
                            "9 /A OnTouchDown", "10 /A OnTouchStay"}));
}

TEST_F(TouchDispatch, TouchOnNothingSendsNothing) {
    game.down(0, empty);
    game.run(3);
    game.up(0, empty);
    game.run();
    EXPECT_TRUE(game.trace.lines("message").empty());
    EXPECT_TRUE(manager().touchList.empty());
}

TEST_F(TouchDispatch, ObjectWithoutAReceiverStillCountsAsHit) {
    game.tap(game.screenOf("/Plain"));
    EXPECT_EQ(game.trace.lines("message"), (Lines{"2 message /Plain OnTouchDown", "3 message /Plain OnTouchUp"}));
    EXPECT_EQ(manager().touchList, objects({"/Plain"}));
    EXPECT_TRUE(log().empty());
}

TEST_F(TouchDispatch, LastFingerLiftingKeepsItsObjectUntilATouchMissesIt) {
    game.tap(a);
    game.run(4);
    EXPECT_EQ(manager().touchList, objects({"/A"}));
    game.tap(empty);  // the next frame with a touch that misses A
    EXPECT_EQ(log(), (Lines{"2 /A OnTouchDown", "3 /A OnTouchUp", "8 /A OnTouchExit"}));
    EXPECT_TRUE(manager().touchList.empty());
}

TEST_F(TouchDispatch, HandlerActsBeforeTheNextTouchRayIsCast) {
    struct Case {
        const char* what;
        const char* first;
        const char* second;
        Lines expected;
    };
    const Case cases[] = {
        {"Raiser first: the blocker takes B's ray", "/Raiser", "/B", {"/Raiser OnTouchDown", "/Blocker OnTouchDown"}},
        {"B first: its ray is cast before the blocker rises", "/B", "/Raiser", {"/B OnTouchDown", "/Raiser OnTouchDown"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TouchRecorder::log().clear();
        Game g(core_test::document(engine::Json::parse(kScene), "touch.json"), registry());
        g.run();
        g.down(0, g.screenOf(c.first));
        g.down(1, g.screenOf(c.second));
        g.run();
        Lines frame2;
        for (const std::string& l : TouchRecorder::log())
            if (l.starts_with("2 ")) frame2.push_back(l.substr(2));
        EXPECT_EQ(frame2, c.expected);
    }
}

}  // namespace
