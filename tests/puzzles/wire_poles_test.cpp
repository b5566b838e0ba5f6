// The wire and the poles on the bundled room's shelf: the poles wait for the wire, the wire
// goes up only with the wire selected, each pole cycles bottom, middle, upper, and the small
// box opens on the solution (pole 1 middle, 2 bottom, 3 upper, 4 middle) and on no other.
#include <string>
#include <vector>

#include "tests/puzzles/puzzle_fixture.h"

namespace puzzle_test {
namespace {

constexpr const char* kWire = "/Room/PoleGroup/wire";
constexpr const char* kBox = "/Room/PoleGroup/box";

std::string pole(int n) { return "/Room/PoleGroup/pole/pole" + std::to_string(n); }
std::string rod(int n, const char* position) { return "Wooden_Shelf[Rod0" + std::to_string(n) + "_" + position + "]"; }

Lines poles(Play& p) {
    Lines out;
    for (int n = 1; n <= 4; ++n) out.push_back(p.sprite(pole(n)));
    return out;
}
Lines allAt(const char* position) {
    Lines out;
    for (int n = 1; n <= 4; ++n) out.push_back(rod(n, position));
    return out;
}

// At the shelf with the book in slot 01 and the wire in slot 02; the wire lies behind
// door 4, far down the chain, so both are given by hand.
void atShelf(Play& p) {
    p.giveForTest({6, 7});
    p.face(90);
}
void hangWire(Play& p) {
    atShelf(p);
    p.select(2);
    p.tap(kWire);
    p.run();
    ASSERT_EQ(p.sprite(kWire), "Wooden_Shelf[Wire]");
}

TEST(Poles, DoNotMoveBeforeTheWireHangs) {
    Play p;
    atShelf(p);
    p.select(2);  // even with the wire selected
    std::uint64_t mark = p.frame();
    for (int n = 1; n <= 4; ++n) p.tap(pole(n));
    p.run();
    EXPECT_EQ(poles(p), allAt("Bottom"));
    EXPECT_EQ(p.soundsSince(mark), Lines{});
    EXPECT_EQ(p.sprite(kBox), "Wooden_Shelf[Box_Closed]");
}

TEST(Wire, HangsOnlyWithTheWireSelected) {
    struct Case {
        const char* selected;
        int slot;
        bool hangs;
    };
    const Case cases[] = {{"nothing", 0, false}, {"an empty slot", 3, false}, {"the book", 1, false}, {"the wire", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        Play p;
        atShelf(p);
        if (c.slot) p.select(c.slot);
        const std::string before = p.comment();
        std::uint64_t mark = p.frame();
        p.tap(kWire);
        p.run(2);
        if (!c.hangs) {
            EXPECT_EQ(p.sprite(kWire), "Wooden_Shelf[Wire_Loose]");
            EXPECT_EQ(poles(p), allAt("Bottom"));
            EXPECT_EQ(p.items(), (std::vector<int>{6, 7}));
            EXPECT_EQ(p.bar().pressedItem, c.slot);
            EXPECT_EQ(p.soundsSince(mark), Lines{});
            EXPECT_EQ(p.comment(), before);
            continue;
        }
        EXPECT_EQ(p.sprite(kWire), "Wooden_Shelf[Wire]");
        EXPECT_EQ(poles(p), allAt("Upper"));
        EXPECT_EQ(p.items(), std::vector<int>{6});
        EXPECT_EQ(p.slotPictures()[1], "Items[Empty]");
        EXPECT_EQ(p.bar().pressedItem, 0);
        EXPECT_TRUE(isNear(p.pos(kHighlight), game::kFarParking, 0.01f));
        EXPECT_EQ(p.comment(), "*?!");
        EXPECT_EQ(p.soundsSince(mark), Lines{"pole"}) << "the box stays shut: no unlock sound";
        EXPECT_EQ(p.sprite(kBox), "Wooden_Shelf[Box_Closed]");
    }
}

TEST(Poles, EachTapMovesOnePoleFromBottomToMiddleToUpper) {
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(pole(n));
        Play p;
        hangWire(p);
        // From upper round to upper again.
        for (const char* next : {"Bottom", "Middle", "Upper", "Bottom"}) {
            p.tap(pole(n));
            Lines want = allAt("Upper");
            want[n - 1] = rod(n, next);
            EXPECT_EQ(poles(p), want);
            EXPECT_EQ(p.trace.in(p.frame(), "sound"), Lines{"pole"});
        }
    }
}

// Pole 1 twice, pole 2 once, pole 4 twice: the box opens on the check after the last tap.
void solve(Play& p) {
    for (int n : {1, 1, 2, 4, 4}) p.tap(pole(n));
    p.run();
}

TEST(ShelfBox, OpensOnTheShortestSolutionOnly) {
    Play p;
    hangWire(p);
    std::uint64_t mark = p.frame();
    for (int n : {1, 1, 2, 4}) p.tap(pole(n));
    p.run();
    EXPECT_EQ(p.sprite(kBox), "Wooden_Shelf[Box_Closed]");
    EXPECT_EQ(p.soundsSince(mark), (Lines{"pole", "pole", "pole", "pole"}));
    mark = p.frame();
    p.tap(pole(4));
    p.run();
    EXPECT_EQ(p.sprite(kBox), "Wooden_Shelf[Box_Open]");
    EXPECT_EQ(poles(p), (Lines{rod(1, "Middle"), rod(2, "Bottom"), rod(3, "Upper"), rod(4, "Middle")}));
    EXPECT_EQ(p.soundsSince(mark), (Lines{"pole", "unlockbox"}));
}

TEST(ShelfBox, OneMoreTapShutsItAndAFullCycleOpensItAgain) {
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(pole(n));
        Play p;
        hangWire(p);
        solve(p);
        ASSERT_EQ(p.sprite(kBox), "Wooden_Shelf[Box_Open]");
        struct Tap {
            const char* box;
            Lines sounds;
        };
        const Tap taps[] = {{"Wooden_Shelf[Box_Closed]", {"pole"}},
                            {"Wooden_Shelf[Box_Closed]", {"pole"}},
                            {"Wooden_Shelf[Box_Open]", {"pole", "unlockbox"}}};
        for (const Tap& t : taps) {
            std::uint64_t mark = p.frame();
            p.tap(pole(n));
            p.run();
            EXPECT_EQ(p.sprite(kBox), t.box);
            EXPECT_EQ(p.soundsSince(mark), t.sounds);
        }
    }
}

}  // namespace
}  // namespace puzzle_test
