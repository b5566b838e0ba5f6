// The frame clock of the window and the browser: the frames of a replay input advance the
// game exactly 1/60 s whatever the real clock says; after them the game runs on real time,
// a stall (the window dragged, the machine asleep, a debugger) capped at 1/3 s so that a
// turn or a fade jumps at most that far, and never a frame that goes back in time.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "platform/common/program.h"

namespace {

struct ClockCase {
    const char* what;
    std::uint64_t replayUntil;  // the replay input's last frame (0: no input)
    std::uint64_t framesRun;
    double realSeconds;
    float advanced;
};
void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.what; }

class FrameClockSeconds : public ::testing::TestWithParam<ClockCase> {};

TEST_P(FrameClockSeconds, AdvanceTheGameBy) {
    const ClockCase& c = GetParam();
    const platform::FrameClock clock(c.replayUntil);
    EXPECT_EQ(clock.frameSeconds(c.framesRun, c.realSeconds), c.advanced);
}

constexpr double kForever = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    RealTimeAndReplay, FrameClockSeconds,
    ::testing::Values(
        // No replay input: real time from the first frame.
        ClockCase{"a frame at 60 a second", 0, 0, 1.0 / 60.0, static_cast<float>(1.0 / 60.0)},
        ClockCase{"a slow frame under the cap", 0, 500, 0.25, 0.25f},
        ClockCase{"a frame of exactly the cap", 0, 500, 1.0 / 3.0, 1.0f / 3.0f},
        ClockCase{"a frame just over the cap", 0, 500, 0.34, 1.0f / 3.0f},
        ClockCase{"a stall of two seconds", 0, 500, 2.0, 1.0f / 3.0f},
        ClockCase{"a stall of an hour", 0, 500, 3600.0, 1.0f / 3.0f},
        ClockCase{"a clock that never came back", 0, 500, kForever, 1.0f / 3.0f},
        ClockCase{"no time at all", 0, 500, 0.0, 0.0f},
        ClockCase{"a clock that went back", 0, 500, -0.5, 0.0f},
        // A replay input to frame 40: frames 1 to 40 are 1/60 s whatever the real time...
        ClockCase{"the first replayed frame, stalled", 40, 0, 2.0, 1.0f / 60.0f},
        ClockCase{"a replayed frame, quick", 40, 10, 0.001, 1.0f / 60.0f},
        ClockCase{"a replayed frame, back in time", 40, 10, -0.5, 1.0f / 60.0f},
        ClockCase{"the last frame of the input, stalled", 40, 39, 2.0, 1.0f / 60.0f},
        // ...and from frame 41 real time again, under the same cap.
        ClockCase{"the first frame after the input", 40, 40, 0.05, 0.05f},
        ClockCase{"a stall after the input", 40, 40, 2.0, 1.0f / 3.0f},
        ClockCase{"a clock back after the input", 40, 41, -0.5, 0.0f}),
    [](const ::testing::TestParamInfo<ClockCase>& i) {
        // "a stall after the input" -> AStallAfterTheInput
        std::string name;
        bool start = true;
        for (const char* p = i.param.what; *p; ++p) {
            if (!std::isalnum(static_cast<unsigned char>(*p))) {
                start = true;
                continue;
            }
            name += start ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
            start = false;
        }
        return name;
    });

}  // namespace
