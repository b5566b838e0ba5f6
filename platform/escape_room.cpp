// escape-room: the game in a window (the desktop backend); `--headless` runs the replay
// runner (no window); `--check-scene FILE` checks a scene file.
#include <iostream>
#include <string>
#include <vector>

#include "game/register.h"
#include "platform/desktop/desktop.h"
#include "platform/headless/replay.h"
#include "tools/check_scene/check_scene.h"

namespace {

constexpr const char* kUsage =
    "usage: escape-room [--scene FILE] [--settings FILE] [--size WxH] [--input FILE]\n"
    "       [--screenshot FRAME:FILE.png]... [--frames N] [--timing FILE]\n"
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
    for (const std::string& p : problems) std::cout << p << "\n";
    if (problems.empty())
        std::cout << "scene OK\n";
    else
        std::cout << problems.size() << (problems.size() == 1 ? " problem\n" : " problems\n");
    return problems.empty() ? 0 : 2;
}

}  // namespace

int run(const std::vector<std::string>& args);

int main(int argc, char** argv) {
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        // Every bad input has its own message; this is the last line of defence.
        std::cerr << "escape-room: " << e.what() << "\n";
        return 2;
    }
}

int run(const std::vector<std::string>& args) {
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
    if (!headless) return desktop::run(args, std::cout, std::cerr);
    return headless::run(args, std::cout, std::cerr);
}
