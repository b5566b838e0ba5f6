#include "engine/scene_file.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/fields.h"

namespace engine {

namespace {

std::string joinProblems(const std::vector<std::string>& problems) {
    std::string s;
    for (const std::string& p : problems) s += (s.empty() ? "" : "\n") + p;
    return s;
}

// Reports problems for one place of the file: "file: /path: Script.field: message".
class Problems {
public:
    Problems(std::vector<std::string>& out, std::string file) : out_(out), file_(std::move(file)) {}
    void add(const std::string& where, const std::string& message) {
        out_.push_back(file_ + ": " + (where.empty() ? "" : where + ": ") + message);
    }
    std::vector<std::string>& list() { return out_; }
    const std::string& file() const { return file_; }

private:
    std::vector<std::string>& out_;
    std::string file_;
};

std::string jsonTypeName(const Json& j) { return j.type_name(); }

bool readVec3(const Json& j, Vec3& v) {
    if (!j.is_array() || j.size() != 3) return false;
    for (int i = 0; i < 3; ++i) {
        if (!j[i].is_number()) return false;
        v[i] = j[i].get<float>();
    }
    return true;
}

bool readColor(const Json& j, Color& c) {
    if (!j.is_array() || (j.size() != 3 && j.size() != 4)) return false;
    for (const Json& x : j)
        if (!x.is_number()) return false;
    c = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j.size() == 4 ? j[3].get<float>() : 1.0f};
    return true;
}

// Reports keys of `obj` not in `known`.
void unknownKeys(const Json& obj, std::initializer_list<const char*> known, Problems& p, const std::string& where,
                 const std::string& what) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        bool ok = false;
        for (const char* k : known) ok = ok || it.key() == k;
        if (!ok) p.add(where, "unknown " + what + " key \"" + it.key() + "\"");
    }
}

void readAssets(const Json& assets, AssetLibrary& lib, Problems& p) {
    if (!assets.is_object()) {
        p.add("assets", "expected an object");
        return;
    }
    unknownKeys(assets, {"sheets", "sounds", "videos", "fonts"}, p, "assets", "asset section");
    if (assets.contains("sheets")) {
        const Json& sheets = assets["sheets"];
        if (!sheets.is_object()) p.add("assets.sheets", "expected an object of sprite sheets");
        else for (auto& [sheetName, sheet] : sheets.items()) {
            std::string where = "assets.sheets." + sheetName;
            if (!sheet.is_object() || !sheet.contains("regions") || !sheet["regions"].is_object()) {
                p.add(where, "expected {\"regions\": {...}}");
                continue;
            }
            unknownKeys(sheet, {"regions", "pixelsPerUnit", "image"}, p, where, "sheet");
            float ppu = 100;
            if (sheet.contains("pixelsPerUnit")) {
                if (!sheet["pixelsPerUnit"].is_number() || sheet["pixelsPerUnit"].get<float>() <= 0)
                    p.add(where, "pixelsPerUnit must be a positive number");
                else
                    ppu = sheet["pixelsPerUnit"].get<float>();
            }
            for (auto& [regionName, region] : sheet["regions"].items()) {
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
                        if (r.is_array() && r.size() == 4 && r[0].is_number_integer()) {
                            s->texX = r[0].get<int>(); s->texY = r[1].get<int>();
                            s->texW = r[2].get<int>(); s->texH = r[3].get<int>();
                        } else {
                            p.add(where + "." + regionName, "rect must be [x, y, width, height] in whole pixels");
                        }
                    }
                    size = region.contains("size") ? &region["size"] : nullptr;
                }
                if (size) {
                    if (size->is_array() && size->size() == 2 && (*size)[0].is_number() && (*size)[1].is_number()) {
                        s->widthPixels = (*size)[0].get<float>();
                        s->heightPixels = (*size)[1].get<float>();
                    } else {
                        p.add(where + "." + regionName, "expected [width, height] in pixels");
                    }
                }
            }
        }
    }
    if (assets.contains("sounds")) {
        const Json& sounds = assets["sounds"];
        if (!sounds.is_object()) p.add("assets.sounds", "expected an object of sound clips");
        else for (auto& [name, clip] : sounds.items()) {
            SoundClip* c = lib.addSound(name);
            std::string where = "assets.sounds." + name;
            if (!clip.is_object()) { p.add(where, "expected {\"file\": ...}"); continue; }
            unknownKeys(clip, {"file", "duration"}, p, where, "sound");
            if (clip.contains("file")) {
                if (clip["file"].is_string()) c->file = clip["file"].get<std::string>();
                else p.add(where, "file must be a string");
            }
            if (clip.contains("duration") && clip["duration"].is_number()) c->durationSeconds = clip["duration"].get<float>();
        }
    }
    if (assets.contains("videos")) {
        const Json& videos = assets["videos"];
        if (!videos.is_object()) p.add("assets.videos", "expected an object of video clips");
        else for (auto& [name, clip] : videos.items()) {
            VideoClip* c = lib.addVideo(name);
            std::string where = "assets.videos." + name;
            if (!clip.is_object()) { p.add(where, "expected {\"file\", \"fps\", \"frames\"}"); continue; }
            unknownKeys(clip, {"file", "fps", "frames"}, p, where, "video");
            if (clip.contains("file") && clip["file"].is_string()) c->file = clip["file"].get<std::string>();
            if (!clip.contains("fps") || !clip["fps"].is_number() || clip["fps"].get<double>() <= 0)
                p.add(where, "fps must be a positive number");
            else
                c->framesPerSecond = clip["fps"].get<double>();
            if (!clip.contains("frames") || !clip["frames"].is_number_unsigned())
                p.add(where, "frames must be a whole number of frames");
            else
                c->frameCount = clip["frames"].get<std::uint64_t>();
        }
    }
    if (assets.contains("fonts")) {
        const Json& fonts = assets["fonts"];
        if (!fonts.is_object()) p.add("assets.fonts", "expected an object of fonts");
        else for (auto& [name, font] : fonts.items()) {
            Font* f = lib.addFont(name);
            if (font.is_object() && font.contains("file") && font["file"].is_string())
                f->file = font["file"].get<std::string>();
            else
                p.add("assets.fonts." + name, "expected {\"file\": ...}");
        }
    }
}

}  // namespace

