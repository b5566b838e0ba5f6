// Close-up views: opened by taps on their room objects, refused while the rig turns,
// parked by their return controls, the plant and the turning buttons.
#include <ostream>
#include <string>
#include <vector>

#include "tests/room/room_fixture.h"

namespace room_test {
namespace {

// One close-up and what opens it. The tests share these rows, so a changed position or comment
// needs changing in one place only.
struct View {
    const char* object;  // the room object tapped
    float wall;          // the yaw the rig must face to see it
    // The root object of the close-up, which also has the "Return" control as a child.
    const char* view;
    // Where the root stands while open; while closed it stands at game::kParking.
    engine::Vec3 open;
    const char* comment;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of View.
// Failures then show the object's path instead of raw bytes.
void PrintTo(const View& v, std::ostream* os) { *os << v.object; }

const View kKeyholder{"/Room/Keyholder", 270, "/CloseUps/KeyholderView", {-3.103f, 5.33f, 0}, "*A keyholder."};
const View kPWBox{"/Room/PWBox", 270, "/CloseUps/PWBoxView", {-3.11f, 5.33f, 0}, "*How to open the box?"};
// The code lock and the plant share the wall at 180, which lets the RoomPlant tests tap both
// without turning in between.
const View kPwlock{"/Room/Pwlock", 180, "/CloseUps/PwlockView", {-0.02f, 5.06f, -3.42f}, "*What is the password?"};
const View kPlant{"/Room/Plant", 180, "/CloseUps/PlantView", {0.04f, 5.19f, -3.33f}, "*A plant."};
const View kDonatebox{"/Room/Donatebox", 0, "/CloseUps/DonateBoxView", {-0.02f, 5.57f, 4.59f}, "*The golden coin!!!"};

// "/Room/Plant" gives "Plant". The slashes have to go because GoogleTest accepts only letters,
// digits and underscores in the names of parameterized tests, and the names within a suite must
// differ.
std::string nameOf(const View& v) { return std::string(v.object).substr(std::string("/Room/").size()); }
auto byName = [](const ::testing::TestParamInfo<View>& i) { return nameOf(i.param); };

std::string commentLine(std::uint64_t frame, const std::string& text) {
    return std::to_string(frame) + " comment \"" + text + "\"";
}
std::string touchUpLine(std::uint64_t frame, const char* path) {
    return std::to_string(frame) + " message " + path + " OnTouchUp";
}

class OpenView : public ::testing::TestWithParam<View> {};

TEST_P(OpenView, TapOpensItInViewWithItsCommentAndReturnParksIt) {
    const View v = GetParam();
    Room room;
    // The rig has to face the wall first, or the tap would have no visible object to land on.
    room.face(v.wall);
    ASSERT_TRUE(isAt(room.pos(v.view), game::kParking));

    // When tap returns, room.frame() is the frame in which the finger lifted. That is why the
    // trace can be asked about this one frame.
    room.tap(v.object);
    EXPECT_TRUE(isAt(room.pos(v.view), v.open));
    EXPECT_EQ(room.comment(), v.comment);
    // Comparing the full list shows that the comment was given exactly once.
    EXPECT_EQ(room.trace.lines("comment", room.frame(), room.frame()),
              (std::vector<std::string>{commentLine(room.frame(), v.comment)}));
    // The right position alone would not prove that the player can see the view, so the camera is
    // asked as well.
    EXPECT_TRUE(room.scene().tapPoint(room.object(v.view))) << "the opened view is not before the camera";

    const std::string back = std::string(v.view) + "/Return";
    room.tap(back);
    // The control must be the sole receiver of the lift; a second line would mean the touch also
    // reached something else.
    EXPECT_EQ(room.trace.lines("message", room.frame(), room.frame()),
              (std::vector<std::string>{touchUpLine(room.frame(), back.c_str())}));
    EXPECT_TRUE(isAt(room.pos(v.view), game::kParking));
}

INSTANTIATE_TEST_SUITE_P(EveryRoomObject, OpenView, ::testing::Values(kKeyholder, kPWBox, kPwlock, kPlant, kDonatebox),
                         byName);

// Only views that leave their room object uncovered can be tapped open a second time.
class ReopenView : public ::testing::TestWithParam<View> {};

TEST_P(ReopenView, TapWhileOpenPutsItInTheSamePlace) {
    const View v = GetParam();
    Room room;
    room.face(v.wall);
    room.tap(v.object);
    room.tap(v.object);
    // Shows that the second tap reached the room object and was not caught by the open view in
    // front of it.
    EXPECT_EQ(room.trace.lines("message", room.frame(), room.frame()),
              (std::vector<std::string>{touchUpLine(room.frame(), v.object)}));
    // Would fail if opening moved the view by an offset from where it stands instead of placing
    // it.
    EXPECT_TRUE(isAt(room.pos(v.view), v.open));
    EXPECT_EQ(room.trace.lines("comment", room.frame(), room.frame()),
              (std::vector<std::string>{commentLine(room.frame(), v.comment)}));
}

INSTANTIATE_TEST_SUITE_P(UncoveredObjects, ReopenView, ::testing::Values(kPlant, kDonatebox), byName);

class TapDuringTurn : public ::testing::TestWithParam<View> {};

TEST_P(TapDuringTurn, ShowsTheCommentButLeavesTheViewParked) {
    const View v = GetParam();
    Room room;
    room.face(v.wall);
    // Starts the turn without waiting for it to end, so the next tap falls inside it.
    room.tap(kRight);
    room.tap(v.object);
    // Asked after the tap: if the turn were already over, the parked view below would prove
    // nothing about turning.
    ASSERT_TRUE(room.turning());
    // Makes sure the object did receive the tap, since a missed one would leave the view parked
    // too.
    EXPECT_EQ(room.trace.lines("message", room.frame(), room.frame()),
              (std::vector<std::string>{touchUpLine(room.frame(), v.object)}));
    EXPECT_EQ(room.comment(), v.comment);
    EXPECT_TRUE(isAt(room.pos(v.view), game::kParking));
    // Forty more frames would reveal an opening that was merely put off.
    room.run(40);
    EXPECT_TRUE(isAt(room.pos(v.view), game::kParking));
}

INSTANTIATE_TEST_SUITE_P(Turning, TapDuringTurn, ::testing::Values(kKeyholder, kPlant, kDonatebox), byName);

// The states in which the room's code lock takes a tap without a word, its view parked.
struct LockIgnores {
    const char* name;
    // A plain function pointer, so the lambdas given for it cannot capture anything.
    void (*set)(Room&);  // from its wall
    // Whether the rig must still be turning once the lock has been tapped.
    bool turning;
};
void PrintTo(const LockIgnores& c, std::ostream* os) { *os << c.name; }

class RoomCodeLock : public ::testing::TestWithParam<LockIgnores> {};

TEST_P(RoomCodeLock, TapDoesNothing) {
    const LockIgnores& c = GetParam();
    Room room;
    room.face(kPwlock.wall);
    c.set(room);
    // The first frame the tap can affect. It is taken after set has run, so comments caused by the
    // setup itself do not count.
    const std::uint64_t from = room.frame() + 1;
    const std::string comment = room.comment();
    room.tap(kPwlock.object);
    ASSERT_EQ(room.turning(), c.turning);
    EXPECT_EQ(room.trace.lines("message", room.frame(), room.frame()),
              (std::vector<std::string>{touchUpLine(room.frame(), kPwlock.object)}));
    // The trace and the text are both checked: giving the same comment again would leave the text
    // unchanged but add a line.
    EXPECT_TRUE(room.trace.lines("comment", from).empty());
    EXPECT_EQ(room.comment(), comment);
    EXPECT_TRUE(isAt(room.pos(kPwlock.view), game::kParking));
}

INSTANTIATE_TEST_SUITE_P(
    Ignored, RoomCodeLock,
    ::testing::Values(LockIgnores{"DuringTurn", [](Room& room) { room.tap(kRight); }, true},
                      // The code lock puts this picture on the door when its code is entered.
                      LockIgnores{"AfterTheWallDoorIsUnlocked",
                                  [](Room& room) { room.object(kDoor).setSprite(room.spriteAsset("WallDoor[Open]")); },
                                  false}),
    [](const ::testing::TestParamInfo<LockIgnores>& i) { return std::string(i.param.name); });

TEST(RoomPlant, TapParksTheCodeLockView) {
    Room room;
    room.face(kPlant.wall);
    room.tap(kPwlock.object);
    // Without this the test could pass with a lock view that had never left its parking place.
    ASSERT_TRUE(isAt(room.pos(kPwlock.view), kPwlock.open));
    room.tap(kPlant.object);
    EXPECT_TRUE(isAt(room.pos(kPwlock.view), game::kParking));
    EXPECT_TRUE(isAt(room.pos(kPlant.view), kPlant.open));
    EXPECT_EQ(room.comment(), kPlant.comment);
}

TEST(RoomPlant, TapDuringTurnStillParksTheCodeLockView) {
    Room room;
    room.face(kPlant.wall);
    room.tap(kRight);
    // The press has parked every view; a view left open in a turn needs placing.
    room.object(kPwlock.view).setPosition(kPwlock.open);
    room.tap(kPlant.object);
    ASSERT_TRUE(room.turning());
    EXPECT_EQ(room.trace.lines("message", room.frame(), room.frame()),
              (std::vector<std::string>{touchUpLine(room.frame(), kPlant.object)}));
    // Parking the lock's view does not depend on the turn, but opening the plant's own view does:
    // in the same tap one happens and the other does not.
    EXPECT_TRUE(isAt(room.pos(kPwlock.view), game::kParking));
    EXPECT_TRUE(isAt(room.pos(kPlant.view), game::kParking));
    EXPECT_EQ(room.comment(), kPlant.comment);
}

TEST(RoomPlant, ItsViewIsNotParkedByATurn) {
    Room room;
    room.face(kPlant.wall);
    room.tap(kPlant.object);
    room.turn(kLeft);
    // The plant's view stays where it was opened; its Return control is what parks it.
    EXPECT_TRUE(isAt(room.pos(kPlant.view), kPlant.open));
}

TEST(RoomPasswordBox, RoomBoxMirrorsTheSkinAndAsksOnlyWhileItShowsAlpha) {
    Room room;  // faces the box's wall from the start
    const std::string opening = room.comment();
    engine::SceneObject& skin = room.object("/CloseUps/PWBoxView/skin");
    // Any picture other than "PW_Box[Alpha]" serves here; this one is borrowed from another
    // close-up.
    const engine::Sprite* other = room.spriteAsset("Closeup[Keyholder]");

    skin.setSprite(other);  // the box's own puzzle changes its picture
    // The room's box takes over the picture while a frame runs, so a frame must pass before it is
    // compared or tapped.
    room.run();
    ASSERT_EQ(room.object(kPWBox.object).sprite(), other);
    const std::uint64_t from = room.frame() + 1;
    room.tap(kPWBox.object);
    EXPECT_EQ(room.trace.lines("message", room.frame(), room.frame()),
              (std::vector<std::string>{touchUpLine(room.frame(), kPWBox.object)}));
    EXPECT_TRUE(isAt(room.pos(kPWBox.view), kPWBox.open));
    // The view opens all the same, but without a new comment.
    EXPECT_TRUE(room.trace.lines("comment", from).empty());
    EXPECT_EQ(room.comment(), opening);

    // Parks the view again, so that the last check sees a fresh opening and not the one from
    // before.
    room.tap(std::string(kPWBox.view) + "/Return");
    skin.setSprite(room.spriteAsset("PW_Box[Alpha]"));
    room.run();
    ASSERT_EQ(room.object(kPWBox.object).sprite()->name, "PW_Box[Alpha]");
    room.tap(kPWBox.object);
    EXPECT_EQ(room.comment(), kPWBox.comment);
    EXPECT_TRUE(isAt(room.pos(kPWBox.view), kPWBox.open));
}

}  // namespace
}  // namespace room_test
