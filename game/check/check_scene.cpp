#include "game/check/check_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "engine/fields.h"
#include "engine/scene.h"
#include "game/core/game_manager.h"
#include "game/core/touch_manager.h"
#include "game/inventory/item_return.h"
#include "game/inventory/item_bar.h"
#include "game/puzzles/book_torch_hand.h"
#include "game/puzzles/code_lock.h"
#include "game/puzzles/keys.h"
#include "game/puzzles/password_box.h"
#include "game/puzzles/shelf.h"
#include "game/puzzles/wire_poles.h"
#include "game/room/close_up.h"
#include "game/room/layout.h"
#include "game/room/passage.h"
#include "game/story/coin_box.h"
#include "game/story/menu.h"
#include "game/story/title.h"
#include "game/story/video.h"

using namespace engine;

namespace scenecheck {

namespace {

// The tags that must each be carried by exactly one object of the scene: every tag a class
// description's lookup finds its object by (its own lookups and the singletons it reaches),
// in the order the classes declare them, and the turning buttons this checker compares.
std::vector<std::string> requiredTags(const ScriptRegistry& registry) {
    std::vector<std::string> tags;
    auto add = [&](const std::string& t) {
        if (std::find(tags.begin(), tags.end(), t) == tags.end()) tags.push_back(t);
    };
    for (const auto& c : registry.classes())
        for (const LookupInfo& l : c->lookups)
            if (l.how.by == Lookup::By::Tag) add(l.how.key);
    for (const char* t : {"left", "right"}) add(t);
    return tags;
}

// Where the passage puts the camera: the room's centre, and the inner room.
using game::room::kInnerRoomCamera;
using game::room::kInnerRoomYaw;
using game::room::kRoomCamera;

class Report {
public:
    Report(std::vector<std::string>& out, std::string file) : out_(out), file_(std::move(file)) {}
    void scene(const std::string& message) { out_.push_back(file_ + ": " + message); }
    void at(const std::string& path, const std::string& message) { out_.push_back(file_ + ": " + path + ": " + message); }
    void at(const SceneObject& o, const std::string& message) { at(o.path(), message); }
    // "file: /path: Class.field: message", the loader's form.
    void field(const Script& s, const std::string& field, const std::string& message) {
        at(s.owner(), s.classInfo().name + "." + field + ": " + message);
    }

private:
    std::vector<std::string>& out_;
    std::string file_;
};

std::string quoted(const Sprite* s) { return s ? "\"" + s->name + "\"" : "no sprite"; }
std::string pathOf(const SceneObject* o) { return o ? o->path() : "nothing"; }

template <class T>
std::vector<T*> scriptsOf(const Scene& scene) {
    std::vector<T*> out;
    for (Script* s : scene.scripts())
        if (auto* t = dynamic_cast<T*>(s)) out.push_back(t);
    return out;
}

template <class T>
T* scriptOnTag(const Scene& scene, const char* tag) {
    SceneObject* o = scene.findWithTag(tag);
    return o ? o->script<T>() : nullptr;
}

// ---- tags ---------------------------------------------------------------------------

void collectTags(const Json& o, const std::string& parent, std::map<std::string, std::vector<std::string>>& tags) {
    if (!o.is_object()) return;
    std::string name = o.contains("name") && o["name"].is_string() ? o["name"].get<std::string>() : "";
    std::string path = parent + "/" + name;
    if (o.contains("tag") && o["tag"].is_string()) tags[o["tag"].get<std::string>()].push_back(path);
    if (o.contains("children") && o["children"].is_array())
        for (const Json& c : o["children"]) collectTags(c, path, tags);
}

// Read from the file itself, so that it also runs when the scene does not build.
void checkTags(const SceneDocument& doc, const ScriptRegistry& registry, const std::vector<std::string>& loaderProblems,
               Report& r) {
    std::map<std::string, std::vector<std::string>> tags;
    if (doc.json.is_object() && doc.json.contains("objects") && doc.json["objects"].is_array())
        for (const Json& o : doc.json["objects"]) collectTags(o, "", tags);
    for (const std::string& tag : requiredTags(registry)) {
        auto it = tags.find(tag);
        if (it == tags.end()) {
            r.scene("tag \"" + tag + "\" is carried by no object; the game needs exactly one");
            continue;
        }
        const std::vector<std::string>& paths = it->second;
        if (paths.size() < 2) continue;
        std::string loaderSays = "tag \"" + tag + "\" is also carried by";
        bool reported = std::any_of(loaderProblems.begin(), loaderProblems.end(),
                                    [&](const std::string& p) { return p.find(loaderSays) != std::string::npos; });
        if (reported) continue;
        for (std::size_t i = 1; i < paths.size(); ++i)
            r.at(paths[i], "tag \"" + tag + "\" is also carried by " + paths[0] + "; it must name exactly one object");
    }
}

// ---- shared sprites and objects -------------------------------------------------------

void checkWallDoorSprites(const Scene& scene, Report& r) {
    const SceneObject* door = scene.findWithTag("wallDoor");
    if (!door) return;
    // The code lock opens its close-up only while the door shows `locked`.
    for (Pwlock* p : scriptsOf<Pwlock>(scene))
        if (p->locked != door->sprite())
            r.field(*p, "locked", "is " + quoted(p->locked) + ", but the wall door " + door->path() + " starts on " +
                                      quoted(door->sprite()) + "; the code lock would never open");
}

void checkPoles(const Scene& scene, Report& r) {
    const Sprite* Wire::*wireUp[] = {&Wire::pole1u, &Wire::pole2u, &Wire::pole3u, &Wire::pole4u};
    const Sprite* Pole::*rows[4][3] = {{&Pole::pole1b, &Pole::pole1m, &Pole::pole1u},
                                       {&Pole::pole2b, &Pole::pole2m, &Pole::pole2u},
                                       {&Pole::pole3b, &Pole::pole3m, &Pole::pole3u},
                                       {&Pole::pole4b, &Pole::pole4m, &Pole::pole4u}};
    for (Wire* w : scriptsOf<Wire>(scene)) {
        for (int i = 0; i < 4; ++i) {
            std::string name = "pole" + std::to_string(i + 1);
            const SceneObject* o = resolveRelative(&w->owner(), "../pole/" + name);
            const Pole* pole = o ? o->script<Pole>() : nullptr;
            if (!pole) continue;
            // Each pole cycles through its own row only: that row's upper sprite is the one
            // the wire puts on it.
            if (w->*wireUp[i] != pole->*rows[i][2])
                r.field(*w, name + "u",
                        "is " + quoted(w->*wireUp[i]) + ", but " + o->path() + " takes " + quoted(pole->*rows[i][2]) +
                            " as its upper sprite; they must be the same sprite");
        }
    }
    for (Pole* p : scriptsOf<Pole>(scene)) {
        const std::string& name = p->owner().name();
        if (name.size() != 5 || name.compare(0, 4, "pole") != 0 || name[4] < '1' || name[4] > '4') continue;
        int i = name[4] - '1';
        const Sprite* start = p->owner().sprite();
        if (start != p->*rows[i][0] && start != p->*rows[i][1] && start != p->*rows[i][2])
            r.at(p->owner(), "starts on " + quoted(start) + ", none of its Pole." + name + "b/m/u sprites; it would never move");
    }
}

void checkKeys(const Scene& scene, Report& r) {
    bool squareKeyHung = false;
    bool anyHook = false;
    for (Obj_key* k : scriptsOf<Obj_key>(scene)) {
        anyHook = true;
        const SceneObject& hook = k->owner();
        const Sprite* start = hook.sprite();
        if (start != k->empty && start != k->k1 && start != k->k2 && start != k->k3 && start != k->k4)
            r.at(hook, "starts on " + quoted(start) + ", none of its Obj_key sprites (empty, k1 to k4)");
        if (start && start == k->k3) squareKeyHung = true;
        // The copy tagged like the hook's name shows the hook a second time.
        const std::string& name = hook.name();
        if (name == "key1" || name == "key2" || name == "key3" || name == "key4") {
            const SceneObject* copy = scene.findWithTag(name);
            if (copy && copy->sprite() != start)
                r.at(*copy, "shows " + quoted(copy->sprite()) + " at the start, but the hook " + hook.path() +
                                " it copies shows " + quoted(start));
        }
    }
    if (anyHook && !squareKeyHung)
        r.scene("no keyholder hook starts on its k3 sprite: nothing else gives the square key");
}

void checkPasswordBox(const Scene& scene, Report& r) {
    for (Obj_PWBox_unlock* u : scriptsOf<Obj_PWBox_unlock>(scene)) {
        const SceneObject* skin = resolveRelative(&u->owner(), "../skin");
        if (skin && !(skin->sprite() && skin->sprite()->name == "PW_Box[Alpha]"))
            r.at(*skin, "starts on " + quoted(skin->sprite()) +
                            "; the unlock control opens the box only from the sprite named \"PW_Box[Alpha]\"");
        const SceneObject* b = resolveRelative(&u->owner(), "../button");
        const Obj_PWBox_button* button = b ? b->script<Obj_PWBox_button>() : nullptr;
        auto nobolt = [](const Sprite* s) { return s && s->name == "PW_Box[NoBolt2]"; };
        if (!nobolt(u->open) && !(button && (nobolt(button->up) || nobolt(button->down))))
            r.field(*u, "open", "neither it nor the push button's up or down sprite is named \"PW_Box[NoBolt2]\"; "
                                "the box can never be unlocked");
    }
    const char* copyTags[] = {"no1", "no2", "no3", "no4"};
    for (Obj_PWBox_no* w : scriptsOf<Obj_PWBox_no>(scene)) {
        const SceneObject& wheel = w->owner();
        const Sprite* digits[] = {w->n0, w->n1, w->n2, w->n3, w->n4, w->n5, w->n6, w->n7, w->n8, w->n9};
        const Sprite* start = wheel.sprite();
        if (std::find(std::begin(digits), std::end(digits), start) == std::end(digits))
            r.at(wheel, "starts on " + quoted(start) + ", none of its Obj_PWBox_no digits; it would never turn");
        for (const char* tag : copyTags) {
            if (wheel.name() != tag) continue;
            const SceneObject* copy = scene.findWithTag(tag);
            if (copy && copy->sprite() != start)
                r.at(*copy, "shows " + quoted(copy->sprite()) + " at the start, but the wheel " + wheel.path() +
                                " it copies shows " + quoted(start));
        }
    }
}

void checkStartingSprites(const Scene& scene, Report& r) {
    for (obj_flashlight* t : scriptsOf<obj_flashlight>(scene))
        if (t->owner().sprite() != t->flashlight)
            r.field(*t, "flashlight", "is " + quoted(t->flashlight) + ", but the torch starts on " +
                                          quoted(t->owner().sprite()) + "; it would never open");
    for (hand* h : scriptsOf<hand>(scene))
        if (h->owner().sprite() != h->hand1)
            r.field(*h, "hand1", "is " + quoted(h->hand1) + ", but the hand starts on " +
                                     quoted(h->owner().sprite()) + "; it would never give the weird key");
    for (obj_donateBox* b : scriptsOf<obj_donateBox>(scene)) {
        const SceneObject* copy = scene.findWithTag("donateBox");
        if (copy && copy->sprite() != b->locked)
            r.at(*copy, "shows " + quoted(copy->sprite()) + " at the start, but the coin box it copies starts on " +
                            quoted(b->locked));
    }
}

void checkGameManagerShares(const Scene& scene, Report& r) {
    GameManager* gm = scriptOnTag<GameManager>(scene, "GameManager");
    if (!gm) return;
    std::string gmPath = gm->owner().path();
    auto sameBlocker = [&](const Script& s, SceneObject* blocker) {
        if (blocker != gm->CamBlocker)
            r.field(s, "CamBlocker", "is " + pathOf(blocker) + ", but the touch blocker GameManager.CamBlocker is " +
                                         pathOf(gm->CamBlocker) + "; they must be the same object");
    };
    for (PlayVideo* p : scriptsOf<PlayVideo>(scene)) sameBlocker(*p, p->CamBlocker);
    for (obj_donateBox* b : scriptsOf<obj_donateBox>(scene)) sameBlocker(*b, b->CamBlocker);

    for (muteButton* m : scriptsOf<muteButton>(scene))
        if (m->text != gm->muteText)
            r.field(*m, "text", "is " + pathOf(m->text ? &m->text->owner() : nullptr) + ", but GameManager.muteText (" +
                                    gmPath + ") is " + pathOf(gm->muteText ? &gm->muteText->owner() : nullptr) +
                                    "; they must be the same label");

    auto canvasPath = [](const UICanvas* c) { return pathOf(c ? &c->owner() : nullptr); };
    for (startButton* s : scriptsOf<startButton>(scene)) {
        if (s->StartCanvas != gm->StartCanvas)
            r.field(*s, "StartCanvas", "is " + canvasPath(s->StartCanvas) + ", but GameManager.StartCanvas is " +
                                           canvasPath(gm->StartCanvas) + "; they must be the same canvas");
        if (s->VideoCanvas != gm->VideoCanvas)
            r.field(*s, "VideoCanvas", "is " + canvasPath(s->VideoCanvas) + ", but GameManager.VideoCanvas is " +
                                           canvasPath(gm->VideoCanvas) + "; they must be the same canvas");
    }
}

void checkBlackScreens(const Scene& scene, Report& r) {
    auto holds = [&](const Script& s, const UIImage* image, const UICanvas* canvas) {
        if (image && canvas && image->owner().enclosingCanvas() != canvas)
            r.field(s, "blackScreen", image->owner().path() + " does not lie on BlackCanvas " + canvas->owner().path() +
                                          ", which is shown for the fade");
    };
    for (PlayVideo* p : scriptsOf<PlayVideo>(scene)) holds(*p, p->blackScreen, p->BlackCanvas);
    for (obj_donateBox* b : scriptsOf<obj_donateBox>(scene)) holds(*b, b->blackScreen, b->BlackCanvas);
}

void checkTurningButtons(const Scene& scene, Report& r) {
    const SceneObject* left = scene.findWithTag("left");
    const SceneObject* right = scene.findWithTag("right");
    auto same = [&](const Script& s, const char* field, const UIButton* b, const SceneObject* tagged, const char* tag) {
        if (!tagged || !tagged->button()) return;
        if (b != tagged->button())
            r.field(s, field, "is " + pathOf(b ? &b->owner() : nullptr) + ", but the turning button tagged \"" + tag +
                                  "\" is " + tagged->path());
    };
    for (wallDoor* d : scriptsOf<wallDoor>(scene)) {
        same(*d, "leftButton", d->leftButton, left, "left");
        same(*d, "rightButton", d->rightButton, right, "right");
    }
    for (roomBack* b : scriptsOf<roomBack>(scene)) {
        same(*b, "leftButton", b->leftButton, left, "left");
        same(*b, "rightButton", b->rightButton, right, "right");
    }
}

void checkVideoStart(const Scene& scene, Report& r) {
    // Playback starts in the creation step: an object active from the start plays the
    // introductory clip behind the title screen.
    for (PlayVideo* p : scriptsOf<PlayVideo>(scene))
        if (p->owner().activeInHierarchy())
            r.at(p->owner(), "PlayVideo is active at the start; its clip would play behind the title screen");
}

// Keeps an object's local transform, active flag and sprite, and puts them back.
class Saved {
public:
    explicit Saved(SceneObject* o)
        : o_(o), position_(o->localPosition()), euler_(o->localEulerAngles()), active_(o->activeSelf()),
          sprite_(o->sprite()) {}
    ~Saved() {
        o_->setLocalPosition(position_);
        o_->setLocalEulerAngles(euler_);
        o_->setActive(active_);
        o_->setSprite(sprite_);
    }
    Saved(const Saved&) = delete;
    Saved& operator=(const Saved&) = delete;

private:
    SceneObject* o_;
    Vec3 position_, euler_;
    bool active_;
    const Sprite* sprite_;
};

// ---- canvases shown over play ------------------------------------------------------------

// The title, the clips' canvas, the menu and the black screens stand over the room and the
// HUD while they show: each takes every touch on the view, or a touch it leaves open reaches
// what lies beneath (the turning buttons behind the open menu, the room behind the title).
void checkCanvasesOverPlay(Scene& scene, Report& r) {
    std::vector<std::pair<const UICanvas*, std::string>> canvases;  // each once, with who shows it
    auto add = [&](const Script& s, const char* field, const UICanvas* c) {
        if (!c) return;
        for (const auto& known : canvases)
            if (known.first == c) return;
        canvases.push_back({c, s.classInfo().name + "." + field});
    };
    for (GameManager* g : scriptsOf<GameManager>(scene)) {
        add(*g, "StartCanvas", g->StartCanvas);
        add(*g, "VideoCanvas", g->VideoCanvas);
        add(*g, "MenuCanvas", g->MenuCanvas);
    }
    for (startButton* b : scriptsOf<startButton>(scene)) add(*b, "BlackCanvas", b->BlackCanvas);
    for (PlayVideo* p : scriptsOf<PlayVideo>(scene)) add(*p, "BlackCanvas", p->BlackCanvas);
    for (obj_donateBox* b : scriptsOf<obj_donateBox>(scene)) add(*b, "BlackCanvas", b->BlackCanvas);

    const Viewport& vp = scene.host().viewport;
    for (const auto& [canvas, shownBy] : canvases) {
        SceneObject* self = &canvas->owner();
        // Each alone over play: the others as they are while playing, hidden.
        std::vector<std::unique_ptr<Saved>> saved;
        for (const auto& other : canvases) {
            saved.push_back(std::make_unique<Saved>(&other.first->owner()));
            other.first->owner().setActive(other.first == canvas);
        }
        std::map<std::string, int> open;  // what a touch reaches instead, and how often
        const int columns = 9, rows = 16;
        for (int i = 0; i < columns; ++i)
            for (int j = 0; j < rows; ++j) {
                float x = vp.x + (i + 0.5f) * vp.width / columns;
                float y = vp.y + (j + 0.5f) * vp.height / rows;
                SceneObject* e = scene.uiElementAt(x, y);
                const SceneObject* up = e;
                while (up && up != self) up = up->parent();
                if (!up) ++open[e ? e->path() : "the room"];
            }
        if (open.empty()) continue;
        int total = 0;
        std::string list;
        for (const auto& [what, n] : open) {
            total += n;
            list += (list.empty() ? "" : ", ") + what;
        }
        r.at(*self, "shown over play (" + shownBy + "), it leaves " + std::to_string(total) + " of " +
                        std::to_string(columns * rows) + " points of the view to what lies beneath: " + list +
                        " (a full-screen image that blocks touches, beneath its buttons, takes them)");
    }
}

// ---- touchable objects ----------------------------------------------------------------

bool isTouchMessage(const std::string& name) {
    return name == "OnTouchDown" || name == "OnTouchUp" || name == "OnTouchStay" || name == "OnTouchExit";
}

std::string layerList(std::uint32_t mask) {
    std::string s;
    for (int i = 0; i < 32; ++i)
        if (mask & (1u << i)) s += (s.empty() ? "" : ", ") + std::to_string(i);
    return s.empty() ? "none" : s;
}

struct TouchSetup {
    bool found = false;
    std::uint32_t mask = 0;
    SceneObject* camera = nullptr;  // the camera the touch rays start from
};

TouchSetup touchSetup(const Scene& scene) {
    TouchSetup t;
    for (TouchManager* m : scriptsOf<TouchManager>(scene)) {
        t.found = true;
        t.mask |= m->touchInputMask.bits;
        if (!t.camera && m->owner().camera()) t.camera = &m->owner();
    }
    return t;
}

void checkTouchable(const Scene& scene, const TouchSetup& touch, Report& r) {
    if (!touch.found) {
        r.scene("no object carries TouchManager: no touch reaches the room");
        return;
    }
    std::string maskText = "TouchManager.touchInputMask selects layers " + layerList(touch.mask);
    auto reachable = [&](const SceneObject& o, const std::string& what) {
        if (!o.collider())
            r.at(o, what + " but has no box collider; no touch ray can hit it");
        else if (!(touch.mask & (1u << o.layer())))
            r.at(o, what + " but is on layer " + std::to_string(o.layer()) + "; " + maskText);
    };
    // Handlers that UI buttons call are reached by presses, not by touch rays.
    std::set<std::pair<const Script*, const MethodInfo*>> pressed;
    for (const SceneObject* o : scene.objects())
        if (const UIButton* b = o->button(); b && b->target && b->method) pressed.insert({b->target, b->method});
    for (const SceneObject* o : scene.objects()) {
        std::string handlers;
        for (const auto& s : o->scripts())
            for (const MethodInfo& m : s->classInfo().methods)
                if (isTouchMessage(m.name) && !(m.bindable && pressed.contains({s.get(), &m})))
                    handlers += (handlers.empty() ? "" : ", ") + s->classInfo().name + "." + m.name;
        if (!handlers.empty()) reachable(*o, "handles " + handlers);
    }
    if (GameManager* gm = scriptOnTag<GameManager>(scene, "GameManager"); gm && gm->CamBlocker)
        reachable(*gm->CamBlocker, "is the touch blocker (GameManager.CamBlocker)");
}

// ---- the item bar strip -----------------------------------------------------------------


struct Slot {
    SceneObject* object = nullptr;
    float x = 0, y = 0, w = 0, h = 0;
    bool contains(float px, float py) const { return px >= x && px <= x + w && py >= y && py <= y + h; }
};

std::string slotList(const std::vector<Slot>& slots, const std::set<std::size_t>& which) {
    std::vector<std::size_t> v(which.begin(), which.end());
    std::string s;
    for (std::size_t i = 0; i < v.size();) {
        std::size_t j = i;
        while (j + 1 < v.size() && v[j + 1] == v[j] + 1) ++j;
        s += (s.empty() ? "" : ", ") + slots[v[i]].object->name();
        if (j > i) s += "-" + slots[v[j]].object->name();
        i = j + 1;
    }
    return (v.size() == 1 ? "slot " : "slots ") + s;
}

struct CloseUp {
    const char* tag;
    Vec3 open;
};
const CloseUp kCloseUps[] = {{"obj_keyholder", kKeyholderOpen},
                             {"obj_PW_box", kPWBoxOpen},
                             {"obj_pwlock", kPwlockOpen},
                             {"obj_plant", kPlantOpen},
                             {"obj_donateBox", kDonateBoxOpen}};

// Something the game brings before the camera at one wall: a close-up view, a shelf find
// behind its open door, the password box's key in its open box.
struct Opening {
    std::string what;                  // "/CloseUps/PlantView open"
    std::vector<SceneObject*> moved;   // kept and put back around `arrange`
    std::function<void()> arrange;
    float wall = 0;
};

// The wall (rig yaw) that a point in the room lies before, seen from the room's centre.
float wallOf(Vec3 p) {
    Vec3 d = p - kRoomCamera;
    float yaw = std::atan2(d.x, d.z) * 180.0f / 3.14159265358979f;
    float wall = std::round(yaw / 90.0f) * 90.0f;
    return wall < 0 ? wall + 360 : (wall >= 360 ? wall - 360 : wall);
}

std::string wallName(float yaw) {
    int y = static_cast<int>(std::lround(yaw)) % 360;
    const char* names[] = {"+z", "+x", "-z", "-x"};
    return std::string("the ") + names[y / 90] + " wall";
}

// ---- controls on the screen ---------------------------------------------------------------

// The smallest side a control's hit area may have, in reference-screen pixels (1080x1920):
// about 24 CSS pixels on a phone 393 CSS pixels wide, the least a fingertip hits reliably.
constexpr float kMinTouchSide = 66;
// Rects that meet along an edge, or cross by less than this (reference pixels), do not
// overlap.
constexpr float kOverlapSlack = 2;

struct ScreenRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    ScreenRect meet(const ScreenRect& o) const {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
    bool holds(const ScreenRect& o, float slack) const {
        return o.x0 >= x0 - slack && o.y0 >= y0 - slack && o.x1 <= x1 + slack && o.y1 <= y1 + slack;
    }
};

// In every view the game shows in play (each wall with nothing open, with each close-up or
// find, with each item shown, over each of those too), the controls a touch reaches: the
// objects whose scripts handle touches, where a touch ray reaches them, and the HUD's
// buttons and the banner. Three rules over them:
// - no two overlap on the screen (one drawn wholly inside another and nearer the camera, as
//   a find in its open compartment or the key in the open box, is a part of it);
// - none lies under a turning arrow (a press of the arrow would reach it too, as UI buttons
//   do not stop the touch ray);
// - every hit area is at least kMinTouchSide reference pixels a side;
// and two ways back (a close-up's or a shown item's return control, the inner room's way
// out) never overlap, not even one dimmed under the other's backdrop.
class ControlsCheck {
public:
    ControlsCheck(Scene& scene, const TouchSetup& touch, Report& r) : scene_(scene), touch_(touch), r_(r) {
        std::set<std::pair<const Script*, const MethodInfo*>> pressed;
        for (const SceneObject* o : scene.objects())
            if (const UIButton* b = o->button(); b && b->target && b->method) pressed.insert({b->target, b->method});
        for (SceneObject* o : scene.objects()) {
            if (!o->collider()) continue;
            bool handles = false;
            for (const auto& s : o->scripts())
                for (const MethodInfo& m : s->classInfo().methods)
                    handles = handles || (isTouchMessage(m.name) && !(m.bindable && pressed.contains({s.get(), &m})));
            if (handles) touchables_.push_back(o);
            if (handles && (o->script<Obj_return>() || o->script<ItemReturn>() || o->script<Obj_PWBox_return>() ||
                            o->script<obj_pwlock_return>() || o->script<roomBack>()))
                returns_.insert(o);
        }
        // The canvases that stand over play only for a while (title, clips, menu, black
        // screens) are not shown in play.
        for (GameManager* g : scriptsOf<GameManager>(scene))
            for (UICanvas* c : {g->StartCanvas, g->VideoCanvas, g->MenuCanvas})
                if (c) overPlay_.insert(&c->owner());
        for (startButton* b : scriptsOf<startButton>(scene))
            if (b->BlackCanvas) overPlay_.insert(&b->BlackCanvas->owner());
        for (PlayVideo* p : scriptsOf<PlayVideo>(scene))
            if (p->BlackCanvas) overPlay_.insert(&p->BlackCanvas->owner());
        for (obj_donateBox* b : scriptsOf<obj_donateBox>(scene))
            if (b->BlackCanvas) overPlay_.insert(&b->BlackCanvas->owner());
    }

