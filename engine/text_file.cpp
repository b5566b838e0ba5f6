/*
 * Loads a whole file into memory under a size limit and makes text fit for one-line messages.
 * readTextFile opens the path, checks kind and size on the open descriptor, then reads in blocks
 * until the end; each failure is thrown as an exception that starts with the path. The escaping
 * functions share isControlCharacter, so what hasControlCharacter detects is exactly what
 * appendOneLine rewrites.
 */
#include "engine/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace engine {

namespace {

// Closes a file descriptor when it goes out of scope.
struct Fd {
    int fd;
    // Runs on each way out of readTextFile, exceptions included; a negative value means the open
    // failed and there is nothing to close.
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::string tooLong(const std::string& path, std::size_t maxBytes, const std::string& what) {
    // The shift rounds down to whole units of 1048576 bytes: a limit of 4u << 20 reads as "4 MB".
    return path + ": longer than " + std::to_string(maxBytes >> 20) + " MB; no " + what + " is that long";
}

}  // namespace

std::string fileKindName(unsigned mode) {
    if (S_ISREG(mode)) return "";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

std::string readTextFile(const std::string& path, std::size_t maxBytes, const std::string& what) {
    // Non-blocking, so that a FIFO without a writer cannot hold the open; fstat then says
    // what was opened, and only a regular file is read.
    Fd f{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (f.fd < 0) throw std::runtime_error(path + ": cannot read the " + what + " (" + std::strerror(errno) + ")");
    struct stat st {};
    if (::fstat(f.fd, &st) != 0)
        throw std::runtime_error(path + ": cannot read the " + what + " (" + std::strerror(errno) + ")");
    if (std::string kind = fileKindName(st.st_mode); !kind.empty()) {
        // Picks the article from the first letter: "an input script", but "a settings file".
        const bool vowel = !what.empty() && std::string_view("aeiou").find(what[0]) != std::string_view::npos;
        throw std::runtime_error(path + ": is " + kind + ", not " + (vowel ? "an " : "a ") + what);
    }
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) throw std::runtime_error(tooLong(path, maxBytes, what));
    std::string text;
    text.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(f.fd, buffer, sizeof buffer);
        // A signal interrupted the call before any byte arrived, so the read is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            throw std::runtime_error(path + ": the " + what + " could not be read to its end (" + std::strerror(errno) + ")");
        // Zero bytes means the end of the file; a short read does not, so the loop goes on until
        // this.
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        // The file may grow while it is read.
        if (text.size() > maxBytes) throw std::runtime_error(tooLong(path, maxBytes, what));
    }
    return text;
}

std::string moreProblemsLine(std::uint64_t count) { return "... and " + std::to_string(count) + " more problems"; }

bool hasControlCharacter(std::string_view text) { return std::any_of(text.begin(), text.end(), isControlCharacter); }

void appendOneLine(std::string& out, std::string_view text) {
    // Start of the run of ordinary bytes not yet copied; each run is appended whole when a control
    // character or the end of the text closes it.
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (!isControlCharacter(c)) continue;
        out.append(text.substr(start, i - start));
        start = i + 1;
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            static const char hex[] = "0123456789abcdef";
            const auto b = static_cast<unsigned char>(c);
            out += "\\x";
            // High half first: byte 0x1f gives digits 1 and 15, written \x1f.
            out += hex[b >> 4];
            out += hex[b & 15];
        }
        }
    }
    // Copies what follows the last control character, which is the whole text if there was none.
    out.append(text.substr(start));
}

}  // namespace engine
