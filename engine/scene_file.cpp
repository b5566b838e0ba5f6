/*
 * Turns the JSON text of a scene into a live Scene in two stages. parseSceneText parses the text,
 * fills an AssetLibrary (reading text tables from disk as it goes) and gathers problems in a
 * SceneDocument. buildScene then runs a SceneBuilder, which creates the object tree first and
 * afterwards works through lists queued on the way: script fields, buttons, lookups, world bounds
 * and script checks. That order matters, because later passes search for objects and scripts that
 * earlier ones registered. Problems collect in one shared list and are thrown together as a
 * SceneError, while text that does not parse, or whose top level is not an object, throws at once.
 */
#include "engine/scene_file.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/fields.h"
#include "engine/json_read.h"
#include "engine/text_file.h"

namespace engine {

namespace {

// The separator goes before a problem once the text has begun, so the result neither starts nor
// ends with an added newline; an empty list gives an empty string.
std::string joinProblems(const std::vector<std::string>& problems) {
    std::string s;
    for (const std::string& p : problems) s += (s.empty() ? "" : "\n") + p;
    return s;
}

// Reports problems for one place of the file: "file: /path: Script.field: message".
class Problems {
public:
    // The list is borrowed by reference: it must outlive this object, and what add() appends is in
    // the caller's vector at once.
    Problems(std::vector<std::string>& out, std::string file) : out_(out), file_(std::move(file)) {}
    // One line each, whatever the names in it hold.
    void add(const std::string& where, const std::string& message) {
        // With file "main.json", where "/Door" and message "tag must be a string" this gives
        // "main.json: /Door: tag must be a string". An empty `where` drops the middle part, for
        // problems of the file as a whole.
        out_.push_back(oneLine(file_ + ": " + (where.empty() ? "" : where + ": ") + message));
    }
    // SceneBuilder::build hands this vector to the Validators, so the findings of script checks
    // land in the same list. add() plays no part there, which is why the prefix given to a
    // Validator already holds the file name.
    std::vector<std::string>& list() { return out_; }
    const std::string& file() const { return file_; }

private:
    std::vector<std::string>& out_;
    std::string file_;
};

std::string jsonTypeName(const Json& j) { return j.type_name(); }

// Names reach trace lines and messages as identifiers, so they are one line of printable
// text: false, with a problem, for one holding a control character.
bool printableName(const std::string& name, Problems& p, const std::string& where, const std::string& what) {
    if (!hasControlCharacter(name)) return true;
    p.add(where, what + " \"" + name + "\" holds a control character; names are printable text on one line");
    return false;
}

using jsonread::toFloat;
using jsonread::toInt;

bool readVec3(const Json& j, Vec3& v) {
    // The count must match exactly: [1, 2] is refused, not padded with a zero.
    if (!j.is_array() || j.size() != 3) return false;
    // Collected apart from `v`, so a bad third number cannot leave a half-changed vector. Callers
    // count on this: after reporting the problem they go on with the value that was there before.
    Vec3 r;
    for (int i = 0; i < 3; ++i)
        if (!toFloat(j[i], r[i])) return false;
    v = r;
    return true;
}

// Channels from 0 to 1.
bool readColor(const Json& j, Color& c) {
    if (!j.is_array() || (j.size() != 3 && j.size() != 4)) return false;
    // Alpha starts at 1, so [0.2, 0.4, 0.6] comes out opaque, and a fourth number replaces it.
    float ch[4] = {0, 0, 0, 1};
    for (std::size_t i = 0; i < j.size(); ++i)
        if (!toFloat(j[i], ch[i]) || ch[i] < 0 || ch[i] > 1) return false;
    c = {ch[0], ch[1], ch[2], ch[3]};
    return true;
}

// Optional typed values of an object: each reports a problem when present with the wrong
// type or out of its range, and leaves `out` as it was then.
bool optFloat(const Json& obj, const char* key, float& out, float lo, float hi, Problems& p, const std::string& where,
              const std::string& what) {
    auto it = obj.find(key);
    if (it == obj.end()) return false;
    float v;
    // Both ends of the range are allowed. The result is false for an absent key as well as for a
    // bad value; a caller that must tell the two apart, as for a video's fps, tests contains()
    // first.
    if (!toFloat(*it, v) || v < lo || v > hi) {
        p.add(where, what + " must be a number from " + Json(lo).dump() + " to " + Json(hi).dump());
        return false;
    }
    out = v;
    return true;
}

// `out`, `lo` and `hi` must agree on one type I, or deduction fails. Plain literals fit int
// fields; the 64-bit frame count of a video therefore names its type at the call.
template <class I>
bool optInt(const Json& obj, const char* key, I& out, I lo, I hi, Problems& p, const std::string& where,
            const std::string& what) {
    auto it = obj.find(key);
    if (it == obj.end()) return false;
    I v;
    if (!toInt(*it, lo, hi, v)) {
        p.add(where, what + " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
        return false;
    }
    out = v;
    return true;
}

void optBool(const Json& obj, const char* key, bool& out, Problems& p, const std::string& where, const std::string& what) {
    auto it = obj.find(key);
    if (it == obj.end()) return;
    if (it->is_boolean()) out = it->get<bool>();
    else p.add(where, what + " must be true or false");
}

// One of a few words; `fallback` when the key is absent.
std::string optWord(const Json& obj, const char* key, std::initializer_list<const char*> words, const char* fallback,
                    Problems& p, const std::string& where, const std::string& what) {
    // A wrong word gives `fallback` too, but with a problem, so the caller gets either one of
    // `words` or `fallback` and needs no error branch of its own.
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    if (it->is_string())
        for (const char* w : words)
            if (it->get_ref<const std::string&>() == w) return w;
    // For the canvas modes this reads: "overlay" or "camera".
    std::string list;
    for (const char* w : words) list += std::string(list.empty() ? "" : " or ") + "\"" + w + "\"";
    p.add(where, what + " must be " + list);
    return fallback;
}

constexpr float kHuge = 1e9f;  // positions, sizes and distances stay far inside this

// Reports keys of `obj` not in `known`.
void unknownKeys(const Json& obj, std::initializer_list<const char*> known, Problems& p, const std::string& where,
                 const std::string& what) {
    // A misspelt key such as "colider" would otherwise have no effect and no message. `obj` must
    // be a JSON object, since key() throws on other types; the callers test that first. The list
    // at a call has to follow the keys read near it: a newly read key must be added there or it is
    // reported as unknown. An empty list refuses any key, as for "sound".
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        bool ok = false;
        for (const char* k : known) ok = ok || it.key() == k;
        if (!ok) p.add(where, "unknown " + what + " key \"" + it.key() + "\"");
    }
}

// Reads a text table's file: an object of arrays of strings.
void readTextTable(TextTable& t, const std::string& root, Problems& p, const std::string& where) {
    const std::string path = (std::filesystem::path(root) / t.file).string();
    std::string text;
    // A table that cannot be read becomes a problem of its own instead of ending the parse, so the
    // remaining assets are still checked.
    try {
        text = readTextFile(path, kMaxSmallFileBytes, "text table");
    } catch (const std::runtime_error& e) {
        p.add(where, e.what());
        return;
    }
    Json j;
    if (std::string problem = jsonread::parse(text, j); !problem.empty()) {
        p.add(where, t.file + ": " + problem);
        return;
    }
    if (!j.is_object()) {
        p.add(where, t.file + ": expected an object of arrays of texts");
        return;
    }
    // Set as soon as the file has proved to be an object. Wrong entries below are reported without
    // clearing it, so it says that the table was loaded, not that its entries were all good.
    t.read = true;
    for (auto& [key, texts] : j.items()) {
        if (!printableName(key, p, where, t.file + ": key")) continue;
        // all_of is true for an empty array, so a key with no texts is accepted and gets an empty
        // entry. One value that is not a string refuses the whole key, so `entries` does not
        // receive part of a list.
        bool ok = texts.is_array() && std::all_of(texts.begin(), texts.end(), [](const Json& x) { return x.is_string(); });
        if (!ok) {
            p.add(where, t.file + ": \"" + key + "\": expected an array of texts");
            continue;
        }
        std::vector<std::string>& out = t.entries[key];
        for (const Json& x : texts) out.push_back(x.get<std::string>());
    }
}

// Takes the sections one after another. A malformed section or entry is reported and passed over,
// so that one mistake does not hide those after it. `lib.root` must be set before the call,
// because text tables are read from under it.
void readAssets(const Json& assets, AssetLibrary& lib, Problems& p) {
    if (!assets.is_object()) {
        p.add("assets", "expected an object");
        return;
    }
    unknownKeys(assets, {"sheets", "sounds", "videos", "fonts", "texts"}, p, "assets", "asset section");
    if (assets.contains("sheets")) {
        const Json& sheets = assets["sheets"];
        if (!sheets.is_object()) p.add("assets.sheets", "expected an object of sprite sheets");
        else for (auto& [sheetName, sheet] : sheets.items()) {
            std::string where = "assets.sheets." + sheetName;
            if (!printableName(sheetName, p, where, "sheet name")) continue;
            if (!sheet.is_object() || !sheet.contains("regions") || !sheet["regions"].is_object()) {
                p.add(where, "expected {\"regions\": {...}}");
                continue;
            }
            unknownKeys(sheet, {"regions", "pixelsPerUnit", "image"}, p, where, "sheet");
            // One value for the whole sheet. When the key is absent or wrong its regions get 100,
            // and the lower limit of the range keeps an accepted value above zero.
            float ppu = 100;
            optFloat(sheet, "pixelsPerUnit", ppu, 0.001f, 100000, p, where, "pixelsPerUnit");
            for (auto& [regionName, region] : sheet["regions"].items()) {
                if (!printableName(regionName, p, where, "region name")) continue;
                // Null is taken to mean that the name is in use. Skipping the region then leaves
                // the sprite defined first as it was.
                Sprite* s = lib.addSprite(sheetName, regionName);
                if (!s) {
                    p.add(where, "region \"" + regionName + "\" is defined twice");
                    continue;
                }
                s->pixelsPerUnit = ppu;
                // A region is [width, height] in pixels, or {"size": [w, h], "rect": [x, y, w, h]}.
                const Json* size = &region;
                if (region.is_object()) {
                    unknownKeys(region, {"size", "rect"}, p, where + "." + regionName, "region");
                    if (region.contains("rect")) {
                        const Json& r = region["rect"];
                        // The loop below stops at the first bad number, which may leave part of
                        // `v` unset; it is read only when all four were good, so a partial rect
                        // does not reach the sprite.
                        int v[4];
                        bool ok = r.is_array() && r.size() == 4;
                        for (int i = 0; ok && i < 4; ++i) ok = toInt(r[i], 0, 65536, v[i]);
                        if (ok) {
                            s->texX = v[0]; s->texY = v[1];
                            s->texW = v[2]; s->texH = v[3];
                        } else {
                            p.add(where + "." + regionName, "rect must be [x, y, width, height] in whole pixels from 0 to 65536");
                        }
                    }
                    // From here `size` points at the pair of numbers in either form. An object
                    // without "size" makes it null: the block below is skipped, the sprite keeps
                    // the size it was created with, and no problem is added.
                    size = region.contains("size") ? &region["size"] : nullptr;
                }
                if (size) {
                    float w, h;
                    // The order of the tests matters: the array and its length are checked before
                    // it is indexed, and w and h, which start unset, are compared only after both
                    // toFloat calls have succeeded.
                    if (size->is_array() && size->size() == 2 && toFloat((*size)[0], w) && toFloat((*size)[1], h) &&
                        w > 0 && h > 0 && w <= 65536 && h <= 65536) {
                        s->widthPixels = w;
                        s->heightPixels = h;
                    } else {
                        p.add(where + "." + regionName, "expected [width, height] in pixels, each above 0 and up to 65536");
                    }
                }
            }
        }
    }
    if (assets.contains("sounds")) {
        const Json& sounds = assets["sounds"];
        if (!sounds.is_object()) p.add("assets.sounds", "expected an object of sound clips");
        else for (auto& [name, clip] : sounds.items()) {
            std::string where = "assets.sounds." + name;
            if (!printableName(name, p, where, "sound name")) continue;
            // Registered before its description is checked, so a sound with a bad description
            // still exists by name and keeps its defaults for whatever could not be read. Videos,
            // fonts and text tables are handled the same way.
            SoundClip* c = lib.addSound(name);
            if (!clip.is_object()) { p.add(where, "expected {\"file\": ...}"); continue; }
            unknownKeys(clip, {"file", "duration"}, p, where, "sound");
            if (clip.contains("file")) {
                if (clip["file"].is_string()) c->file = clip["file"].get<std::string>();
                else p.add(where, "file must be a string");
            }
            optFloat(clip, "duration", c->durationSeconds, 0, 3600, p, where, "duration");
        }
    }
    if (assets.contains("videos")) {
        const Json& videos = assets["videos"];
        if (!videos.is_object()) p.add("assets.videos", "expected an object of video clips");
        else for (auto& [name, clip] : videos.items()) {
            std::string where = "assets.videos." + name;
            if (!printableName(name, p, where, "video clip name")) continue;
            VideoClip* c = lib.addVideo(name);
            if (!clip.is_object()) { p.add(where, "expected {\"file\", \"fps\", \"frames\"}"); continue; }
            unknownKeys(clip, {"file", "fps", "frames"}, p, where, "video");
            if (clip.contains("file")) {
                if (clip["file"].is_string()) c->file = clip["file"].get<std::string>();
                else p.add(where, "file must be a string");
            }
            float fps = 0;
            // Unlike a sound's duration, fps and frames are required. optFloat and optInt stay
            // silent about an absent key, so absence is tested first; a clip of just {"file": "a"}
            // gets two problems.
            if (!clip.contains("fps")) p.add(where, "fps must be a number from 0.01 to 1000");
            else if (optFloat(clip, "fps", fps, 0.01f, 1000, p, where, "fps")) c->framesPerSecond = fps;
            if (!clip.contains("frames")) p.add(where, "frames must be a whole number from 1 to 100000000");
            else optInt<std::uint64_t>(clip, "frames", c->frameCount, 1, 100000000, p, where, "frames");
        }
    }
    if (assets.contains("fonts")) {
        const Json& fonts = assets["fonts"];
        if (!fonts.is_object()) p.add("assets.fonts", "expected an object of fonts");
        else for (auto& [name, font] : fonts.items()) {
            if (!printableName(name, p, "assets.fonts." + name, "font name")) continue;
            Font* f = lib.addFont(name);
            if (font.is_object() && font.contains("file") && font["file"].is_string())
                f->file = font["file"].get<std::string>();
            else
                p.add("assets.fonts." + name, "expected {\"file\": ...}");
        }
    }
    if (assets.contains("texts")) {
        const Json& tables = assets["texts"];
        if (!tables.is_object()) p.add("assets.texts", "expected an object of text tables");
        else for (auto& [name, table] : tables.items()) {
            const std::string where = "assets.texts." + name;
            if (!printableName(name, p, where, "text table name")) continue;
            TextTable* t = lib.addTexts(name);
            if (!table.is_object() || !table.contains("file") || !table["file"].is_string()) {
                p.add(where, "expected {\"file\": ...}");
                continue;
            }
            unknownKeys(table, {"file"}, p, where, "text table");
            // Must be set before readTextTable, which builds both the path and its messages from
            // t->file.
            t->file = table["file"].get<std::string>();
            readTextTable(*t, lib.root, p, where);
        }
    }
}

}  // namespace

// The base class is initialized before the member, so joinProblems still sees the full list; only
// then is it moved into problems_.
SceneError::SceneError(std::vector<std::string> problems)
    : std::runtime_error(joinProblems(problems)), problems_(std::move(problems)) {}

// With prefix "main.json: /Hall: Door" and field "speed" the line starts "main.json: /Hall:
// Door.speed: ". An empty field leaves out the dot, for a message about the script as a whole.
void Validator::problem(const std::string& field, const std::string& message) {
    problems_.push_back(prefix_ + (field.empty() ? "" : "." + field) + ": " + message);
}

std::string lineAndColumn(const std::string& text, std::size_t offset) { return jsonread::lineAndColumn(text, offset); }

// A document that comes back is not necessarily a good one: apart from the two cases that throw
// here, problems travel in doc.problems and surface when buildScene throws them. Text tables named
// by the assets are read from disk during this call.
SceneDocument parseSceneText(const std::string& text, const std::string& fileName, const std::string& assetRoot) {
    SceneDocument doc;
    doc.file = fileName;
    doc.assetRoot = assetRoot;
    if (std::string problem = jsonread::parse(text, doc.json); !problem.empty())
        throw SceneError({fileName + ": " + problem});
    std::vector<std::string> problems;
    Problems p(problems, fileName);
    if (!doc.json.is_object()) {
        p.add("", "expected a JSON object with \"objects\"");
        throw SceneError(problems);
    }
    unknownKeys(doc.json, {"name", "assets", "objects", "houseBanner"}, p, "", "top-level");
    if (!doc.json.contains("objects") || !doc.json["objects"].is_array()) p.add("", "expected \"objects\": [...]");
    if (doc.json.contains("name") && !doc.json["name"].is_string()) p.add("name", "expected a string");
    else if (doc.json.contains("name")) printableName(doc.json["name"].get<std::string>(), p, "name", "scene name");
    // Made even when the file has no "assets", because SceneBuilder dereferences the library
    // without testing it.
    doc.assets = std::make_shared<AssetLibrary>();
    doc.assets->root = assetRoot;
    if (doc.json.contains("assets")) readAssets(doc.json["assets"], *doc.assets, p);
    // Reported with the objects' problems, so that the file's problems come all at once.
    doc.problems = std::move(problems);
    return doc;
}

SceneDocument readSceneFile(const std::string& path) {
    std::string text;
    try {
        text = readTextFile(path, kMaxSceneBytes, "scene file");
    } catch (const std::runtime_error& e) {
        // Gives callers one exception type, whether the file could not be read or its content was
        // refused.
        throw SceneError({e.what()});
    }
    std::filesystem::path p(path);
    // Asset files are relative to the folder above the scene's folder (assets/).
    std::string root = p.parent_path().parent_path().string();
    // "assets/scenes/main.json" gives "assets". "scenes/main.json" and "main.json" both leave an
    // empty path, which stands for the current directory and is written as ".".
    if (root.empty()) root = ".";
    return parseSceneText(text, p.filename().string(), root);
}

// Builds objects, components and scripts from a document.
class SceneBuilder {
public:
    // `doc` must outlive the builder and stay unchanged, because the pending lists keep pointers
    // into its JSON. The new problems go to the caller's list, after those already in it.
    SceneBuilder(const SceneDocument& doc, const ScriptRegistry& registry, Scene& scene,
                 std::vector<std::string>& problems)
        : doc_(doc), registry_(registry), scene_(scene), p_(problems, doc.file) {}

