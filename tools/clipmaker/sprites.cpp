/*
 * Turns two JSON documents and a set of page images into what a storyboard draws with. readScene
 * gathers sprite sizes and clip entries; SpriteStore::load then looks up each requested name both
 * there and in the atlas, and cuts its texture out of the decoded page. The store holds the scene
 * by reference, so the scene must be filled before load runs and must outlive the store.
 */
#include "tools/clipmaker/sprites.h"

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>
#include <stb_image.h>

namespace clipmaker {

namespace {

using Json = nlohmann::json;

// `out` is assigned only once parsing succeeds; an empty or malformed file lands in the catch and
// leaves it as it was.
bool readJson(const std::string& path, Json& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot read";
        return false;
    }
    try {
        out = Json::parse(in);
    } catch (const Json::exception& e) {
        error = path + ": " + e.what();
        return false;
    }
    return true;
}

// A null `px` marks a page not decoded yet.
struct Page {
    int w = 0, h = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> px{nullptr, stbi_image_free};
};

}  // namespace

bool readScene(const std::string& path, SceneInfo& out, std::string& error) {
    Json scene;
    if (!readJson(path, scene, error)) return false;
    // Missing keys and wrong types throw from at() and get(). Entries stored before the throw stay
    // in `out`.
    try {
        const Json& assets = scene.at("assets");
        for (auto& [sheet, body] : assets.at("sheets").items())
            for (auto& [region, size] : body.at("regions").items())
                out.regionSizes[sheet + "[" + region + "]"] = {size.at(0).get<float>(), size.at(1).get<float>()};
        for (auto& [name, clip] : assets.at("videos").items()) {
            ClipEntry e;
            e.name = name;
            e.file = clip.at("file").get<std::string>();
            e.fps = clip.at("fps").get<double>();
            e.frames = clip.at("frames").get<long long>();
            out.clips[name] = e;
        }
    } catch (const Json::exception& e) {
        error = path + ": " + e.what();
        return false;
    }
    return true;
}

// Needs a strict majority on the top level: of 16 texels, 9 magenta ones pass and 8 do not. An
// empty texture counts too, so that fallback shapes are drawn for it.
bool looksLikePlaceholder(const Texture& t) {
    if (t.empty()) return true;
    const Texture::Level& L = t.level(0);
    std::size_t magenta = 0, n = static_cast<std::size_t>(L.w) * L.h;
    for (std::size_t i = 0; i < n; ++i) {
        const float* p = &L.px[i * 4];
        magenta += p[3] > 0.99f && p[0] > 0.98f && p[1] < 0.02f && p[2] > 0.98f;
    }
    return magenta * 2 > n;
}

bool SpriteStore::load(const std::vector<std::string>& names, std::string& error) {
    const std::string atlasPath = (std::filesystem::path(artDir_) / "atlas.json").string();
    Json atlas;
    if (!readJson(atlasPath, atlas, error)) return false;
    std::map<std::string, Page> pages;
    try {
        const Json& sheets = atlas.at("sheets");
        for (const std::string& name : names) {
            // "Walls[WallPlusZ]" has its brackets at 5 and 15, giving sheet "Walls" and a region
            // of 15 - 5 - 1 = 9 characters.
            auto open = name.find('['), close = name.rfind(']');
            if (open == std::string::npos || close != name.size() - 1) {
                error = "not a sprite name: " + name;
                return false;
            }
            std::string sheet = name.substr(0, open), region = name.substr(open + 1, close - open - 1);
            auto size = scene_.regionSizes.find(name);
            if (size == scene_.regionSizes.end()) {
                error = "the scene declares no sprite " + name;
                return false;
            }
            // The const operator[] used below is undefined for a missing key, so both keys are
            // tested first.
            if (!sheets.contains(sheet) || !sheets[sheet].at("regions").contains(region)) {
                error = atlasPath + ": no region for " + name + " (is the art build current?)";
                return false;
            }
            const Json& s = sheets[sheet];
            const Json& r = s["regions"][region];
            std::string file = s.at("pages").at(r.at("page").get<std::size_t>()).get<std::string>();
            std::string pagePath = (std::filesystem::path(artDir_) / file).string();
            Page& page = pages[pagePath];
            // Sprites sharing a page decode it once per load.
            if (!page.px) {
                int channels = 0;
                // The final 4 forces RGBA whatever the file holds; the offset and stride below
                // count on it.
                page.px.reset(stbi_load(pagePath.c_str(), &page.w, &page.h, &channels, 4));
                if (!page.px) {
                    error = pagePath + ": " + (stbi_failure_reason() ? stbi_failure_reason() : "cannot decode");
                    return false;
                }
            }
            int x = r.at("rect").at(0), y = r.at("rect").at(1), w = r.at("rect").at(2), h = r.at("rect").at(3);
            // Touching the edge is allowed: on a 256-wide page, x 200 with w 56 passes and w 57
            // fails.
            if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > page.w || y + h > page.h) {
                error = atlasPath + ": the rect of " + name + " leaves its page";
                return false;
            }
            auto sprite = std::make_unique<Sprite>();
            sprite->name = name;
            // The drawn size comes from the scene, so it doesn't depend on the packed resolution.
            sprite->width = size->second.first;
            sprite->height = size->second.second;
            // With a 256-wide page, x 10 and y 2 start at byte (2 * 256 + 10) * 4 = 2088; the
            // stride stays a whole page row.
            sprite->texture = Texture(page.px.get() + (static_cast<std::size_t>(y) * page.w + x) * 4, w, h, page.w * 4);
            sprite->placeholder = looksLikePlaceholder(sprite->texture);
            sprites_[name] = std::move(sprite);
        }
    } catch (const Json::exception& e) {
        error = atlasPath + ": " + e.what();
        return false;
    }
    return true;
}

}  // namespace clipmaker