    // One view as the scene stands now; `inner`: the camera is in the inner room, where the
    // turning buttons are hidden.
    void view(const std::string& label, bool inner) {
        SceneObject* camera = touch_.camera ? touch_.camera : scene_.viewCamera();
        if (!camera || !camera->camera()) return;
        std::vector<std::unique_ptr<Saved>> saved;
        for (SceneObject* c : overPlay_) {
            saved.push_back(std::make_unique<Saved>(c));
            c->setActive(false);
        }
        const std::uint32_t mask = touch_.found ? touch_.mask : ~0u;
        const float k = scene_.host().viewport.scale();
        std::vector<Control> shown;
        backdrops_ = backdrops(*camera);
        for (SceneObject* o : touchables_) {
            if (!o->activeInHierarchy() || !(mask & (1u << o->layer()))) continue;
            float depth = 0;
            std::optional<ScreenRect> rect = colliderRect(*camera, *o, &depth);
            if (!rect || rect->meet(viewRect()).empty()) continue;
            Control c{o, *rect, false, false, depth};
            if (onShowAnywhere(*camera, c, mask)) shown.push_back(c);
        }
        for (SceneObject* o : scene_.objects()) {
            const UIButton* b = o->button();
            const UICanvas* canvas = o->enclosingCanvas();
            if (!b || !canvas || canvas->mode != CanvasMode::Overlay || !o->activeInHierarchy()) continue;
            bool arrow = o->tag() == "left" || o->tag() == "right";
            if (arrow && inner) continue;  // the passage hides them in the inner room
            float x, y, w, h;
            if (!scene_.uiScreenRect(*o, x, y, w, h)) continue;
            shown.push_back({o, {x, y, x + w, y + h}, true, arrow, 0});
        }
        // The banner as the game asks for it at every start: across the top.
        ads::BannerState& banner = scene_.host().banner;
        const ads::BannerState before = banner;
        banner.shown = true;
        banner.position = ads::AdPosition::Top;
        if (float x, y, w, h; scene_.bannerScreenRect(x, y, w, h))
            shown.push_back({nullptr, {x, y, x + w, y + h}, true, false, 0});
        banner = before;

        for (const Control& c : shown) {
            float w = c.rect.width() / k, h = c.rect.height() / k;
            if (!c.object || (w >= kMinTouchSide && h >= kMinTouchSide)) continue;
            auto it = small_.find(c.object);
            if (it == small_.end()) {
                smallOrder_.push_back(c.object);
                small_[c.object] = {w, h, label};
            } else if (std::min(w, h) < std::min(it->second.w, it->second.h)) {
                it->second = {w, h, label};
            }
        }
        // The ways back drawn in this view, dimmed or not: wherever a touch ray reaches them.
        std::vector<Control> ways;
        for (SceneObject* o : touchables_) {
            if (!returns_.contains(o) || !o->activeInHierarchy() || !(mask & (1u << o->layer()))) continue;
            std::optional<ScreenRect> rect = colliderRect(*camera, *o, nullptr);
            if (!rect) continue;
            Control c{o, *rect, false, false, 0};
            if (anyPoint(c.rect, [&](float x, float y) { return reaches(*camera, o, x, y, mask); }))
                ways.push_back(c);
        }
        const float slack = kOverlapSlack * k;
        for (std::size_t i = 0; i < ways.size(); ++i)
            for (std::size_t j = i + 1; j < ways.size(); ++j) {
                ScreenRect m = ways[i].rect.meet(ways[j].rect);
                if (m.width() > slack && m.height() > slack)
                    note(returnsOverlap_, name(ways[i]), name(ways[j]), label);
            }
        for (std::size_t i = 0; i < shown.size(); ++i)
            for (std::size_t j = 0; j < shown.size(); ++j) {
                if (i == j) continue;
                const Control& a = shown[i];
                const Control& b = shown[j];
                if (a.arrow) {
                    if (!b.arrow && overlaps(*camera, a, b, mask))
                        note(underArrow_, name(b), name(a), label);
                } else if (!b.arrow && i < j && overlaps(*camera, a, b, mask)) {
                    note(overlapping_, name(a), name(b), label);
                }
            }
    }

