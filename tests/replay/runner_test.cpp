// The frame loop the backends share: the game's touch ids for native fingers, and the
// recorded input played through the runner as the headless runner plays it.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/scene_file.h"
#include "platform/common/runner.h"

namespace {

using Kind = engine::TouchEventKind;

TEST(FingerIds, NumbersFingersFromOneInTheOrderTheyComeDownAndForgetsThemWhenLifted) {
    struct Step {
        Kind kind;
        std::int64_t native;
        std::optional<int> id;
    };
    // Native ids as a platform hands them out: large, and reused once a finger is up.
    const Step steps[] = {
        {Kind::Move, 70, std::nullopt},  // a finger that is not down is nobody's
        {Kind::Down, 70, 1},
        {Kind::Down, 9000, 2},
        {Kind::Move, 70, 1},
        {Kind::Down, 70, 1},             // down again without an up: still the same finger
        {Kind::Up, 70, 1},
        {Kind::Move, 70, std::nullopt},  // lifted: gone
        {Kind::Down, 70, 3},             // the native id again: a new finger
        {Kind::Cancel, 9000, 2},
        {Kind::Up, 9000, std::nullopt},
        {Kind::Up, 70, 3},
    };
    platform::FingerIds fingers;
    int n = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(fingers.take(s.kind, s.native), s.id) << "step " << n;
        ++n;
    }
    EXPECT_FALSE(fingers.anyDown());
    EXPECT_NE(platform::FingerIds::kMouse, 1);
}

constexpr const char* kScene = R"({"name": "tiny", "objects": [{"name": "Box", "collider": {}}]})";

// The touches the engine holds after each of `frames` frames run by a runner: "id:x,y".
std::vector<std::string> runnerTouches(platform::Runner::InputScreen screen, float width, float height, int frames) {
    platform::Program program;
    program.scene = engine::parseSceneText(kScene, "tiny.json", ".");
    std::istringstream in("3 down 1 540 960\n5 up 1 540 960\n");
    program.input = platform::parseInput(in, "input");
    program.inputName = "input";
    platform::Runner runner(program, engine::Platform{}, nullptr, screen);
    runner.engine().setScreen(width, height);
    std::vector<std::string> out;
    for (int f = 0; f < frames; ++f) {
        runner.turn(runner.frameSeconds(5.0));  // a stalled real clock: the replay step all the same
        std::string s;
        for (const engine::Touch& t : runner.engine().input().touches())
            s += std::to_string(t.id) + ":" + std::to_string(static_cast<int>(t.x)) + "," + std::to_string(static_cast<int>(t.y));
        out.push_back(s);
    }
    EXPECT_EQ(runner.inputEnd(), 5u);
    EXPECT_FALSE(runner.replaying());
    // The input's five frames at the replay step, the rest on the (stalled) real clock, capped.
    EXPECT_FLOAT_EQ(runner.engine().host().time,
                    5 * platform::FrameClock::kReplayFrameSeconds + (frames - 5) * platform::FrameClock::kMaxFrameSeconds);
    return out;
}

TEST(Runner, PlaysTheRecordedInputAtItsFramesOnTheScreenItWasWrittenFor) {
    // Written for the reference screen, played on a window of half its size: the point
    // lands at half its coordinates; the headless runner plays it on its own screen as written.
    const std::vector<std::string> window = runnerTouches(platform::Runner::InputScreen::Reference, 540, 960, 6);
    const std::vector<std::string> headless = runnerTouches(platform::Runner::InputScreen::Engine, 1080, 1920, 6);
    EXPECT_EQ(window, (std::vector<std::string>{"", "", "1:270,480", "1:270,480", "1:270,480", ""}));
    EXPECT_EQ(headless, (std::vector<std::string>{"", "", "1:540,960", "1:540,960", "1:540,960", ""}));
}

}  // namespace
