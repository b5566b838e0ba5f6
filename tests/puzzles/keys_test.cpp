// The keys on the bundled room: the keyholder's hooks hang and give back keys and swing
// when one is hung, their room copies follow them; the triangle key follows the shelf
// box's checks, the circle key the password box's lid, and the plant gives the diamond key.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "game/puzzles/keys.h"
#include "tests/puzzles/puzzle_fixture.h"

namespace puzzle_test {
namespace {

std::string hook(int n) { return "/CloseUps/KeyholderView/key" + std::to_string(n); }
std::string mirror(int n) { return "/Room/Keyholder/hook" + std::to_string(n); }
std::string hookSprite(int key) {
    return key ? "Keyholder[Hook_Key" + std::to_string(key) + "]" : std::string("Keyholder[Hook_Empty]");
}

// At the keyholder with its close-up open; the square key still hangs on hook 3.
void atKeyholder(Play& p) { p.reach("/Room/Keyholder"); }

void expectMirrorsFollow(Play& p) {
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(p.sprite(mirror(n)), p.sprite(hook(n))) << mirror(n);
}

TEST(KeyholderHook, HangsOrGivesBackByWhatIsSelectedAndWhatItHolds) {
    struct Case {
        const char* what;
        std::vector<int> given;  // by hand: the triangle, circle and diamond keys come later
        int select;              // slot, 0 for none
        int hookTapped;
        int hookShows;           // key id, 0 for empty
        std::vector<int> items;  // afterwards
        Lines sounds;
        int pressedAfter;
    };
    const Case cases[] = {
        {"nothing selected, empty hook", {}, 0, 1, 0, {}, {}, 0},
        {"an empty slot selected, empty hook", {4}, 3, 2, 0, {4}, {}, 3},
        {"the book selected, empty hook", {6}, 1, 4, 0, {6}, {}, 1},
        {"nothing selected, the square key's hook", {}, 0, 3, 0, {3}, {"getitem"}, 0},
        {"the book selected, the square key's hook", {6}, 1, 3, 0, {6, 3}, {"getitem"}, 0},
        {"the diamond key selected, the square key's hook", {4}, 1, 3, 0, {4, 3}, {"getitem"}, 0},
        {"the diamond key selected, empty hook", {4}, 1, 1, 4, {}, {"key"}, 0},
        {"the triangle key selected among others, empty hook", {2, 1, 4}, 2, 2, 1, {2, 4}, {"key"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Play p;
        if (!c.given.empty()) {
            for (int id : c.given) p.bar().items.push_back(id);
            p.bar().renewItems = true;
            p.run();
        }
        atKeyholder(p);
        if (c.select) p.select(c.select);
        std::uint64_t mark = p.frame();
        p.tap(hook(c.hookTapped));
        p.run();
        EXPECT_EQ(p.sprite(hook(c.hookTapped)), hookSprite(c.hookShows));
        EXPECT_EQ(p.items(), c.items);
        EXPECT_EQ(p.soundsSince(mark), c.sounds);
        EXPECT_EQ(p.bar().pressedItem, c.pressedAfter);
        expectMirrorsFollow(p);
    }
}

// Every key fits every hook: the square key is taken off hook 3 first, so all four are free.
TEST(KeyholderHook, AnyKeyHangsOnAnyHook) {
    for (int key = 1; key <= 4; ++key)
        for (int h = 1; h <= 4; ++h) {
            SCOPED_TRACE("key " + std::to_string(key) + " on hook " + std::to_string(h));
            Play p;
            atKeyholder(p);
            p.tap(hook(3));
            p.giveForTest({1, 2, 4});  // after the square key: the list is 3, 1, 2, 4
            const int slotOf[] = {0, 2, 3, 1, 4};
            p.select(slotOf[key]);
            std::uint64_t mark = p.frame();
            p.tap(hook(h));
            p.run();
            EXPECT_EQ(p.sprite(hook(h)), hookSprite(key));
            std::vector<int> left;
            for (int id : {3, 1, 2, 4})
                if (id != key) left.push_back(id);
            EXPECT_EQ(p.items(), left);
            EXPECT_EQ(p.soundsSince(mark), Lines{"key"});
            expectMirrorsFollow(p);
        }
}

TEST(KeyholderHook, TheSquareKeyLeavesAndComesBackAtTheEndOfTheList) {
    Play p;
    atKeyholder(p);
    p.tap(hook(3));
    p.giveForTest({6});
    ASSERT_EQ(p.items(), (std::vector<int>{3, 6}));
    p.select(1);
    p.tap(hook(3));
    EXPECT_EQ(p.sprite(hook(3)), hookSprite(3));
    EXPECT_EQ(p.items(), (std::vector<int>{6}));
    p.tap(hook(3));
    EXPECT_EQ(p.sprite(hook(3)), hookSprite(0));
    EXPECT_EQ(p.items(), (std::vector<int>{6, 3}));
    expectMirrorsFollow(p);
}

// The hook's roll relative to its start, in (-180, 180].
float rollFrom(float start, float now) {
    float d = std::fmod(now - start + 540.0f, 360.0f) - 180.0f;
    return d == -180.0f ? 180.0f : d;
}

TEST(KeyholderSwing, RocksTheHookInNineStepsOverPointThreeOneSeconds) {
    const float dt = 1.0f / 250;  // fine frames, so each wait shows as its own span
    Play p(core_test::playRoomJson(), dt);
    atKeyholder(p);
    p.tap(hook(3));
    p.select(1);
    const float start = p.object(hook(3)).eulerAngles().z;

    p.touchDown(hook(3));
    p.touchUp(hook(3));  // hung: the first step comes at once
    struct Step {
        double time;
        float roll;
    };
    std::vector<Step> steps;
    float last = 0;
    auto record = [&] {
        float r = rollFrom(start, p.object(hook(3)).eulerAngles().z);
        if (std::fabs(r - last) > 1e-3f) steps.push_back({p.engine.host().time, r});
        last = r;
    };
    record();
    for (int i = 0; i < 150; ++i) {
        p.run();
        record();
    }
    const float rolls[] = {-0.5f, -2, -1.5f, 0.5f, 1.5f, 1, -0.5f, -1, 0};
    const double waits[] = {0.03, 0.05, 0.05, 0.05, 0.03, 0.03, 0.02, 0.05};
    ASSERT_EQ(steps.size(), 9u);
    double due = steps[0].time;
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE("step " + std::to_string(k + 1));
        EXPECT_NEAR(steps[k].roll, rolls[k], 1e-3f);
        // Each wait ends on the first frame at or after its time, so lateness adds up by
        // at most a frame a step.
        EXPECT_GE(steps[k].time, due - 1e-6);
        EXPECT_LE(steps[k].time, due + k * dt + 1e-6);
        if (k < 8) due += waits[k];
    }
    EXPECT_GE(steps[8].time - steps[0].time, 0.31 - 1e-6);
    EXPECT_LE(steps[8].time - steps[0].time, 0.31 + 8 * dt + 1e-6);
}

TEST(KeyholderSwing, TwoOverlappingSwingsEndAtTheStartAngle) {
    Play p;
    atKeyholder(p);
    p.tap(hook(3));
    p.select(1);
    const float start = p.object(hook(3)).eulerAngles().z;
    std::uint64_t mark = p.frame();
    p.tap(hook(3));  // hung: the first swing
    double first = p.engine.host().time;
    p.tap(hook(3));  // taken back: no swing
    p.select(1);
    p.tap(hook(3));  // hung again while the first still rocks
    ASSERT_EQ(p.sprite(hook(3)), hookSprite(3));
    ASSERT_LT(p.engine.host().time - first, 0.31);
    EXPECT_NE(rollFrom(start, p.object(hook(3)).eulerAngles().z), 0);
    p.run(60);
    EXPECT_NEAR(rollFrom(start, p.object(hook(3)).eulerAngles().z), 0, 1e-3f);
    EXPECT_EQ(p.soundsSince(mark), (Lines{"key", "getitem", "key"}));
}

// The wire is hung by hand-given wire; the poles set by taps.
void hangWire(Play& p) {
    p.giveForTest({7});  // the wire lies behind door 4, far down the chain
    p.face(90);
    p.select(1);
    p.tap("/Room/PoleGroup/wire");
}
constexpr const char* kBox = "/Room/PoleGroup/box";
constexpr const char* kTriangle = "/Room/PoleGroup/key1";

// Frame of the first trace line "sprite PATH NAME" after `after`, or 0.
std::uint64_t frameOfSprite(Play& p, std::uint64_t after, const std::string& path, const std::string& name) {
    for (const std::string& l : p.trace.lines("sprite", after + 1))
        if (testsupport::Trace::restOf(l) == path + " " + name) return testsupport::Trace::frameOf(l);
    return 0;
}

TEST(TriangleKey, ShowsAfterEachOpeningCheckAndHidesWhenALaterCheckShutsTheBox) {
    Play p;
    hangWire(p);
    auto& key = p.script<key1Shelf>(kTriangle);
    std::uint64_t mark = p.frame();
    for (const char* pole : {"pole1", "pole1", "pole2", "pole4"}) {
        p.tap(std::string("/Room/PoleGroup/pole/") + pole);
        p.tap(kTriangle);  // nothing to take yet
    }
    EXPECT_EQ(p.sprite(kTriangle), "Wooden_Shelf[Key1_None]");
    EXPECT_EQ(p.items(), std::vector<int>{});

    // Opens, shuts, opens again: the key follows each check.
    struct Tap {
        const char* pole;
        const char* box;
        const char* key;
    };
    const Tap taps[] = {{"pole4", "Wooden_Shelf[Box_Open]", "Wooden_Shelf[Key1]"},
                        {"pole3", "Wooden_Shelf[Box_Closed]", "Wooden_Shelf[Key1_None]"},
                        {"pole3", "Wooden_Shelf[Box_Closed]", "Wooden_Shelf[Key1_None]"},
                        {"pole3", "Wooden_Shelf[Box_Open]", "Wooden_Shelf[Key1]"}};
    for (const Tap& t : taps) {
        SCOPED_TRACE(std::string(t.pole) + " to " + t.box);
        mark = p.frame();
        p.tap(std::string("/Room/PoleGroup/pole/") + t.pole);
        p.run(2);
        EXPECT_EQ(p.sprite(kBox), t.box);
        EXPECT_EQ(p.sprite(kTriangle), t.key);
        std::uint64_t boxAt = frameOfSprite(p, mark, kBox, t.box);
        std::uint64_t keyAt = frameOfSprite(p, mark, kTriangle, t.key);
        if (boxAt && keyAt) {
            EXPECT_GE(keyAt, boxAt) << "the key follows the box's check";
            EXPECT_LE(keyAt, boxAt + 1);
        }
    }

    mark = p.frame();
    p.tap(kTriangle);
    EXPECT_EQ(p.soundsSince(mark), Lines{"getitem"});
    EXPECT_EQ(p.comment(), "*A triangle key.");
    EXPECT_EQ(p.items(), std::vector<int>{1});
    EXPECT_TRUE(key.isGet);
    EXPECT_EQ(p.sprite(kTriangle), "Wooden_Shelf[Key1_None]");
    const engine::Vec3 rig = p.pos(kRig);
    EXPECT_TRUE(isAt(p.pos("/Inspect/TriangleKey"), {3, rig.y, rig.z}));
    p.tap("/Inspect/TriangleKey/Return");

    // Taken: the box shuts and opens again, the key stays away, and a tap gives nothing.
    for (int i = 0; i < 3; ++i) p.tap("/Room/PoleGroup/pole/pole3");
    p.run(2);
    ASSERT_EQ(p.sprite(kBox), "Wooden_Shelf[Box_Open]");
    EXPECT_EQ(p.sprite(kTriangle), "Wooden_Shelf[Key1_None]");
    mark = p.frame();
    p.tap(kTriangle);
    EXPECT_EQ(p.soundsSince(mark), Lines{});
    EXPECT_EQ(p.items(), std::vector<int>{1});
}

constexpr const char* kSkin = "/CloseUps/PWBoxView/skin";
constexpr const char* kCircle = "/CloseUps/PWBoxView/key2";

TEST(CircleKey, ShowsWhileTheLidIsOpenUntilTaken) {
    Play p;
    p.giveForTest({9});  // the screwdriver comes out of the torch, behind door 3
    p.select(1);
    p.reach("/Room/PWBox");
    for (const char* part : {"upLeft", "upRight", "downLeft", "downRight", "unlock", "unlock"})
        p.tap(std::string("/CloseUps/PWBoxView/") + part);
    ASSERT_EQ(p.sprite(kSkin), "PW_Box[Unlocked_Closed]");
    auto& key = p.script<key2box>(kCircle);
    const engine::Vec3 s = p.pos(kSkin);
    const engine::Vec3 shown{s.x + 0.03f, s.y - 0.85f, s.z + 0.6f};
    const engine::Vec3 hidden{s.x - 1, s.y - 0.76f, s.z};

    struct Lid {
        const char* skin;
        const char* key;
        engine::Vec3 at;
    };
    const Lid lids[] = {{"PW_Box[Unlocked_Open]", "PW_Box[Key2]", shown},
                        {"PW_Box[Unlocked_Closed]", "PW_Box[Key2_None]", hidden},
                        {"PW_Box[Unlocked_Open]", "PW_Box[Key2]", shown}};
    for (const Lid& l : lids) {
        SCOPED_TRACE(l.skin);
        p.tap("/CloseUps/PWBoxView/lid");
        p.run();
        EXPECT_EQ(p.sprite(kSkin), l.skin);
        EXPECT_EQ(p.sprite(kCircle), l.key);
        EXPECT_TRUE(isNear(p.pos(kCircle), l.at));
    }

    std::uint64_t mark = p.frame();
    p.tap(kCircle);
    EXPECT_EQ(p.soundsSince(mark), Lines{"getitem"});
    EXPECT_EQ(p.comment(), "*A circle key.");
    EXPECT_EQ(p.items(), (std::vector<int>{9, 2}));
    EXPECT_TRUE(key.isGet);
    EXPECT_EQ(p.sprite(kCircle), "PW_Box[Key2_None]");
    EXPECT_TRUE(isNear(p.pos(kCircle), hidden));
    EXPECT_FALSE(isAt(p.pos("/Inspect/CircleKey"), game::kFarParking));
    p.tap("/Inspect/CircleKey/Return");

    // Taken: the lid goes on working, the key stays hidden.
    for (int i = 0; i < 2; ++i) {
        p.tap("/CloseUps/PWBoxView/lid");
        p.run();
        EXPECT_EQ(p.sprite(kCircle), "PW_Box[Key2_None]");
        EXPECT_TRUE(isNear(p.pos(kCircle), hidden));
    }
    EXPECT_EQ(p.sprite(kSkin), "PW_Box[Unlocked_Open]");
}

TEST(DiamondKey, ThePlantGivesItOnce) {
    Play p;
    p.reach("/Room/Plant");
    const engine::Vec3 where = p.screenOf("/CloseUps/PlantView/key4");
    std::uint64_t mark = p.frame();
    p.tap(where);
    EXPECT_EQ(p.soundsSince(mark), Lines{"getitem"});
    EXPECT_EQ(p.comment(), "*A diamond key.");
    EXPECT_EQ(p.items(), std::vector<int>{4});
    EXPECT_TRUE(isAt(p.pos("/CloseUps/PlantView/key4"), game::kParking));
    EXPECT_EQ(p.sprite("/Room/Plant/key4"), "Plant[Key4_None]");
    const engine::Vec3 rig = p.pos(kRig);
    EXPECT_TRUE(isAt(p.pos("/Inspect/DiamondKey"), {rig.x, rig.y, -3}));

    p.tap("/Inspect/DiamondKey/Return");
    mark = p.frame();
    p.tap(where);  // where the key was
    EXPECT_EQ(p.soundsSince(mark), Lines{});
    EXPECT_EQ(p.items(), std::vector<int>{4});
}

}  // namespace
}  // namespace puzzle_test
