/*
 * Stores each kind of asset in its own map under a unique name and looks it up there. Adding goes
 * through one template that refuses a taken name, and finding goes through another that gives null
 * for an unknown one. The caller fills in the remaining fields through the pointer an add returns.
 */
#include "engine/assets.h"

namespace engine {

std::string spriteName(std::string_view sheet, std::string_view region) {
    std::string n;
    // The 2 is for the brackets: "Cards" and "Ace" need 5 + 3 + 2 = 10 characters.
    n.reserve(sheet.size() + region.size() + 2);
    n.append(sheet).append("[").append(region).append("]");
    return n;
}

namespace {
template <class T>
T* addNamed(std::map<std::string, std::unique_ptr<T>, std::less<>>& map, const std::string& name) {
    // A taken name leaves the stored asset untouched. A new one starts as a null pointer, filled
    // just below; the asset has its own heap allocation, so its address stays fixed as the map
    // grows.
    auto [it, inserted] = map.try_emplace(name);
    if (!inserted) return nullptr;
    it->second = std::make_unique<T>();
    it->second->name = name;
    return it->second.get();
}
template <class T>
const T* findNamed(const std::map<std::string, std::unique_ptr<T>, std::less<>>& map,
                   std::string_view name) {
    // The map's std::less<> compares a string_view directly, so no temporary string is built.
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second.get();
}
}  // namespace

Sprite* AssetLibrary::addSprite(const std::string& sheet, const std::string& region) {
    Sprite* s = addNamed(sprites_, spriteName(sheet, region));
    if (s) {
        s->sheet = sheet;
        s->region = region;
    }
    return s;
}
SoundClip* AssetLibrary::addSound(const std::string& name) { return addNamed(sounds_, name); }
VideoClip* AssetLibrary::addVideo(const std::string& name) { return addNamed(videos_, name); }
Font* AssetLibrary::addFont(const std::string& name) { return addNamed(fonts_, name); }
TextTable* AssetLibrary::addTexts(const std::string& name) { return addNamed(texts_, name); }

const Sprite* AssetLibrary::sprite(std::string_view name) const { return findNamed(sprites_, name); }
const SoundClip* AssetLibrary::sound(std::string_view name) const { return findNamed(sounds_, name); }
const VideoClip* AssetLibrary::video(std::string_view name) const { return findNamed(videos_, name); }
const Font* AssetLibrary::font(std::string_view name) const { return findNamed(fonts_, name); }
const TextTable* AssetLibrary::texts(std::string_view name) const { return findNamed(texts_, name); }

const std::vector<std::string>& TextTable::texts(std::string_view key) const {
    // Static, because the function returns a reference that must stay valid after an absent key.
    static const std::vector<std::string> none;
    auto it = entries.find(key);
    return it == entries.end() ? none : it->second;
}

}  // namespace engine
