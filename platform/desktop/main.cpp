// escape-room-window: the game in a window (the desktop backend). escape-room starts it in
// its own place for every run that is not headless; it takes the same options.
#include <iostream>
#include <string>
#include <vector>

#include "platform/common/program.h"
#include "platform/desktop/desktop.h"

int main(int argc, char** argv) {
    platform::reportBrokenPipes();
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::cout << "usage: escape-room-window " << desktop::kOptions;
            return 0;
        }
    try {
        return desktop::run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "escape-room: " << e.what() << "\n";
        return 2;
    }
}