    // The order of the passes is essential. Scripts load once the tree is complete, so the scene
    // in `ctx` already has its objects, including ones that come later in the file. Buttons bind
    // after that, because bindButton searches the target for its script. The scripts' own checks
    // come last, when fields are loaded and checkLookups has called fillLookups.
    void build() {
        auto name = doc_.json.find("name");
        // A name of the wrong type falls back to "scene" without a message here, as parseSceneText
        // has already reported it.
        scene_.name_ = name != doc_.json.end() && name->is_string() ? name->get<std::string>() : "scene";
        if (auto banner = doc_.json.find("houseBanner"); banner != doc_.json.end()) {
            // A value that is not a string takes the same way as an unknown sprite: null, and then
            // the problem below. Without the key the banner is not touched.
            scene_.houseBanner_ = banner->is_string() ? doc_.assets->sprite(banner->get<std::string>()) : nullptr;
            if (!scene_.houseBanner_) p_.add("houseBanner", "no sprite named " + banner->dump());
        }
        auto objects = doc_.json.find("objects");
        // When "objects" is absent or no array, the problem is already in doc.problems, so
        // building passes over it silently and buildScene still throws.
        if (objects != doc_.json.end() && objects->is_array()) {
            // Counted before any is built: each object costs far more than its text.
            if (std::size_t n = countObjects(*objects, 1); n > kMaxObjects) {
                p_.add("objects", std::to_string(n) + " objects, more than the " + std::to_string(kMaxObjects) +
                                      " a scene may have");
                // Nothing has been built at this point and the later passes would have nothing to
                // work on; the one problem added is enough for buildScene to throw.
                return;
            }
            for (const Json& o : *objects) buildObject(o, nullptr, 1);
        }
        LoadContext ctx(scene_, *doc_.assets);
        for (auto& [obj, json] : pendingScripts_) readScripts(*obj, *json, ctx);
        for (auto& [obj, json] : pendingButtons_) bindButton(*obj, *json);
        checkLookups();
        checkWorldReach();
        for (auto& [script, prefix] : checks_) {
            Validator v(p_.list(), prefix);
            for (auto& c : script->classInfo().checks) c(*script, v);
        }
    }

private:
    // How deep objects may nest under each other; the game's own scene stays below 10.
    static constexpr int kMaxObjectDepth = 64;
    // How many objects a scene may have; the game's own has under 200.
    static constexpr std::size_t kMaxObjects = 20000;

