// What the harnesses share: a trace sink that formats every line and keeps none, and a
// way to stop on a broken promise that libFuzzer records as a crash with its input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/scene.h"

namespace fuzz {

class DiscardTrace : public engine::TraceSink {
public:
    void line(const std::string& text) override { bytes += text.size(); }
    std::size_t bytes = 0;
};

// A property the code documents does not hold: report it and abort.
[[noreturn]] inline void broken(const std::string& what) {
    std::fprintf(stderr, "==fuzz== broken promise: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace fuzz