    void report() {
        for (const SceneObject* o : smallOrder_) {
            const Small& s = small_[o];
            r_.at(*o, "takes touches over " + whole(s.w) + "x" + whole(s.h) + " reference pixels " + s.label +
                          "; a control's hit area must be at least " + whole(kMinTouchSide) +
                          " a side (a larger collider than its art where the art is small)");
        }
        for (const auto& [pair, label] : overlapping_.order)
            r_.at(pair.first, "overlaps " + pair.second + " on the screen " + label +
                                  "; two controls must not overlap");
        for (const auto& [pair, label] : returnsOverlap_.order)
            r_.at(pair.first, "overlaps the other way back " + pair.second + " on the screen " + label +
                                  "; two return controls must not stand in one place");
        for (const auto& [pair, label] : underArrow_.order)
            r_.at(pair.first, "lies under the turning arrow " + pair.second + " " + label +
                                  "; a press of the arrow would reach it too");
    }

private:
    struct Control {
        SceneObject* object;  // null: the banner
        ScreenRect rect;
        bool ui;              // an overlay button or the banner: drawn over everything
        bool arrow;           // a turning button
        float depth;          // before the camera (0 for the UI)
    };
    struct Small {
        float w = 0, h = 0;
        std::string label;
    };
    // Each finding once, in the first view it shows in.
    struct Findings {
        std::set<std::pair<std::string, std::string>> seen;
        std::vector<std::pair<std::pair<std::string, std::string>, std::string>> order;
    };

