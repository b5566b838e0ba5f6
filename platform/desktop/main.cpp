// escape-room-window: the game in a window (the desktop backend). escape-room starts it in
// its own place for every run that is not headless; it takes the same options.
#include <iostream>
#include <string>
#include <vector>

#include "platform/desktop/desktop.h"

int main(int argc, char** argv) {
    try {
        return desktop::run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "escape-room: " << e.what() << "\n";
        return 2;
    }
}
