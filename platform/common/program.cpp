// Putting the program together (see program.h).
#include "platform/common/program.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

#include "engine/text_file.h"
#include "game/register.h"
#include "platform/common/data_dir.h"

namespace platform {

// Both default paths go through dataFolders(), which throws ProgramError when no data was found,
// so a caller that can do without the data tests dataLookup().found first.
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

// Splits at the first x: "1280x720" gives 1280 and 720, while "1280x720x2" fails because "720x2"
// is not a number. width and height are written only once both parts have passed.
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
    // Blank lines are dropped: "a\n\nb\n" gives "a" and "b". After a final newline start equals
    // the size, which makes one empty pass and then ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Leaves i on the value, so a loop that steps i once per turn goes on to the next option. The
// value is taken as it stands, even if it starts with dashes.
const std::string& optionValue(const std::vector<std::string>& args, std::size_t& i) {
    if (i + 1 >= args.size()) throw std::runtime_error(args[i] + " needs a value");
    return args[++i];
}

// Returns false with i unmoved for an option it doesn't know, so the caller can try its own. An
// option given twice keeps the last value.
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

namespace {

// N of a line "... and N more problems"; nothing for any other line.
std::optional<std::uint64_t> moreProblemsCount(const std::string& line) {
    static const std::string head = "... and ", tail = " more problems";
    if (!line.starts_with(head) || !line.ends_with(tail) || line.size() <= head.size() + tail.size()) return {};
    std::uint64_t n;
    if (!parseNumber(line.substr(head.size(), line.size() - head.size() - tail.size()), n)) return {};
    return n;
}

}  // namespace

void ProblemList::add(std::string line) {
    if (auto n = moreProblemsCount(line)) {
        more_ += *n;
    } else if (kept_.size() < kMaxProblems) {
        kept_.push_back(engine::oneLine(line));
    } else {
        ++more_;
    }
}

void ProblemList::addLines(const std::string& text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) add(text.substr(start, end - start));
        start = end + 1;
    }
}

void ProblemList::addAll(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) add(l);
}

std::vector<std::string> ProblemList::lines() const {
    std::vector<std::string> all = kept_;
    if (more_ > 0) all.push_back(moreProblemsLine(more_));
    return all;
}

ProgramError::ProgramError(std::vector<std::string> problems)
    : std::runtime_error(problems.empty() ? std::string("bad input") : problems.front()),
      problems_(std::move(problems)) {}

Program loadProgram(const CommonOptions& o) {
    Program p;
    // Every input's problems at once: the settings', the input script's and the scene's.
    ProblemList problems;
    auto add = [&](const std::string& text) { problems.addLines(text); };
    // The bundled scene and settings are in the data folder; a scene named on the command
    // line does without one.
    const bool haveData = dataLookup().found.has_value();
    if (o.scene.empty() && !haveData) problems.addAll(missingDataMessage(dataLookup()));
    struct stat bundled {};
    try {
        if (!o.settings.empty()) {
            p.settings = engine::Settings::fromFile(o.settings);
        } else if (haveData && ::stat(defaultSettingsPath().c_str(), &bundled) == 0) {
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
                char buffer[1 << 16];
                while (std::cin.read(buffer, sizeof buffer) || std::cin.gcount() > 0) {
                    text.append(buffer, static_cast<std::size_t>(std::cin.gcount()));
                    if (text.size() > engine::kMaxInputBytes)
                        throw std::runtime_error("<stdin>: longer than " + std::to_string(engine::kMaxInputBytes >> 20) +
                                                 " MB; no input script is that long");
                }
            } else {
                text = engine::readTextFile(o.input, engine::kMaxInputBytes, "input file");
            }
            std::istringstream in(std::move(text));
            p.input = parseInput(in, p.inputName);
        }
    } catch (const std::runtime_error& e) {
        add(e.what());
    }
    auto addAll = [&](const engine::SceneError& e) { problems.addAll(e.problems()); };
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
    if (!problems.empty()) throw ProgramError(problems.lines());
    return p;
}

std::string outputError(const std::string& name, const std::string& what, int error) {
    return name + ": cannot write the " + what + " (" +
           (error != 0 ? std::string(std::strerror(error)) : std::string("the output stream failed")) + ")";
}