    // The object descriptions in a list and under them, as far down as objects may nest.
    static std::size_t countObjects(const Json& list, int depth) {
        std::size_t n = 0;
        // Bounds the recursion at 64 levels however deep the file nests. What lies deeper need not
        // be counted, as buildObject refuses it. Example: a list holding one object with two
        // children and a stray number counts 3; the number is skipped here and reported later.
        if (depth > kMaxObjectDepth) return n;
        for (const Json& o : list) {
            if (!o.is_object()) continue;
            ++n;
            if (auto c = o.find("children"); c != o.end() && c->is_array()) n += countObjects(*c, depth + 1);
        }
        return n;
    }

    // Creates one object, enters it in the scene, reads its values and then recurses into its
    // children. The early returns come before anything is created, so a refused object leaves no
    // trace in the scene, and its children are not visited either. Roots arrive with a null parent
    // at depth 1.
    void buildObject(const Json& j, SceneObject* parent, int depth) {
        std::string parentPath = parent ? parent->path() : "";
        if (depth > kMaxObjectDepth) {
            p_.add(parentPath, "children nest deeper than " + std::to_string(kMaxObjectDepth) + " levels");
            return;
        }
        if (!j.is_object()) {
            p_.add(parentPath.empty() ? "objects" : parentPath, "expected an object description, got " + jsonTypeName(j));
            return;
        }
        std::string name = j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : "";
        std::string path = parentPath + "/" + name;
        // Paths are joined with "/": "Door" under the root "Hall" is "/Hall/Door". A slash inside
        // a name would make that ambiguous, since a root called "Hall/Door" would get the same
        // path.
        if (name.empty() || name.find('/') != std::string::npos) {
            p_.add(path, "every object needs a \"name\" without \"/\"");
            return;
        }
        if (!printableName(name, p_, path, "object name")) return;
        // paths_ holds one object per path, so a second one would replace the first there and
        // button targets could reach the wrong object.
        if (scene_.paths_.contains(path)) {
            p_.add(path, "two objects have this path; sibling names must differ");
            return;
        }
        unknownKeys(j, {"name", "tag", "layer", "active", "position", "euler", "scale", "sprite", "order", "visible",
                        "collider", "camera", "canvas", "rect", "image", "text", "button", "video", "sound",
                        "scripts", "children"},
                    p_, path, "object");
        auto owned = std::make_unique<SceneObject>(scene_, name);
        // Taken before the move below empties `owned`. From then on owned_ keeps the object alive,
        // while the tree, order_ and paths_ hold plain pointers to it.
        SceneObject* o = owned.get();
        scene_.owned_.push_back(std::move(owned));
        o->path_ = path;
        o->parent_ = parent;
        if (parent)
            parent->children_.push_back(o);
        else
            scene_.roots_.push_back(o);
        // index_ is the object's position in order_, so it must be read before the push_back. A
        // parent is entered before its children are built, which checkWorldReach needs in order to
        // find the parent's result ready.
        o->index_ = static_cast<std::uint32_t>(scene_.order_.size());
        scene_.order_.push_back(o);
        scene_.paths_[path] = o;

        if (j.contains("tag")) {
            if (!j["tag"].is_string()) p_.add(path, "tag must be a string");
            else if (printableName(j["tag"].get<std::string>(), p_, path, "tag")) o->tag_ = j["tag"].get<std::string>();
        }
        if (!o->tag_.empty()) {
            // try_emplace does not replace an existing entry: the first carrier keeps the tag, and
            // `it` leads to it for the message.
            auto [it, inserted] = scene_.tags_.try_emplace(o->tag_, o);
            if (!inserted) p_.add(path, "tag \"" + o->tag_ + "\" is also carried by " + it->second->path() +
                                            "; a tag names exactly one object");
        }
        optInt(j, "layer", o->layer_, 0, 31, p_, path, "layer");
        if (j.contains("active")) {
            if (!j["active"].is_boolean()) p_.add(path, "active must be true or false");
            else o->active_ = j["active"].get<bool>();
        }
        // On a wrong value `out` keeps what it had, as readVec3 writes only on success. The size
        // of the numbers is not limited here; checkWorldReach judges them together with those of
        // the parents.
        auto vec = [&](const char* key, Vec3& out) {
            if (j.contains(key) && !readVec3(j[key], out)) p_.add(path, std::string(key) + " must be [x, y, z]");
        };
        vec("position", o->localPosition_);
        vec("euler", o->localEuler_);
        vec("scale", o->localScale_);
        optInt(j, "order", o->sortingOrder, -1000000, 1000000, p_, path, "order");
        optBool(j, "visible", o->visible, p_, path, "visible");
        if (j.contains("sprite")) {
            const Json& s = j["sprite"];
            // Null is a valid value: the object gets no sprite, but readComponents still marks it
            // as a sprite renderer because the key is present.
            if (s.is_null()) {
            } else if (!s.is_string()) {
                p_.add(path, "sprite must be a sprite name \"Sheet[Region]\"");
            } else if (const Sprite* sp = doc_.assets->sprite(s.get<std::string>())) {
                o->sprite_ = sp;
            } else {
                p_.add(path, "no sprite named \"" + s.get<std::string>() + "\"");
            }
        }
        // Comes after the sprite, since the choice of spriteRenderer looks at it, and before the
        // children, so that uiElements_ lists a parent ahead of what lies under it.
        readComponents(j, *o, path);
        if (j.contains("scripts")) {
            // Queued, not loaded, because objects further down the file do not exist yet. The
            // pointer leads into the document's own JSON, which outlives the builder.
            if (!j["scripts"].is_object()) p_.add(path, "scripts must be an object {\"Class\": {fields}}");
            else pendingScripts_.emplace_back(o, &j["scripts"]);
        }
        if (j.contains("children")) {
            if (!j["children"].is_array()) p_.add(path, "children must be an array");
            else for (const Json& c : j["children"]) buildObject(c, o, depth + 1);
        }
    }

