// escape-room: the game. `--headless` runs the replay runner (no window); the windowed
// game is built by the desktop backend.
#include <iostream>
#include <string>
#include <vector>

#include "platform/headless/replay.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            std::cout << "usage: escape-room --headless [--scene FILE] [--settings FILE] [--frames N] [--dt S]\n"
                         "       [--screen WxH] [--input FILE|-] [--trace FILE|-] [--dump-at FRAME]... [--seed N]\n";
            return 0;
        }
    }
    bool headless = false;
    for (const std::string& a : args) headless = headless || a == "--headless";
    if (!headless) {
        std::cerr << "escape-room: this build has no window backend; run with --headless\n";
        return 2;
    }
    return headless::run(args, std::cout, std::cerr);
}
