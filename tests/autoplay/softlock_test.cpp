// Soft-locks: seeded random play from a fresh game in play (taps on whatever touchable
// thing is on screen, puzzle parts most often, sometimes with a slot selected first,
// sometimes in quick succession or sliding off), then the autoplayer must win from
// wherever the random play left the room. A run it cannot finish is a soft-lock of the
// game or a gap of the autoplayer; its input is written out to replay it.
//
// SOFTLOCK_RUNS=N (and SOFTLOCK_TAPS=M) play a longer variant by hand; SOFTLOCK_VERBOSE=1
// prints where each run's random play left the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "game/register.h"
#include "platform/headless/replay.h"
#include "tools/autoplay/autoplay.h"

namespace {

using autoplay::AutoPlayer;
using autoplay::Point;
using engine::SceneObject;

int fromEnv(const char* name, int otherwise) {
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : otherwise;
}

// How often random play picks a kind of thing: puzzle parts most.
double weightOf(const SceneObject& o) {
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
            Point to{std::clamp(p.x + between(-300, 300), 0, 1079), std::clamp(p.y + between(-300, 300), 0, 1919)};
            player_.slide(p, to, between(1, 4), between(0, 10));
        }
    }

    engine::Engine& engine_;
    AutoPlayer& player_;
    std::mt19937 rng_;
};

std::string writeInput(const std::string& kind, unsigned seed, const std::vector<std::string>& lines) {
    std::filesystem::path p =
        std::filesystem::temp_directory_path() / ("softlock-" + kind + "-seed-" + std::to_string(seed) + ".txt");
    std::ofstream f(p);
    f << "# Soft-lock run (" << kind << "), seed " << seed << ": random play, then the autoplayer\n";
    for (const std::string& l : lines) f << l << '\n';
    return p.string();
}

// Fresh games, each from the title straight into play with the clip skipped.
class SoftLock : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        doc_ = new engine::SceneDocument(engine::readSceneFile(app::defaultScenePath()));
    }
    static void TearDownTestSuite() {
        delete doc_;
        doc_ = nullptr;
    }

    struct Game {
        engine::Engine engine{game::scripts(), engine::Platform{}, engine::Settings{}};
        std::unique_ptr<AutoPlayer> player;
    };

    std::unique_ptr<Game> freshGameInPlay() {
        auto g = std::make_unique<Game>();
        g->engine.setScreen(1080, 1920);
        g->engine.load(*doc_);
        AutoPlayer::Options options;
        options.skipVideos = true;
        g->player = std::make_unique<AutoPlayer>(g->engine, options);
        EXPECT_EQ(g->player->enterPlay(), AutoPlayer::Status::Playing) << g->player->message();
        return g;
    }

    // Lets the autoplayer finish; false (with the failure reported) when it cannot.
    bool finish(Game& g, const std::string& kind, unsigned seed, int randomTaps) {
        if (std::getenv("SOFTLOCK_VERBOSE")) {
            const autoplay::State& s = g.player->refresh();
            std::cout << kind << " seed " << seed << " after random play: items [";
            for (int i : s.items()) std::cout << ' ' << i;
            std::cout << " ] yaw " << s.yaw() << " inner " << s.inInnerRoom() << " box "
                      << s.sprite("/CloseUps/PWBoxView/skin") << " wall door " << s.sprite("/Room/WallDoor") << " wire "
                      << s.sprite("/Room/PoleGroup/wire") << " hand " << s.sprite("/Room/InnerRoom/Hand") << "\n";
        }
        if (g.player->play() == AutoPlayer::Status::Won) return true;
        ADD_FAILURE() << kind << " seed " << seed << ": the autoplayer could not win after " << randomTaps
                      << " random taps (input in " << writeInput(kind, seed, g.player->lines()) << ")\n"
                      << g.player->message();
        return false;
    }

    static engine::SceneDocument* doc_;
};
engine::SceneDocument* SoftLock::doc_ = nullptr;