    void readComponents(const Json& j, SceneObject& o, const std::string& path) {
        if (j.contains("collider")) {
            const Json& c = j["collider"];
            auto box = std::make_unique<BoxCollider>();
            if (!c.is_object()) p_.add(path, "collider must be {\"size\": [x, y, z], \"center\": [x, y, z]}");
            else {
                unknownKeys(c, {"size", "center"}, p_, path, "collider");
                if (c.contains("size") && !readVec3(c["size"], box->size)) p_.add(path, "collider size must be [x, y, z]");
                if (c.contains("center") && !readVec3(c["center"], box->center)) p_.add(path, "collider center must be [x, y, z]");
            }
            // Attached even after a problem, with defaults for what was not read; the scene is
            // discarded in that case anyway, and the rest of the object can still be checked.
            o.collider_ = std::move(box);
            o.colliderIndex_ = static_cast<int>(scene_.colliders_.size());
            scene_.colliders_.push_back(&o);
        }
        if (j.contains("camera")) {
            const Json& c = j["camera"];
            auto cam = std::make_unique<Camera>(&o);
            if (!c.is_object()) p_.add(path, "camera must be an object");
            else {
                unknownKeys(c, {"fov", "near", "far"}, p_, path, "camera");
                optFloat(c, "fov", cam->fieldOfViewDegrees, 1, 179, p_, path, "camera fov");
                optFloat(c, "near", cam->nearPlane, 0.0001f, kHuge, p_, path, "camera near");
                optFloat(c, "far", cam->farPlane, 0.0001f, kHuge, p_, path, "camera far");
                // Compared after both values are read, so defaults count as well: a file that
                // gives "near" alone can fail here against the default far plane.
                if (cam->farPlane <= cam->nearPlane) p_.add(path, "camera far must be beyond near");
            }
            o.camera_ = std::move(cam);
        }
        if (j.contains("canvas")) {
            const Json& c = j["canvas"];
            auto canvas = std::make_unique<UICanvas>(&o);
            if (!c.is_object()) p_.add(path, "canvas must be an object");
            else {
                unknownKeys(c, {"mode", "planeDistance", "sortOrder", "camera"}, p_, path, "canvas");
                if (optWord(c, "mode", {"overlay", "camera"}, "overlay", p_, path, "canvas mode") == std::string("camera"))
                    canvas->mode = CanvasMode::Camera;
                optFloat(c, "planeDistance", canvas->planeDistance, 0.0001f, kHuge, p_, path, "canvas planeDistance");
                optInt(c, "sortOrder", canvas->sortOrder, -1000000, 1000000, p_, path, "canvas sortOrder");
                // The camera may be an object that is not built yet, so its path waits for
                // checkLookups. The plain canvas pointer stays good after the move below, which
                // hands over ownership without moving the canvas itself.
                if (c.contains("camera")) pendingCanvasCameras_.emplace_back(canvas.get(), c["camera"]);
            }
            // Has to follow the reading of "mode"; tested earlier, the canvas would still show its
            // default mode.
            if (canvas->mode == CanvasMode::Camera) scene_.cameraCanvases_.push_back(&o);
            o.canvas_ = std::move(canvas);
        }
        // One of these keys is enough to make a UI element. Without "rect" it still gets a
        // RectSize, with that type's default size, so later code can count on rect_ being there
        // for elements in uiElements_.
        bool isUi = j.contains("rect") || j.contains("image") || j.contains("text") || j.contains("button");
        if (isUi) {
            auto r = std::make_unique<RectSize>();
            if (j.contains("rect")) {
                const Json& rj = j["rect"];
                float w, h;
                // Zero is allowed here, unlike for sprite regions, and w and h are compared only
                // after both have been read.
                if (rj.is_array() && rj.size() == 2 && toFloat(rj[0], w) && toFloat(rj[1], h) && w >= 0 && h >= 0 &&
                    w <= kHuge && h <= kHuge) {
                    r->width = w;
                    r->height = h;
                } else {
                    p_.add(path, "rect must be [width, height] in canvas pixels, neither below 0");
                }
            }
            o.rect_ = std::move(r);
            uiElements_.push_back(&o);
        }
        if (j.contains("image")) {
            const Json& c = j["image"];
            auto img = std::make_unique<UIImage>(&o);
            if (!c.is_object()) p_.add(path, "image must be an object");
            else {
                unknownKeys(c, {"color", "alpha", "blocksTouches"}, p_, path, "image");
                Color col;
                if (c.contains("color")) {
                    if (readColor(c["color"], col)) img->setColor(col);
                    else p_.add(path, "image color must be [r, g, b] or [r, g, b, a]");
                }
                float alpha;
                if (optFloat(c, "alpha", alpha, 0, 1, p_, path, "image alpha")) img->setDisplayAlpha(alpha);
                optBool(c, "blocksTouches", img->blocksTouches, p_, path, "image blocksTouches");
            }
            o.image_ = std::move(img);
        } else if (o.sprite_ || j.contains("sprite")) {
            // Reached only without an "image": on an object that has one, a sprite does not turn
            // on the sprite renderer.
            o.spriteRenderer = true;
        }
        if (j.contains("text")) {
            const Json& c = j["text"];
            auto t = std::make_unique<UIText>(&o);
            if (!c.is_object()) p_.add(path, "text must be an object");
            else {
                unknownKeys(c, {"text", "color", "size", "font", "align", "blocksTouches", "trace"}, p_, path, "text");
                if (c.contains("text")) {
                    if (c["text"].is_string()) t->initText(c["text"].get<std::string>());
                    else p_.add(path, "text must be a string");
                }
                Color col;
                if (c.contains("color")) {
                    if (readColor(c["color"], col)) t->setColor(col);
                    else p_.add(path, "text color must be [r, g, b] or [r, g, b, a]");
                }
                optFloat(c, "size", t->fontSize, 1, 2000, p_, path, "text size");
                if (c.contains("font")) {
                    if (c["font"].is_string() && doc_.assets->font(c["font"].get<std::string>()))
                        t->font = doc_.assets->font(c["font"].get<std::string>());
                    else
                        p_.add(path, "no font named " + c["font"].dump());
                }
                // There is no branch for "center": that word, an absent key and a refused word all
                // leave the alignment UIText was created with.
                std::string align = optWord(c, "align", {"left", "center", "right"}, "center", p_, path, "text align");
                if (align == "left") t->align = TextAlign::Left;
                else if (align == "right") t->align = TextAlign::Right;
                optBool(c, "blocksTouches", t->blocksTouches, p_, path, "text blocksTouches");
                optBool(c, "trace", t->traced, p_, path, "text trace");
            }
            o.text_ = std::move(t);
        }
        if (j.contains("button")) {
            auto b = std::make_unique<UIButton>(&o);
            o.button_ = std::move(b);
            // The button exists from here on but has no target; bindButton completes it after
            // scripts are loaded, because the target's script does not exist yet.
            pendingButtons_.emplace_back(&o, &j["button"]);
        }
        if (j.contains("video")) {
            const Json& c = j["video"];
            auto v = std::make_unique<VideoPlayer>(&o);
            if (!c.is_object()) p_.add(path, "video must be {\"clip\": NAME}");
            else {
                unknownKeys(c, {"clip"}, p_, path, "video");
                if (c.contains("clip")) {
                    const VideoClip* clip = c["clip"].is_string() ? doc_.assets->video(c["clip"].get<std::string>()) : nullptr;
                    if (clip) v->setClip(clip);
                    else p_.add(path, "no video clip named " + c["clip"].dump());
                }
            }
            o.video_ = std::move(v);
            scene_.videoPlayers_.push_back(&o);
        }
        if (j.contains("sound")) {
            if (!j["sound"].is_object()) p_.add(path, "sound must be {}");
            else unknownKeys(j["sound"], {}, p_, path, "sound");
            o.sound_ = std::make_unique<SoundSource>(&o);
        }
    }

