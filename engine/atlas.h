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

// The largest side of a page a renderer loads: twice what the art build packs, far below
// what a decoded picture of the largest side a PNG may declare would take (16384 on a
// side is 1 GB of RGBA).
inline constexpr int kMaxPageSide = 8192;

// Why a page picture whose header says fileWidth x fileHeight must not be loaded for the
// sprite `s` (its atlas entry gives the page's size; `half` for its half-size copy, made
// max(1, side / 2) on each side), or "": checked before anything of the picture is
// allocated. maxSide is the renderer's limit (the GPU's, at most kMaxPageSide).
std::string pageSizeProblem(const Sprite& s, bool half, int fileWidth, int fileHeight, int maxSide);

}  // namespace engine