    static std::string whole(float v) { return std::to_string(static_cast<int>(std::lround(v))); }
    static std::string name(const Control& c) { return c.object ? c.object->path() : "the banner"; }

    static void note(Findings& f, const std::string& a, const std::string& b, const std::string& label) {
        if (f.seen.insert({a, b}).second && !f.seen.contains({b, a})) f.order.push_back({{a, b}, label});
    }

    ScreenRect viewRect() const {
        const Viewport& vp = scene_.host().viewport;
        return {vp.x, vp.y, vp.x + vp.width, vp.y + vp.height};
    }

    // A world point on the screen (x, y in pixels, z its depth before the camera), also
    // beyond the view's edges; none behind the near plane.
    std::optional<Vec3> project(const SceneObject& camera, Vec3 world) const {
        const Viewport& vp = scene_.host().viewport;
        const Camera& cam = *camera.camera();
        Vec3 v = camera.worldRotation().transposed() * (world - camera.position());
        if (v.z <= cam.nearPlane) return std::nullopt;
        float t = tanHalfFov(cam.fieldOfViewDegrees);
        float nx = v.x / (v.z * t * (vp.width / vp.height)), ny = v.y / (v.z * t);
        return Vec3{vp.x + (nx + 1) / 2 * vp.width, vp.y + (ny + 1) / 2 * vp.height, v.z};
    }

