// autoplay: plays the game from the title through the win, the ending and the review
// title, presses start once more (store page and reload), and writes the input it played
// in the replay runner's syntax.
//
//   autoplay [--scene FILE] [--out FILE] [--skip-videos] [--max-actions N] [--start FILE]
//
// --start FILE first replays an existing input and goes on from the state it leaves.
// Exit status: 0 won and the reload seen, 3 gave up (the message says why), 2 bad usage.
#include <charconv>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "game/register.h"
#include "platform/headless/replay.h"
#include "tools/autoplay/autoplay.h"

namespace {

const char* kUsage = "usage: autoplay [--scene FILE] [--out FILE] [--skip-videos] [--max-actions N] [--start FILE]\n";

// Throws when the file cannot be opened; main's handler turns that into a message and exit status
// 2. An empty file gives an empty string, which main treats like having no start text at all.
std::string readFile(const std::string& path) {
    std::ifstream f(path);
    if (!f) throw std::runtime_error(path + ": cannot read the file");
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string scenePath = platform::defaultScenePath(), outPath, startPath;
    autoplay::AutoPlayer::Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Steps `i` onto the option's value, so the loop does not read that value as an option in
        // its turn. The conditions below call it only after the name has matched, since && stops
        // at the first false operand. As the last argument, an option gets null and falls through
        // to the error branch.
        auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
        const std::string* v = nullptr;
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (a == "--skip-videos") {
            options.skipVideos = true;
        } else if (a == "--scene" && (v = value())) {
            scenePath = *v;
        } else if (a == "--out" && (v = value())) {
            outPath = *v;
        } else if (a == "--start" && (v = value())) {
            startPath = *v;
        } else if (a == "--max-actions" && (v = value())) {
            // The end pointer must reach the end of the text, so "12x" is refused although 12
            // parses. "-5" parses whole and fails the range test instead, and a number too big for
            // int comes back as an error code.
            auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), options.maxActions);
            if (ec != std::errc() || p != v->data() + v->size() || options.maxActions < 1) {
                std::cerr << "autoplay: --max-actions takes a whole number, 1 or more\n" << kUsage;
                return 2;
            }
        } else {
            // An unknown "--foo" and a trailing "--out" without its value both get the first
            // wording; a bare "foo" gets the second.
            std::cerr << "autoplay: " << (a.starts_with("--") && !v ? "bad or incomplete option " : "unknown argument ")
                      << a << "\n"
                      << kUsage;
            return 2;
        }
    }

    // Kept as raw text besides the parsed commands, because the output repeats it word for word
    // ahead of the autoplayer's own lines.
    std::string startText;
    std::vector<platform::InputCommand> startCommands;
    engine::SceneDocument doc;
    try {
        if (!startPath.empty()) {
            startText = readFile(startPath);
            std::istringstream in(startText);
            startCommands = platform::parseInput(in, startPath);
        }
        doc = engine::readSceneFile(scenePath);
    } catch (const engine::SceneError& e) {
        for (const std::string& p : e.problems()) std::cerr << p << "\n";
        return 2;
    } catch (const std::runtime_error& e) {
        std::cerr << "autoplay: " << e.what() << "\n";
        return 2;
    }

    // The engine as the replay runner builds it, so that its replay repeats this run.
    engine::Engine engine(game::scripts(), engine::Platform{}, engine::Settings{});
    engine.setScreen(engine::Viewport::kReferenceWidth, engine::Viewport::kReferenceHeight);
    try {
        engine.load(std::move(doc));
    } catch (const engine::SceneError& e) {
        for (const std::string& p : e.problems()) std::cerr << p << "\n";
        return 2;
    }

    // A start file that yields no commands skips the replay, yet its text is still copied to the
    // output.
    if (!startCommands.empty()) {
        platform::InputPlayer player(startCommands, startPath);
        std::uint64_t last = player.lastFrame();
        try {
            // Input is fed before each frame runs, and the loop ends once the engine's frame
            // counter reaches the player's last frame. The autoplayer then goes on with this same
            // engine and counter.
            while (engine.host().frame < last) {
                player.feed(engine);
                engine.frame(platform::FrameClock::kReplayFrameSeconds);
            }
        } catch (const std::runtime_error& e) {
            std::cerr << "autoplay: " << e.what() << "\n";
            return 2;
        }
    }

    // The options are passed whole, but only skipVideos and maxActions can differ from their
    // defaults here.
    autoplay::AutoPlayer player(engine, options);
    autoplay::AutoPlayer::Status status = player.play();

    // The whole text is built in memory first, so standard output and a file receive the same
    // content.
    std::ostringstream out;
    // The header lines start with '#'. In the totals below, the taps are the autoplayer's alone,
    // while the frame count also covers a replayed start.
    out << "# Played by the autoplayer (tools/autoplay):";
    out << " autoplay";
    for (const std::string& a : args) out << ' ' << a;
    out << "\n# "
        << (status == autoplay::AutoPlayer::Status::Won ? "From the title through the win and the reload" : "Gave up")
        << ": " << player.taps() << " taps, " << engine.host().frame << " frames at 1/60 s.\n";
    out << "# Replay: escape-room --headless --input THIS_FILE --trace -\n";
    if (!startText.empty()) {
        // The start text comes first because the autoplayer's lines carry absolute frame numbers
        // that follow on from it; without it they would meet a different game state.
        out << "# Replayed first: " << startPath << "\n" << startText;
        // Without this newline, the comment below would be glued to the last input line of a file
        // that does not end in one.
        if (!startText.ends_with('\n')) out << '\n';
        out << "# The autoplayer from here.\n";
    }
    for (const std::string& l : player.lines()) out << l << '\n';

    // The input is written before the status is looked at, so a run that gave up still leaves its
    // lines behind. A file that cannot be written returns 2, even if the game was won.
    if (outPath.empty()) {
        std::cout << out.str();
    } else {
        std::ofstream f(outPath);
        if (!f || !(f << out.str())) {
            std::cerr << "autoplay: " << outPath << ": cannot write the file\n";
            return 2;
        }
    }
    if (status != autoplay::AutoPlayer::Status::Won) {
        std::cerr << "autoplay: " << player.message();
        return 3;
    }
    // The summary goes to standard error, which keeps standard output clear for the input text
    // when no --out is given.
    std::cerr << "autoplay: won in " << player.taps() << " taps, " << player.actions() << " actions, "
              << engine.host().frame << " frames\n";
    return 0;
}
