// The headless backend: no window, no sound, no decoder. Sound, video, web addresses and
// scene loads reach only the trace; video players advance by their clips' metadata.
#include "platform/headless/replay.h"

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <stdexcept>

#include "platform/common/runner.h"

namespace headless {

namespace {

const char* const kUsage =
    "usage: escape-room --headless [--scene FILE] [--settings FILE] [--frames N] [--dt S]\n"
    "       [--screen WxH] [--input FILE|-] [--trace FILE|-] [--dump-at FRAME]... [--seed N]\n";

// The options a command line gives, and the problems of those it gives wrongly.
Options parseOptions(const std::vector<std::string>& args, std::vector<std::string>& problems) {
    Options o;
    try {
        platform::parseArguments(args, [&](const std::vector<std::string>& args, std::size_t& i) {
            const std::string& a = args[i];
            if (a == "--headless" || platform::takeCommonOption(args, i, o.common)) return;
            if (a == "--dt") {
                if (!platform::parseFloat(platform::optionValue(args, i), o.dt) || !(o.dt > 0) || o.dt > 10)
                    throw std::runtime_error("--dt takes a number of seconds above 0 and up to 10, in decimal");
            } else if (a == "--screen") {
                if (!platform::parseSize(platform::optionValue(args, i), o.screenWidth, o.screenHeight))
                    throw std::runtime_error("--screen takes WIDTHxHEIGHT in pixels, like 1080x1920, each from 1 to 16384");
            } else if (a == "--dump-at") {
                std::uint64_t n;
                if (!platform::parseNumber(platform::optionValue(args, i), n) || n < 1 || n > platform::kMaxFrame)
                    throw std::runtime_error("--dump-at takes a frame number from 1 to " + std::to_string(platform::kMaxFrame));
                o.dumpAt.push_back(n);
            } else if (a == "--seed") {
                if (!platform::parseNumber(platform::optionValue(args, i), o.seed)) throw std::runtime_error("--seed takes a whole number");
            } else {
                throw std::runtime_error("unknown option " + a);
            }
        });
    } catch (const platform::ProgramError& e) {
        problems = e.problems();
    }
    return o;
}

// The problems of the files the options name, found as a run would find them (the scene
// built, tap targets looked up), for a command line that cannot run anyway.
platform::ProblemList inputProblems(const platform::CommonOptions& options) {
    platform::ProblemList problems;
    try {
        platform::Program program = platform::loadProgram(options);
        platform::startGame(program, engine::Platform{});
    } catch (const platform::ProgramError& e) {
        problems.addAll(e.problems());
    } catch (const std::runtime_error& e) {
        problems.addLines(e.what());
    }
    return problems;
}

// At most kMaxProblems of them, then how many more there were.
void print(std::ostream& err, const std::vector<std::string>& lines) {
    platform::ProblemList shown;
    shown.addAll(lines);
    for (const std::string& l : shown.lines()) err << l << "\n";
}

}  // namespace

Options parseOptions(const std::vector<std::string>& args) {
    std::vector<std::string> problems;
    Options o = parseOptions(args, problems);
    if (!problems.empty()) throw platform::ProgramError(std::move(problems));
    return o;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> optionProblems;
    Options opt = parseOptions(args, optionProblems);
    if (!optionProblems.empty()) {
        // Nothing runs; still every file the options name is checked, so that one pass
        // says everything that is wrong.
        platform::ProblemList problems;
        for (const std::string& p : optionProblems) problems.add("escape-room: " + p);
        problems.addAll(inputProblems(opt.common).lines());
        print(err, problems.lines());
        err << kUsage;
        return 2;
    }
    // An output that cannot be written ends the run: said once, status 2.
    auto outputFailed = [&](const std::string& problem) {
        err << "escape-room: " << problem << "\n";
        return 2;
    };
    try {
        platform::Program program = platform::loadProgram(opt.common);
        platform::TraceOutput trace(opt.common.trace, out);
        // The null backend: no services; the input plays on the runner's own screen.
        platform::Runner runner(program, engine::Platform{}, trace.enabled() ? &trace : nullptr, platform::Runner::InputScreen::Engine);
        runner.engine().setScreen(opt.screenWidth, opt.screenHeight);

        std::uint64_t frames = opt.common.frames.value_or(0);
        if (!opt.common.frames) {
            std::uint64_t last = runner.inputEnd();
            for (auto d : opt.dumpAt) last = std::max(last, d);
            frames = last + 60;
        }
        std::sort(opt.dumpAt.begin(), opt.dumpAt.end());
        if (!opt.dumpAt.empty() && opt.dumpAt.back() > frames) {
            err << "escape-room: --dump-at " << opt.dumpAt.back() << " is after the last frame (" << frames << ")\n";
            return 2;
        }
        std::size_t nextDump = 0;
        for (std::uint64_t f = 1; f <= frames; ++f) {
            runner.turn(opt.dt);
            if (trace.failed()) return outputFailed(trace.error());
            while (nextDump < opt.dumpAt.size() && opt.dumpAt[nextDump] == f) {
                errno = 0;
                out << runner.engine().dump().dump() << '\n';
                ++nextDump;
                if (!out) return outputFailed(platform::outputError("standard output", "state dump", errno));
            }
        }
        if (!trace.finish()) return outputFailed(trace.error());
    } catch (const platform::ProgramError& e) {
        print(err, e.problems());
        return 2;
    } catch (const std::runtime_error& e) {
        err << e.what() << "\n";
        return 2;
    }
    if (std::string problem = platform::checkOutput(out, "standard output", "trace and state dumps"); !problem.empty())
        return outputFailed(problem);
    return 0;
}

}  // namespace headless
