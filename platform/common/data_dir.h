// Where the game finds the files it reads at run time: the scene and settings, and what the
// build makes from the sources (the art pages and atlas, the story clips, the sounds).
//
// In order: the folder named by ESCAPE_ROOM_DATA_DIR when it is set (and then only there);
// the installed data beside the executable (<bin>/../share/escape-room); the source and
// build folders the program was compiled in, when the executable is inside that build
// folder. The web build's page writes its files at fixed places and takes none of this.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The environment variable that names the data folder, overriding the lookup.
inline constexpr const char* kDataDirVariable = "ESCAPE_ROOM_DATA_DIR";

struct DataFolders {
    std::string assets;  // scene/room.json, settings.txt
    std::string built;   // art/atlas.json and its pages, clips/, sound/
};

struct DataLookup {
    std::optional<DataFolders> found;
    std::vector<std::string> looked;  // every place tried, in order, each with why it was tried
};

// The build tree a program was compiled in.
struct BuildTree {
    std::string sourceAssets;  // <source>/assets
    std::string buildDir;      // <build>
};

// Looks for the data the way the program does, for the given executable path (empty when
// it is unknown), override folder (null when the variable is not set) and build tree.
DataLookup lookForData(const std::string& executable, const char* overrideDir, const BuildTree& tree);

// The lines of the message for a lookup that found nothing.
std::vector<std::string> missingDataMessage(const DataLookup& lookup);

// The program's own lookup, done once.
const DataLookup& dataLookup();
// Its folders; throws ProgramError with missingDataMessage when there are none.
const DataFolders& dataFolders();

}  // namespace platform
