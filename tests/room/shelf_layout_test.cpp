// The shelf as the player sees it at the +x wall: once a door is open, each find behind it
// shows inside that door's compartment (its picture whole, and no other compartment under
// its tap point), the closed door covers the compartment, and a touch on the find takes it.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/inventory/item_bar.h"
#include "tests/room/room_fixture.h"

namespace room_test {
namespace {

constexpr const char* kShelf = "/Room/Shelf";

// A screen rectangle, in pixels (origin bottom-left).
struct Rect {
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    void add(engine::Vec3 p) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    bool contains(engine::Vec3 p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
    bool contains(const Rect& r) const { return r.x0 >= x0 && r.x1 <= x1 && r.y0 >= y0 && r.y1 <= y1; }
};

std::string show(const Rect& r) {
    return "[" + std::to_string(r.x0) + ".." + std::to_string(r.x1) + "] x [" + std::to_string(r.y0) + ".." +
           std::to_string(r.y1) + "]";
}

struct Case {
    int door;  // also the key that unlocks it and the bar slot it is given in
    const char* find;  // child of the shelf
    const char* compartment;
    int item;  // what the find gives
};
const Case kCases[] = {
    {1, "pwpaper", "compartment1", 5},
    {2, "book", "compartment2", 6},
    {3, "flashlight", "compartment3", 8},
    {4, "line", "compartment4", 7},
    {4, "pwpaper2", "compartment4", 11},
};
const char* const kCompartments[] = {"compartment1", "compartment2", "compartment3", "compartment4"};

std::string child(const char* name) { return std::string(kShelf) + "/" + name; }
std::string slot(int n) { return std::string("/ItemBar/ItemsMain/0") + std::to_string(n); }

class ShelfView : public Room {
public:
    // The four keys in slots 01 to 04, the view on the shelf's wall, door `d` unlocked with
    // its key and opened by a second tap, and the frame after it run so its finds show.
    void openDoor(int d) {
        ItemsMain& bar = script<ItemsMain>("/ItemBar/ItemsMain");
        for (int id : {1, 2, 3, 4}) bar.items.push_back(id);
        bar.renewItems = true;
        run();
        face(90);
        tap(slot(d));
        const std::string door = child(("door" + std::to_string(d)).c_str());
        tap(door);
        tap(door);
        run();
    }

    engine::SceneObject& camera() { return object(kCamera); }
    engine::Vec3 onScreen(engine::SceneObject& o, engine::Vec3 local) {
        auto p = scene().worldToScreen(camera(), o.transformPoint(local));
        if (!p) throw std::runtime_error(o.path() + " is behind the camera");
        return *p;
    }
    // The object's picture as drawn: its sprite's size in world units around it.
    Rect picture(engine::SceneObject& o) {
        const engine::Sprite* s = o.sprite();
        if (!s) throw std::runtime_error(o.path() + " has no sprite");
        float w = s->widthPixels / s->pixelsPerUnit, h = s->heightPixels / s->pixelsPerUnit;
        Rect r;
        for (float fx : {-0.5f, 0.5f})
            for (float fy : {-0.5f, 0.5f}) r.add(onScreen(o, {fx * w, fy * h, 0}));
        return r;
    }
    // Where a touch reaches the object: its box collider's front face.
    Rect touchArea(engine::SceneObject& o) {
        const engine::BoxCollider* c = o.collider();
        if (!c) throw std::runtime_error(o.path() + " has no collider");
        Rect r;
        for (float fx : {-0.5f, 0.5f})
            for (float fy : {-0.5f, 0.5f})
                r.add(onScreen(o, {c->center.x + fx * c->size.x, c->center.y + fy * c->size.y, c->center.z}));
        return r;
    }
};

TEST(ShelfLayout, EachFindShowsInsideItsOwnCompartmentAndIsTakenThere) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.find) + " behind door " + std::to_string(c.door));
        ShelfView v;
        v.openDoor(c.door);
        engine::SceneObject& find = v.object(child(c.find));
        ASSERT_FALSE(isAt(find.position(), game::kParking)) << "the find does not show";

        const Rect compartment = v.picture(v.object(child(c.compartment)));
        const engine::Vec3 point = v.screenOf(child(c.find));
        EXPECT_TRUE(compartment.contains(point))
            << "tap point (" << point.x << ", " << point.y << ") outside " << show(compartment);
        EXPECT_TRUE(compartment.contains(v.picture(find)))
            << "picture " << show(v.picture(find)) << " not inside " << show(compartment);
        for (const char* other : kCompartments) {
            if (std::string(other) == c.compartment) continue;
            EXPECT_FALSE(v.picture(v.object(child(other))).contains(point)) << "also over " << other;
        }

        // Closed, the door is touched anywhere over its compartment.
        const std::string door = child(("door" + std::to_string(c.door)).c_str());
        EXPECT_TRUE(v.touchArea(v.object(door)).contains(compartment))
            << "door touched at " << show(v.touchArea(v.object(door))) << ", compartment " << show(compartment);

        // The find stands in front of its door: a tap on it takes it.
        v.tap(child(c.find));
        std::vector<int> items = v.script<ItemsMain>("/ItemBar/ItemsMain").items;
        EXPECT_NE(std::find(items.begin(), items.end(), c.item), items.end()) << "not taken";
        EXPECT_TRUE(isAt(find.position(), game::kParking));
    }
}

}  // namespace
}  // namespace room_test