std::string checkOutput(std::ostream& out, const std::string& name, const std::string& what) {
    if (out) {
        errno = 0;
        out.flush();
        if (out) return "";
    }
    return outputError(name, what, errno);
}

void reportBrokenPipes() {
#ifndef __EMSCRIPTEN__
    ::signal(SIGPIPE, SIG_IGN);
    // Programs started from this one (a web address opened in the window) get the usual
    // disposition back, as a shell would give them.
    ::pthread_atfork(nullptr, nullptr, [] { ::signal(SIGPIPE, SIG_DFL); });
#endif
}

TraceOutput::TraceOutput(const std::string& where, std::ostream& stdout, bool flushEachLine)
    : name_(where == "-" ? "standard output" : where), flush_(flushEachLine) {
    if (where == "-") {
        out_ = &stdout;
    } else if (!where.empty()) {
        // Non-blocking, so that a FIFO nobody reads fails at once (ENXIO) instead of waiting.
        fd_ = ::open(where.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            const int e = errno;
            if (e == ENXIO)
                throw ProgramError({where + ": cannot write the trace file: it is a FIFO (named pipe) that nobody reads"});
            if (e == EISDIR) throw ProgramError({where + ": is a folder, not a trace file"});
            throw ProgramError({where + ": cannot write the trace file (" + std::strerror(e) + ")"});
        }
        // A FIFO with a reader: from here writes wait for it, as on any pipe.
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    }
}

TraceOutput::~TraceOutput() {
    if (fd_ < 0) return;
    // A run stopped by an error still leaves the lines it traced.
    writeBuffer();
    ::close(fd_);
}

void TraceOutput::fail(const std::string& reason) {
    if (error_.empty()) error_ = name_ + ": cannot write the trace (" + reason + ")";
}

void TraceOutput::writeBuffer() {
    std::size_t done = 0;
    while (done < buffer_.size() && !failed()) {
        ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(std::strerror(errno));
        else if (n == 0) fail("nothing was written");
        else done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
}

void TraceOutput::line(const std::string& text) {
    if (failed()) return;
    if (fd_ >= 0) {
        buffer_ += text;
        buffer_ += '\n';
        if (flush_ || buffer_.size() >= (1u << 16)) writeBuffer();
    } else if (out_) {
        errno = 0;
        *out_ << text << '\n';
        if (flush_) out_->flush();
        if (!*out_) fail(errno != 0 ? std::strerror(errno) : "the output stream failed");
    }
}

bool TraceOutput::finish() {
    if (failed()) return false;
    if (fd_ >= 0) {
        writeBuffer();
        if (!failed() && ::close(fd_) != 0) fail(std::strerror(errno));
        fd_ = -1;
    } else if (out_) {
        errno = 0;
        out_->flush();
        if (!*out_) fail(errno != 0 ? std::strerror(errno) : "the output stream failed");
    }
    return !failed();
}

std::unique_ptr<engine::Engine> startGame(Program& program, engine::Platform platform, engine::TraceSink* trace) {
    auto engine = std::make_unique<engine::Engine>(game::scripts(), platform, program.settings);
    if (trace) engine->setTrace(trace);
    try {
        // The scene is moved out, so a Program can start only one game; from here on it is read
        // through engine->scene().
        engine->load(std::move(program.scene));
    } catch (const engine::SceneError& e) {
        throw ProgramError(e.problems());
    }
    std::vector<std::string> taps = checkTapTargets(program.input, program.inputName, engine->scene());
    if (!taps.empty()) throw ProgramError(std::move(taps));
    return engine;
}

float FrameClock::frameSeconds(std::uint64_t framesRun, double realSeconds) const {
    // A replayed frame ignores the real time, so a script sees the same steps however fast the
    // machine runs.
    if (replaying(framesRun)) return kReplayFrameSeconds;
    // A negative time counts as 0, and a long stall advances the game by at most kMaxFrameSeconds.
    return static_cast<float>(std::clamp(realSeconds, 0.0, static_cast<double>(kMaxFrameSeconds)));
}

}  // namespace platform