    // The screen rect around some world points; none when one is behind the camera.
    std::optional<ScreenRect> around(const SceneObject& camera, const std::vector<Vec3>& points, float* depth) const {
        ScreenRect r{1e30f, 1e30f, -1e30f, -1e30f};
        float nearest = 1e30f;
        for (Vec3 p : points) {
            std::optional<Vec3> s = project(camera, p);
            if (!s) return std::nullopt;
            r.x0 = std::min(r.x0, s->x);
            r.y0 = std::min(r.y0, s->y);
            r.x1 = std::max(r.x1, s->x);
            r.y1 = std::max(r.y1, s->y);
            nearest = std::min(nearest, s->z);
        }
        if (depth) *depth = nearest;
        return r;
    }

    // The screen rect of a collider's box: its eight corners projected.
    std::optional<ScreenRect> colliderRect(const SceneObject& camera, const SceneObject& o, float* depth) const {
        const BoxCollider& box = *o.collider();
        std::vector<Vec3> corners;
        for (int i = 0; i < 8; ++i)
            corners.push_back(o.transformPoint({box.center.x + (i & 1 ? 0.5f : -0.5f) * box.size.x,
                                                box.center.y + (i & 2 ? 0.5f : -0.5f) * box.size.y,
                                                box.center.z + (i & 4 ? 0.5f : -0.5f) * box.size.z}));
        return around(camera, corners, depth);
    }