    void readScripts(SceneObject& o, const Json& scripts, LoadContext& ctx) {
        for (auto& [className, fields] : scripts.items()) {
            std::string where = o.path() + ": " + className;
            const ClassInfo* info = registry_.find(className);
            if (!info) {
                p_.add(o.path(), "unknown script type \"" + className + "\"");
                continue;
            }
            std::unique_ptr<Script> s = info->create();
            s->object_ = &o;
            s->info_ = info;
            if (!fields.is_object()) {
                p_.add(where, "expected an object of fields");
                // The script is destroyed here: it has not been attached to the object or queued
                // for checks, so no pointer to it is left behind.
                continue;
            }
            std::set<std::string> seen;
            for (auto& [fieldName, value] : fields.items()) {
                const FieldInfo* f = info->field(fieldName);
                if (!f) {
                    p_.add(where + "." + fieldName, "unknown field");
                    continue;
                }
                if (f->kind != FieldKind::SceneSet) {
                    p_.add(where + "." + fieldName, "not a scene-set field (the script sets it itself)");
                    continue;
                }
                // Marked before loading, so that a field whose value is refused is not reported a
                // second time below as not set.
                seen.insert(fieldName);
                std::string error;
                if (!f->load(*s, value, ctx, error)) p_.add(where + "." + fieldName, error + " (a " + f->type + " field)");
            }
            // The opposite check: fields the class expects from the scene but the file leaves out.
            // With the loop above, a scene-set field must appear in the file, and a field of
            // another kind must not.
            for (const FieldInfo& f : info->fields)
                if (f.kind == FieldKind::SceneSet && !seen.contains(f.name))
                    p_.add(where + "." + f.name, "scene-set " + f.type + " field is not set");
            // The pointer has to be taken before the move below, which leaves `s` null. The script
            // stays at the same address once o.scripts_ owns it, so the entries in checks_ and
            // scripts_ remain valid.
            checks_.emplace_back(s.get(), doc_.file + ": " + where);
            scene_.scripts_.push_back(s.get());
            o.scripts_.push_back(std::move(s));
        }
    }

