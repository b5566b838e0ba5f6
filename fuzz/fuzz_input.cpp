// Replay input scripts: the bytes as an input script. Bad text throws std::runtime_error
// "NAME:LINE: ..." (one line each, at most kMaxProblems, then "... and N more problems"); a script that parses holds frames, ids and points within the limits,
// and, unless a tap target names no object of the bundled room or several (found before
// anything runs, as the runner does), is played into an engine running that room for up
// to kMaxFrames frames. A tap on an object inactive or off screen at its frame throws
// std::runtime_error and ends the run.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/text_file.h"
#include "fuzz/fuzz_support.h"
#include "game/register.h"
#include "platform/common/program.h"
#include "platform/common/replay_input.h"

namespace {

// Enough for the title, the start of the introductory clip, its skip button and a few
// turns; more would only slow every input down.
constexpr std::uint64_t kMaxFrames = 300;

// Parsed once: each input loads a copy of the document, as a reload does.
const engine::SceneDocument& room() {
    static const engine::SceneDocument doc = engine::readSceneFile(platform::defaultScenePath());
    return doc;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    room();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<platform::InputCommand> commands;
    try {
        std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
        commands = platform::parseInput(in, "fuzz.txt");
    } catch (const std::runtime_error& e) {
        // At most kMaxProblems messages, one line each, then the count of the rest.
        std::vector<std::string> lines = platform::splitLines(e.what());
        if (lines.empty() || lines.size() > platform::kMaxProblems + 1) fuzz::broken(std::to_string(lines.size()) + " message lines");
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (engine::hasControlCharacter(lines[i])) fuzz::broken("a message holding a control character: " + lines[i]);
            const bool more = lines[i].starts_with("... and ");
            if (more != (i == platform::kMaxProblems)) fuzz::broken("message " + std::to_string(i + 1) + ": " + lines[i]);
        }
        return 0;
    }

    for (const platform::InputCommand& c : commands) {
        bool tap = c.kind == platform::InputCommand::Kind::Tap;
        if (c.frame < 1 || c.frame > platform::kMaxFrame) fuzz::broken("line " + std::to_string(c.line) + ": frame out of range");
        if (!tap && (c.id < 0 || c.id > platform::kMaxTouchId)) fuzz::broken("line " + std::to_string(c.line) + ": touch id out of range");
        if (!std::isfinite(c.x) || !std::isfinite(c.y)) fuzz::broken("line " + std::to_string(c.line) + ": a point that is not finite");
    }

    platform::InputPlayer player(commands, "fuzz.txt");
    // The runner runs lastFrame() + 60 frames: every command, a tap's up half included,
    // must lie at or before it.
    const std::uint64_t last = player.lastFrame();
    for (const platform::InputCommand& c : commands) {
        bool tap = c.kind == platform::InputCommand::Kind::Tap;
        if (c.frame > last || (tap && c.frame == last))
            fuzz::broken("lastFrame() " + std::to_string(last) + " is before line " + std::to_string(c.line) +
                         " (frame " + std::to_string(c.frame) + ")");
    }

    fuzz::DiscardTrace trace;
    engine::Engine e(game::scripts(), engine::Platform{}, engine::Settings{});
    e.setTrace(&trace);
    e.setScreen(1080, 1920);
    e.load(room());
    // As the runner does before anything runs: targets naming no object, or several.
    if (!platform::checkTapTargets(commands, "fuzz.txt", e.scene()).empty()) return 0;

    // Through the last command and one frame after it.
    const std::uint64_t frames = std::min(last, kMaxFrames - 1) + 1;
    for (std::uint64_t f = 1; f <= frames; ++f) {
        try {
            player.feed(e);
        } catch (const std::runtime_error&) {
            return 0;  // a tap on an object that is inactive or off screen at its frame
        }
        e.frame(1.0f / 60.0f);  // throws nothing: anything it throws is a finding
    }
    return 0;
}