    // The backdrops drawn in the room (pictures over the whole view: a close-up's or a
    // shown item's), each with its depth.
    struct Picture {
        const SceneObject* object;
        ScreenRect rect;
        float depth;
    };
    std::vector<Picture> backdrops(const SceneObject& camera) const {
        std::vector<Picture> out;
        for (const SceneObject* o : scene_.objects()) {
            const Sprite* s = o->sprite();
            if (!o->spriteRenderer || !s || !o->visible || !o->activeInHierarchy()) continue;
            float w = s->widthPixels / s->pixelsPerUnit, h = s->heightPixels / s->pixelsPerUnit;
            std::vector<Vec3> corners;
            for (int i = 0; i < 4; ++i)
                corners.push_back(o->transformPoint({(i & 1 ? 0.5f : -0.5f) * w, (i & 2 ? 0.5f : -0.5f) * h, 0}));
            float depth = 0;
            std::optional<ScreenRect> r = around(camera, corners, &depth);
            if (r && r->holds(viewRect(), 0)) out.push_back({o, *r, depth});
        }
        return out;
    }

    static bool related(const SceneObject* a, const SceneObject* b) {
        for (const SceneObject* o = a; o; o = o->parent())
            if (o == b) return true;
        for (const SceneObject* o = b; o; o = o->parent())
            if (o == a) return true;
        return false;
    }

    // A control lies under a backdrop of another family, nearer the camera: the room under
    // an open close-up's, a close-up under a shown item's. It is dimmed out there and not on
    // show, though a touch may still reach it.
    bool dimmed(const Control& c) const {
        for (const Picture& p : backdrops_)
            if (p.depth < c.depth && !related(p.object, c.object)) return true;
        return false;
    }

    // Points a few pixels apart over a rect, inside the view.
    template <class F>
    bool anyPoint(const ScreenRect& rect, F&& f) const {
        ScreenRect r = rect.meet(viewRect());
        if (r.empty()) return false;
        const int n = 7;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (f(r.x0 + (i + 0.5f) * r.width() / n, r.y0 + (j + 0.5f) * r.height() / n)) return true;
        return false;
    }

    bool reaches(const SceneObject& camera, const SceneObject* o, float x, float y, std::uint32_t mask) const {
        auto hit = scene_.raycast(scene_.screenPointToRay(camera, x, y), mask);
        return hit && hit->object == o;
    }

    // Whether a player sees it at a screen point and a touch there reaches it (not something
    // nearer).
    bool onShow(const SceneObject& camera, const Control& c, float x, float y, std::uint32_t mask) const {
        return c.ui || (!dimmed(c) && reaches(camera, c.object, x, y, mask));
    }

    bool onShowAnywhere(const SceneObject& camera, const Control& c, std::uint32_t mask) const {
        return anyPoint(c.rect, [&](float x, float y) { return onShow(camera, c, x, y, mask); });
    }

    // Whether two shown controls overlap where a player sees them: their rects cross, and
    // somewhere in the crossing one of them takes the touch (a UI control always does).
    bool overlaps(const SceneObject& camera, const Control& a, const Control& b, std::uint32_t mask) const {
        const float slack = kOverlapSlack * scene_.host().viewport.scale();
        ScreenRect m = a.rect.meet(b.rect);
        if (m.width() <= slack || m.height() <= slack) return false;
        if (a.ui && b.ui) return true;
        if (a.ui || b.ui) {
            const Control& world = a.ui ? b : a;
            return anyPoint(m, [&](float x, float y) { return onShow(camera, world, x, y, mask); });
        }
        // One wholly inside the other and reached at its own centre lies on it, as a part.
        auto partOf = [&](const Control& inner, const Control& outer) {
            float cx = (inner.rect.x0 + inner.rect.x1) / 2, cy = (inner.rect.y0 + inner.rect.y1) / 2;
            return outer.rect.holds(inner.rect, slack) && reaches(camera, inner.object, cx, cy, mask);
        };
        if (partOf(a, b) || partOf(b, a)) return false;
        return anyPoint(m, [&](float x, float y) {
            return onShow(camera, a, x, y, mask) || onShow(camera, b, x, y, mask);
        });
    }

    Scene& scene_;
    const TouchSetup& touch_;
    Report& r_;
    std::vector<SceneObject*> touchables_;
    std::set<SceneObject*> overPlay_;
    std::vector<Picture> backdrops_;
    std::map<const SceneObject*, Small> small_;
    std::vector<const SceneObject*> smallOrder_;
    std::set<const SceneObject*> returns_;
    Findings overlapping_, underArrow_, returnsOverlap_;
};

class StripCheck {
public:
    StripCheck(Scene& scene, const TouchSetup& touch, Report& r)
        : scene_(scene), touch_(touch), r_(r), controls_(scene, touch, r) {}

