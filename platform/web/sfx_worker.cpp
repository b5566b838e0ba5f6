// The synthesiser alone, as the WebAssembly module of the web page's sound worker
// (sfx-worker.js, with platform/web/sfx_worker.js before emscripten's runtime): the same code
// and recipes the game's program renders with, so the worker's samples are the program's.
//
//   sfx_count()     the number of recipes
//   sfx_name(i)     recipe i's name (UTF-8, NUL-terminated)
//   sfx_render(i)   renders recipe i; the number of samples, at sfx_rate() Hz, that
//                   sfx_samples() points at until the next render
#include <emscripten/emscripten.h>

#include <vector>

#include "sound/sfx.h"

namespace {

std::vector<float> rendered;

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int sfx_count() { return static_cast<int>(sfx::recipes().size()); }

EMSCRIPTEN_KEEPALIVE const char* sfx_name(int i) { return sfx::recipes().at(static_cast<std::size_t>(i)).name.c_str(); }

EMSCRIPTEN_KEEPALIVE int sfx_render(int i) {
    rendered = sfx::renderFloat(sfx::recipes().at(static_cast<std::size_t>(i)));
    return static_cast<int>(rendered.size());
}

EMSCRIPTEN_KEEPALIVE const float* sfx_samples() { return rendered.data(); }

EMSCRIPTEN_KEEPALIVE int sfx_rate() { return sfx::kSampleRate; }

}  // extern "C"
