// The desktop backend: an SDL2 window (portrait 540x960 by default, resizable, high-DPI
// aware, the view letterboxed to 9:16), SDL2 events turned into the engine's touches (the
// mouse as touch 0, touch-screen fingers as real multi-touch), the clock from real frame
// time, vsync, sound through SDL2 audio and the mixer, story clips decoded with ffmpeg's
// libraries, and web addresses opened with SDL_OpenURL.
//
//   escape-room [--scene FILE] [--settings FILE] [--size WxH] [--input FILE]
//               [--screenshot FRAME:FILE.png]... [--frames N] [--timing FILE] [--trace FILE]
//
// While a replay input (--input) lasts, the frame time is fixed at 1/60 s and frames run
// as fast as they can, so the input plays exactly as in the headless runner; after it the
// game runs in real time. --screenshot writes the window's picture after that frame,
// --trace the replay runner's trace lines, --timing the start-up and frame times (and
// whether each frame was drawn or kept what was shown).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/common/program.h"

namespace desktop {

// The window's options, for usage lines (no declaration here needs the window's code).
inline constexpr const char* kOptions = platform::kWindowOptions;

// Runs the windowed game; returns the process exit status (2 for bad input).
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace desktop