    // Resolves "Class.Method" in steps: target object, script on it, bindable method of that
    // script. The first step that fails reports its problem and ends the binding.
    void bindButton(SceneObject& o, const Json& j) {
        UIButton& b = *o.button_;
        if (!j.is_object() || !j.contains("method") || !j["method"].is_string()) {
            p_.add(o.path(), "button must be {\"method\": \"Class.Method\", \"target\": PATH}");
            return;
        }
        unknownKeys(j, {"method", "target", "interactable"}, p_, o.path(), "button");
        optBool(j, "interactable", b.interactable, p_, o.path(), "button interactable");
        std::string binding = j["method"].get<std::string>();
        b.binding = binding;
        // Split at the first dot: "Door.Open" gives class "Door" and method "Open", while "A.B.C"
        // gives "A" and "B.C".
        std::size_t dot = binding.find('.');
        if (dot == std::string::npos) {
            p_.add(o.path(), "button method must be \"Class.Method\", got \"" + binding + "\"");
            return;
        }
        std::string cls = binding.substr(0, dot), method = binding.substr(dot + 1);
        // Without "target" the script is sought on the button's own object. A target that is
        // present but wrong is an error and does not fall back to this.
        SceneObject* target = &o;
        if (j.contains("target")) {
            target = j["target"].is_string() ? scene_.findPath(j["target"].get<std::string>()) : nullptr;
            if (!target) {
                p_.add(o.path(), "button target " + j["target"].dump() + " is not an object path");
                return;
            }
        }
        Script* s = target->script(cls);
        if (!s) {
            p_.add(o.path(), "button target " + target->path() + " has no script " + cls);
            return;
        }
        const MethodInfo* m = s->classInfo().method(method);
        if (!m || !m->bindable) {
            p_.add(o.path(), "script " + cls + " has no public method " + method + " for a button");
            return;
        }
        // Set together and last, so a button whose binding failed does not end up with a script
        // but no method.
        b.target = s;
        b.method = m;
    }

