// Wall turning through the two turning buttons: the frame-counted turn with its fades,
// presses during a turn, the turn the story video asks for, and the location marker.
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "tests/room/room_fixture.h"
#include "tests/support/fade_curve.h"

namespace room_test {
namespace {

// Brings a yaw into 0 up to but not including 360, for inputs from -360 upward: one degree left of
// 0 gives 359, and 270 plus 90 gives 0.
float wrap(float yaw) { return std::fmod(yaw + 360.0f, 360.0f); }

// One turn from a wall. Seven of the eight turns snap in frame 31: by frame 30 they have covered
// 60 + 30 = 90 degrees and read the target yaw, yet still count as turning. Turning right from 270
// is the exception, since it is already over in frame 30, where 360 reads as 0.
struct TurnCase {
    float from;
    const char* button;
    int lastFrame;  // the frame of the snap, which ends the turn
    float to;
};
void PrintTo(const TurnCase& c, std::ostream* os) {
    *os << c.button << " from " << c.from << " to " << c.to << " in " << c.lastFrame << " frames";
}

class TurnFrames : public ::testing::TestWithParam<TurnCase> {};

// Follows one turn frame by frame, checking yaw, direction flags and fade together. Comparing each
// alpha with the previous frame's shows that a fade is started once and not again in every frame
// of the turn.
TEST_P(TurnFrames, FadesJumpsAndSnapsOnTheFramesOfTheTurn) {
    const TurnCase c = GetParam();
    Room room;
    room.face(c.from);
    const bool left = std::string(c.button) == kLeft;
    const float s = left ? -1.0f : 1.0f;
    Navigate& nav = room.script<Navigate>(c.button);
    ASSERT_FALSE(room.turning());
    ASSERT_FALSE(room.black().fading());
    ASSERT_EQ(room.black().displayAlpha(), 0.0f);

    room.tap(c.button);  // the press lands in the frame that is the turn's first
    float lastAlpha = 0;
    for (int k = 1; k <= c.lastFrame; ++k) {
        // The tap has already run turn frame 1, so running again for k = 1 would shift every
        // expectation by a frame.
        if (k > 1) room.run();
        SCOPED_TRACE("turn frame " + std::to_string(k));
        const float alpha = room.black().displayAlpha();
        if (k < c.lastFrame) {
            // One degree per frame up to frame 20, then a jump of 61 in frame 21 (20 to 81) while
            // the screen is black, then one degree per frame again. Whole degrees are exact in a
            // float, which is why the yaw can be compared with EXPECT_EQ.
            const float distance = k <= 20 ? static_cast<float>(k) : static_cast<float>(60 + k);
            EXPECT_EQ(room.yaw(), wrap(c.from + s * distance));
            EXPECT_EQ(room.rig().isMoveLeft, left);
            EXPECT_EQ(room.rig().isMoveRight, !left);
            EXPECT_TRUE(nav.startFade);
        } else {
            EXPECT_EQ(room.yaw(), c.to);
            EXPECT_FALSE(room.rig().isMoveLeft);
            EXPECT_FALSE(room.rig().isMoveRight);
            EXPECT_FALSE(nav.startFade);
        }
        if (k == 1) {
            EXPECT_EQ(room.black().color(), (engine::Color{0, 0, 0, 1}));
            // The fade has been started in this frame but has not advanced yet, so it reads as
            // fading at alpha 0.
            EXPECT_EQ(alpha, 0.0f);
            EXPECT_TRUE(room.black().fading());
        }
        if (k == 2) {
            EXPECT_GT(alpha, 0.0f);
        }
        // Frame 21 belongs to neither comparison; it is pinned to exactly 1 below, as the frame
        // where the fade back starts.
        if (k >= 2 && k <= 20) {
            EXPECT_GE(alpha, lastAlpha) << "the fade to black restarted";
        }
        if (k == 20) {
            EXPECT_EQ(alpha, 1.0f);
            EXPECT_FALSE(room.black().fading()) << "the fade from black started early";
        }
        if (k == 21) {
            EXPECT_EQ(alpha, 1.0f);
            EXPECT_TRUE(room.black().fading());
        }
        if (k == 22) {
            EXPECT_LT(alpha, 1.0f);
        }
        if (k >= 22) {
            EXPECT_LE(alpha, lastAlpha) << "the fade from black restarted";
        }
        lastAlpha = alpha;
    }
    // Ten frames past the snap, neither the yaw nor the black screen may move again.
    room.run(10);
    EXPECT_EQ(room.yaw(), c.to);
    EXPECT_EQ(room.black().displayAlpha(), 0.0f);
    EXPECT_FALSE(room.black().fading());
}

INSTANTIATE_TEST_SUITE_P(EveryWallBothWays, TurnFrames,
                         ::testing::Values(TurnCase{0, kLeft, 31, 270}, TurnCase{0, kRight, 31, 90},
                                           TurnCase{90, kLeft, 31, 0}, TurnCase{90, kRight, 31, 180},
                                           TurnCase{180, kLeft, 31, 90}, TurnCase{180, kRight, 31, 270},
                                           TurnCase{270, kLeft, 31, 180}, TurnCase{270, kRight, 30, 0}),
                         [](const ::testing::TestParamInfo<TurnCase>& i) {
                             // The cast to int matters: std::to_string of a float would put a
                             // decimal point into the test name, and googletest accepts only
                             // letters, digits and underscores there.
                             return "From" + std::to_string(static_cast<int>(i.param.from)) +
                                    (std::string(i.param.button) == kLeft ? "Left" : "Right");
                         });

// The black screen through a whole turn, either way: from the turn's first frame a straight
// fade to black over 0.2 s (opaque 12 frames later, not one sooner), and from the jump in
// turn frame 21 a straight fade back over 0.1 s (clear 6 frames later), then clear.
TEST(WallTurning, FadesToBlackInAFifthOfASecondAndBackInATenth) {
    for (const char* button : {kLeft, kRight}) {
        SCOPED_TRACE(button);
        Room room;
        room.tap(button);
        const std::uint64_t first = room.frame();
        // The second leg starts at first + 20, which is turn frame 21 because first is itself
        // frame 1.
        const std::vector<testsupport::FadeLeg> legs{{first, 0, 1, 12}, {first + 20, 1, 0, 6}};
        for (std::uint64_t f = first; f <= first + 40; ++f) {
            if (f > first) room.run();
            EXPECT_TRUE(testsupport::readsAsFade(room.black().displayAlpha(), room.black().fading(),
                                                 testsupport::expectedFade(legs, 0, f)))
                << "turn frame " << f - first + 1;
        }
        EXPECT_FALSE(room.turning());
    }
}

// The room's first frames: both turning buttons start the same 0.1 s fade from black.
TEST(WallTurning, TheRoomOpensWithATenthOfASecondFadeFromBlack) {
    testsupport::GameHarness room(core_test::document(core_test::playRoomJson(), "room.json"));
    const std::vector<testsupport::FadeLeg> legs{{1, 1, 0, 6}};
    for (std::uint64_t f = 1; f <= 10; ++f) {
        // The frame runs before the check, so the first alpha looked at is that of frame 1, where
        // the fade starts from full black.
        room.run();
        const engine::UIImage& black = *room.object(kBlack).image();
        EXPECT_EQ(black.color(), (engine::Color{0, 0, 0, 1}));
        EXPECT_TRUE(testsupport::readsAsFade(black.displayAlpha(), black.fading(), testsupport::expectedFade(legs, 1, f)))
            << "frame " << f;
    }
}

// Exact comparison at each wall, so an error carried over from one turn to the next would show by
// the fourth.
TEST(WallTurning, FourTurnsEachWayComeBackToTheStartExactly) {
    struct Way {
        const char* button;
        std::vector<float> walls;
    };
    for (const Way& way : {Way{kLeft, {270, 180, 90, 0}}, Way{kRight, {90, 180, 270, 0}}}) {
        SCOPED_TRACE(way.button);
        Room room;
        room.face(0);
        for (float wall : way.walls) {
            room.tap(way.button);
            // With the tap's own frame this makes 36, past the longest turn of 31, so the next tap
            // finds the rig at rest.
            room.run(35);
            EXPECT_EQ(room.yaw(), wall);
            EXPECT_FALSE(room.turning());
        }
    }
}

// Puts a view where its room object opens it. Every turn starts by parking the views, so
// a view open during a turn cannot be had through touches alone.
void leaveOpen(Room& room, const char* view, engine::Vec3 at) { room.object(view).setPosition(at); }

// The button that started the turn and the one pressed while it runs; they may be the same button.
struct PressDuringTurn {
    const char* running;
    const char* pressed;
};
void PrintTo(const PressDuringTurn& c, std::ostream* os) { *os << c.pressed << " during a turn by " << c.running; }

class PressDuringTurnTest : public ::testing::TestWithParam<PressDuringTurn> {};

// A press during a turn still reaches the button and parks four views, but must not restart,
// reverse or lengthen the turn, make a sound or change the remark.
TEST_P(PressDuringTurnTest, OnlyParksTheFourViews) {
    const PressDuringTurn c = GetParam();
    Room room;  // faces the keyholder's wall (270)
    const bool left = std::string(c.running) == kLeft;
    room.tap(c.running);
    const std::uint64_t first = room.frame();
    // Leaves a known remark on screen, so that the check after the press can tell whether it was
    // replaced.
    room.tap("/Room/Keyholder");
    ASSERT_EQ(room.comment(), "*A keyholder.");

    leaveOpen(room, "/CloseUps/KeyholderView", {-3.103f, 5.33f, 0});
    leaveOpen(room, "/CloseUps/PWBoxView", {-3.11f, 5.33f, 0});
    leaveOpen(room, "/CloseUps/PwlockView", {-0.02f, 5.06f, -3.42f});
    leaveOpen(room, "/CloseUps/DonateBoxView", {-0.02f, 5.57f, 4.59f});
    // The plant's view is the counterexample: it is left open like the others, and the press must
    // not move it.
    leaveOpen(room, "/CloseUps/PlantView", {0.04f, 5.19f, -3.33f});
    Navigate& pressed = room.script<Navigate>(c.pressed);
    Navigate& running = room.script<Navigate>(c.running);
    const float pressedOriY = pressed.oriY, runningOriY = running.oriY;

    const std::uint64_t before = room.frame();
    room.tap(c.pressed);
    const std::uint64_t upFrame = room.frame();
    // Proves that the press arrived at the button. Without this, the checks that nothing else
    // happened would also pass for a tap that missed.
    ASSERT_EQ(room.trace.lines("press", upFrame, upFrame),
              (std::vector<std::string>{std::to_string(upFrame) + " press " + c.pressed + " Navigate.OnTouchUp"}));

    for (const char* view :
         {"/CloseUps/KeyholderView", "/CloseUps/PWBoxView", "/CloseUps/PwlockView", "/CloseUps/DonateBoxView"})
        EXPECT_TRUE(isAt(room.pos(view), game::kParking)) << view;
    EXPECT_TRUE(isAt(room.pos("/CloseUps/PlantView"), {0.04f, 5.19f, -3.33f}));
    // Covers every frame of the tap, from the one after before up to the release.
    EXPECT_TRUE(room.trace.lines("sound", before + 1, upFrame).empty());
    EXPECT_TRUE(room.trace.lines("comment", before + 1, upFrame).empty());
    EXPECT_EQ(room.comment(), "*A keyholder.");
    EXPECT_EQ(pressed.oriY, pressedOriY);
    EXPECT_EQ(running.oriY, runningOriY);
    EXPECT_EQ(room.rig().isMoveLeft, left);
    EXPECT_EQ(room.rig().isMoveRight, !left);

    // The running turn goes on undisturbed.
    const float end = left ? 180 : 0;
    // From 270 a left turn takes 31 frames and a right turn 30; first is frame 1 of the turn,
    // hence 30 or 29 more.
    const std::uint64_t last = first + (left ? 30 : 29);
    // Stops one frame short of the snap, so that the turn is seen to end in that very frame,
    // neither earlier nor later.
    room.run(static_cast<int>(last - 1 - room.frame()));
    EXPECT_TRUE(room.turning());
    room.run();
    EXPECT_EQ(room.yaw(), end);
    EXPECT_FALSE(room.turning());
}

INSTANTIATE_TEST_SUITE_P(EitherButtonEitherTurn, PressDuringTurnTest,
                         ::testing::Values(PressDuringTurn{kLeft, kLeft}, PressDuringTurn{kLeft, kRight},
                                           PressDuringTurn{kRight, kLeft}, PressDuringTurn{kRight, kRight}),
                         [](const ::testing::TestParamInfo<PressDuringTurn>& i) {
                             // Gives names such as LeftDuringRight, with the pressed button first.
                             auto name = [](const char* b) { return std::string(b) == kLeft ? "Left" : "Right"; };
                             return std::string(name(i.param.pressed)) + "During" + name(i.param.running);
                         });

// The story video turns the rig this way once it ends.
TEST(WallTurning, MoveRightTurnsWithoutClickOrComment) {
    Room room;
    room.tap("/Room/Keyholder");
    ASSERT_TRUE(isAt(room.pos("/CloseUps/KeyholderView"), {-3.103f, 5.33f, 0}));
    // MoveRight is called between frames, so the first frame it can affect is the next one.
    const std::uint64_t from = room.frame() + 1;

    room.script<Navigate>(kRight).MoveRight();
    // The view is parked by the call itself, before any frame has run.
    EXPECT_TRUE(isAt(room.pos("/CloseUps/KeyholderView"), game::kParking));
    EXPECT_TRUE(room.rig().isMoveRight);
    room.run();
    EXPECT_EQ(room.yaw(), 271.0f);
    // Frame 30 in all, the length of a right turn from 270.
    room.run(29);
    EXPECT_EQ(room.yaw(), 0.0f);
    EXPECT_FALSE(room.turning());
    EXPECT_TRUE(room.trace.lines("sound", from).empty());
    EXPECT_TRUE(room.trace.lines("comment", from).empty());
    EXPECT_EQ(room.comment(), "*A keyholder.");
}

// The marker's roll is 180 minus the yaw, wrapped into a circle: 270 gives -90, which is 270, and
// 90 gives 90. During a turn it keeps the roll of the wall being left.
TEST(LocationMarker, RollsToTheWallFacedAndKeepsItBetweenWalls) {
    struct Wall {
        float yaw, roll;
    };
    // Turning right from the start: 270, 0, 90, 180 and back to 270.
    const std::vector<Wall> walls{{270, 270}, {0, 180}, {90, 90}, {180, 0}, {270, 270}};
    Room room;
    engine::SceneObject& marker = room.object(kMarker);
    for (std::size_t i = 0; i < walls.size(); ++i) {
        SCOPED_TRACE("wall " + std::to_string(static_cast<int>(walls[i].yaw)));
        ASSERT_EQ(room.yaw(), walls[i].yaw);
        EXPECT_EQ(marker.eulerAngles(), (engine::Vec3{0, walls[i].yaw, walls[i].roll}));
        // The last row only checks that the circle closes at 270; there is no further wall to turn
        // to.
        if (i + 1 == walls.size()) break;
        room.tap(kRight);
        // Up to frame 29 the rig stands between walls.
        for (int k = 1; k <= 29; ++k) {
            // The shortest of these turns, 270 to 0, ends in frame 30, so frame 29 is the last in
            // which all four are still turning.
            if (k > 1) room.run();
            ASSERT_TRUE(room.turning());
            EXPECT_EQ(marker.eulerAngles().z, walls[i].roll) << "turn frame " << k;
        }
        // Carries the turn past its snap in frame 30 or 31, so the next wall is checked at rest.
        room.run(10);
    }
}

}  // namespace
}  // namespace room_test
