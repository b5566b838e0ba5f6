// Command lines: the bytes split into arguments at NUL or newline, parsed as the replay
// runner's options (bad ones throw platform::ProgramError naming each) and, word by word, as
// the options every backend shares (a bad one throws std::runtime_error). What parses
// holds values within the runner's limits.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/common/program.h"
#include "platform/headless/replay.h"

namespace {

std::vector<std::string> splitArguments(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    std::string arg;
    bool pending = false;
    for (std::size_t i = 0; i < size; ++i) {
        char c = static_cast<char>(data[i]);
        if (c == '\0' || c == '\n') {
            args.push_back(std::move(arg));
            arg.clear();
            pending = false;
        } else {
            arg += c;
            pending = true;
        }
    }
    if (pending) args.push_back(std::move(arg));
    return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> args = splitArguments(data, size);

    try {
        headless::Options o = headless::parseOptions(args);
        if (!(o.dt > 0 && o.dt <= 10)) fuzz::broken("--dt accepted " + std::to_string(o.dt));
        if (!(o.screenWidth >= 1 && o.screenHeight >= 1 && o.screenWidth <= platform::kMaxScreenPixels &&
              o.screenHeight <= platform::kMaxScreenPixels))
            fuzz::broken("--screen accepted " + std::to_string(o.screenWidth) + "x" + std::to_string(o.screenHeight));
        for (std::uint64_t f : o.dumpAt)
            if (f < 1 || f > platform::kMaxFrame) fuzz::broken("--dump-at accepted frame " + std::to_string(f));
        if (o.common.frames && *o.common.frames > platform::kMaxFrame)
            fuzz::broken("--frames accepted " + std::to_string(*o.common.frames));
    } catch (const platform::ProgramError& e) {
        if (e.problems().empty()) fuzz::broken("ProgramError without a problem");
    }

    // As a backend reads its command line: common options taken, other words left to it.
    platform::CommonOptions common;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::size_t before = i;
        try {
            bool taken = platform::takeCommonOption(args, i, common);
            if (!taken && i != before) fuzz::broken("a word that is no common option moved the index");
        } catch (const std::runtime_error&) {
        }
        if (i >= args.size()) fuzz::broken("an option's value was taken past the last argument");
    }
    return 0;
}
