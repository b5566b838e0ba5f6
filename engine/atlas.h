// The texture atlas the art build writes (atlas.json beside the sheets' page images): where
// each sprite's texels lie. Headless runs never need it; a renderer loads it after the scene.
#pragma once

#include <string>
#include <vector>

#include "engine/assets.h"

namespace engine {

// Reads atlas.json and fills texX, texY, texW, texH, texPage and texFile of every sprite of
// the library that the atlas holds; texFile is the page's file name as the atlas gives it,
// relative to the folder of atlas.json.
// Returns the problems, one a line ("atlas.json: ..."): an unreadable or malformed file
// (with line and column), entries of the wrong shape, and each sprite of the library the
// atlas lacks. Sprites without a usable entry are left as they were.
std::vector<std::string> loadAtlas(AssetLibrary& assets, const std::string& atlasJsonPath);

}  // namespace engine
