// Reading a whole text file the engine or a backend loads (scene, atlas, settings, input
// script) with the checks a file from outside needs: it must be a regular file (not a
// folder, a FIFO or a device, which may block or never end), it must read without error,
// and it must be at most `maxBytes` long. And text from such files kept to one line where
// it is written out line by line (trace lines, messages).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// The file's bytes; throws std::runtime_error "PATH: ..." naming what is wrong, with
// `what` saying what kind of file it should be ("scene file"). Never blocks on opening:
// what is not a regular file is refused before anything is read.
std::string readTextFile(const std::string& path, std::size_t maxBytes, const std::string& what);

// "a folder", "a FIFO (named pipe)", "a device", ... for a file mode (stat's st_mode) that
// is not a regular file's; empty for a regular file.
std::string fileKindName(unsigned mode);

// Sizes far above anything the game ships.
inline constexpr std::size_t kMaxSceneBytes = 64u << 20;
inline constexpr std::size_t kMaxSmallFileBytes = 4u << 20;  // settings, atlas
inline constexpr std::size_t kMaxInputBytes = 64u << 20;

// What reads a file of many lines says at most this many of their problems, then only
// counts them: moreProblemsLine(N) stands for the N not said.
inline constexpr std::size_t kMaxProblemsSaid = 100;
std::string moreProblemsLine(std::uint64_t count);

// Control characters (bytes 0-31 and 127): what must not be part of a name, since it would
// break the one-line form of the trace and of messages.
inline bool isControlCharacter(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }
bool hasControlCharacter(std::string_view text);
// Appends `text` with each control character written as \n, \r, \t or \xHH; every other
// byte as it is (so text without control characters comes out unchanged).
void appendOneLine(std::string& out, std::string_view text);
inline std::string oneLine(std::string_view text) {
    std::string s;
    appendOneLine(s, text);
    return s;
}

}  // namespace engine
