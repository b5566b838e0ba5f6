/*
 * Reads a file in 64 KiB binary blocks into one string, turning each failure it detects into an
 * exception that begins with the path.
 */
#include "engine/text_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace engine {

std::string readTextFile(const std::string& path, std::size_t maxBytes, const std::string& what) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) throw std::runtime_error(path + ": is a folder, not a " + what);
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error(path + ": cannot read the " + what + " (" + std::strerror(errno) + ")");
    std::string text;
    char buffer[1 << 16];
    while (f) {
        f.read(buffer, sizeof buffer);
        text.append(buffer, static_cast<std::size_t>(f.gcount()));
        // Checking after every block stops an endless source at most one block past the limit;
        // exactly maxBytes passes.
        if (text.size() > maxBytes)
            throw std::runtime_error(path + ": longer than " + std::to_string(maxBytes >> 20) + " MB; no " + what +
                                     " is that long");
    }
    // Reaching the end also stops the loop, but does not set bad().
    if (f.bad()) throw std::runtime_error(path + ": the " + what + " could not be read to its end");
    return text;
}

}  // namespace engine
