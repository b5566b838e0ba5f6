// The book and the torch in inspection, and the hand in the inner room, on the bundled
// room: the book leafs back and forth and keeps its page, the torch opens and then gives
// the screwdriver once, and the hand gives the weird key once.
#include <string>
#include <vector>

#include "game/room/passage.h"
#include "tests/puzzles/puzzle_fixture.h"

namespace puzzle_test {
namespace {

constexpr const char* kPage = "/Inspect/Book/page";
constexpr const char* kTorch = "/Inspect/Torch/torch";

// Frame of the trace line "F sprite PATH NAME", or 0.
std::uint64_t frameOf(Play& p, const std::string& path, const std::string& name) {
    for (const std::string& l : p.trace.lines("sprite"))
        if (testsupport::Trace::restOf(l) == path + " " + name) return testsupport::Trace::frameOf(l);
    return 0;
}

TEST(Book, LeafsOnEachTapAndKeepsItsPageWhenShownAgain) {
    Play p;
    p.giveForTest({6});  // the book lies behind door 2, which needs the circle key
    p.select(1);
    p.select(1);
    ASSERT_EQ(p.sprite(kPage), "Book[Close]");
    std::uint64_t mark = p.frame();
    for (const char* page : {"Book[Open]", "Book[Close]", "Book[Open]"}) {
        p.tap(kPage);
        EXPECT_EQ(p.sprite(kPage), page);
    }
    EXPECT_EQ(p.soundsSince(mark), Lines{});
    EXPECT_EQ(p.trace.rests("comment", mark + 1), Lines{});

    p.tap("/Inspect/Book/Return");
    p.select(1);
    EXPECT_EQ(p.sprite(kPage), "Book[Open]") << "put away and shown again, still open";
    p.tap(kPage);
    EXPECT_EQ(p.sprite(kPage), "Book[Close]");
}

// The torch found behind door 3 with the square key: by play all the way.
TEST(Torch, OpensSilentlyThenGivesTheScrewdriverOnce) {
    Play p;
    p.reach("/Room/Keyholder");
    p.tap("/CloseUps/KeyholderView/key3");
    p.face(90);
    p.select(1);
    p.tap("/Room/Shelf/door3");
    p.tap("/Room/Shelf/door3");
    p.tap("/Room/Shelf/flashlight");  // shows the torch
    ASSERT_EQ(p.items(), (std::vector<int>{3, 8}));
    ASSERT_EQ(p.sprite(kTorch), "Torch[Closed]");

    std::uint64_t mark = p.frame();
    p.tap(kTorch);
    EXPECT_EQ(p.sprite(kTorch), "Torch[Open]");
    EXPECT_EQ(p.soundsSince(mark), Lines{});
    EXPECT_EQ(p.comment(), "*A torch.");
    EXPECT_EQ(p.items(), (std::vector<int>{3, 8}));

    mark = p.frame();
    p.tap(kTorch);
    p.run();
    EXPECT_EQ(p.sprite(kTorch), "Torch[Up]");
    EXPECT_EQ(p.soundsSince(mark), Lines{"getitem"});
    EXPECT_TRUE(isAt(p.pos("/Inspect/Torch"), {99, 99, 99}));
    const engine::Vec3 rig = p.pos(kRig);
    EXPECT_TRUE(isAt(p.pos("/Inspect/Screwdriver"), {3, rig.y, rig.z}));
    EXPECT_EQ(p.comment(), "*A screwdriver.");
    EXPECT_EQ(p.items(), (std::vector<int>{3, 8, 9}));
    EXPECT_EQ(p.slotPictures()[1], "Items[Slot08New]");
    EXPECT_EQ(p.slotPictures()[2], "Items[Slot09]");
    std::uint64_t torchSlot = frameOf(p, slot(2), "Items[Slot08New]");
    EXPECT_NE(torchSlot, 0u);
    EXPECT_EQ(torchSlot, frameOf(p, slot(3), "Items[Slot09]")) << "one redraw shows both";

    // Shown again it is the emptied torch, and it gives nothing more.
    p.tap("/Inspect/Screwdriver/Return");
    p.select(2);
    p.select(2);
    EXPECT_FALSE(isAt(p.pos("/Inspect/Torch"), {99, 99, 99}));
    EXPECT_EQ(p.sprite(kTorch), "Torch[Up]");
    mark = p.frame();
    p.tap(kTorch);
    EXPECT_EQ(p.soundsSince(mark), Lines{});
    EXPECT_EQ(p.items(), (std::vector<int>{3, 8, 9}));

    // Later redraws keep the new picture: the square key hung moves the torch to slot 01.
    p.tap("/Inspect/Torch/Return");
    p.reach("/Room/Keyholder");
    p.select(1);
    p.tap("/CloseUps/KeyholderView/key1");
    p.run();
    EXPECT_EQ(p.slotPictures()[0], "Items[Slot08New]");
}

TEST(Hand, GivesTheWeirdKeyOnce) {
    Play p;
    p.reach("/Room/Pwlock");
    for (const char* key : {"no7", "no2", "no4", "enter"}) p.tap(std::string("/CloseUps/PwlockView/") + key);
    p.tap("/Room/WallDoor");
    auto& door = p.script<::wallDoor>("/Room/WallDoor");
    for (int i = 0; i < 120 && !door.isInRoom; ++i) p.run();
    ASSERT_TRUE(door.isInRoom);
    p.run(10);

    std::uint64_t mark = p.frame();
    p.tap("/Room/InnerRoom/Hand");
    p.run();
    EXPECT_EQ(p.sprite("/Room/InnerRoom/Hand"), "Hand[Empty]");
    EXPECT_EQ(p.soundsSince(mark), Lines{"getitem"});
    EXPECT_EQ(p.comment(), "*A weird key.");
    EXPECT_EQ(p.items(), std::vector<int>{10});
    const engine::Vec3 m = p.pos(kCamera);
    EXPECT_TRUE(isAt(p.pos("/Inspect/WeirdKey"), {m.x, m.y, -13.36f}));

    p.tap("/Inspect/WeirdKey/Return");
    mark = p.frame();
    p.tap("/Room/InnerRoom/Hand");
    EXPECT_EQ(p.soundsSince(mark), Lines{});
    EXPECT_EQ(p.items(), std::vector<int>{10});
}

}  // namespace
}  // namespace puzzle_test
