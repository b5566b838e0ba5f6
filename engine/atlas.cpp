/*
 * Joins a library's sprites to the regions of an atlas file and checks page pictures against the
 * sizes it gives. loadAtlas works in two passes: the first checks each sheet and keeps its page
 * names and size in a SheetPages, the second looks up every sprite of the library in its sheet and
 * copies the region over. Problems are collected as text; one with the file as a whole ends the
 * load, one with a sheet or sprite skips just that entry. pageSizeProblem relies on the page size
 * the second pass stored in the sprite.
 */
#include "engine/atlas.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/json_read.h"
#include "engine/scene_file.h"
#include "engine/text_file.h"

namespace engine {

namespace {

// The scene file's kind of JSON, so that the program holds one JSON parser. It keeps the
// file's order of keys; the sheets are gone through by name instead (see loadAtlas).
using AtlasJson = nlohmann::ordered_json;

// A whole number of texels or pages, within what a texture can have.
bool isCount(const AtlasJson& j) {
    // Only the verdict is wanted: v is dropped and callers read the number again with get. The
    // upper bound means a checked value fits an int.
    long long v;
    return jsonread::toInt(j, 0LL, 65536LL, v);
}

// What the first pass learned of a sheet. usable stays false until the shape and size have passed,
// and a region's page number is an index into files.
struct SheetPages {
    bool usable = false;
    std::vector<std::string> files;
    int width = 0, height = 0;
};

}  // namespace

std::vector<std::string> loadAtlas(AssetLibrary& assets, const std::string& atlasJsonPath) {
    std::vector<std::string> problems;
    std::filesystem::path path(atlasJsonPath);
    std::string file = path.filename().string();
    auto problem = [&](const std::string& where, const std::string& message) {
        problems.push_back(file + ": " + (where.empty() ? "" : where + ": ") + message);
    };

    std::string text;
    try {
        text = readTextFile(atlasJsonPath, kMaxSmallFileBytes, "atlas (is the art built?)");
    } catch (const std::runtime_error& e) {
        // This message goes in as thrown, without the file name that problem() puts in front.
        problems.push_back(e.what());
        return problems;
    }
    AtlasJson atlas;
    if (std::string bad = jsonread::parse(text, atlas); !bad.empty()) {
        problem("", bad);
        return problems;
    }
    // contains has to come before the [] here: on a non-const object, [] would insert a null for a
    // missing key.
    if (!atlas.is_object() || !atlas.contains("sheets") || !atlas["sheets"].is_object()) {
        problem("", "expected {\"sheets\": {...}}");
        return problems;
    }
    const AtlasJson& sheets = atlas["sheets"];

    // The sheets by name: what is said about them comes in the order of their names.
    std::map<std::string, const AtlasJson*> byName;
    // The map points into atlas, which must therefore stay alive and unchanged until both passes
    // are done.
    for (auto it = sheets.begin(); it != sheets.end(); ++it) byName.emplace(it.key(), &*it);

    std::map<std::string, SheetPages> pages;
    for (const auto& [name, entry] : byName) {
        const AtlasJson& sheet = *entry;
        // The entry is made before any check, so a rejected sheet is still found by the second
        // pass, as one that is not usable.
        SheetPages& p = pages[name];
        std::string where = "sheets." + name;
        if (!sheet.is_object() || !sheet.contains("pages") || !sheet["pages"].is_array() ||
            !sheet.contains("regions") || !sheet["regions"].is_object()) {
            problem(where, "expected {\"pages\": [...], \"width\", \"height\", \"regions\": {...}}");
            continue;
        }
        if (!sheet.contains("width") || !isCount(sheet["width"]) || !sheet.contains("height") ||
            !isCount(sheet["height"])) {
            problem(where, "width and height must be whole numbers of texels");
            continue;
        }
        p.width = sheet["width"].get<int>();
        p.height = sheet["height"].get<int>();
        p.usable = true;
        for (const AtlasJson& f : sheet["pages"]) {
            if (!f.is_string()) {
                problem(where + ".pages", "expected file names");
                // One bad name spoils the whole sheet, since leaving it out would shift the page
                // numbers after it.
                p.usable = false;
                break;
            }
            p.files.push_back(f.get<std::string>());
        }
    }

    // The walk is over the library's sprites, so a region that no sprite uses is passed over
    // without a word.
    for (const auto& [name, owned] : assets.sprites()) {
        Sprite& s = *owned;
        auto sheet = byName.find(s.sheet);
        if (sheet == byName.end()) {
            problem("", "no sheet " + s.sheet + " for sprite " + s.name);
            continue;
        }
        const SheetPages& p = pages[s.sheet];
        if (!p.usable) continue;  // reported above
        const AtlasJson& regions = (*sheet->second)["regions"];
        auto region = regions.find(s.region);
        if (region == regions.end()) {
            problem("sheets." + s.sheet, "no region " + s.region + " for sprite " + s.name);
            continue;
        }
        std::string where = "sheets." + s.sheet + ".regions." + s.region;
        const AtlasJson& r = *region;
        if (!r.is_object() || !r.contains("page") || !isCount(r["page"]) || !r.contains("rect") ||
            !r["rect"].is_array() || r["rect"].size() != 4 || !isCount(r["rect"][0]) || !isCount(r["rect"][1]) ||
            !isCount(r["rect"][2]) || !isCount(r["rect"][3])) {
            problem(where, "expected {\"page\": N, \"rect\": [x, y, width, height]} in whole texels");
            continue;
        }
        long long page = r["page"].get<long long>();
        // Pages count from zero: with 2 files, pages 0 and 1 pass and page 2 is reported. A sheet
        // with an empty page list fails here for each sprite that gets this far.
        if (page >= static_cast<long long>(p.files.size())) {
            problem(where, "page " + std::to_string(page) + " is not one of the sheet's " +
                               std::to_string(p.files.size()) + " pages");
            continue;
        }
        const AtlasJson& rect = r["rect"];
        long long x = rect[0].get<long long>(), y = rect[1].get<long long>();
        long long w = rect[2].get<long long>(), h = rect[3].get<long long>();
        // A region may touch the page's edge but not cross it: on a page 1024 wide, x 1000 with
        // width 24 ends at 1024 and passes, while width 25 is reported.
        if (w == 0 || h == 0 || x + w > p.width || y + h > p.height) {
            problem(where, "rect " + rect.dump() + " is empty or leaves the " + std::to_string(p.width) + "x" +
                               std::to_string(p.height) + " page");
            continue;
        }
        // Nothing is written to the sprite before this point, so one that failed a check keeps all
        // its earlier values.
        s.texX = static_cast<int>(x);
        s.texY = static_cast<int>(y);
        s.texW = static_cast<int>(w);
        s.texH = static_cast<int>(h);
        s.texPage = static_cast<int>(page);
        s.texFile = p.files[page];
        s.texPageWidth = p.width;
        s.texPageHeight = p.height;
        // A missing or non-boolean flag counts as not opaque and is not reported.
        s.opaque = r.contains("opaque") && r["opaque"].is_boolean() && r["opaque"].get<bool>();
    }
    return problems;
}

// The size must match the atlas exactly, and that is tested first, so the message about the limit
// appears only for a picture that agrees with the atlas. A side equal to maxSide passes. Halves
// round down: 1025 gives 512, and a side of 1 stays 1.
std::string pageSizeProblem(const Sprite& s, bool half, int fileWidth, int fileHeight, int maxSide) {
    const int wantW = half ? std::max(1, s.texPageWidth / 2) : s.texPageWidth;
    const int wantH = half ? std::max(1, s.texPageHeight / 2) : s.texPageHeight;
    auto size = [](long long w, long long h) { return std::to_string(w) + "x" + std::to_string(h); };
    const std::string what = half ? "the half-size page" : "the page";
    if (fileWidth != wantW || fileHeight != wantH)
        return "the picture is " + size(fileWidth, fileHeight) + " but the atlas makes " + what + " " + size(wantW, wantH);
    if (fileWidth > maxSide || fileHeight > maxSide)
        return "the picture is " + size(fileWidth, fileHeight) + ", larger than the " + size(maxSide, maxSide) +
               " a page may have here";
    return "";
}

}  // namespace engine
