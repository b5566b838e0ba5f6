// Assets a scene uses: sprites (regions of sprite sheets), sound clips, video clips,
// fonts and text tables. Here they are metadata and identity only; backends decode the files.
// An asset lives as long as the AssetLibrary that holds it; identity is the address.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// One region of a sprite sheet. Named "Sheet[Region]"; two sprites are the same sprite
// exactly when they are the same object.
struct Sprite {
    std::string name;    // "Sheet[Region]"
    std::string sheet;   // "Sheet"
    std::string region;  // "Region"
    // Region within the sheet's packed texture, in texels (filled by the art build; zero
    // until a backend loads the sheet).
    int texX = 0, texY = 0, texW = 0, texH = 0;
    int texPage = -1;     // page of the sheet holding the region (-1: no atlas loaded)
    bool opaque = false;  // every texel fully opaque (the atlas says so)
    std::string texFile;  // that page's image, relative to the atlas's folder (see loadAtlas)
    int texPageWidth = 0, texPageHeight = 0;  // that page's size as the atlas gives it
    float widthPixels = 100, heightPixels = 100;  // drawn size at 1 unit per pixelsPerUnit
    float pixelsPerUnit = 100;
};

struct SoundClip {
    std::string name;
    std::string file;          // relative to the asset root; empty for a silent clip
    float durationSeconds = 0;  // informative; the mixer reads the file's own length
};

struct VideoClip {
    std::string name;
    std::string file;
    double framesPerSecond = 30;
    std::uint64_t frameCount = 0;
};

struct Font {
    std::string name;
    std::string file;
};

// Texts the scene's scripts show, read from a JSON file of the form {"key": ["text", ...]}.
struct TextTable {
    std::string name;
    std::string file;
    std::map<std::string, std::vector<std::string>, std::less<>> entries;
    bool read = false;  // the file was read as an object (its own problems are reported apart)
    // The texts under a key; empty when the key is absent.
    const std::vector<std::string>& texts(std::string_view key) const;
};

class AssetLibrary {
public:
    // Each add* fails (returns nullptr) when the name is taken.
    Sprite* addSprite(const std::string& sheet, const std::string& region);
    SoundClip* addSound(const std::string& name);
    VideoClip* addVideo(const std::string& name);
    Font* addFont(const std::string& name);
    TextTable* addTexts(const std::string& name);

    const Sprite* sprite(std::string_view name) const;  // by "Sheet[Region]"
    const SoundClip* sound(std::string_view name) const;
    const VideoClip* video(std::string_view name) const;
    const Font* font(std::string_view name) const;
    const TextTable* texts(std::string_view name) const;

    const std::map<std::string, std::unique_ptr<Sprite>, std::less<>>& sprites() const {
        return sprites_;
    }
    const std::map<std::string, std::unique_ptr<SoundClip>, std::less<>>& sounds() const {
        return sounds_;
    }
    const std::map<std::string, std::unique_ptr<VideoClip>, std::less<>>& videos() const {
        return videos_;
    }
    const std::map<std::string, std::unique_ptr<Font>, std::less<>>& fonts() const {
        return fonts_;
    }

    // Directory that asset files are relative to.
    std::string root;

private:
    std::map<std::string, std::unique_ptr<Sprite>, std::less<>> sprites_;
    std::map<std::string, std::unique_ptr<SoundClip>, std::less<>> sounds_;
    std::map<std::string, std::unique_ptr<VideoClip>, std::less<>> videos_;
    std::map<std::string, std::unique_ptr<Font>, std::less<>> fonts_;
    std::map<std::string, std::unique_ptr<TextTable>, std::less<>> texts_;
};

std::string spriteName(std::string_view sheet, std::string_view region);

}  // namespace engine
