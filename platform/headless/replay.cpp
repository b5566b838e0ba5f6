// The headless backend: no window, no sound, no decoder. Sound, video, web addresses and
// scene loads reach only the trace; video players advance by their clips' metadata.
#include "platform/headless/replay.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

namespace headless {

Options parseOptions(const std::vector<std::string>& args) {
    Options o;
    app::parseArguments(args, [&](const std::vector<std::string>& args, std::size_t& i) {
        const std::string& a = args[i];
        if (a == "--headless" || app::takeCommonOption(args, i, o.common)) return;
        if (a == "--dt") {
            if (!app::parseFloat(app::optionValue(args, i), o.dt) || !(o.dt > 0) || o.dt > 10)
                throw std::runtime_error("--dt takes a number of seconds above 0 and up to 10, in decimal");
        } else if (a == "--screen") {
            if (!app::parseSize(app::optionValue(args, i), o.screenWidth, o.screenHeight))
                throw std::runtime_error("--screen takes WIDTHxHEIGHT in pixels, like 1080x1920, each from 1 to 16384");
        } else if (a == "--dump-at") {
            std::uint64_t n;
            if (!app::parseNumber(app::optionValue(args, i), n) || n < 1 || n > app::kMaxFrame)
                throw std::runtime_error("--dump-at takes a frame number from 1 to " + std::to_string(app::kMaxFrame));
            o.dumpAt.push_back(n);
        } else if (a == "--seed") {
            if (!app::parseNumber(app::optionValue(args, i), o.seed)) throw std::runtime_error("--seed takes a whole number");
        } else {
            throw std::runtime_error("unknown option " + a);
        }
    });
    return o;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options opt;
    try {
        opt = parseOptions(args);
    } catch (const app::ProgramError& e) {
        for (const std::string& p : e.problems()) err << "escape-room: " << p << "\n";
        err << "usage: escape-room --headless [--scene FILE] [--settings FILE] [--frames N] [--dt S]\n"
               "       [--screen WxH] [--input FILE|-] [--trace FILE|-] [--dump-at FRAME]... [--seed N]\n";
        return 2;
    }
    try {
        app::Program program = app::loadProgram(opt.common);
        app::TraceOutput trace(opt.common.trace, out);
        auto engine = app::startGame(program, engine::Platform{}, trace.enabled() ? &trace : nullptr);
        engine->setScreen(opt.screenWidth, opt.screenHeight);

        app::InputPlayer player(std::move(program.input), program.inputName);
        std::uint64_t frames = opt.common.frames.value_or(0);
        if (!opt.common.frames) {
            std::uint64_t last = player.lastFrame();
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
            player.feed(*engine);
            engine->frame(opt.dt);
            while (nextDump < opt.dumpAt.size() && opt.dumpAt[nextDump] == f) {
                out << engine->dump().dump() << '\n';
                ++nextDump;
            }
        }
    } catch (const app::ProgramError& e) {
        for (const std::string& p : e.problems()) err << p << "\n";
        return 2;
    } catch (const std::runtime_error& e) {
        err << e.what() << "\n";
        return 2;
    }
    out.flush();
    return 0;
}

}  // namespace headless
