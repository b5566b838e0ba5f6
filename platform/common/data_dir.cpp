// Finding the game's data (see data_dir.h).
#include "platform/common/data_dir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/common/program.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// A data folder is one that holds the scene: the other files are read beside it.
bool holdsScene(const fs::path& assets) {
    std::error_code ec;
    return fs::is_regular_file(assets / "scene" / "room.json", ec);
}

// Whether `path` is `dir` or inside it, both made absolute and free of links first.
bool inside(const fs::path& path, const fs::path& dir) {
    std::error_code ec1, ec2;
    const fs::path p = fs::weakly_canonical(path, ec1), d = fs::weakly_canonical(dir, ec2);
    if (ec1 || ec2 || d.empty()) return false;
    const fs::path rel = p.lexically_relative(d);
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

DataLookup lookForData(const std::string& executable, const char* overrideDir, const BuildTree& tree) {
    DataLookup r;
    if (overrideDir && *overrideDir) {
        // Named on purpose, so nothing else stands in when it is wrong.
        r.looked.push_back(std::string(overrideDir) + " (" + kDataDirVariable + ")");
        if (holdsScene(overrideDir)) r.found = DataFolders{overrideDir, overrideDir};
        return r;
    }
#ifdef ESCAPE_ROOM_DATA_FROM_BIN
    if (executable.empty()) {
        r.looked.push_back("beside the executable: its own path could not be read");
    } else {
        const fs::path installed = (fs::path(executable).parent_path() / ESCAPE_ROOM_DATA_FROM_BIN).lexically_normal();
        r.looked.push_back(installed.string() + " (beside the executable, " + executable + ")");
        if (holdsScene(installed)) {
            r.found = DataFolders{installed.string(), installed.string()};
            return r;
        }
    }
#endif
    // A copy taken elsewhere must not quietly read a build tree that may have changed since.
    if (!executable.empty() && !tree.buildDir.empty() && inside(executable, tree.buildDir)) {
        r.looked.push_back(tree.sourceAssets + " and " + tree.buildDir + " (the build tree " + executable + " is in)");
        if (holdsScene(tree.sourceAssets)) r.found = DataFolders{tree.sourceAssets, tree.buildDir};
    }
    return r;
}

std::vector<std::string> missingDataMessage(const DataLookup& lookup) {
    std::vector<std::string> lines{"escape-room: cannot find the game's data (a folder holding scene/room.json); looked in:"};
    for (const std::string& place : lookup.looked) lines.push_back("  " + place);
    lines.push_back(std::string("escape-room: ") + kDataDirVariable +
                    " names the data folder to use (an installed copy's share/escape-room)");
    return lines;
}

const DataLookup& dataLookup() {
#ifdef __EMSCRIPTEN__
    // The page writes the files into its in-memory file system at fixed places.
    static const DataLookup lookup{DataFolders{ESCAPE_ROOM_ASSET_DIR, ESCAPE_ROOM_ASSET_DIR}, {}};
#else
    static const DataLookup lookup = [] {
        std::error_code ec;
        const fs::path self = fs::read_symlink("/proc/self/exe", ec);
        BuildTree tree{ESCAPE_ROOM_ASSET_DIR, ""};
#ifdef ESCAPE_ROOM_BUILD_DIR
        tree.buildDir = ESCAPE_ROOM_BUILD_DIR;
#endif
        return lookForData(ec ? std::string() : self.string(), std::getenv(kDataDirVariable), tree);
    }();
#endif
    return lookup;
}

const DataFolders& dataFolders() {
    const DataLookup& lookup = dataLookup();
    if (!lookup.found) throw ProgramError(missingDataMessage(lookup));
    return *lookup.found;
}

}  // namespace platform
