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
#include "tests/support/autoplayed.h"
#include "tests/support/random_play.h"
#include "tools/autoplay/autoplay.h"

namespace {

using autoplay::AutoPlayer;
using autoplay::Point;
using engine::SceneObject;
using testsupport::RandomPlay;

int fromEnv(const char* name, int otherwise) {
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : otherwise;
}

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
        doc_ = new engine::SceneDocument(engine::readSceneFile(platform::defaultScenePath()));
    }
    static void TearDownTestSuite() {
        delete doc_;
        doc_ = nullptr;
    }

    using Game = testsupport::AutoPlayed;

    std::unique_ptr<Game> freshGameInPlay() { return testsupport::autoPlayedInPlay(*doc_); }

    // Lets the autoplayer finish; false (with the failure reported) when it cannot.
    bool finish(Game& g, const std::string& kind, unsigned seed, int randomTaps) {
        if (std::getenv("SOFTLOCK_VERBOSE")) {
            const autoplay::State& s = g.player.refresh();
            std::cout << kind << " seed " << seed << " after random play: items [";
            for (int i : s.items()) std::cout << ' ' << i;
            std::cout << " ] yaw " << s.yaw() << " inner " << s.inInnerRoom() << " box "
                      << s.sprite("/CloseUps/PWBoxView/skin") << " wall door " << s.sprite("/Room/WallDoor") << " wire "
                      << s.sprite("/Room/PoleGroup/wire") << " hand " << s.sprite("/Room/InnerRoom/Hand") << "\n";
        }
        if (g.player.play() == AutoPlayer::Status::Won) return true;
        ADD_FAILURE() << kind << " seed " << seed << ": the autoplayer could not win after " << randomTaps
                      << " random taps (input in " << writeInput(kind, seed, g.player.lines()) << ")\n"
                      << g.player.message();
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
        RandomPlay(g->engine, g->player, seed).play(taps);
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
        RandomPlay random(g->engine, g->player, seed);
        for (int left = taps; left > 0 && g->player.status() == AutoPlayer::Status::Playing;) {
            for (int n = std::uniform_int_distribution<int>(2, 20)(stretches); n > 0 && g->player.inPlay(); --n)
                g->player.step();
            int burst = std::min(left, std::uniform_int_distribution<int>(5, 30)(stretches));
            if (g->player.inPlay()) random.play(burst);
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
    AutoPlayer& player = g->player;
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