    void run() {
        SceneObject* rig = scene_.findWithTag("CamObj");
        SceneObject* camera = touch_.camera ? touch_.camera : scene_.viewCamera();
        SceneObject* barObject = scene_.findWithTag("ItemsMain");
        ItemsMain* bar = barObject ? barObject->script<ItemsMain>() : nullptr;
        SceneObject* doorObject = scene_.findWithTag("wallDoor");
        door_ = doorObject ? doorObject->script<wallDoor>() : nullptr;
        if (!rig || !camera || !camera->camera() || !bar || !door_ || !scene_.findWithTag("MainCamera")) return;
        for (SceneObject* c : barObject->children())
            if (c->script<Items>()) slots_.push_back({c});
        std::sort(slots_.begin(), slots_.end(),
                  [](const Slot& a, const Slot& b) { return a.object->name() < b.object->name(); });
        if (slots_.empty()) return;
        // ShowItems reads what the item bar finds at creation.
        bar->fillLookups(true);
        rig_ = rig;
        camera_ = camera;
        mask_ = touch_.found ? touch_.mask : ~0u;
        GameManager* gm = scriptOnTag<GameManager>(scene_, "GameManager");
        blocker_ = gm ? gm->CamBlocker : nullptr;
        // One that touch rays cannot hit at all is reported as such.
        blockerReachable_ = blocker_ && blocker_->collider() && (mask_ & (1u << blocker_->layer()));

        Saved savedRig(rig), savedCamera(camera);
        std::optional<Saved> savedBlocker;
        if (blocker_) savedBlocker.emplace(blocker_);

        std::vector<SceneObject*> inspections;
        for (int id = 1; id <= 11; ++id)
            if (SceneObject* o = bar->inspectionObject(id)) inspections.push_back(o);

        std::vector<Opening> openings = this->openings();
        for (float yaw : {0.0f, 90.0f, 180.0f, 270.0f}) {
            std::vector<const Opening*> here;
            for (const Opening& o : openings)
                if (o.wall == yaw) here.push_back(&o);
            wall(yaw, false, "at " + wallName(yaw), here, inspections, *bar);
        }
        wall(kInnerRoomYaw, true, "in the inner room", {}, inspections, *bar);
        report();
        controls_.report();
    }

private:
    std::vector<Opening> openings() {
        std::vector<Opening> out;
        for (const CloseUp& c : kCloseUps) {
            SceneObject* view = scene_.findWithTag(c.tag);
            if (!view) continue;
            Vec3 at = c.open;
            out.push_back({view->path() + " open", {view}, [view, at] { view->setPosition(at); }, wallOf(at)});
            // The key shows in the password box once its lid is open.
            for (SceneObject* child : view->children()) {
                key2box* key = child->script<key2box>();
                SceneObject* skin = view->child("skin");
                if (!key || !skin) continue;
                out.push_back({view->path() + " open and " + child->path() + " shown",
                               {view, child, skin},
                               [view, at, key, skin] {
                                   view->setPosition(at);
                                   key->fillLookups(true);
                                   skin->setSprite(key->open);
                                   key->checkShow = true;
                                   key->update();
                               },
                               wallOf(at)});
            }
        }
        // Each shelf find where its own check puts it once its door is open.
        for (ShelfFind* find : scriptsOf<ShelfFind>(scene_)) {
            find->fillLookups(true);
            SceneObject* door = find->door;
            DoorMain* flags = find->DoorMainScript;
            if (!door || !flags) continue;
            SceneObject* self = &find->owner();
            Opening o{self->path() + " shown", {self, door}, [find, door, flags] {
                          door->setSprite(find->open);
                          for (bool DoorMain::*f : {&DoorMain::pwpaperCheckShow, &DoorMain::bookCheckShow,
                                                    &DoorMain::flashlightCheckShow, &DoorMain::wireCheckShow,
                                                    &DoorMain::pwpaper2CheckShow})
                              flags->*f = true;
                          find->update();
                      }};
            {
                Saved a(self), b(door);
                o.arrange();
                o.wall = wallOf(self->position());
            }
            out.push_back(std::move(o));
        }
        return out;
    }

    // One wall: nothing open, each opening, then each inspection object shown. A ray's
    // nearest hit with two things open is the nearest hit with one of them alone, so
    // pairs would find nothing new.
    void wall(float yaw, bool inner, const std::string& label, const std::vector<const Opening*>& openings,
              const std::vector<SceneObject*>& inspections, ItemsMain& bar) {
        rig_->setEulerAngles({0, yaw, 0});
        camera_->setPosition(inner ? kInnerRoomCamera : kRoomCamera);
        door_->isInRoom = inner;
        wallIndex_ = walls_++;
        if (blockerReachable_) {
            blocker_->setActive(true);
            checkBlocker(label);
            blocker_->setActive(false);
        }
        cast(label, true);
        controls_.view(label, inner);
        for (const Opening* opening : openings) {
            std::vector<std::unique_ptr<Saved>> saved;
            for (SceneObject* o : opening->moved) saved.push_back(std::make_unique<Saved>(o));
            opening->arrange();
            cast(label + " with " + opening->what, false);
            controls_.view(label + " with " + opening->what, inner);
        }
        for (SceneObject* shown : inspections) {
            Saved saved(shown);
            bar.ShowItems(shown);
            cast(label + " with " + shown->path() + " shown", false);
            controls_.view(label + " with " + shown->path() + " shown", inner);
            coverCheck(*shown, label);
            // Shown over an open close-up or a find in its shelf, still on top of them.
            for (const Opening* opening : openings) {
                std::vector<std::unique_ptr<Saved>> savedOpening;
                for (SceneObject* o : opening->moved) savedOpening.push_back(std::make_unique<Saved>(o));
                opening->arrange();
                coverCheck(*shown, label + " with " + opening->what);
                controls_.view(label + " with " + shown->path() + " shown over " + opening->what, inner);
            }
        }
    }

    // A shown inspection object and its controls (the return control, the torch's and the
    // book's own) are above everything else: a touch anywhere on one of them reaches it, never
    // a room or close-up control standing nearer the camera.
    void coverCheck(const SceneObject& shown, const std::string& label) {
        std::vector<const SceneObject*> parts;
        std::function<void(const SceneObject&)> collect = [&](const SceneObject& o) {
            if (!o.activeInHierarchy()) return;
            if (o.collider()) parts.push_back(&o);
            for (const SceneObject* c : o.children()) collect(*c);
        };
        collect(shown);
        auto inside = [&](const SceneObject* o) {
            for (; o; o = o->parent())
                if (o == &shown) return true;
            return false;
        };
        for (const SceneObject* part : parts) {
            const BoxCollider& box = *part->collider();
            for (float fx : {0.2f, 0.5f, 0.8f})
                for (float fy : {0.2f, 0.5f, 0.8f}) {
                    Vec3 local{box.center.x + (fx - 0.5f) * box.size.x, box.center.y + (fy - 0.5f) * box.size.y, box.center.z};
                    std::optional<Vec3> at = scene_.worldToScreen(*camera_, part->transformPoint(local));
                    if (!at) continue;
                    auto hit = scene_.raycast(scene_.screenPointToRay(*camera_, at->x, at->y), mask_);
                    if (!hit || inside(hit->object)) continue;
                    auto key = std::make_pair(part->path(), hit->object->path());
                    if (covered_.insert(key).second)
                        r_.at(*part, "is beneath " + hit->object->path() + " " + label + " (with " + shown.path() +
                                         " shown, a touch on it reaches " + hit->object->path() + ")");
                }
        }
    }

