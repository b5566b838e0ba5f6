// The password box as the player sees it: once the lid is open the circle key lies inside
// the close-up's picture and is drawn over it, and the small box in the room shows every
// state of the close-up the same way (same picture, same screws, wheels and button).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/draw_list.h"
#include "tests/puzzles/puzzle_fixture.h"

namespace puzzle_test {
namespace {

constexpr const char* kKey = "/CloseUps/PWBoxView/key2";

std::string part(const std::string& name) { return std::string(kBoxView) + "/" + name; }

// The screwdriver (9) selected and the box's close-up open.
void atBox(Play& p) {
    p.giveForTest({9});
    p.select(1);
    p.reach(kRoomBox);
    ASSERT_FALSE(isAt(p.pos(kBoxView), game::kParking));
}

void openTheLid(Play& p) {
    ASSERT_NO_FATAL_FAILURE(atBox(p));
    for (const char* s : {"upLeft", "upRight", "downLeft", "downRight"}) p.tap(part(s));
    p.tap(kUnlock);
    p.tap(kUnlock);
    p.tap(kLid);
    p.run();
    ASSERT_EQ(p.sprite(kSkin), "PW_Box[Unlocked_Open]");
}

struct ScreenRect {
    float x0 = std::numeric_limits<float>::max(), y0 = x0;
    float x1 = std::numeric_limits<float>::lowest(), y1 = x1;
    bool contains(engine::Vec3 p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
    bool contains(const ScreenRect& r) const { return r.x0 >= x0 && r.x1 <= x1 && r.y0 >= y0 && r.y1 <= y1; }
};

// Where a world point lands on the screen through the list's camera, on the screen or off
// it (null: behind the camera).
std::optional<engine::Vec3> project(const engine::DrawList& list, engine::Vec3 world) {
    const engine::Vec3 v = list.cameraRotation.transposed() * (world - list.cameraPosition);
    if (v.z <= list.nearPlane) return std::nullopt;
    const float t = std::tan(list.fieldOfViewDegrees * 0.5f * 3.14159265358979f / 180.0f);
    const float* vp = list.viewport;
    const float nx = v.x / (v.z * t * vp[2] / vp[3]), ny = v.y / (v.z * t);
    return engine::Vec3{vp[0] + (nx + 1) / 2 * vp[2], vp[1] + (ny + 1) / 2 * vp[3], v.z};
}

// Where a drawn item lands on the screen (empty when it lies behind the camera).
ScreenRect onScreen(const engine::DrawList& list, const engine::DrawItem& item) {
    ScreenRect r;
    for (const engine::Vec3& c : item.corners) {
        std::optional<engine::Vec3> s = c;
        if (item.kind == engine::DrawItem::Kind::WorldSprite) s = project(list, c);
        if (!s) return {};
        r.x0 = std::min(r.x0, s->x);
        r.y0 = std::min(r.y0, s->y);
        r.x1 = std::max(r.x1, s->x);
        r.y1 = std::max(r.y1, s->y);
    }
    return r;
}

long drawIndexOf(const engine::DrawList& list, const engine::SceneObject& o) {
    for (std::size_t i = 0; i < list.items.size(); ++i)
        if (list.items[i].object == &o) return static_cast<long>(i);
    return -1;
}

TEST(PasswordBoxKey, LiesInTheOpenCloseUpDrawnOverItAndATapThereTakesIt) {
    Play p;
    ASSERT_NO_FATAL_FAILURE(openTheLid(p));
    ASSERT_EQ(p.sprite(kKey), "PW_Box[Key2]");

    engine::DrawList list;
    engine::buildDrawList(p.scene(), list);
    const long skinAt = drawIndexOf(list, p.object(kSkin));
    const long keyAt = drawIndexOf(list, p.object(kKey));
    ASSERT_GE(skinAt, 0) << "the close-up's picture is drawn";
    ASSERT_GE(keyAt, 0) << "the key is drawn";
    const ScreenRect closeUp = onScreen(list, list.items[skinAt]);
    const ScreenRect key = onScreen(list, list.items[keyAt]);
    const engine::Vec3 keyPoint = p.screenOf(kKey);

    EXPECT_TRUE(closeUp.contains(keyPoint)) << "the key's point lies outside the close-up";
    EXPECT_TRUE(closeUp.contains(key)) << "the key's picture reaches past the close-up's edge";
    EXPECT_GT(keyAt, skinAt) << "the close-up's picture is drawn over the key";
    for (std::size_t i = keyAt + 1; i < list.items.size(); ++i) {
        const engine::DrawItem& item = list.items[i];
        if (item.kind != engine::DrawItem::Kind::WorldSprite && item.kind != engine::DrawItem::Kind::ScreenSprite)
            continue;
        EXPECT_FALSE(onScreen(list, item).contains(keyPoint))
            << (item.object ? item.object->path() : "the banner") << " is drawn over the key";
    }

    // The lid's control stands behind the key: a tap on the key takes it.
    std::uint64_t mark = p.frame();
    p.tap(keyPoint);
    EXPECT_EQ(p.soundsSince(mark), Lines{"getitem"});
    EXPECT_EQ(p.items(), (std::vector<int>{9, 2}));
    EXPECT_EQ(p.sprite(kSkin), "PW_Box[Unlocked_Open]") << "the lid stays open";
}

// What a box picture shows: its own sprite, then every sprite drawn on it, by name, place
// and size in the picture's own measure (fractions of its width and height from its
// centre). Sprites off the picture or behind it (the hidden key) are not seen.
std::vector<std::string> picture(Play& p, const std::string& boxPicture, const std::string& root) {
    const engine::SceneObject& box = p.object(boxPicture);
    const engine::Sprite* s = box.sprite();
    if (!s) return {"(nothing)"};
    const float w = s->widthPixels / s->pixelsPerUnit, h = s->heightPixels / s->pixelsPerUnit;
    std::vector<std::string> out{s->name};
    for (const engine::SceneObject* o : p.scene().objects()) {
        if (o == &box || !o->path().starts_with(root + "/")) continue;
        if (!o->spriteRenderer || !o->sprite() || !o->visible || !o->activeInHierarchy()) continue;
        const engine::Vec3 l = box.inverseTransformPoint(o->position());
        if (std::fabs(l.x) > w / 2 || std::fabs(l.y) > h / 2 || l.z > 1e-3f) continue;
        char at[96];
        std::snprintf(at, sizeof at, " at (%.2f, %.2f) x%.2f", l.x / w, l.y / h, o->lossyScale().x / box.lossyScale().x);
        out.push_back(o->sprite()->name + at);
    }
    std::sort(out.begin() + 1, out.end());
    return out;
}

bool showsTheKey(const std::vector<std::string>& pic) {
    return std::any_of(pic.begin(), pic.end(), [](const std::string& e) { return e.starts_with("PW_Box[Key2] "); });
}

TEST(PasswordBoxViews, TheRoomBoxShowsEveryStateOfTheCloseUp) {
    struct Step {
        const char* state;
        std::function<void(Play&)> act;
        const char* skin;
        bool key;  // the circle key lies in the open box
    };
    const Step steps[] = {
        {"closed, screws in", [](Play&) {}, "PW_Box[Alpha]", false},
        {"button held down", [](Play& p) { p.touchDown(kButton); }, "PW_Box[Button_Down]", false},
        {"button let go", [](Play& p) { p.touchUp(kButton); }, "PW_Box[Alpha]", false},
        {"one screw out", [](Play& p) { p.tap(part("upLeft")); }, "PW_Box[Alpha]", false},
        {"screws out",
         [](Play& p) {
             for (const char* s : {"upRight", "downLeft", "downRight"}) p.tap(part(s));
         },
         "PW_Box[Alpha]", false},
        {"glass off, opened up", [](Play& p) { p.tap(kUnlock); }, "PW_Box[NoBolt2]", false},
        {"opened up, button held down", [](Play& p) { p.touchDown(kButton); }, "PW_Box[Button_Down]", false},
        {"opened up, button let go", [](Play& p) { p.touchUp(kButton); }, "PW_Box[Alpha]", false},
        {"opened up again", [](Play& p) { p.tap(kUnlock); }, "PW_Box[NoBolt2]", false},
        {"unlocked", [](Play& p) { p.tap(kUnlock); }, "PW_Box[Unlocked_Closed]", false},
        {"open, key there", [](Play& p) { p.tap(kLid); }, "PW_Box[Unlocked_Open]", true},
        {"open, key taken",
         [](Play& p) {
             p.tap(kKey);
             p.tap("/Inspect/CircleKey/Return");
         },
         "PW_Box[Unlocked_Open]", false},
        {"closed again", [](Play& p) { p.tap(kLid); }, "PW_Box[Unlocked_Closed]", false},
        {"open again, empty", [](Play& p) { p.tap(kLid); }, "PW_Box[Unlocked_Open]", false},
    };
    Play p;
    ASSERT_NO_FATAL_FAILURE(atBox(p));
    for (const Step& s : steps) {
        SCOPED_TRACE(s.state);
        s.act(p);
        p.run();
        ASSERT_EQ(p.sprite(kSkin), s.skin);
        std::vector<std::string> closeUp = picture(p, kSkin, kBoxView);
        const std::vector<std::string> room = picture(p, kRoomBox, kRoomBox);
        EXPECT_EQ(showsTheKey(closeUp), s.key) << "the key in the close-up";
        // The room has no copy of the key; apart from it, the two pictures are the same.
        std::erase_if(closeUp, [](const std::string& e) { return e.starts_with("PW_Box[Key2] "); });
        EXPECT_EQ(room, closeUp);
    }
}

}  // namespace
}  // namespace puzzle_test
