// Seeded random play of the bundled room through the autoplayer's recorded actions: taps
// on whatever touchable thing is on screen (puzzle parts most often), sometimes with a slot
// selected first, sometimes in quick succession or sliding off.
#pragma once

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "tools/autoplay/autoplay.h"

namespace testsupport {

// How often random play picks a kind of thing: puzzle parts most.
inline double weightOf(const engine::SceneObject& o) {
    static const char* const parts[] = {
        "Obj_key",         "Door",          "pwpaperShelf",     "bookShelf",       "flashlightShelf",  "lineShelf",
        "pwpaper2Shelf",   "Wire",          "Pole",             "key1Shelf",       "key2box",          "key4plant",
        "Obj_PWBox_Screw", "Obj_PWBox_no",  "Obj_PWBox_button", "Obj_PWBox_open",  "Obj_PWBox_unlock", "obj_pwlock_n",
        "obj_pwlock_enter", "obj_book",     "obj_flashlight",   "hand",            "obj_donateBox"};
    static const char* const openers[] = {"Keyholder", "PWBox", "Pwlock", "Plant", "Donatebox", "wallDoor", "roomBack"};
    static const char* const returns[] = {"Obj_return", "ItemReturn", "Obj_PWBox_return", "obj_pwlock_return"};
    auto carries = [&](auto& names) {
        return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return o.script(n) != nullptr; });
    };
    if (carries(parts)) return 4;
    if (o.script("Items")) return 2;
    if (carries(openers)) return 2;
    if (carries(returns)) return 1;
    if (o.script("ExitScript")) return 0.3;
    return 0;  // no script: nothing reacts
}

class RandomPlay {
public:
    using AutoPlayer = autoplay::AutoPlayer;
    using Point = autoplay::Point;
    using SceneObject = engine::SceneObject;
    RandomPlay(engine::Engine& engine, AutoPlayer& player, unsigned seed)
        : engine_(engine), player_(player), rng_(seed) {}

    void play(int taps) {
        for (int i = 0; i < taps; ++i) {
            if (chance(0.2)) tapSlot();
            tapSomething();
        }
    }

private:
    struct Candidate {
        const SceneObject* object;
        double weight;
    };

    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    std::vector<Point> pointsOf(const SceneObject& o) const {
        return o.collider() ? player_.colliderPoints(o) : player_.rectPoints(o);
    }

    std::vector<Candidate> candidates() const {
        std::vector<Candidate> c;
        const engine::Scene& scene = engine_.scene();
        for (const SceneObject* o : scene.objects()) {
            if (!o->activeInHierarchy()) continue;
            if (o->collider()) {
                double w = weightOf(*o);
                if (w > 0 && scene.tapPoint(*o)) c.push_back({o, w});
            } else if (o->button() && scene.tapPoint(*o)) {
                // The turning buttons, the menu button and, while it is open, the menu's own.
                bool menuButton = o->path() == "/HUD/MenuButton";
                c.push_back({o, menuButton ? 0.15 : 2.0});
            }
        }
        return c;
    }

    Point pointOn(const SceneObject& o) {
        std::vector<Point> pts = pointsOf(o);
        if (pts.empty()) return {540, 960};
        return chance(0.6) ? pts.front() : pts[static_cast<std::size_t>(between(0, static_cast<int>(pts.size()) - 1))];
    }

    void tapSlot() {
        // Mostly a slot that holds an item.
        int held = heldItems();
        int slot = held > 0 && chance(0.8) ? between(1, held) : between(1, 12);
        std::string path = std::string("/ItemBar/ItemsMain/") + (slot < 10 ? "0" : "") + std::to_string(slot);
        if (const SceneObject* o = engine_.scene().findPath(path); o && engine_.scene().tapPoint(*o))
            touch(pointOn(*o));
    }

    int heldItems() const {
        const SceneObject* bar = engine_.scene().findPath("/ItemBar/ItemsMain");
        const engine::Script* items = bar ? bar->script("ItemsMain") : nullptr;
        if (!items) return 0;
        return static_cast<int>(items->classInfo().field("items")->dump(*items).size());
    }

    void tapSomething() {
        std::vector<Candidate> c = candidates();
        if (c.empty()) {
            player_.wait(10);
            return;
        }
        std::vector<double> w;
        for (const Candidate& k : c) w.push_back(k.weight);
        std::discrete_distribution<std::size_t> pick(w.begin(), w.end());
        touch(pointOn(*c[pick(rng_)].object));
    }

    void touch(Point p) {
        double r = std::uniform_real_distribution<double>(0, 1)(rng_);
        if (r < 0.7) {
            player_.tap(p);
        } else if (r < 0.92) {
            // In quick succession: the next touch may land during a turn, a walk or a fade.
            player_.tapThen(p, between(0, 12));
        } else {
            // A finger that slides away before lifting, maybe off everything.
            // One draw a statement: a call's arguments are evaluated in no set order.
            const int dx = between(-300, 300);
            const int dy = between(-300, 300);
            const Point to{std::clamp(p.x + dx, 0, 1079), std::clamp(p.y + dy, 0, 1919)};
            const int steps = between(1, 4);
            const int then = between(0, 10);
            player_.slide(p, to, steps, then);
        }
    }

    engine::Engine& engine_;
    AutoPlayer& player_;
    std::mt19937 rng_;
};

}  // namespace testsupport