    // The touch blocker, while up, takes every touch before the room does.
    void checkBlocker(const std::string& label) {
        const Viewport& vp = scene_.host().viewport;
        std::map<std::string, int> through;  // rays that reach each object
        const int columns = 9, rows = 16;
        for (int i = 0; i < columns; ++i)
            for (int j = 0; j < rows; ++j) {
                float x = vp.x + (i + 0.5f) * vp.width / columns;
                float y = vp.y + (j + 0.5f) * vp.height / rows;
                auto hit = scene_.raycast(scene_.screenPointToRay(*camera_, x, y), mask_);
                if (hit && hit->object != blocker_) ++through[hit->object->path()];
            }
        if (through.empty()) return;
        std::vector<std::pair<std::string, int>> most(through.begin(), through.end());
        std::stable_sort(most.begin(), most.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        std::string list;
        for (std::size_t i = 0; i < most.size() && i < 4; ++i) list += (i ? ", " : "") + most[i].first;
        if (most.size() > 4) list += " and " + std::to_string(most.size() - 4) + " more";
        r_.at(*blocker_, "the touch blocker (GameManager.CamBlocker) lets touches through " + label + ", to " + list);
    }

    void cast(const std::string& label, bool nothingOpen) {
        for (std::size_t k = 0; k < slots_.size(); ++k) {
            Slot& s = slots_[k];
            if (!scene_.uiScreenRect(*s.object, s.x, s.y, s.w, s.h) || s.w <= 0 || s.h <= 0) {
                s.w = s.h = 0;
                noRect_.insert(k);
            }
        }
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        float slotWidth = 1e30f;
        for (const Slot& s : slots_) {
            if (s.w <= 0 || s.h <= 0) continue;
            x0 = std::min(x0, s.x);
            y0 = std::min(y0, s.y);
            x1 = std::max(x1, s.x + s.w);
            y1 = std::max(y1, s.y + s.h);
            slotWidth = std::min(slotWidth, s.w);
        }
        if (x1 <= x0) {
            offScreen_ = true;
            return;
        }
        // A quarter of a slot apart across the whole strip, gaps between slots included.
        int columns = std::max(1, static_cast<int>(std::ceil((x1 - x0) / (slotWidth / 4))));
        const int rows = 4;
        std::vector<bool> reached(slots_.size(), false), tried(slots_.size(), false), covered(slots_.size(), false);
        for (int i = 0; i < columns; ++i)
            for (int j = 0; j < rows; ++j) {
                float x = x0 + (i + 0.5f) * (x1 - x0) / columns;
                float y = y0 + (j + 0.5f) * (y1 - y0) / rows;
                std::size_t near = nearestSlot(x);
                bool inside = slots_[near].contains(x, y);
                if (inside) tried[near] = true;
                auto hit = scene_.raycast(scene_.screenPointToRay(*camera_, x, y), mask_);
                if (!hit) continue;
                if (isSlot(hit->object)) {
                    if (inside && hit->object == slots_[near].object) reached[near] = true;
                    continue;
                }
                if (inside) covered[near] = true;
                std::string path = hit->object->path();
                // Each object over each slot once a wall, in the view with least open.
                if (!reported_[wallIndex_].insert({path, near}).second) continue;
                auto key = std::make_pair(label, path);
                if (!covering_.contains(key)) coveringOrder_.push_back(key);
                covering_[key].insert(near);
            }
        for (std::size_t k = 0; k < slots_.size(); ++k)
            // A slot that something else covers is reported with what covers it.
            if (tried[k] && !reached[k] && !covered[k]) missed_[k].push_back({wallIndex_, nothingOpen, label});
    }

    std::size_t nearestSlot(float x) const {
        std::size_t best = 0;
        float bestD = 1e30f;
        for (std::size_t k = 0; k < slots_.size(); ++k) {
            float d = std::abs(slots_[k].x + slots_[k].w / 2 - x);
            if (slots_[k].w > 0 && d < bestD) {
                bestD = d;
                best = k;
            }
        }
        return best;
    }

    bool isSlot(const SceneObject* o) const {
        return std::any_of(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.object == o; });
    }

    void report() {
        if (offScreen_) {
            r_.at(*slots_.front().object->parent(), "the item bar's slots have no rect on the screen");
            return;
        }
        for (std::size_t k : noRect_) r_.at(*slots_[k].object, "the slot has no rect on the screen");
        for (const auto& key : coveringOrder_)
            r_.at(key.second, "collider covers the item bar strip " + key.first + " (" + slotList(slots_, covering_[key]) + ")");
        for (auto& [k, misses] : missed_) {
            // A wall that misses the slot with nothing open is named once for all its views.
            std::set<int> walls;
            for (const Miss& m : misses)
                if (m.nothingOpen) walls.insert(m.wall);
            std::string where;
            for (const Miss& m : misses)
                if (m.nothingOpen || !walls.contains(m.wall)) where += (where.empty() ? "" : ", ") + m.label;
            if (static_cast<int>(walls.size()) == walls_) where = "in any view";
            r_.at(*slots_[k].object, "no touch ray through the slot reaches it " + where);
        }
    }

    struct Miss {
        int wall;
        bool nothingOpen;
        std::string label;
    };

    Scene& scene_;
    const TouchSetup& touch_;
    Report& r_;
    ControlsCheck controls_;
    SceneObject* rig_ = nullptr;
    SceneObject* camera_ = nullptr;
    SceneObject* blocker_ = nullptr;
    bool blockerReachable_ = false;
    wallDoor* door_ = nullptr;
    std::uint32_t mask_ = ~0u;
    std::vector<Slot> slots_;
    int walls_ = 0, wallIndex_ = 0;
    bool offScreen_ = false;
    std::set<std::size_t> noRect_;
    std::map<int, std::set<std::pair<std::string, std::size_t>>> reported_;
    std::map<std::pair<std::string, std::string>, std::set<std::size_t>> covering_;
    std::vector<std::pair<std::string, std::string>> coveringOrder_;
    std::map<std::size_t, std::vector<Miss>> missed_;
    std::set<std::pair<std::string, std::string>> covered_;  // (inspection part, what covers it), reported once
};

}  // namespace

std::vector<std::string> checkScene(const SceneDocument& doc, const ScriptRegistry& registry) {
    std::vector<std::string> problems;
    Report r(problems, doc.file);
    SceneHost host;
    std::unique_ptr<Scene> scene;
    try {
        scene = buildScene(doc, registry, host);
    } catch (const SceneError& e) {
        problems = e.problems();
        std::vector<std::string> loader = problems;
        checkTags(doc, registry, loader, r);
        return problems;
    }
    checkTags(doc, registry, {}, r);
    checkWallDoorSprites(*scene, r);
    checkPoles(*scene, r);
    checkKeys(*scene, r);
    checkPasswordBox(*scene, r);
    checkStartingSprites(*scene, r);
    checkGameManagerShares(*scene, r);
    checkBlackScreens(*scene, r);
    checkTurningButtons(*scene, r);
    checkVideoStart(*scene, r);
    checkCanvasesOverPlay(*scene, r);
    TouchSetup touch = touchSetup(*scene);
    checkTouchable(*scene, touch, r);
    StripCheck(*scene, touch, r).run();
    return problems;
}

}  // namespace scenecheck
