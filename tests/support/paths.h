// Where the tests find the source tree's data and the build's products, and the small file
// and shell helpers the tests that run programs share. Each folder is there for the test
// programs that are given it (CMakeLists.txt: ESCAPE_ROOM_ASSET_DIR and the rest).
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace testsupport {

#ifdef ESCAPE_ROOM_ASSET_DIR
// The source tree's assets/.
inline std::string assetDir() { return ESCAPE_ROOM_ASSET_DIR; }
// A file of the bundled scene folder: scenePath("room.json"), scenePath("walkthrough.txt").
inline std::string scenePath(std::string_view name) { return assetDir() + "/scene/" + std::string(name); }
inline std::string roomPath() { return scenePath("room.json"); }
// A file kept beside the tests' sources: testFile("room/tour.txt").
inline std::string testFile(std::string_view name) { return assetDir() + "/../tests/" + std::string(name); }
#endif

#ifdef ESCAPE_ROOM_BUILD_DIR
// The build folder: the built clips (clips/, as the scene names them) and programs.
inline std::string buildDir() { return ESCAPE_ROOM_BUILD_DIR; }
#endif
#ifdef ESCAPE_ROOM_ART_DIR
// The packed sheets' pages and atlas.json.
inline std::string artDir() { return ESCAPE_ROOM_ART_DIR; }
#endif
#ifdef ESCAPE_ROOM_SOUND_DIR
// The rendered sound effects, one WAV file each.
inline std::string soundDir() { return ESCAPE_ROOM_SOUND_DIR; }
#endif

// The whole file as bytes ("" when it cannot be read).
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// One word for the shell, whatever it holds.
inline std::string shellQuoted(std::string_view s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace testsupport
