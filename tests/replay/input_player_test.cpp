// The input player's tap fingers, frame by frame as the engine's input sees them: which
// ids they take (the lowest one free, never one lifted in the same frame) and that many
// taps or fingers at once all arrive.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/scene_file.h"
#include "game/register.h"
#include "platform/common/replay_input.h"
#include "tests/support/game_harness.h"

namespace {

constexpr const char* kScene = R"({"name": "tiny", "objects": [{"name": "Box", "collider": {}}]})";

// "id:phase" of every touch the engine holds after each frame, one string a frame.
std::vector<std::string> touchesByFrame(const std::string& script, int frames) {
    testsupport::GameHarness g(engine::parseSceneText(kScene, "tiny.json", "."));
    std::istringstream in(script);
    platform::InputPlayer player(platform::parseInput(in, "input"), "input");
    std::vector<std::string> out;
    for (int f = 0; f < frames; ++f) {
        player.feed(g.engine);
        g.run();
        std::string s;
        for (const engine::Touch& t : g.engine.input().touches()) {
            const char* phase = t.phase == engine::TouchPhase::Began     ? "B"
                                : t.phase == engine::TouchPhase::Ended   ? "E"
                                : t.phase == engine::TouchPhase::Canceled ? "C"
                                : t.phase == engine::TouchPhase::Moved   ? "M"
                                                                         : "S";
            s += (s.empty() ? "" : " ") + std::to_string(t.id) + phase;
        }
        out.push_back(s);
    }
    return out;
}

TEST(InputPlayer, TapsTakeTheLowestIdNeitherHeldNorLiftedInTheSameFrame) {
    struct Case {
        const char* what;
        std::string script;
        std::vector<std::string> frames;
    };
    const Case cases[] = {
        {"three taps on one frame, one on the next, two after",
         "1 tap 1,1\n1 tap 2,2\n1 tap 3,3\n2 tap 4,4\n3 tap 5,5\n3 tap 6,6\n",
         {"0B 1B 2B", "0E 1E 2E 3B", "3E 0B 1B", "0E 1E", ""}},
        {"taps above a finger's id, the finger held throughout",
         "1 down 4 10 10\n1 tap 1,1\n1 tap 2,2\n2 tap 3,3\n3 tap 4,4\n5 up 4 10 10\n",
         {"4B 5B 6B", "4S 5E 6E 7B", "4S 7E 5B", "4S 5E", "4E"}},
        {"a tap each frame alternates two ids", "1 tap 1,1\n2 tap 1,1\n3 tap 1,1\n4 tap 1,1\n",
         {"0B", "0E 1B", "1E 0B", "0E 1B", "1E"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(touchesByFrame(c.script, static_cast<int>(c.frames.size())), c.frames);
    }
}

// Thousands of taps on one frame and thousands of fingers held at once: every one begins
// and ends, each on its own id.
TEST(InputPlayer, ThousandsOfTapsOrFingersAtOnceAllArrive) {
    constexpr int kMany = 3000;
    std::string taps, fingers;
    for (int i = 0; i < kMany; ++i) {
        taps += "1 tap " + std::to_string(i) + ",5\n";
        fingers += "1 down " + std::to_string(i) + " 5 5\n3 up " + std::to_string(i) + " 5 5\n";
    }
    // The taps lift at frame 2, the fingers at 3.
    for (auto [script, endsAt] : {std::pair{taps, 1}, std::pair{fingers, 2}}) {
        std::vector<std::string> frames = touchesByFrame(script, 4);
        std::vector<std::string> began, ended;
        std::istringstream first(frames[0]);
        for (std::string w; first >> w;) began.push_back(w);
        std::istringstream last(frames[endsAt]);
        for (std::string w; last >> w;) ended.push_back(w);
        ASSERT_EQ(began.size(), static_cast<std::size_t>(kMany));
        ASSERT_EQ(ended.size(), static_cast<std::size_t>(kMany));
        for (int i = 0; i < kMany; ++i) {
            EXPECT_EQ(began[i], std::to_string(i) + "B");
            EXPECT_EQ(ended[i], std::to_string(i) + "E");
        }
        EXPECT_EQ(frames[3], "");
    }
}

}  // namespace
