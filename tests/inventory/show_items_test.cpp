// Item inspection on the bundled room: where a shown item stands at each wall, between
// walls and in the inner room, the taps that show it and the ones that do nothing, the
// comment of every item, several items at once, and the return control.
#include <string>
#include <vector>

#include "game/room/passage.h"
#include "tests/puzzles/puzzle_fixture.h"

namespace puzzle_test {
namespace {

// The inspection object and the remark of each item id, 1 to 11.
struct Item {
    int id;
    const char* object;
    const char* comment;
};
const Item kItems[] = {
    {1, "/Inspect/TriangleKey", "*A triangle key."}, {2, "/Inspect/CircleKey", "*A circle key."},
    {3, "/Inspect/SquareKey", "*A square key."},     {4, "/Inspect/DiamondKey", "*A diamond key."},
    {5, "/Inspect/Paper", "*What does it mean?"},    {6, "/Inspect/Book", "*A book."},
    {7, "/Inspect/Wire", "*A wire."},                {8, "/Inspect/Torch", "*A torch."},
    {9, "/Inspect/Screwdriver", "*A screwdriver."},  {10, "/Inspect/WeirdKey", "*A weird key."},
    {11, "/Inspect/Paper2", "*What does it mean?"},
};

// The rig stands off the room's centre, with x and z apart, so that no coordinate of it
// can stand in for another or for the camera's.
constexpr engine::Vec3 kRigAt{-0.3f, 4.95f, 0.4f};

engine::Json roomWithRig(float yaw) {
    engine::Json room = core_test::playRoomJson();
    engine::Json& rig = core_test::childNamed(room["objects"], "CamObj");
    rig["position"] = {kRigAt.x, kRigAt.y, kRigAt.z};
    rig["euler"] = {0, yaw, 0};
    return room;
}

std::vector<std::string> allInspectionObjects() {
    std::vector<std::string> out;
    for (const Item& i : kItems) out.push_back(i.object);
    return out;
}

TEST(InspectionPlace, DependsOnTheWallTheRigFaces) {
    using engine::Vec3;
    using Place = Vec3 (*)(Vec3 rig);  // null: not moved
    const Place front = [](Vec3 c) { return Vec3{c.x, c.y, 3}; };
    const Place right = [](Vec3 c) { return Vec3{3, c.y, c.z}; };
    const Place back = [](Vec3 c) { return Vec3{c.x, c.y, -3}; };
    const Place left = [](Vec3 c) { return Vec3{-3, c.y, c.z}; };
    struct Case {
        float yaw;
        Place at;
    };
    const Case cases[] = {
        {0, front},    {0.5f, front}, {359.5f, front}, {90, right},   {180, back},   {270, left}, {269.5f, left},
        // Between walls, bounds excluded: turned, not moved.
        {1, nullptr},  {359, nullptr}, {45, nullptr},  {91, nullptr}, {200, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("rig yaw " + std::to_string(k.yaw));
        Play p(roomWithRig(k.yaw));
        p.giveForTest({6});  // any item will do; the book lies behind door 2
        p.select(1);
        p.select(1);
        EXPECT_TRUE(isAt(p.pos("/Inspect/Book"), k.at ? k.at(kRigAt) : game::kFarParking));
        EXPECT_TRUE(isNear(p.object("/Inspect/Book").eulerAngles(), p.object(kRig).eulerAngles()));
        EXPECT_EQ(p.comment(), "*A book.") << "the remark comes wherever the item stands";
    }
}

// The plant's close-up stays open through a turn, so its key can be taken mid-turn.
TEST(InspectionPlace, AFindDuringATurnIsTurnedButNotMoved) {
    Play p;
    p.reach("/Room/Plant");
    p.tap(kRight);
    ASSERT_TRUE(p.turning());
    p.run(3);
    p.touchDown("/CloseUps/PlantView/key4");
    float before = p.yaw();
    p.touchUp("/CloseUps/PlantView/key4");
    float after = p.yaw();
    ASSERT_TRUE(p.turning());
    EXPECT_EQ(p.items(), (std::vector<int>{4}));
    EXPECT_TRUE(isAt(p.pos("/Inspect/DiamondKey"), game::kFarParking));
    float shownYaw = p.object("/Inspect/DiamondKey").eulerAngles().y;
    // The rig turns a degree in the lifting frame, before or after the finder's call.
    EXPECT_TRUE(shownYaw == before || shownYaw == after) << shownYaw << " is neither " << before << " nor " << after;
    EXPECT_GT(shownYaw, 180);
    EXPECT_LT(shownYaw, 200);
}

TEST(InspectionByTap, DoesNothingWhileTheRigTurnsAndShowsAfterTheTurn) {
    Play p;
    p.reach("/Room/Keyholder");
    p.tap("/CloseUps/KeyholderView/key3");
    p.select(1);
    p.tap(kLeft);
    p.run(4);
    ASSERT_TRUE(p.turning());
    std::uint64_t mark = p.frame();
    p.select(1);
    ASSERT_TRUE(p.turning());
    EXPECT_TRUE(isAt(p.pos("/Inspect/SquareKey"), game::kFarParking));
    EXPECT_EQ(p.trace.rests("comment", mark + 1), Lines{});
    EXPECT_EQ(p.bar().pressedItem, 1) << "the slot stays selected";

    for (int i = 0; i < 60 && p.turning(); ++i) p.run();
    p.select(1);
    EXPECT_TRUE(isAt(p.pos("/Inspect/SquareKey"), {p.pos(kRig).x, p.pos(kRig).y, -3}));
    EXPECT_EQ(p.comment(), "*A square key.");
}

TEST(InspectionPlace, InTheInnerRoomStandsBeforeTheCameraAtZMinus13_36) {
    Play p(roomWithRig(270));
    p.reach("/Room/Keyholder");
    p.tap("/CloseUps/KeyholderView/key3");
    p.reach("/Room/Pwlock");
    for (const char* key : {"no7", "no2", "no4", "enter"}) p.tap(std::string("/CloseUps/PwlockView/") + key);
    ASSERT_EQ(p.sprite("/Room/WallDoor"), "WallDoor[Open]");
    p.tap("/Room/WallDoor");
    auto& door = p.script<::wallDoor>("/Room/WallDoor");
    for (int i = 0; i < 120 && !door.isInRoom; ++i) p.run();
    ASSERT_TRUE(door.isInRoom);
    p.run(10);

    p.select(1);
    p.select(1);
    engine::Vec3 m = p.pos(kCamera);
    ASSERT_NE(m.x, kRigAt.x) << "the camera walked off the rig's axis";
    EXPECT_TRUE(isAt(p.pos("/Inspect/SquareKey"), {m.x, m.y, -13.36f}));
    EXPECT_TRUE(isNear(p.object("/Inspect/SquareKey").eulerAngles(), p.object(kRig).eulerAngles()));
    EXPECT_EQ(p.comment(), "*A square key.");
}

TEST(InspectionByTap, ShowsEachItemWithItsRemark) {
    Play p;
    p.giveForTest({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});  // every item, to show them all
    const engine::Vec3 rig = p.pos(kRig);
    for (const Item& i : kItems) {
        SCOPED_TRACE(i.object);
        p.select(i.id);
        ASSERT_TRUE(isAt(p.pos(i.object), game::kFarParking));
        std::uint64_t mark = p.frame();
        p.select(i.id);
        EXPECT_TRUE(isAt(p.pos(i.object), {-3, rig.y, rig.z}));
        EXPECT_EQ(p.trace.rests("comment", mark + 1), Lines{std::string("\"") + i.comment + "\""});
        EXPECT_EQ(p.soundsSince(mark), Lines{}) << "showing is silent";
        EXPECT_EQ(p.bar().pressedItem, i.id) << "showing keeps the selection";
    }
}

TEST(InspectionByTap, LeavesEarlierItemsStandingUntilTheirOwnReturn) {
    Play p;
    p.reach("/Room/Keyholder");
    p.tap("/CloseUps/KeyholderView/key3");
    p.tap("/CloseUps/KeyholderView/Return");
    p.reach("/Room/Plant");
    p.tap("/CloseUps/PlantView/key4");  // the finder shows the diamond key
    const engine::Vec3 place = p.pos("/Inspect/DiamondKey");
    ASSERT_FALSE(isAt(place, game::kFarParking));

    p.select(1);
    p.select(1);
    p.select(1);  // shown twice: the same place
    EXPECT_TRUE(isAt(p.pos("/Inspect/SquareKey"), place));
    EXPECT_TRUE(isAt(p.pos("/Inspect/DiamondKey"), place));

    // The two return controls lie on top of each other: the one hit parks its own item.
    std::uint64_t mark = p.frame();
    p.tap("/Inspect/SquareKey/Return");
    Lines ups;
    for (const std::string& m : p.trace.rests("message", mark + 1))
        if (m.ends_with("/Return OnTouchUp")) ups.push_back(m);
    ASSERT_EQ(ups.size(), 1u);
    bool squareHit = ups[0] == "/Inspect/SquareKey/Return OnTouchUp";
    EXPECT_TRUE(isAt(p.pos("/Inspect/SquareKey"), squareHit ? game::kFarParking : place));
    EXPECT_TRUE(isAt(p.pos("/Inspect/DiamondKey"), squareHit ? place : game::kFarParking));
    p.tap(squareHit ? "/Inspect/DiamondKey/Return" : "/Inspect/SquareKey/Return");
    EXPECT_TRUE(isAt(p.pos("/Inspect/SquareKey"), game::kFarParking));
    EXPECT_TRUE(isAt(p.pos("/Inspect/DiamondKey"), game::kFarParking));
}

TEST(InspectionReturn, ParksTheItemAndKeepsTheSelection) {
    Play p;
    p.reach("/Room/Keyholder");
    p.tap("/CloseUps/KeyholderView/key3");
    p.tap("/CloseUps/KeyholderView/Return");
    p.select(1);
    p.select(1);
    ASSERT_FALSE(isAt(p.pos("/Inspect/SquareKey"), game::kFarParking));
    const engine::Vec3 highlight = p.pos(kHighlight);
    std::uint64_t mark = p.frame();
    p.tap("/Inspect/SquareKey/Return");
    EXPECT_TRUE(isAt(p.pos("/Inspect/SquareKey"), game::kFarParking));
    EXPECT_EQ(p.bar().pressedItem, 1);
    EXPECT_TRUE(isAt(p.pos(kHighlight), highlight));
    EXPECT_EQ(p.soundsSince(mark), Lines{});
    EXPECT_EQ(p.trace.rests("comment", mark + 1), Lines{});
}

TEST(InspectionByTap, ASelectedEmptySlotTappedAgainShowsNothing) {
    Play p;
    p.reach("/Room/Keyholder");
    p.tap("/CloseUps/KeyholderView/key3");  // one item: slot 05 stays empty
    p.tap("/CloseUps/KeyholderView/Return");
    const std::string before = p.comment();
    std::uint64_t mark = p.frame();
    p.select(5);
    p.select(5);
    EXPECT_EQ(p.comment(), before);
    EXPECT_EQ(p.trace.rests("comment", mark + 1), Lines{});
    for (const std::string& o : allInspectionObjects()) EXPECT_TRUE(isAt(p.pos(o), game::kFarParking)) << o;
    EXPECT_EQ(p.bar().pressedItem, 5);
}

}  // namespace
}  // namespace puzzle_test
