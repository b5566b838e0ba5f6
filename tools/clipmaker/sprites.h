// The packed sprites the storyboards draw with: atlas.json and its page images, the sizes the
// scene gives each sprite, and the story clips the scene declares.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/clipmaker/canvas.h"

namespace clipmaker {

struct Sprite {
    std::string name;    // "Sheet[Region]"
    float width = 0;     // in sprite pixels (the scene's size)
    float height = 0;
    Texture texture;
    // The art build stood in its magenta box for a missing SVG: the storyboard draws its own
    // shapes instead.
    bool placeholder = false;
};

struct ClipEntry {
    std::string name;  // "Intro", "Ending"
    std::string file;  // as in the scene, "clips/intro.webm"
    double fps = 0;
    long long frames = 0;
};

// The scene's region sizes and video entries.
struct SceneInfo {
    std::map<std::string, std::pair<float, float>> regionSizes;  // "Sheet[Region]" -> size
    std::map<std::string, ClipEntry> clips;
};

// Both set `error` and return false on a problem.
bool readScene(const std::string& path, SceneInfo& out, std::string& error);

class SpriteStore {
public:
    SpriteStore(std::string artDir, const SceneInfo& scene) : artDir_(std::move(artDir)), scene_(scene) {}
    // Loads atlas.json and every named sprite from its page.
    bool load(const std::vector<std::string>& names, std::string& error);
    const Sprite& operator[](const std::string& name) const { return *sprites_.at(name); }

private:
    std::string artDir_;
    const SceneInfo& scene_;
    std::map<std::string, std::unique_ptr<Sprite>> sprites_;
};

// True when most of the texels are the art build's placeholder magenta.
bool looksLikePlaceholder(const Texture& t);

}  // namespace clipmaker
