// The shelf on the bundled room: each door unlocks with its own key only, then opens and
// closes on every tap; the five finds stand in the shelf only while their door is open and
// they are not taken, and go into the item bar when tapped.
#include <string>
#include <utility>
#include <vector>

#include "game/puzzles/shelf.h"
#include "tests/puzzles/puzzle_fixture.h"

namespace puzzle_test {
namespace {

std::string door(int n) { return "/Room/Shelf/door" + std::to_string(n); }
std::string doorSprite(int n, const char* state) {
    return "Wooden_Shelf[Door0" + std::to_string(n) + "_" + state + "]";
}
const char* const kLocked = "Locked";
const char* const kClosed = "Close(Unlock)";
const char* const kOpen = "Open";

// The four keys in slots 01 to 04 (key N in slot N) and the book in slot 05. The triangle
// and circle keys come late in the chain, so all are given by hand.
Play& atShelfWithKeys(Play& p) {
    p.giveForTest({1, 2, 3, 4, 6});
    p.face(90);
    return p;
}

TEST(ShelfDoor, UnlocksOnlyWithItsOwnKeySelected) {
    struct Selection {
        const char* what;
        int slot;  // 0: nothing selected
        int id;    // the item in it, 0 for none
    };
    const Selection selections[] = {{"nothing", 0, 0},        {"triangle key", 1, 1}, {"circle key", 2, 2},
                                    {"square key", 3, 3},     {"diamond key", 4, 4},  {"the book", 5, 6},
                                    {"an empty slot", 7, 0}};
    for (int d = 1; d <= 4; ++d)
        for (const Selection& s : selections) {
            SCOPED_TRACE(door(d) + " with " + s.what);
            Play p;
            atShelfWithKeys(p);
            if (s.slot) p.select(s.slot);
            const engine::Vec3 highlight = p.pos(kHighlight);
            std::uint64_t mark = p.frame();
            p.tap(door(d));
            p.run();
            if (s.id == d) {
                EXPECT_EQ(p.sprite(door(d)), doorSprite(d, kClosed));
                EXPECT_EQ(p.soundsSince(mark), Lines{"unlockfinal"});
            } else {
                EXPECT_EQ(p.sprite(door(d)), doorSprite(d, kLocked));
                EXPECT_EQ(p.soundsSince(mark), Lines{});
            }
            // Doors never change the list or the selection.
            EXPECT_EQ(p.items(), (std::vector<int>{1, 2, 3, 4, 6}));
            EXPECT_EQ(p.bar().pressedItem, s.slot);
            EXPECT_TRUE(isAt(p.pos(kHighlight), highlight));
            EXPECT_EQ(p.trace.rests("comment", mark + 1), Lines{});
        }
}

TEST(ShelfDoor, OnceUnlockedOpensAndClosesOnEveryTapWhateverIsSelected) {
    for (int d = 1; d <= 4; ++d) {
        SCOPED_TRACE(door(d));
        Play p;
        atShelfWithKeys(p);
        p.select(d);
        p.tap(door(d));
        ASSERT_EQ(p.sprite(door(d)), doorSprite(d, kClosed));
        // Its own key still selected, then the book, then nothing at all.
        struct Tap {
            int select;  // -1: keep the selection
            const char* shows;
            const char* sound;
        };
        const Tap taps[] = {{-1, kOpen, "shelfdooropen"}, {-1, kClosed, "shelfdoorclose"}, {5, kOpen, "shelfdooropen"},
                            {-1, kClosed, "shelfdoorclose"}, {8, kOpen, "shelfdooropen"}, {-1, kClosed, "shelfdoorclose"}};
        for (const Tap& t : taps) {
            if (t.select >= 0) p.select(t.select);
            std::uint64_t mark = p.frame();
            p.tap(door(d));
            EXPECT_EQ(p.sprite(door(d)), doorSprite(d, t.shows));
            EXPECT_EQ(p.soundsSince(mark), Lines{t.sound});
        }
        bool DoorMain::* const unlocked[] = {&DoorMain::door01unlock, &DoorMain::door02unlock,
                                             &DoorMain::door03unlock, &DoorMain::door04unlock};
        EXPECT_TRUE(p.script<DoorMain>("/Room/Shelf").*unlocked[d - 1]);
    }
}

struct Find {
    int door;
    const char* name;
    engine::Vec3 offset;  // from its door
    int id;
    const char* inspection;
    const char* comment;
};
const Find kFinds[] = {
    {1, "pwpaper", {-0.7f, -0.3f, 0.9f}, 5, "/Inspect/Paper", "*What does it mean?"},
    {2, "book", {-0.5f, -0.05f, -0.9f}, 6, "/Inspect/Book", "*A book."},
    {3, "flashlight", {-0.7f, -1.1f, 0.5f}, 8, "/Inspect/Torch", "*A torch."},
    {4, "line", {-0.8f, -1.1f, -1.2f}, 7, "/Inspect/Wire", "*A wire."},
    {4, "pwpaper2", {-0.7f, -1.1f, -0.6f}, 11, "/Inspect/Paper2", "*What does it mean?"},
};
std::string path(const Find& f) { return std::string("/Room/Shelf/") + f.name; }

TEST(ShelfFind, StandsBehindItsDoorOnlyWhileItIsOpenAndUntilTaken) {
    for (const Find& f : kFinds) {
        SCOPED_TRACE(f.name);
        Play p;
        atShelfWithKeys(p);
        const engine::Vec3 behind = p.pos(door(f.door)) + f.offset;
        auto tapDoor = [&](const char* shows) {
            p.tap(door(f.door));
            p.run();  // the find checks in the same frame or the next
            ASSERT_EQ(p.sprite(door(f.door)), doorSprite(f.door, shows));
        };
        p.select(f.door);
        tapDoor(kClosed);
        EXPECT_TRUE(isAt(p.pos(path(f)), game::kParking));
        tapDoor(kOpen);
        EXPECT_TRUE(isNear(p.pos(path(f)), behind, 1e-5f));
        tapDoor(kClosed);
        EXPECT_TRUE(isAt(p.pos(path(f)), game::kParking));
        tapDoor(kOpen);
        EXPECT_TRUE(isNear(p.pos(path(f)), behind, 1e-5f));

        std::uint64_t mark = p.frame();
        p.tap(path(f));
        EXPECT_TRUE(isAt(p.pos(path(f)), game::kParking));
        EXPECT_EQ(p.soundsSince(mark), Lines{"getitem"});
        EXPECT_EQ(p.comment(), f.comment);
        EXPECT_EQ(p.items(), (std::vector<int>{1, 2, 3, 4, 6, f.id}));
        const engine::Vec3 rig = p.pos(kRig);
        EXPECT_TRUE(isAt(p.pos(f.inspection), {3, rig.y, rig.z}));
        EXPECT_TRUE(isNear(p.object(f.inspection).eulerAngles(), {0, 90, 0}));

        // Taken for good: closing and opening again brings nothing back.
        p.tap(std::string(f.inspection) + "/Return");
        tapDoor(kClosed);
        tapDoor(kOpen);
        EXPECT_TRUE(isAt(p.pos(path(f)), game::kParking));
        EXPECT_EQ(p.items().size(), 6u);
    }
}

// The wire and the second paper share door 4; each, when taken, puts the other's shown
// inspection object away.
TEST(ShelfFind, DoorFourFindsParkEachOthersInspection) {
    const Find& line = kFinds[3];
    const Find& paper2 = kFinds[4];
    const std::pair<const Find*, const Find*> orders[] = {{&line, &paper2}, {&paper2, &line}};
    for (auto [first, second] : orders) {
        SCOPED_TRACE(std::string(first->name) + " first");
        Play p;
        atShelfWithKeys(p);
        p.select(4);
        p.tap(door(4));
        p.tap(door(4));
        p.run();
        const engine::Vec3 secondAt = p.pos(path(*second));
        ASSERT_FALSE(isAt(secondAt, game::kParking)) << "door 4 shows both finds";
        ASSERT_FALSE(isAt(p.pos(path(*first)), game::kParking));

        p.tap(path(*first));
        p.run();
        const engine::Vec3 shown = p.pos(first->inspection);
        ASSERT_FALSE(isAt(shown, game::kFarParking));
        EXPECT_TRUE(isAt(p.pos(path(*second)), secondAt)) << "the other find stays in the shelf";

        p.tap(path(*second));
        EXPECT_TRUE(isAt(p.pos(first->inspection), game::kFarParking));
        EXPECT_TRUE(isAt(p.pos(second->inspection), shown));
        EXPECT_EQ(p.items(), (std::vector<int>{1, 2, 3, 4, 6, first->id, second->id}));
    }
}

TEST(ShelfFind, TheOtherDoorFourFindGoesWhenTheDoorCloses) {
    Play p;
    atShelfWithKeys(p);
    p.select(4);
    p.tap(door(4));
    p.tap(door(4));
    p.tap("/Room/Shelf/line");
    p.tap("/Inspect/Wire/Return");
    p.run();
    ASSERT_FALSE(isAt(p.pos("/Room/Shelf/pwpaper2"), game::kParking));
    p.tap(door(4));
    p.run();
    EXPECT_TRUE(isAt(p.pos("/Room/Shelf/pwpaper2"), game::kParking));
    p.tap(door(4));
    p.run();
    EXPECT_FALSE(isAt(p.pos("/Room/Shelf/pwpaper2"), game::kParking)) << "not taken: it comes back";
    EXPECT_TRUE(isAt(p.pos("/Room/Shelf/line"), game::kParking));
}

}  // namespace
}  // namespace puzzle_test
