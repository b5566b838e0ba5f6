// escape-room: the game in a window; `--headless` runs the replay runner (no window);
// `--check-scene FILE` checks a scene file.
//
// This program holds no window code: the window is escape-room-window beside it (the
// desktop backend, which brings SDL, OpenGL ES and the video decoder), started in this
// process's place. So the headless runner and the checker load none of those libraries.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "game/register.h"
#include "game/check/check_scene.h"
#include "platform/common/program.h"
#include "platform/headless/replay.h"

namespace {

const std::string kUsage =
    std::string("usage: escape-room ") + platform::kWindowOptions +
    "       escape-room --headless [--scene FILE] [--settings FILE] [--frames N] [--dt S]\n"
    "       [--screen WxH] [--input FILE|-] [--trace FILE|-] [--dump-at FRAME]... [--seed N]\n"
    "       escape-room --check-scene FILE\n";

// Prints every problem of the scene and their count; 0 when there is none, else 2.
int checkScene(const std::string& path) {
    std::vector<std::string> problems;
    try {
        problems = scenecheck::checkScene(engine::readSceneFile(path), game::scripts());
    } catch (const engine::SceneError& e) {
        problems = e.problems();
    }
    // At most platform::kMaxProblems of them, then how many more; the count is of them all.
    platform::ProblemList shown;
    shown.addAll(problems);
    for (const std::string& p : shown.lines()) std::cout << p << "\n";
    if (problems.empty())
        std::cout << "scene OK\n";
    else
        std::cout << problems.size() << (problems.size() == 1 ? " problem\n" : " problems\n");
    return problems.empty() ? 0 : 2;
}

// Replaces this process with the window program beside this one; returns only on failure.
int runWindow(const char* argv0, const std::vector<std::string>& args) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) self = argv0;
    const std::string window = (self.parent_path() / "escape-room-window").string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(window.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::cout.flush();
    execv(window.c_str(), argv.data());
    std::cerr << "escape-room: cannot start the window program " << window << ": " << std::strerror(errno) << "\n"
              << "escape-room: escape-room --headless runs the game without a window\n";
    return 2;
}

}  // namespace

int run(const char* argv0, const std::vector<std::string>& args);

int main(int argc, char** argv) {
    platform::reportBrokenPipes();
    try {
        int status = run(argv[0], std::vector<std::string>(argv + 1, argv + argc));
        // What went to standard output (the scene check, the usage) must have arrived; the
        // replay runner has said already when its output failed.
        if (std::string problem = platform::checkOutput(std::cout, "standard output", "output"); status == 0 && !problem.empty()) {
            std::cerr << "escape-room: " << problem << "\n";
            return 2;
        }
        return status;
    } catch (const std::exception& e) {
        // Every bad input has its own message; this is the last line of defence.
        std::cerr << "escape-room: " << e.what() << "\n";
        return 2;
    }
}

int run(const char* argv0, const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        }
    }
    if (!args.empty() && args[0] == "--check-scene") {
        if (args.size() != 2) {
            std::cerr << "escape-room: --check-scene takes one scene file\n" << kUsage;
            return 2;
        }
        return checkScene(args[1]);
    }
    bool headless = false;
    for (const std::string& a : args) headless = headless || a == "--headless";
    if (!headless) return runWindow(argv0, args);
    return headless::run(args, std::cout, std::cerr);
}
