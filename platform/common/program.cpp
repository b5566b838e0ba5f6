// Putting the program together (see program.h).
#include "platform/common/program.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "engine/text_file.h"
#include "game/register.h"
#include "platform/common/data_dir.h"

namespace app {

std::string defaultScenePath() { return dataFolders().assets + "/scene/room.json"; }
std::string defaultSettingsPath() { return dataFolders().assets + "/settings.txt"; }

bool isDecimalNumber(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    auto digits = [&] {
        std::size_t from = i;
        while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
        return i - from;
    };
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t whole = digits(), fraction = 0;
    if (i < n && s[i] == '.') {
        ++i;
        fraction = digits();
    }
    if (whole + fraction == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == n;
}

bool parseFloat(std::string_view s, float& out) {
    // from_chars for float is in GCC 11+ only; strtof serves every toolchain we build with,
    // once the text is known to be a decimal number (strtof would take hex, inf and nan).
    if (!isDecimalNumber(s)) return false;
    const std::string text(s);  // strtof reads up to a NUL; a short number needs no allocation
    char* end = nullptr;
    float v = std::strtof(text.c_str(), &end);
    // Past a float's range is refused; a value too small for one is taken as the nearest
    // float (0 or one below FLT_MIN), which strtof returns with ERANGE.
    if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool parseSize(const std::string& s, float& width, float& height) {
    std::size_t x = s.find('x');
    float w, h;
    if (x == std::string::npos || !parseFloat(s.substr(0, x), w) || !parseFloat(s.substr(x + 1), h)) return false;
    if (!(w >= 1 && h >= 1 && w <= kMaxScreenPixels && h <= kMaxScreenPixels)) return false;
    width = w;
    height = h;
    return true;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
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
        if (!parseNumber(optionValue(args, i), n) || n > kMaxFrame)
            throw std::runtime_error("--frames takes a whole number up to " + std::to_string(kMaxFrame));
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
    // Every input's problems at once: the settings', the input script's and the scene's.
    std::vector<std::string> problems;
    auto add = [&](const std::string& text) {
        for (std::string& line : splitLines(text)) problems.push_back(std::move(line));
    };
    // The bundled scene and settings are in the data folder; a scene named on the command
    // line does without one.
    const bool haveData = dataLookup().found.has_value();
    if (o.scene.empty() && !haveData)
        for (std::string& line : missingDataMessage(dataLookup())) problems.push_back(std::move(line));
    try {
        if (!o.settings.empty()) {
            p.settings = engine::Settings::fromFile(o.settings);
        } else if (haveData && std::ifstream(defaultSettingsPath())) {
            // The bundled settings file is optional: missing, the defaults hold.
            p.settings = engine::Settings::fromFile(defaultSettingsPath());
        }
    } catch (const std::runtime_error& e) {
        add(e.what());
    }
    try {
        if (!o.input.empty()) {
            p.inputName = o.input == "-" ? "<stdin>" : o.input;
            std::string text;
            if (o.input == "-") {
                std::ostringstream all;
                char buffer[1 << 16];
                while (std::cin.read(buffer, sizeof buffer) || std::cin.gcount() > 0) {
                    all.write(buffer, std::cin.gcount());
                    if (all.tellp() > static_cast<std::streamoff>(engine::kMaxInputBytes))
                        throw std::runtime_error("<stdin>: longer than " + std::to_string(engine::kMaxInputBytes >> 20) +
                                                 " MB; no input script is that long");
                }
                text = all.str();
            } else {
                text = engine::readTextFile(o.input, engine::kMaxInputBytes, "input file");
            }
            std::istringstream in(std::move(text));  // not a second copy of up to 64 MB
            p.input = parseInput(in, p.inputName);
        }
    } catch (const std::runtime_error& e) {
        add(e.what());
    }
    auto addAll = [&](const engine::SceneError& e) { problems.insert(problems.end(), e.problems().begin(), e.problems().end()); };
    if (!o.scene.empty() || haveData) {
        try {
            p.scene = engine::readSceneFile(o.scene.empty() ? defaultScenePath() : o.scene);
            // The scene's own problems show only when it is built: build it here too when the
            // other inputs already failed, so that everything is said at once.
            if (!problems.empty()) {
                try {
                    engine::Engine(game::scripts(), engine::Platform{}, engine::Settings{}).load(p.scene);
                } catch (const engine::SceneError& e) {
                    addAll(e);
                }
            }
        } catch (const engine::SceneError& e) {
            addAll(e);
        }
    }
    if (!problems.empty()) throw ProgramError(std::move(problems));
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
    std::vector<std::string> taps = checkTapTargets(program.input, program.inputName, engine->scene());
    if (!taps.empty()) throw ProgramError(std::move(taps));
    return engine;
}

float FrameClock::frameSeconds(std::uint64_t framesRun, double realSeconds) const {
    if (replaying(framesRun)) return kReplayFrameSeconds;
    return static_cast<float>(std::clamp(realSeconds, 0.0, static_cast<double>(kMaxFrameSeconds)));
}

}  // namespace app
