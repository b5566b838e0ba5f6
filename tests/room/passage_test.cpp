// The inner-room passage: the walk in through the open wall door and the walk back,
// frame by frame, and the taps each refuses.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "game/room/layout.h"
#include "tests/room/room_fixture.h"
#include "tests/support/fade_curve.h"

namespace room_test {
namespace {

using game::room::kInnerRoomCamera;
using game::room::kRoomCamera;

const std::string kArrivedIn = "*" + std::string(22, '.');
const std::string kLeaving = "*" + std::string(27, '.');
// Frames within which every walk, with its fades and holds, is over.
constexpr int kWalkLimit = 120;

// Facing the wall door (yaw 180) with the door open.
void atOpenDoor(Room& room) {
    room.face(game::room::kDoorWall);
    // The code lock puts this picture on the door when its code is entered.
    room.object(kDoor).setSprite(room.spriteAsset("WallDoor[Open]"));
}

struct Sample {
    std::uint64_t frame;
    engine::Vec3 camera;
    float alpha;
    bool fading;
    bool leftActive, rightActive;
};

Sample sample(Room& room) {
    return {room.frame(),
            room.pos(kCamera),
            room.black().displayAlpha(),
            room.black().fading(),
            room.object(kLeft).activeSelf(),
            room.object(kRight).activeSelf()};
}

// Taps `path` and samples the frame of the touch's end and the `frames` - 1 after it;
// then drops the samples before the first frame that moved the camera, so that walk[k - 1]
// is the walk's k-th frame. The walk starts in the frame of the touch or the next, as
// the order of the scripts in a frame falls.
std::vector<Sample> tapAndWalk(Room& room, const char* path, int frames) {
    const float start = room.pos(kCamera).z;
    room.tap(path);
    const std::uint64_t touch = room.frame();
    std::vector<Sample> all{sample(room)};
    for (int i = 1; i < frames; ++i) {
        room.run();
        all.push_back(sample(room));
    }
    std::size_t first = 0;
    while (first < all.size() && all[first].camera.z == start) ++first;
    EXPECT_LE(all.at(first).frame, touch + 1) << "the walk did not start with the touch";
    return {all.begin() + static_cast<long>(first), all.end()};
}

std::vector<std::string> lines(std::uint64_t frame, std::vector<std::string> rests) {
    for (std::string& r : rests) r = std::to_string(frame) + " " + r;
    return rests;
}

// In the inner room, the walk in over and its 0.1 s hold gone.
void inside(Room& room) {
    atOpenDoor(room);
    room.tap(kDoor);
    room.run(60);
    ASSERT_TRUE(room.script<wallDoor>(kDoor).isInRoom);
    ASSERT_FALSE(room.script<wallDoor>(kDoor).isMoving);
}

TEST(Passage, WalkInFramesFadeJumpAndArrive) {
    Room room;
    atOpenDoor(room);
    wallDoor& door = room.script<wallDoor>(kDoor);
    ASSERT_TRUE(isAt(room.pos(kCamera), kRoomCamera));
    const std::uint64_t quiet = room.frame() + 1;

    const std::vector<Sample> w = tapAndWalk(room, kDoor, 60);
    const std::uint64_t touch = quiet + 1;
    EXPECT_EQ(room.trace.lines("sound", quiet, touch), lines(touch, {"sound Click"}));
    ASSERT_GE(w.size(), 45u);
    auto at = [&](int k) -> const Sample& { return w[static_cast<std::size_t>(k - 1)]; };

    for (const Sample& s : w) {
        EXPECT_EQ(s.camera.x, 0.0f) << "frame " << s.frame;
        EXPECT_EQ(s.camera.y, game::room::kCameraHeight) << "frame " << s.frame;
    }
    for (int k = 1; k <= 9; ++k) EXPECT_FALSE(at(k).fading) << "walk frame " << k;
    EXPECT_GT(at(9).camera.z, -1.0f);
    EXPECT_LT(at(10).camera.z, -1.0f);
    EXPECT_EQ(at(10).alpha, 0.0f);
    EXPECT_TRUE(at(10).fading);
    EXPECT_GT(at(11).alpha, 0.0f);
    for (int k = 1; k <= 30; ++k) {
        EXPECT_TRUE(at(k).leftActive && at(k).rightActive) << "walk frame " << k;
        EXPECT_GT(at(k).camera.z, -3.2f) << "walk frame " << k;
    }

    EXPECT_EQ(at(31).camera.z, -9.73f);
    EXPECT_EQ(at(31).alpha, 1.0f);
    EXPECT_TRUE(at(31).fading);
    EXPECT_FALSE(at(31).leftActive || at(31).rightActive);
    EXPECT_EQ(room.trace.lines("active", at(31).frame, at(31).frame),
              lines(at(31).frame, {"active /HUD/Left 0", "active /HUD/Right 0"}));
    for (int k = 32; k <= 40; ++k) EXPECT_LT(at(k).camera.z, at(k - 1).camera.z) << "walk frame " << k;
    EXPECT_GT(at(40).camera.z, kInnerRoomCamera.z);

    EXPECT_TRUE(isAt(at(41).camera, kInnerRoomCamera));
    EXPECT_EQ(room.trace.lines("comment", quiet, at(41).frame),
              lines(at(41).frame, {"comment \"" + kArrivedIn + "\""}));
    for (std::size_t i = 41; i < w.size(); ++i) EXPECT_TRUE(isAt(w[i].camera, kInnerRoomCamera));
    EXPECT_FALSE(w.back().leftActive || w.back().rightActive);

    EXPECT_EQ(room.comment(), kArrivedIn);
    EXPECT_TRUE(door.isInRoom);
    EXPECT_FALSE(door.isMove);
    EXPECT_FALSE(door.toBlack);
    EXPECT_FALSE(door.fromBlack);
    EXPECT_FALSE(door.isMoving);
    EXPECT_EQ(room.yaw(), 180.0f);
    EXPECT_NO_THROW(room.screenOf(kRoomBack)) << "the way back is not in view";
}

TEST(Passage, WalkOutFramesFadeJumpAndArrive) {
    Room room;
    inside(room);
    wallDoor& door = room.script<wallDoor>(kDoor);
    roomBack& back = room.script<roomBack>(kRoomBack);

    const std::uint64_t from = room.frame() + 1;
    const std::vector<Sample> w = tapAndWalk(room, kRoomBack, 60);
    const std::uint64_t touch = from + 1;
    EXPECT_EQ(room.trace.lines("comment", from, touch), lines(touch, {"comment \"" + kLeaving + "\""}));
    EXPECT_EQ(room.trace.lines("sound", from, touch), lines(touch, {"sound Click"}));
    ASSERT_GE(w.size(), 50u);
    auto at = [&](int k) -> const Sample& { return w[static_cast<std::size_t>(k - 1)]; };

    for (const Sample& s : w) {
        EXPECT_EQ(s.camera.x, 0.0f) << "frame " << s.frame;
        EXPECT_EQ(s.camera.y, game::room::kCameraHeight) << "frame " << s.frame;
    }
    EXPECT_EQ(at(1).alpha, 0.0f);
    EXPECT_TRUE(at(1).fading);
    for (int k = 2; k <= 27; ++k) {
        EXPECT_GT(at(k).camera.z, at(k - 1).camera.z) << "walk frame " << k;
        EXPECT_FALSE(at(k).leftActive || at(k).rightActive) << "walk frame " << k;
    }
    EXPECT_LT(at(27).camera.z, -8.0f);

    EXPECT_EQ(at(28).camera.z, -2.0f);
    EXPECT_EQ(at(28).alpha, 1.0f);
    EXPECT_TRUE(at(28).fading);
    EXPECT_TRUE(at(28).leftActive && at(28).rightActive);
    EXPECT_EQ(room.trace.lines("active", at(28).frame, at(28).frame),
              lines(at(28).frame, {"active /HUD/Left 1", "active /HUD/Right 1"}));
    for (int k = 29; k <= 47; ++k) EXPECT_GT(at(k).camera.z, at(k - 1).camera.z) << "walk frame " << k;
    EXPECT_LT(at(47).camera.z, 0.0f);

    EXPECT_TRUE(isAt(at(48).camera, kRoomCamera));
    for (std::size_t i = 48; i < w.size(); ++i) EXPECT_TRUE(isAt(w[i].camera, kRoomCamera));
    EXPECT_TRUE(room.trace.lines("comment", touch + 1).empty());
    EXPECT_EQ(room.comment(), kLeaving);
    EXPECT_FALSE(door.isInRoom);
    EXPECT_FALSE(back.isBack);
    EXPECT_FALSE(back.toBlack);
    EXPECT_FALSE(back.fromBlack);
    EXPECT_FALSE(back.isMoving);
}

// The black screen through each walk, frame by frame: a straight fade to black over 0.2 s
// (opaque 12 frames after it starts, not one sooner), black until the jump through the
// wall, a straight fade back over 0.1 s (clear 6 frames later) and clear to the end.
TEST(Passage, BothWalksFadeToBlackInAFifthOfASecondAndBackInATenth) {
    struct Walk {
        const char* name;
        void (*to)(Room&);
        const char* tapped;
        int toBlack, fromBlack;  // the walk frames that start the fades
    };
    const Walk walks[] = {{"in", atOpenDoor, kDoor, 10, 31}, {"out", inside, kRoomBack, 1, 28}};
    for (const Walk& walk : walks) {
        SCOPED_TRACE(std::string("walk ") + walk.name);
        Room room;
        walk.to(room);
        const std::vector<Sample> w = tapAndWalk(room, walk.tapped, 60);
        ASSERT_GE(w.size(), 50u);
        const std::uint64_t first = w.front().frame;
        const std::vector<testsupport::FadeLeg> legs{{first + walk.toBlack - 1, 0, 1, 12},
                                                     {first + walk.fromBlack - 1, 1, 0, 6}};
        for (const Sample& s : w)
            EXPECT_TRUE(testsupport::readsAsFade(s.alpha, s.fading, testsupport::expectedFade(legs, 0, s.frame)))
                << "walk frame " << s.frame - first + 1;
    }
}

TEST(Passage, InRoomFlagFollowsTheWalksAndTheirLastFrames) {
    Room room;
    atOpenDoor(room);
    wallDoor& door = room.script<wallDoor>(kDoor);
    room.tap(kDoor);
    ASSERT_TRUE(room.runUntil([&] {
        EXPECT_EQ(door.isInRoom, !door.isMove) << "frame " << room.frame();
        return !door.isMove;
    }, kWalkLimit));
    EXPECT_TRUE(door.isInRoom);
    EXPECT_TRUE(door.isMoving) << "the hold after arrival is missing";
    room.run(10);
    EXPECT_FALSE(door.isMoving);

    roomBack& back = room.script<roomBack>(kRoomBack);
    room.tap(kRoomBack);
    ASSERT_TRUE(room.runUntil([&] {
        EXPECT_EQ(door.isInRoom, back.isBack) << "frame " << room.frame();
        return !back.isBack;
    }, kWalkLimit));
    EXPECT_FALSE(door.isInRoom);
    EXPECT_TRUE(back.isMoving);
    EXPECT_TRUE(room.object(kLeft).activeSelf());
    EXPECT_TRUE(room.object(kRight).activeSelf());
    room.run(10);
    EXPECT_FALSE(back.isMoving);
}

// Taps `path` and expects nothing but the touch message: no sound, no comment, no
// change of the active flags.
void expectIgnoredTap(Room& room, const char* path) {
    const std::uint64_t from = room.frame() + 1;
    room.tap(path);
    std::vector<std::string> messages;
    for (const std::string& l : room.trace.lines("message", from))
        if (l.find(std::string(" ") + path + " ") != std::string::npos) messages.push_back(l);
    EXPECT_EQ(messages,
              (std::vector<std::string>{std::to_string(from) + " message " + path + " OnTouchDown",
                                        std::to_string(room.frame()) + " message " + path + " OnTouchUp"}));
    EXPECT_TRUE(room.trace.lines("sound", from).empty());
    EXPECT_TRUE(room.trace.lines("comment", from).empty());
    EXPECT_TRUE(room.trace.lines("active", from).empty());
}

// Where a walk stands, by the room object whose tap starts it: the wall door walks in,
// the inner room's back walks out.
struct WalkState {
    bool walking, fromBlack, holding;  // walking, the fade back from black begun, the hold after arrival
};
WalkState walkOf(Room& room, const char* startedBy) {
    if (std::string_view(startedBy) == kDoor) {
        const wallDoor& d = room.script<wallDoor>(kDoor);
        return {d.isMove, d.fromBlack, d.isMoving};
    }
    const roomBack& b = room.script<roomBack>(kRoomBack);
    return {b.isBack, b.fromBlack, b.isMoving};
}

// Each walk and the tap that would start the other.
struct Refusal {
    const char* walk;
    void (*to)(Room&);  // where the walk starts
    const char* tapped, *refused;
    engine::Vec3 arrival;  // the camera's place at the end of the walk
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << "walk " << c.walk; }

class WayBack : public ::testing::TestWithParam<Refusal> {};

// Through the wall the way back is in view, but a tap on it does nothing until the walk and
// its hold are over.
TEST_P(WayBack, IsRefusedDuringTheWalkAndJustAfterIt) {
    const Refusal& c = GetParam();
    Room room;
    c.to(room);
    room.tap(c.tapped);
    ASSERT_TRUE(room.runUntil([&] { return walkOf(room, c.tapped).fromBlack; }, kWalkLimit));
    room.run();
    expectIgnoredTap(room, c.refused);
    EXPECT_TRUE(walkOf(room, c.tapped).walking);
    EXPECT_FALSE(walkOf(room, c.refused).walking);
    EXPECT_FALSE(walkOf(room, c.refused).holding);

    ASSERT_TRUE(room.runUntil([&] { return !walkOf(room, c.tapped).walking; }, kWalkLimit));
    expectIgnoredTap(room, c.refused);
    ASSERT_TRUE(walkOf(room, c.tapped).holding) << "the tap came after the hold";
    EXPECT_FALSE(walkOf(room, c.refused).walking);
    room.run(5);
    EXPECT_TRUE(isAt(room.pos(kCamera), c.arrival));

    room.run(10);
    room.tap(c.refused);
    EXPECT_TRUE(walkOf(room, c.refused).walking);
}

INSTANTIATE_TEST_SUITE_P(EitherWalk, WayBack,
                         ::testing::Values(Refusal{"in", atOpenDoor, kDoor, kRoomBack, kInnerRoomCamera},
                                           Refusal{"out", inside, kRoomBack, kDoor, kRoomCamera}),
                         [](const ::testing::TestParamInfo<Refusal>& i) {
                             return std::string(i.param.walk) == "in" ? "DuringTheWalkIn" : "DuringTheWalkOut";
                         });

class LockedDoor : public ::testing::TestWithParam<const char*> {};

TEST_P(LockedDoor, SaysSoAndStaysShut) {
    Room room;
    room.face(game::room::kDoorWall);
    if (room.object(kDoor).sprite()->name != GetParam()) room.object(kDoor).setSprite(room.spriteAsset(GetParam()));
    const std::uint64_t from = room.frame() + 1;
    room.tap(kDoor);
    EXPECT_EQ(room.trace.lines("comment", from), lines(room.frame(), {"comment \"*The door is locked.\""}));
    room.run(60);
    EXPECT_TRUE(room.trace.lines("sound", from).empty());
    EXPECT_TRUE(isAt(room.pos(kCamera), kRoomCamera));
    EXPECT_FALSE(room.script<wallDoor>(kDoor).isMove);
    EXPECT_FALSE(room.script<wallDoor>(kDoor).isMoving);
    EXPECT_TRUE(room.object(kLeft).activeSelf());
}

// The scene's locked picture, and any other picture that is not the open one.
INSTANTIATE_TEST_SUITE_P(AnyPictureButOpen, LockedDoor, ::testing::Values("WallDoor[Locked]", "Room[Plant]"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return i.index == 0 ? "Locked" : "Other"; });

TEST(Passage, SecondTapDuringTheWalkInClicksAgainAndChangesNothingElse) {
    auto walkIn = [](Room& room, bool tapAgain) {
        atOpenDoor(room);
        room.tap(kDoor);
        if (tapAgain) {
            room.tap(kDoor);
            EXPECT_EQ(room.trace.lines("sound", room.frame(), room.frame()), lines(room.frame(), {"sound Click"}));
        } else {
            room.run(2);
        }
        std::vector<float> z;
        for (int i = 0; i < 60; ++i) {
            room.run();
            z.push_back(room.pos(kCamera).z);
        }
        return z;
    };
    Room once, twice;
    const std::vector<float> plain = walkIn(once, false);
    const std::vector<float> tapped = walkIn(twice, true);
    EXPECT_EQ(tapped, plain);
    EXPECT_EQ(twice.trace.lines("comment"), once.trace.lines("comment"));
    EXPECT_EQ(twice.trace.lines("active"), once.trace.lines("active"));
    EXPECT_TRUE(twice.script<wallDoor>(kDoor).isInRoom);
}


// A turn during the walk-in would leave the inner room facing away from the way back with
// the turning buttons hidden, so the two never overlap: a turning button pressed during
// the walk-in only parks the close-up views, and the open door tapped during a turn starts
// no walk.
TEST(Passage, TurnsAndTheWalkInNeverOverlap) {
    {
        Room room;
        atOpenDoor(room);
        room.tap(kDoor);
        ASSERT_TRUE(room.script<wallDoor>(kDoor).isMove);
        const std::uint64_t from = room.frame() + 1;
        room.tap(kLeft);
        EXPECT_FALSE(room.turning());
        EXPECT_TRUE(room.trace.lines("sound", from).empty());
        ASSERT_TRUE(room.runUntil([&] { return room.script<wallDoor>(kDoor).isInRoom; }, kWalkLimit));
        EXPECT_EQ(room.yaw(), 180.0f);
        EXPECT_TRUE(room.scene().tapPoint(room.object("/Room/InnerRoom/RoomBack")).has_value());
    }
    {
        Room room;
        atOpenDoor(room);
        room.tap(kRight);
        ASSERT_TRUE(room.turning());
        const std::uint64_t from = room.frame() + 1;
        room.tap(kDoor);
        EXPECT_FALSE(room.script<wallDoor>(kDoor).isMove);
        EXPECT_TRUE(room.trace.lines("sound", from).empty());
        room.run(40);
        EXPECT_FALSE(room.script<wallDoor>(kDoor).isInRoom);
    }
}

}  // namespace
}  // namespace room_test