SceneError::SceneError(std::vector<std::string> problems)
    : std::runtime_error(joinProblems(problems)), problems_(std::move(problems)) {}

void Validator::problem(const std::string& field, const std::string& message) {
    problems_.push_back(prefix_ + (field.empty() ? "" : "." + field) + ": " + message);
}

std::string lineAndColumn(const std::string& text, std::size_t offset) {
    std::size_t line = 1, col = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

SceneDocument parseSceneText(const std::string& text, const std::string& fileName, const std::string& assetRoot) {
    SceneDocument doc;
    doc.file = fileName;
    doc.assetRoot = assetRoot;
    try {
        doc.json = Json::parse(text);
    } catch (const Json::parse_error& e) {
        // The parser's byte is one past the offending character.
        std::size_t at = e.byte > 0 ? e.byte - 1 : 0;
        std::string what = e.what();
        std::size_t cut = what.find("syntax error");
        throw SceneError({fileName + ": " + lineAndColumn(text, at) + ": malformed JSON: " +
                          (cut == std::string::npos ? what : what.substr(cut))});
    }
    std::vector<std::string> problems;
    Problems p(problems, fileName);
    if (!doc.json.is_object()) {
        p.add("", "expected a JSON object with \"objects\"");
        throw SceneError(problems);
    }
    unknownKeys(doc.json, {"name", "assets", "objects", "houseBanner"}, p, "", "top-level");
    if (!doc.json.contains("objects") || !doc.json["objects"].is_array()) p.add("", "expected \"objects\": [...]");
    if (doc.json.contains("name") && !doc.json["name"].is_string()) p.add("name", "expected a string");
    doc.assets = std::make_shared<AssetLibrary>();
    doc.assets->root = assetRoot;
    if (doc.json.contains("assets")) readAssets(doc.json["assets"], *doc.assets, p);
    // Reported with the objects' problems, so that the file's problems come all at once.
    doc.problems = std::move(problems);
    return doc;
}

SceneDocument readSceneFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw SceneError({path + ": cannot read the scene file"});
    std::stringstream ss;
    ss << f.rdbuf();
    std::filesystem::path p(path);
    // Asset files are relative to the folder above the scene's folder (assets/).
    std::string root = p.parent_path().parent_path().string();
    if (root.empty()) root = ".";
    return parseSceneText(ss.str(), p.filename().string(), root);
}