void report(const char* what, int runs, int taps, std::chrono::steady_clock::time_point begin) {
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::cout << "[ soft-lock ] " << what << ": " << runs << " runs x " << taps << " random taps, " << seconds
              << " s\n";
}

// Random play from the first wall of a fresh game, then the autoplayer from there.
TEST_F(SoftLock, AfterRandomPlayFromTheStartTheAutoplayerStillWins) {
    const int runs = fromEnv("SOFTLOCK_RUNS", 30), taps = fromEnv("SOFTLOCK_TAPS", 300);
    auto begin = std::chrono::steady_clock::now();
    int failures = 0;
    for (int run = 0; run < runs && failures < 5; ++run) {
        const unsigned seed = 1000u + static_cast<unsigned>(run);
        auto g = freshGameInPlay();
        RandomPlay(g->engine, *g->player, seed).play(taps);
        if (!finish(*g, "start", seed, taps)) ++failures;
    }
    report("random play from the start", runs, taps, begin);
}

// Random play has little chance of typing the code or hanging the wire: here the
// autoplayer makes progress in stretches and random play breaks in between, so that
// random taps reach every stage of the chain, the inner room included.
TEST_F(SoftLock, AfterRandomPlayAlongTheChainTheAutoplayerStillWins) {
    const int runs = (fromEnv("SOFTLOCK_RUNS", 30) + 1) / 2, taps = fromEnv("SOFTLOCK_TAPS", 300) / 2;
    auto begin = std::chrono::steady_clock::now();
    int failures = 0;
    for (int run = 0; run < runs && failures < 5; ++run) {
        const unsigned seed = 5000u + static_cast<unsigned>(run);
        auto g = freshGameInPlay();
        std::mt19937 stretches(seed);
        RandomPlay random(g->engine, *g->player, seed);
        for (int left = taps; left > 0 && g->player->status() == AutoPlayer::Status::Playing;) {
            for (int n = std::uniform_int_distribution<int>(2, 20)(stretches); n > 0 && g->player->inPlay(); --n)
                g->player->step();
            int burst = std::min(left, std::uniform_int_distribution<int>(5, 30)(stretches));
            if (g->player->inPlay()) random.play(burst);
            left -= burst;
        }
        if (!finish(*g, "chain", seed, taps)) ++failures;
    }
    report("random play along the chain", runs, taps, begin);
}

// Found by the random play along the chain (seed 5061 of a 100-run variant): a turning
// button pressed within about half a second of the open wall door used to turn the rig
// while the walk carried the camera into the inner room, where the turning buttons are
// hidden and the way back was out of sight, for good. A turn is now refused during the
// walk-in, and the walk-in during a turn.
TEST_F(SoftLock, ATurnPressedDuringTheWalkInStillLeavesTheWayBack) {
    auto g = freshGameInPlay();
    AutoPlayer& player = *g->player;
    while (player.step() == AutoPlayer::Status::Playing &&
           player.refresh().sprite("/Room/WallDoor") != "WallDoor[Open]") {
    }
    ASSERT_EQ(player.status(), AutoPlayer::Status::Playing) << player.message();
    ASSERT_EQ(player.state().yaw(), 180);
    const engine::Scene& scene = g->engine.scene();
    const SceneObject* door = scene.findPath("/Room/WallDoor");
    Point onDoor = player.colliderPoints(*door).front();
    ASSERT_EQ(player.rayHit(onDoor), door);
    player.tapThen(onDoor, 6);
    player.tapThen(player.rectPoints(*scene.findPath("/HUD/Left")).front(), 0);
    player.wait(120);
    const autoplay::State& s = player.refresh();
    ASSERT_TRUE(s.inInnerRoom());
    EXPECT_TRUE(s.screen("/Room/InnerRoom/RoomBack")) << "the rig faces yaw " << s.yaw() << " in the inner room";
    EXPECT_EQ(player.play(), AutoPlayer::Status::Won) << player.message();
}

}  // namespace