    // Settles what needs the complete tree: cameras of canvases, the places of cameras and UI
    // elements, the order of touch targets, and the lookups of scripts. Scripts must be loaded by
    // now, because the last two loops run over scene_.scripts_.
    void checkLookups() {
        for (auto& [canvas, j] : pendingCanvasCameras_) {
            SceneObject* cam = j.is_string() ? scene_.findPath(j.get<std::string>()) : nullptr;
            // One message covers a value that is no string, a path that leads nowhere and an
            // object without a camera.
            if (!cam || !cam->camera()) p_.add(canvas->owner().path(), "canvas camera " + j.dump() + " is not a camera object");
            else canvas->camera = cam;
        }
        // A camera canvas takes its place from a camera: one inside such a canvas would place
        // itself through its own canvas.
        for (SceneObject* o : scene_.order_) {
            if (!o->camera()) continue;
            // The walk starts at the object itself, so a camera placed directly on a camera canvas
            // is refused too. Overlay canvases on the way up do no harm.
            for (const SceneObject* a = o; a; a = a->parent())
                if (a->canvas_ && a->canvas_->mode == CanvasMode::Camera) {
                    p_.add(o->path(), "a camera cannot lie inside a camera canvas (" + a->path() +
                                          "), which takes its place from a camera");
                    break;
                }
        }
        for (SceneObject* e : uiElements_) {
            if (!e->enclosingCanvas()) p_.add(e->path(), "a UI element must lie under a canvas");
        }
        // UI elements that take touches, in draw order: canvases by sort order, then
        // camera canvases under overlay ones, then hierarchy order.
        std::vector<SceneObject*> targets;
        for (SceneObject* e : uiElements_)
            if (e->button() || (e->image() && e->image()->blocksTouches) || (e->text() && e->text()->blocksTouches))
                targets.push_back(e);
        // Pairs compare by mode first and sort order second. An element of a camera canvas with
        // sortOrder 5 ranks (0, 5) and one of an overlay canvas with -3 ranks (1, -3), so the
        // camera canvas comes first, which is underneath. An element without a canvas has been
        // reported above; the null tests just keep the sort from failing on it.
        auto rank = [](SceneObject* e) {
            const UICanvas* c = e->enclosingCanvas();
            return std::pair(c && c->mode == CanvasMode::Overlay ? 1 : 0, c ? c->sortOrder : 0);
        };
        // The sort must be stable: elements of equal rank keep their order from uiElements_, which
        // is the order in which objects were built, parents before children.
        std::stable_sort(targets.begin(), targets.end(),
                         [&](SceneObject* a, SceneObject* b) { return rank(a) < rank(b); });
        scene_.uiTouchTargets_ = std::move(targets);

        for (Script* s : scene_.scripts_) {
            const ClassInfo& info = s->classInfo();
            const std::string where = s->owner().path() + ": " + info.name;
            std::vector<const Lookup*> missing;
            for (const LookupInfo& l : info.lookups) {
                SceneObject* o = findLookup(*s, l.how);
                // Satisfied when the object is found and, if the lookup asks for something on it,
                // carries that as well; without `carries` the object alone will do.
                if (o && (!l.carries || l.carries(*o))) continue;
                const Lookup& how = l.how;
                const bool byTag = how.by == Lookup::By::Tag;
                const std::string named = byTag ? "tag \"" + how.key + "\"" + (how.path.empty() ? "" : " then \"" + how.path + "\"")
                                                : "\"" + how.key + "\"";
                // Found, but without the component or script it needs. This case is not merged
                // with others: two lookups may share an object and miss different things on it.
                if (o) {
                    p_.add(where, "looks up " + named + ", whose object " + o->path() + " has no " +
                                      (l.component ? std::string(l.component) : registry_.nameOf(*l.script) + " script"));
                    // `missing` holds pointers into info.lookups, which stay valid for as long as
                    // the list is used.
                    continue;
                }
                // Several members may share one lookup (an object and its script): one message.
                if (std::any_of(missing.begin(), missing.end(), [&](const Lookup* m) { return *m == how; })) continue;
                missing.push_back(&how);
                // Three causes get their own wording: a path not found, a tag nobody carries, and
                // a tag that is carried while the path below its object is not there.
                if (!byTag) p_.add(where, "looks up " + named + " from its object, which the scene lacks");
                else if (!scene_.findWithTag(how.key)) p_.add(where, "looks up " + named + ", which no object carries");
                else p_.add(where, "looks up " + named + ", which the scene lacks");
            }
        }
        // References kept out of the dump are filled now, once every object exists.
        for (Script* s : scene_.scripts_) s->fillLookups(false);
    }