// Builds objects, components and scripts from a document.
class SceneBuilder {
public:
    SceneBuilder(const SceneDocument& doc, const ScriptRegistry& registry, Scene& scene,
                 std::vector<std::string>& problems)
        : doc_(doc), registry_(registry), scene_(scene), p_(problems, doc.file) {}

    void build() {
        scene_.name_ = doc_.json.value("name", std::string("scene"));
        if (auto banner = doc_.json.find("houseBanner"); banner != doc_.json.end()) {
            scene_.houseBanner_ = banner->is_string() ? doc_.assets->sprite(banner->get<std::string>()) : nullptr;
            if (!scene_.houseBanner_) p_.add("houseBanner", "no sprite named " + banner->dump());
        }
        auto objects = doc_.json.find("objects");
        if (objects != doc_.json.end() && objects->is_array())
            for (const Json& o : *objects) buildObject(o, nullptr);
        LoadContext ctx(scene_, *doc_.assets);
        for (auto& [obj, json] : pendingScripts_) readScripts(*obj, *json, ctx);
        for (auto& [obj, json] : pendingButtons_) bindButton(*obj, *json);
        checkLookups();
        for (auto& [script, prefix] : checks_) {
            Validator v(p_.list(), prefix);
            for (auto& c : script->classInfo().checks) c(*script, v);
        }
    }

private:
    void buildObject(const Json& j, SceneObject* parent) {
        std::string parentPath = parent ? parent->path() : "";
        if (!j.is_object()) {
            p_.add(parentPath.empty() ? "objects" : parentPath, "expected an object description, got " + jsonTypeName(j));
            return;
        }
        std::string name = j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : "";
        std::string path = parentPath + "/" + name;
        if (name.empty() || name.find('/') != std::string::npos) {
            p_.add(path, "every object needs a \"name\" without \"/\"");
            return;
        }
        if (scene_.paths_.contains(path)) {
            p_.add(path, "two objects have this path; sibling names must differ");
            return;
        }
        unknownKeys(j, {"name", "tag", "layer", "active", "position", "euler", "scale", "sprite", "order", "visible",
                        "collider", "camera", "canvas", "rect", "image", "text", "button", "video", "sound",
                        "scripts", "children"},
                    p_, path, "object");
        auto owned = std::make_unique<SceneObject>(scene_, name);
        SceneObject* o = owned.get();
        scene_.owned_.push_back(std::move(owned));
        o->path_ = path;
        o->parent_ = parent;
        if (parent)
            parent->children_.push_back(o);
        else
            scene_.roots_.push_back(o);
        scene_.order_.push_back(o);
        scene_.paths_[path] = o;

        if (j.contains("tag")) {
            if (!j["tag"].is_string()) p_.add(path, "tag must be a string");
            else o->tag_ = j["tag"].get<std::string>();
        }
        if (!o->tag_.empty()) {
            auto [it, inserted] = scene_.tags_.try_emplace(o->tag_, o);
            if (!inserted) p_.add(path, "tag \"" + o->tag_ + "\" is also carried by " + it->second->path() +
                                            "; a tag names exactly one object");
        }
        if (j.contains("layer")) {
            if (!j["layer"].is_number_integer() || j["layer"].get<int>() < 0 || j["layer"].get<int>() > 31)
                p_.add(path, "layer must be a whole number from 0 to 31");
            else
                o->layer_ = j["layer"].get<int>();
        }
        if (j.contains("active")) {
            if (!j["active"].is_boolean()) p_.add(path, "active must be true or false");
            else o->active_ = j["active"].get<bool>();
        }
        auto vec = [&](const char* key, Vec3& out) {
            if (j.contains(key) && !readVec3(j[key], out)) p_.add(path, std::string(key) + " must be [x, y, z]");
        };
        vec("position", o->localPosition_);
        vec("euler", o->localEuler_);
        vec("scale", o->localScale_);
        if (j.contains("order")) {
            if (j["order"].is_number_integer()) o->sortingOrder = j["order"].get<int>();
            else p_.add(path, "order must be a whole number");
        }
        if (j.contains("visible")) {
            if (j["visible"].is_boolean()) o->visible = j["visible"].get<bool>();
            else p_.add(path, "visible must be true or false");
        }
        if (j.contains("sprite")) {
            const Json& s = j["sprite"];
            if (s.is_null()) {
            } else if (!s.is_string()) {
                p_.add(path, "sprite must be a sprite name \"Sheet[Region]\"");
            } else if (const Sprite* sp = doc_.assets->sprite(s.get<std::string>())) {
                o->sprite_ = sp;
            } else {
                p_.add(path, "no sprite named \"" + s.get<std::string>() + "\"");
            }
        }
        readComponents(j, *o, path);
        if (j.contains("scripts")) {
            if (!j["scripts"].is_object()) p_.add(path, "scripts must be an object {\"Class\": {fields}}");
            else pendingScripts_.emplace_back(o, &j["scripts"]);
        }
        if (j.contains("children")) {
            if (!j["children"].is_array()) p_.add(path, "children must be an array");
            else for (const Json& c : j["children"]) buildObject(c, o);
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
            o.collider_ = std::move(box);
            scene_.colliders_.push_back(&o);
        }
        if (j.contains("camera")) {
            const Json& c = j["camera"];
            auto cam = std::make_unique<Camera>();
            cam->owner = &o;
            if (!c.is_object()) p_.add(path, "camera must be an object");
            else {
                unknownKeys(c, {"fov", "near", "far"}, p_, path, "camera");
                if (c.contains("fov") && c["fov"].is_number()) cam->fieldOfViewDegrees = c["fov"].get<float>();
                if (c.contains("near") && c["near"].is_number()) cam->nearPlane = c["near"].get<float>();
                if (c.contains("far") && c["far"].is_number()) cam->farPlane = c["far"].get<float>();
            }
            o.camera_ = std::move(cam);
        }
        if (j.contains("canvas")) {
            const Json& c = j["canvas"];
            auto canvas = std::make_unique<UICanvas>();
            canvas->owner = &o;
            if (!c.is_object()) p_.add(path, "canvas must be an object");
            else {
                unknownKeys(c, {"mode", "planeDistance", "sortOrder", "camera"}, p_, path, "canvas");
                std::string mode = c.value("mode", std::string("overlay"));
                if (mode == "camera") canvas->mode = CanvasMode::Camera;
                else if (mode != "overlay") p_.add(path, "canvas mode must be \"overlay\" or \"camera\"");
                if (c.contains("planeDistance") && c["planeDistance"].is_number())
                    canvas->planeDistance = c["planeDistance"].get<float>();
                if (c.contains("sortOrder") && c["sortOrder"].is_number_integer())
                    canvas->sortOrder = c["sortOrder"].get<int>();
                if (c.contains("camera")) pendingCanvasCameras_.emplace_back(canvas.get(), c["camera"]);
            }
            if (canvas->mode == CanvasMode::Camera) scene_.cameraCanvases_.push_back(&o);
            o.canvas_ = std::move(canvas);
        }
        bool isUi = j.contains("rect") || j.contains("image") || j.contains("text") || j.contains("button");
        if (isUi) {
            auto r = std::make_unique<RectSize>();
            if (j.contains("rect")) {
                const Json& rj = j["rect"];
                if (rj.is_array() && rj.size() == 2 && rj[0].is_number() && rj[1].is_number()) {
                    r->width = rj[0].get<float>();
                    r->height = rj[1].get<float>();
                } else {
                    p_.add(path, "rect must be [width, height] in canvas pixels");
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
                if (c.contains("alpha") && c["alpha"].is_number()) img->setDisplayAlpha(c["alpha"].get<float>());
                if (c.contains("blocksTouches") && c["blocksTouches"].is_boolean())
                    img->blocksTouches = c["blocksTouches"].get<bool>();
            }
            o.image_ = std::move(img);
        } else if (o.sprite_ || j.contains("sprite")) {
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
                if (c.contains("size") && c["size"].is_number()) t->fontSize = c["size"].get<float>();
                if (c.contains("font")) {
                    if (c["font"].is_string() && doc_.assets->font(c["font"].get<std::string>()))
                        t->font = doc_.assets->font(c["font"].get<std::string>());
                    else
                        p_.add(path, "no font named " + c["font"].dump());
                }
                std::string align = c.value("align", std::string("center"));
                if (align == "left") t->align = TextAlign::Left;
                else if (align == "right") t->align = TextAlign::Right;
                else if (align != "center") p_.add(path, "text align must be left, center or right");
                if (c.contains("blocksTouches") && c["blocksTouches"].is_boolean())
                    t->blocksTouches = c["blocksTouches"].get<bool>();
                if (c.contains("trace") && c["trace"].is_boolean()) t->traced = c["trace"].get<bool>();
            }
            o.text_ = std::move(t);
        }
        if (j.contains("button")) {
            auto b = std::make_unique<UIButton>();
            b->owner = &o;
            o.button_ = std::move(b);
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
        if (j.contains("sound")) o.sound_ = std::make_unique<SoundSource>(&o);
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
                seen.insert(fieldName);
                std::string error;
                if (!f->load(*s, value, ctx, error)) p_.add(where + "." + fieldName, error + " (a " + f->type + " field)");
            }
            for (const FieldInfo& f : info->fields)
                if (f.kind == FieldKind::SceneSet && !seen.contains(f.name))
                    p_.add(where + "." + f.name, "scene-set " + f.type + " field is not set");
            checks_.emplace_back(s.get(), doc_.file + ": " + where);
            scene_.scripts_.push_back(s.get());
            o.scripts_.push_back(std::move(s));
        }
    }

    void bindButton(SceneObject& o, const Json& j) {
        UIButton& b = *o.button_;
        if (!j.is_object() || !j.contains("method") || !j["method"].is_string()) {
            p_.add(o.path(), "button must be {\"method\": \"Class.Method\", \"target\": PATH}");
            return;
        }
        unknownKeys(j, {"method", "target", "interactable"}, p_, o.path(), "button");
        if (j.contains("interactable") && j["interactable"].is_boolean()) b.interactable = j["interactable"].get<bool>();
        std::string binding = j["method"].get<std::string>();
        b.binding = binding;
        std::size_t dot = binding.find('.');
        if (dot == std::string::npos) {
            p_.add(o.path(), "button method must be \"Class.Method\", got \"" + binding + "\"");
            return;
        }
        std::string cls = binding.substr(0, dot), method = binding.substr(dot + 1);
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
        b.target = s;
        b.method = m;
    }

    void checkLookups() {
        for (auto& [canvas, j] : pendingCanvasCameras_) {
            SceneObject* cam = j.is_string() ? scene_.findPath(j.get<std::string>()) : nullptr;
            if (!cam || !cam->camera()) p_.add(canvas->owner->path(), "canvas camera " + j.dump() + " is not a camera object");
            else canvas->camera = cam;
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
        auto rank = [](SceneObject* e) {
            const UICanvas* c = e->enclosingCanvas();
            return std::pair(c && c->mode == CanvasMode::Overlay ? 1 : 0, c ? c->sortOrder : 0);
        };
        std::stable_sort(targets.begin(), targets.end(),
                         [&](SceneObject* a, SceneObject* b) { return rank(a) < rank(b); });
        scene_.uiTouchTargets_ = std::move(targets);

        for (Script* s : scene_.scripts_) {
            const ClassInfo& info = s->classInfo();
            for (const std::string& tag : info.tags)
                if (!scene_.findWithTag(tag))
                    p_.add(s->owner().path() + ": " + info.name,
                           "looks up tag \"" + tag + "\", which no object carries");
            for (const std::string& rel : info.paths)
                if (!resolveRelative(&s->owner(), rel))
                    p_.add(s->owner().path() + ": " + info.name,
                           "looks up \"" + rel + "\" from its object, which the scene lacks");
        }
    }

    const SceneDocument& doc_;
    const ScriptRegistry& registry_;
    Scene& scene_;
    Problems p_;
    std::vector<std::pair<SceneObject*, const Json*>> pendingScripts_;
    std::vector<std::pair<SceneObject*, const Json*>> pendingButtons_;
    std::vector<std::pair<UICanvas*, Json>> pendingCanvasCameras_;
    std::vector<SceneObject*> uiElements_;
    std::vector<std::pair<Script*, std::string>> checks_;
};

std::unique_ptr<Scene> buildScene(const SceneDocument& doc, const ScriptRegistry& registry, SceneHost& host) {
    auto scene = std::make_unique<Scene>(host, doc.assets);
    std::vector<std::string> problems = doc.problems;
    SceneBuilder(doc, registry, *scene, problems).build();
    if (!problems.empty()) throw SceneError(problems);
    return scene;
}

}  // namespace engine
