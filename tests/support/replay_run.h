// One in-process run of the replay runner, split into its trace (whole lines, and the
// events without their frame, in order, with the frames beside them) and the dumps.
#pragma once

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/headless/replay.h"
#include "tests/support/trace.h"

namespace testsupport {

struct Replay {
    int status = 0;
    std::string err;
    Trace trace;  // "12 sound getitem", ...
    std::vector<std::uint64_t> frames;
    std::vector<std::string> events;  // "sound getitem", "comment \"*A book.\"", ...
    std::vector<nlohmann::json> dumps;

    // The dump of one frame (--dump-at F); throws when the run wrote none.
    const nlohmann::json& dumpAt(std::uint64_t frame) const {
        for (const nlohmann::json& d : dumps)
            if (d.at("frame") == frame) return d;
        throw std::runtime_error("no dump at frame " + std::to_string(frame));
    }
};

// The object at a path in a state dump (the runner's, or Engine::dump()'s); throws when the
// dump has none.
template <class Json>
const Json& dumpedObject(const Json& dump, std::string_view path) {
    for (const Json& o : dump.at("objects"))
        if (o.at("path").template get_ref<const std::string&>() == path) return o;
    throw std::runtime_error("the dump has no " + std::string(path));
}

// The runner's options for a dump at each of the frames: --dump-at F for each F.
inline std::vector<std::string> dumpsAt(const std::vector<std::uint64_t>& frames) {
    std::vector<std::string> args;
    for (std::uint64_t f : frames) {
        args.push_back("--dump-at");
        args.push_back(std::to_string(f));
    }
    return args;
}

inline Replay replay(const std::string& input, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{"--headless", "--input", input, "--trace", "-"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::ostringstream out, err;
    Replay r;
    r.status = headless::run(args, out, err);
    r.err = err.str();
    std::istringstream lines(out.str());
    for (std::string l; std::getline(lines, l);) {
        if (l.starts_with("{")) {
            r.dumps.push_back(nlohmann::json::parse(l));
            continue;
        }
        std::size_t space = l.find(' ');
        r.frames.push_back(std::stoull(l.substr(0, space)));
        r.events.push_back(l.substr(space + 1));
        r.trace.line(l);
    }
    return r;
}

// The runner's exit status and what it printed, for a command line after --headless.
struct RunResult {
    int status;
    std::string out, err;
};

inline RunResult runHeadless(std::vector<std::string> args) {
    args.insert(args.begin(), "--headless");
    std::ostringstream out, err;
    int status = headless::run(args, out, err);
    return {status, out.str(), err.str()};
}

}  // namespace testsupport
