// The item bar on the bundled room: the first drawing of the twelve slots, packing in the
// order collected, the selection and its highlight, the rule that a selected empty slot is
// no selection, and the redraw that every change of the list asks for.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/puzzles/puzzle_fixture.h"

namespace puzzle_test {
namespace {

const std::string kEmpty = "Items[Empty]";

// The slot picture of item id 1 to 12.
std::string picture(int id) { return std::string("Items[Slot") + (id < 10 ? "0" : "") + std::to_string(id) + "]"; }

// The twelve slot pictures of a bar holding these ids in order.
Lines bar(std::vector<int> ids) {
    Lines out;
    for (int n = 0; n < 12; ++n) out.push_back(n < static_cast<int>(ids.size()) ? picture(ids[n]) : kEmpty);
    return out;
}

TEST(ItemBarStart, AllTwelveSlotsDrawEmptyAndNothingIsSelected) {
    // Slots that start on a picture and a highlight standing on slot 01: only the first
    // redraw can bring them to the empty bar.
    engine::Json room = core_test::playRoomJson();
    engine::Json& itemBar = core_test::childNamed(room["objects"], "ItemBar");
    for (engine::Json& s : core_test::childNamed(itemBar["children"], "ItemsMain")["children"])
        s["sprite"] = "Items[Slot12]";
    core_test::childNamed(itemBar["children"], "itemPress")["position"] = {-495, -860, 0};
    core_test::Game g(core_test::document(room, "room.json"));
    g.run();

    Lines drawn;
    for (int n = 1; n <= 12; ++n) {
        EXPECT_EQ(g.object(slot(n)).sprite()->name, kEmpty) << slot(n);
        drawn.push_back(slot(n) + " " + kEmpty);
    }
    std::vector<std::string> slotLines;
    for (const std::string& l : g.trace.in(1, "sprite"))
        if (l.starts_with(std::string(kBar) + "/")) slotLines.push_back(l);
    std::sort(slotLines.begin(), slotLines.end());
    EXPECT_EQ(slotLines, drawn) << "each slot draws once, in the first frame";

    auto& items = g.script<ItemsMain>(kBar);
    EXPECT_EQ(items.pressedItem, 0);
    EXPECT_TRUE(items.items.empty());
    EXPECT_FALSE(items.renewItems);
    EXPECT_TRUE(isNear(g.object(kHighlight).position(), game::kFarParking, 0.01f));
}

// Square key, diamond key, torch, collected by play; then the diamond key goes on a hook.
TEST(ItemBarPacking, FillsFromSlotOneInCollectionOrderAndClosesGapsOnRemoval) {
    Play p;
    p.reach("/Room/Keyholder");
    p.tap("/CloseUps/KeyholderView/key3");
    EXPECT_EQ(p.slotPictures(), bar({3}));
    p.tap("/CloseUps/KeyholderView/Return");

    p.reach("/Room/Plant");
    p.tap("/CloseUps/PlantView/key4");
    EXPECT_EQ(p.slotPictures(), bar({3, 4}));
    p.tap("/Inspect/DiamondKey/Return");
    p.tap("/CloseUps/PlantView/Return");

    p.face(90);
    p.select(1);
    p.tap("/Room/Shelf/door3");
    p.tap("/Room/Shelf/door3");
    p.tap("/Room/Shelf/flashlight");
    EXPECT_EQ(p.slotPictures(), bar({3, 4, 8}));
    p.tap("/Inspect/Torch/Return");

    p.reach("/Room/Keyholder");
    p.select(2);
    p.tap("/CloseUps/KeyholderView/key1");
    p.run();
    EXPECT_EQ(p.items(), (std::vector<int>{3, 8}));
    EXPECT_EQ(p.slotPictures(), bar({3, 8})) << "the torch moves back into slot 02";
}

TEST(ItemBarSelection, TappingASlotPutsTheHighlightOnItAndSelectsIt) {
    Play p;
    std::uint64_t start = p.frame();
    for (int n : {1, 12, 5, 6, 2}) {
        p.select(n);
        engine::Vec3 s = p.pos(slot(n));
        EXPECT_TRUE(isNear(p.pos(kHighlight), {s.x, s.y, s.z + 0.3f})) << slot(n);
        EXPECT_EQ(p.bar().pressedItem, n);
    }
    EXPECT_EQ(p.soundsSince(start), Lines{}) << "selecting is silent";
    EXPECT_EQ(p.trace.rests("comment", start + 1), Lines{}) << "selecting leaves the comment line";
}

TEST(ItemBarSelection, AnotherSlotTakesTheSelectionAway) {
    Play p;
    p.reach("/Room/Keyholder");
    p.tap("/CloseUps/KeyholderView/key3");
    std::string before = p.comment();

    p.select(1);
    p.select(2);
    // Slot 01 is no longer the selected one, so this tap selects it rather than showing the key.
    p.select(1);
    EXPECT_EQ(p.bar().pressedItem, 1);
    EXPECT_TRUE(isAt(p.pos("/Inspect/SquareKey"), game::kFarParking));
    EXPECT_EQ(p.comment(), before);
    engine::Vec3 s = p.pos(slot(1));
    EXPECT_TRUE(isNear(p.pos(kHighlight), {s.x, s.y, s.z + 0.3f}));
}

// Every change of the list ends in a redraw, which drops the selection whatever it was.
TEST(ItemBarSelection, EveryChangeOfTheListClearsItAndParksTheHighlight) {
    struct Case {
        const char* change;
        std::function<void(Play&)> setUp;  // ends where the change can be made
        int selected;
        std::function<void(Play&)> act;
    };
    const Case cases[] = {
        {"a key taken from a hook, an empty slot selected",
         [](Play& p) { p.reach("/Room/Keyholder"); }, 5,
         [](Play& p) { p.tap("/CloseUps/KeyholderView/key3"); }},
        {"the selected key hung on a hook",
         [](Play& p) {
             p.reach("/Room/Keyholder");
             p.tap("/CloseUps/KeyholderView/key3");
         },
         1, [](Play& p) { p.tap("/CloseUps/KeyholderView/key2"); }},
        {"the diamond key found in the plant",
         [](Play& p) { p.reach("/Room/Plant"); }, 3,
         [](Play& p) { p.tap("/CloseUps/PlantView/key4"); }},
        {"the wire hung over the poles",
         [](Play& p) {
             p.giveForTest({7});  // the wire lies behind door 4, far down the chain
             p.face(90);
         },
         1, [](Play& p) { p.tap("/Room/PoleGroup/wire"); }},
        {"the screwdriver taken out of the shown torch",
         [](Play& p) {
             p.giveForTest({8});  // the torch lies behind door 3
             p.select(1);
         },
         1,  // the second tap on slot 01 shows the torch and keeps the selection
         [](Play& p) {
             p.tap("/Inspect/Torch/torch");
             p.tap("/Inspect/Torch/torch");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Play p;
        c.setUp(p);
        p.select(c.selected);
        ASSERT_EQ(p.bar().pressedItem, c.selected);
        std::vector<int> before = p.items();
        c.act(p);
        p.run();
        ASSERT_NE(p.items(), before) << "the list did not change";
        EXPECT_EQ(p.bar().pressedItem, 0);
        EXPECT_TRUE(isNear(p.pos(kHighlight), game::kFarParking, 0.01f));
    }
}

TEST(ItemBarSelection, ASelectedEmptySlotIsNoSelection) {
    Play p;
    p.reach("/Room/Keyholder");
    p.tap("/CloseUps/KeyholderView/key3");  // the square key, door 3's, in slot 01
    p.face(90);
    for (int empty : {2, 12}) {
        SCOPED_TRACE(slot(empty));
        p.select(empty);
        std::uint64_t mark = p.frame();
        p.tap("/Room/Shelf/door3");
        EXPECT_EQ(p.sprite("/Room/Shelf/door3"), "Wooden_Shelf[Door03_Locked]");
        EXPECT_EQ(p.soundsSince(mark), Lines{});
        EXPECT_EQ(p.bar().pressedItem, empty) << "the door leaves the selection alone";
    }
    // The same door with the key itself selected does unlock.
    p.select(1);
    p.tap("/Room/Shelf/door3");
    EXPECT_EQ(p.sprite("/Room/Shelf/door3"), "Wooden_Shelf[Door03_Close(Unlock)]");
}

TEST(ItemBarRedraw, EndsWithinAFrameOnceAllTwelveSlotsHaveRedrawn) {
    Play p;
    p.reach("/Room/Keyholder");
    ItemsMain& m = p.bar();
    const std::function<void()> changes[] = {
        [&] { p.tap("/CloseUps/KeyholderView/key3"); },  // taken: into slot 01
        [&] {
            p.select(1);
            p.tap("/CloseUps/KeyholderView/key1");  // hung: slot 01 empty again
        },
        [&] { p.tap("/CloseUps/KeyholderView/key1"); },  // taken again
    };
    const char* after[] = {"Items[Slot03]", "Items[Empty]", "Items[Slot03]"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        changes[i]();  // its last frame is the one the finger lifted in
        p.run();
        EXPECT_FALSE(m.renewItems);
        EXPECT_EQ(m.renewItemsNo, 0);
        EXPECT_EQ(p.sprite(slot(1)), after[i]);
        // A request that never ended would drop every selection made after it.
        p.select(4);
        p.run(5);
        EXPECT_EQ(m.pressedItem, 4);
    }
}

}  // namespace
}  // namespace puzzle_test
