// What every backend shares: the options all of them take, reading the settings, the
// input script and the scene file, the trace output, putting the engine together with the
// game's scripts, and the frame clock. A backend adds only its own options, turns its
// native events into touches, presents, and provides sound, video and web addresses.
#pragma once

#include <charconv>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/text_file.h"
#include "platform/common/replay_input.h"

namespace platform {

// The bundled scene file and the bundled (optional) settings file, in the data folder
// (platform/common/data_dir.h); ProgramError when there is none.
std::string defaultScenePath();
std::string defaultSettingsPath();

template <class T>
bool parseNumber(std::string_view s, T& out) {
    const char* b = s.data();
    const char* e = s.data() + s.size();
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e;
}
// A number written in decimal: an optional sign, digits with an optional fraction, an
// optional exponent ("12", "-0.5", ".5", "1e-40"); no hex, inf, nan or spaces.
bool isDecimalNumber(std::string_view s);
// A decimal number (isDecimalNumber) within a float's range; one too small for a float
// is taken as the nearest float (0 or a tiny one), one too large is refused.
bool parseFloat(std::string_view s, float& out);
// The largest screen side, in pixels.
inline constexpr float kMaxScreenPixels = 16384;
// "WIDTHxHEIGHT", each from 1 to kMaxScreenPixels.
bool parseSize(const std::string& s, float& width, float& height);
// The lines of a message that holds one problem a line.
std::vector<std::string> splitLines(const std::string& text);

// Parses a command line: `take(args, i)` handles args[i] (advancing i past any value) and
// throws std::runtime_error for a bad one. Every bad argument is reported, not just the
// first: throws ProgramError with all of them.
template <class Take>
void parseArguments(const std::vector<std::string>& args, Take take);

// The window's options (the desktop backend's), for every program's usage line: the
// escape-room program starts the window for any run that is not headless.
inline constexpr const char* kWindowOptions =
    "[--scene FILE] [--settings FILE] [--size WxH] [--input FILE]\n"
    "       [--screenshot FRAME:FILE.png]... [--frames N] [--timing FILE] [--trace FILE]\n";

// Options every backend takes.
struct CommonOptions {
    std::string scene;     // empty: the bundled scene
    std::string settings;  // empty: the bundled file when there is one, else the defaults
    std::string input;     // replay input: a file, "-" for standard input, empty for none
    std::string trace;     // trace lines: a file, "-" for standard output, empty for none
    std::optional<std::uint64_t> frames;
};

// Takes args[i] (and its value, advancing i) when it is one of the common options;
// false for any other word. Throws std::runtime_error for a missing or bad value.
bool takeCommonOption(const std::vector<std::string>& args, std::size_t& i, CommonOptions& o);
// The value after args[i] (advancing i); throws std::runtime_error when there is none.
const std::string& optionValue(const std::vector<std::string>& args, std::size_t& i);

// A run prints at most this many problems, then "... and N more problems".
inline constexpr std::size_t kMaxProblems = engine::kMaxProblemsSaid;

// The problems of a run, one message a line, kept to kMaxProblems: those past it are only
// counted, so that a file of millions of bad lines costs no memory for its messages. A line
// "... and N more problems" (as lines() ends with) adds N to the count, so that lists put
// together from others keep the count. Every line is kept to one line of text.
class ProblemList {
public:
    void add(std::string line);
    // Each line of a message holding one problem a line.
    void addLines(const std::string& text);
    void addAll(const std::vector<std::string>& lines);
    bool empty() const { return kept_.empty() && more_ == 0; }
    // The problems kept, then "... and N more problems" when there were more.
    std::vector<std::string> lines() const;

private:
    std::vector<std::string> kept_;
    std::uint64_t more_ = 0;
};

using engine::moreProblemsLine;

// Bad input found while putting the program together: one message a line.
class ProgramError : public std::runtime_error {
public:
    explicit ProgramError(std::vector<std::string> problems);
    const std::vector<std::string>& problems() const { return problems_; }

private:
    std::vector<std::string> problems_;
};

template <class Take>
void parseArguments(const std::vector<std::string>& args, Take take) {
    std::vector<std::string> problems;
    for (std::size_t i = 0; i < args.size(); ++i) {
        try {
            take(args, i);
        } catch (const std::runtime_error& e) {
            problems.push_back(e.what());
        }
    }
    if (!problems.empty()) throw ProgramError(std::move(problems));
}

// Everything read from files before the engine starts.
struct Program {
    engine::Settings settings;
    engine::SceneDocument scene;
    std::vector<InputCommand> input;
    std::string inputName;  // for messages: the file, or "<stdin>"
};

// Reads the settings, the input script and the scene file; throws ProgramError with the
// problems of all three.
Program loadProgram(const CommonOptions& options);

// Trace lines to standard output, a file or nowhere. A write that fails is not lost in
// silence: failed() says so from then on (and nothing more is written), error() says what
// went wrong; finish() writes what is still buffered and checks it.
class TraceOutput : public engine::TraceSink {
public:
    // "-": `stdout`; a path: that file, which may also be a device or a FIFO that has a
    // reader (ProgramError when it cannot be opened for writing, or is a folder, or is a
    // FIFO nobody reads: opening never blocks); empty: none.
    TraceOutput(const std::string& where, std::ostream& stdout, bool flushEachLine = false);
    ~TraceOutput() override;
    TraceOutput(const TraceOutput&) = delete;
    TraceOutput& operator=(const TraceOutput&) = delete;
    bool enabled() const { return fd_ >= 0 || out_ != nullptr; }
    void line(const std::string& text) override;
    // Writes out everything buffered; false (and error() set) when any write failed.
    bool finish();
    bool failed() const { return !error_.empty(); }
    // "PATH: cannot write the trace (REASON)"; empty while nothing failed.
    const std::string& error() const { return error_; }

private:
    void writeBuffer();
    void fail(const std::string& reason);
    std::string name_;
    int fd_ = -1;               // a file of our own
    std::string buffer_;        // what is not yet written to it
    std::ostream* out_ = nullptr;  // or standard output
    bool flush_;
    std::string error_;
};

// "NAME: cannot write the WHAT (REASON)", REASON from errno, or the stream's state when
// errno says nothing.
std::string outputError(const std::string& name, const std::string& what, int error);
// Flushes `out` and checks it; the problem (outputError) or empty when it is fine.
std::string checkOutput(std::ostream& out, const std::string& name, const std::string& what);

// What the programs do at the start: a reader that went away makes a write fail with
// EPIPE (reported) instead of killing the program without a word (SIGPIPE ignored; a
// program forked from this one has the default back).
void reportBrokenPipes();

// The engine running the game's scripts on the program's scene; throws ProgramError for a
// scene that does not build and for tap targets of the input that name no object or several.
std::unique_ptr<engine::Engine> startGame(Program& program, engine::Platform platform,
                                          engine::TraceSink* trace = nullptr);

// The frame clock of a backend with a real clock: while a replay input lasts, frames are
// exactly 1/60 s (so the input plays as in the headless runner); after it, real time,
// capped at 1/3 s a frame.
class FrameClock {
public:
    static constexpr float kReplayFrameSeconds = 1.0f / 60.0f;
    static constexpr float kMaxFrameSeconds = 1.0f / 3.0f;
    explicit FrameClock(std::uint64_t replayUntilFrame = 0) : replayUntil_(replayUntilFrame) {}
    // True while frame `frame + 1` still belongs to the replay.
    bool replaying(std::uint64_t framesRun) const { return framesRun < replayUntil_; }
    // Seconds the next frame advances, given the real seconds since the last one.
    float frameSeconds(std::uint64_t framesRun, double realSeconds) const;

private:
    std::uint64_t replayUntil_;
};

}  // namespace platform
