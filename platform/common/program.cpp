// Putting the program together (see program.h).
#include "platform/common/program.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "game/register.h"

namespace app {

std::string defaultScenePath() { return std::string(ESCAPE_ROOM_ASSET_DIR) + "/scene/room.json"; }
std::string defaultSettingsPath() { return std::string(ESCAPE_ROOM_ASSET_DIR) + "/settings.txt"; }

bool parseFloat(const std::string& s, float& out) {
    // from_chars for float is in GCC 11+ only; strtof serves every toolchain we build with.
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtof(s.c_str(), &end);
    return end == s.c_str() + s.size();
}

bool parseSize(const std::string& s, float& width, float& height) {
    std::size_t x = s.find('x');
    return x != std::string::npos && parseFloat(s.substr(0, x), width) && parseFloat(s.substr(x + 1), height) &&
           width > 0 && height > 0;
}

const std::string& optionValue(const std::vector<std::string>& args, std::size_t& i) {
    if (i + 1 >= args.size()) throw std::runtime_error(args[i] + " needs a value");
    return args[++i];
}

bool takeCommonOption(const std::vector<std::string>& args, std::size_t& i, CommonOptions& o) {
    const std::string& a = args[i];
    if (a == "--scene") o.scene = optionValue(args, i);
    else if (a == "--settings") o.settings = optionValue(args, i);
    else if (a == "--input") o.input = optionValue(args, i);
    else if (a == "--trace") o.trace = optionValue(args, i);
    else if (a == "--frames") {
        std::uint64_t n;
        if (!parseNumber(optionValue(args, i), n)) throw std::runtime_error("--frames takes a whole number");
        o.frames = n;
    } else {
        return false;
    }
    return true;
}

ProgramError::ProgramError(std::vector<std::string> problems)
    : std::runtime_error(problems.empty() ? std::string("bad input") : problems.front()),
      problems_(std::move(problems)) {}

Program loadProgram(const CommonOptions& o) {
    Program p;
    try {
        if (!o.settings.empty()) {
            p.settings = engine::Settings::fromFile(o.settings);
        } else if (std::ifstream(defaultSettingsPath())) {
            // The bundled settings file is optional: missing, the defaults hold.
            p.settings = engine::Settings::fromFile(defaultSettingsPath());
        }
        if (!o.input.empty()) {
            p.inputName = o.input == "-" ? "<stdin>" : o.input;
            if (o.input == "-") {
                p.input = parseInput(std::cin, p.inputName);
            } else {
                std::ifstream f(o.input);
                if (!f) throw std::runtime_error(o.input + ": cannot read the input file");
                p.input = parseInput(f, o.input);
            }
        }
        p.scene = engine::readSceneFile(o.scene);
    } catch (const engine::SceneError& e) {
        throw ProgramError(e.problems());
    } catch (const std::runtime_error& e) {
        throw ProgramError({e.what()});
    }
    return p;
}

TraceOutput::TraceOutput(const std::string& where, std::ostream& stdout, bool flushEachLine) : flush_(flushEachLine) {
    if (where == "-") {
        out_ = &stdout;
    } else if (!where.empty()) {
        file_.open(where);
        if (!file_) throw ProgramError({where + ": cannot write the trace file"});
        out_ = &file_;
    }
}

void TraceOutput::line(const std::string& text) {
    if (!out_) return;
    *out_ << text << '\n';
    if (flush_) out_->flush();
}

std::unique_ptr<engine::Engine> startGame(Program& program, engine::Platform platform, engine::TraceSink* trace) {
    auto engine = std::make_unique<engine::Engine>(game::scripts(), platform, program.settings);
    if (trace) engine->setTrace(trace);
    try {
        engine->load(std::move(program.scene));
    } catch (const engine::SceneError& e) {
        throw ProgramError(e.problems());
    }
    return engine;
}

float FrameClock::frameSeconds(std::uint64_t framesRun, double realSeconds) const {
    if (replaying(framesRun)) return kReplayFrameSeconds;
    return static_cast<float>(std::clamp(realSeconds, 0.0, static_cast<double>(kMaxFrameSeconds)));
}

}  // namespace app
