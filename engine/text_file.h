// Reading a whole text file the engine or a backend loads (scene, atlas, settings, input
// script) with the checks a file from outside needs: it must be a file (not a folder), it
// must read without error, and it must be at most `maxBytes` long (a device such as
// /dev/zero never ends).
#pragma once

#include <cstddef>
#include <string>

namespace engine {

// The file's bytes; throws std::runtime_error "PATH: ..." naming what is wrong, with
// `what` saying what kind of file it should be ("scene file").
std::string readTextFile(const std::string& path, std::size_t maxBytes, const std::string& what);

// Sizes far above anything the game ships.
inline constexpr std::size_t kMaxSceneBytes = 64u << 20;
inline constexpr std::size_t kMaxSmallFileBytes = 4u << 20;  // settings, atlas
inline constexpr std::size_t kMaxInputBytes = 64u << 20;

}  // namespace engine