    // Every world position and scale the engine derives from the file stays finite: how far
    // from the origin an object can lie and how much its parents scale it are worked out
    // from the local values alone (in double, so that the bound cannot overflow itself), and
    // an object beyond kHuge in either is refused. A camera canvas places itself from its
    // camera at a bounded distance and scale, so the reach under it starts again at it.
    void checkWorldReach() {
        struct Reach {
            double distance = 0;  // the longest the world position can be
            double scale = 1;     // the largest world scale along any axis
        };
        std::vector<Reach> reach(scene_.order_.size());
        // Components are widened before they are squared: a float of 1e30 squared would overflow a
        // float but fits in a double.
        auto length = [](Vec3 v) { return std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z); };
        // Absolute values, so a mirrored scale counts by its size: (-3, 2, 1) gives 3.
        auto largest = [](Vec3 v) { return std::max({std::fabs(double(v.x)), std::fabs(double(v.y)), std::fabs(double(v.z))}); };
        // order_ lists parents before children, so the parent's entry in `reach` is filled by the
        // time a child reads it.
        for (SceneObject* o : scene_.order_) {
            Reach r;
            const bool placedByCamera = o->canvas_ && o->canvas_->mode == CanvasMode::Camera;
            if (o->parent_ && !placedByCamera) {
                // Example: a root at (3, 4, 0) with scale 2 has distance 5 and scale 2. A child at
                // (0, 0, 5) with scale 1 gets 5 + 2 * 5 = 15 and scale 2. The child's own scale
                // does not affect its own distance, just that of its children.
                const Reach& p = reach[o->parent_->index_];
                // A rotation keeps lengths; a scale stretches them by at most its largest axis.
                r.distance = p.distance + p.scale * length(o->localPosition_);
                r.scale = p.scale * largest(o->localScale_);
            } else if (!placedByCamera) {
                r.distance = length(o->localPosition_);
                r.scale = largest(o->localScale_);
            }
            // Past the bound once, past it for the whole subtree: said once, at the top.
            const bool parentBeyond = o->parent_ && !placedByCamera &&
                                      (reach[o->parent_->index_].distance > kHuge || reach[o->parent_->index_].scale > kHuge);
            // An object past both limits gets the position message alone.
            if (!parentBeyond && r.distance > kHuge)
                p_.add(o->path_, "position (through its parents' positions and scales) lies beyond 1e9 from the origin");
            else if (!parentBeyond && r.scale > kHuge)
                p_.add(o->path_, "scale (its own times its parents') is beyond 1e9");
            // Stored for camera canvases too, as distance 0 and scale 1, so that objects under
            // them are measured from the canvas.
            reach[o->index_] = r;
        }
    }

    const SceneDocument& doc_;
    const ScriptRegistry& registry_;
    Scene& scene_;
    Problems p_;
    // These JSON pointers lead into doc_.json, and the objects are owned by the scene, so both
    // stay valid while the builder runs.
    std::vector<std::pair<SceneObject*, const Json*>> pendingScripts_;
    std::vector<std::pair<SceneObject*, const Json*>> pendingButtons_;
    // Holds its own copy of the camera value, unlike the two lists above.
    std::vector<std::pair<UICanvas*, Json>> pendingCanvasCameras_;
    std::vector<SceneObject*> uiElements_;
    // Script and message prefix for the last pass of build(); filled by readScripts for scripts
    // that were attached.
    std::vector<std::pair<Script*, std::string>> checks_;
};

std::unique_ptr<Scene> buildScene(const SceneDocument& doc, const ScriptRegistry& registry, SceneHost& host) {
    auto scene = std::make_unique<Scene>(host, doc.assets);
    // A copy, since `doc` is const. The problems found while parsing come first in the list and
    // are enough to make the build fail, even if building adds none.
    std::vector<std::string> problems = doc.problems;
    SceneBuilder(doc, registry, *scene, problems).build();
    // Throwing lets the unique_ptr destroy the scene, so a caller does not get one that was built
    // with problems.
    if (!problems.empty()) throw SceneError(problems);
    return scene;
}

}  // namespace engine
