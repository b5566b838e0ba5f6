// The headless backend and the replay runner: runs the scene without a window, frame by
// frame with a fixed frame time, feeding touches from an input script, writing the trace
// of events and dumping the state.
//
//   escape-room --headless [--scene FILE] [--settings FILE] [--frames N] [--dt S]
//               [--screen WxH] [--input FILE|-] [--trace FILE|-] [--dump-at FRAME]...
//               [--seed N]
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/common/program.h"

namespace headless {

struct Options {
    platform::CommonOptions common;
    float dt = platform::FrameClock::kReplayFrameSeconds;
    float screenWidth = 1080, screenHeight = 1920;
    std::vector<std::uint64_t> dumpAt;
    std::uint64_t seed = 1;
};

// Parses the command line after --headless; throws platform::ProgramError naming every bad option.
Options parseOptions(const std::vector<std::string>& args);

// Runs the replay runner; returns the process exit status (0, or 2 for bad input).
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace headless
