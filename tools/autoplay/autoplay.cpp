/*
 * Plays the room game on a live engine, one decision at a time, and records its touches as lines
 * of replay text. Each step() dumps the engine into state_, lets decide() pick one Action from
 * that snapshot, checks the limits on fruitless actions and has perform() run the frames. A goal
 * becomes a Target, and reach() turns it into the single next tap that brings it closer; no plan
 * is kept, as the following step decides afresh. Checks made while frames run read the live scene,
 * because state_ is stale once a frame has passed. A run ends as Won, or as GaveUp with a report
 * of the state.
 */
#include "tools/autoplay/autoplay.h"

#include "game/hints/puzzle_chain.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace autoplay {

using namespace game::room;

using engine::SceneObject;
using engine::TouchEventKind;

namespace {

// The replay runner's default frame time, so that a replay repeats the run.
constexpr float kDt = 1.0f / 60.0f;
// Our taps never overlap, so any id serves; the replay runner gives taps ids above the
// ids of its fingers, and a slide's finger uses 0.
constexpr int kTapId = 1;
constexpr int kSlideId = 0;

// How long the player looks at the review title before pressing start.
constexpr int kReviewFrames = 120;


// Objects are found by these texts. A path that does not match the scene raises no error in the
// live checks below: it reads as a false flag, an inactive object or a transparent image.
constexpr const char* kGameManager = "/GameManager";
constexpr const char* kStartCanvas = "/StartCanvas";
constexpr const char* kStartButton = "/StartCanvas/StartButton";
constexpr const char* kVideoCanvas = "/VideoCanvas";
constexpr const char* kVideo = "/VideoCanvas/Video";
constexpr const char* kSkip = "/VideoCanvas/Skip";
constexpr const char* kBlackCanvas = "/BlackCanvas";
constexpr const char* kMenuCanvas = "/MenuCanvas";
constexpr const char* kMenuClose = "/MenuCanvas/Panel/Close";
constexpr const char* kMenuButton = "/HUD/MenuButton";
constexpr const char* kHint = "/MenuCanvas/Panel/Hint";
constexpr const char* kBlocker = "/FadeCanvas/Black";
constexpr const char* kLeft = "/HUD/Left";
constexpr const char* kRight = "/HUD/Right";
constexpr const char* kRoomBack = "/Room/InnerRoom/RoomBack";



// The walls by the rig's yaw.

std::string pointText(Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

// One dumped field of a script on a live object (null when absent): cheap enough for the
// checks made every frame while waiting.
Json liveField(const engine::Scene& scene, std::string_view path, std::string_view cls, std::string_view name) {
    const SceneObject* o = scene.findPath(path);
    const engine::Script* sc = o ? o->script(cls) : nullptr;
    const engine::FieldInfo* f = sc ? sc->classInfo().field(name) : nullptr;
    return f ? f->dump(*sc) : Json();
}

// A missing object, script or field counts as false, so quiet() does not wait for something that
// is not in the scene.
bool liveFlag(const engine::Scene& scene, std::string_view path, std::string_view cls, std::string_view name) {
    Json v = liveField(scene, path, cls, name);
    return v.is_boolean() && v.get<bool>();
}

bool liveActive(const engine::Scene& scene, std::string_view path) {
    const SceneObject* o = scene.findPath(path);
    return o && o->activeInHierarchy();
}

float liveAlpha(const engine::Scene& scene, std::string_view path) {
    const SceneObject* o = scene.findPath(path);
    return o && o->image() ? o->image()->displayAlpha() : 0.0f;
}

}  // namespace

// ---- the player ----

struct AutoPlayer::Action {
    // WaitQuiet ends when quiet() holds, WaitPhase when phase() changes and WaitFrames after a
    // fixed count. Won and GiveUp run no frames: step() ends the run on them before perform() is
    // reached.
    enum class Kind { Tap, WaitQuiet, WaitPhase, WaitFrames, Won, GiveUp };
    // With this default, an Action whose kind was left unset ends the run instead of tapping at a
    // default point.
    Kind kind = Kind::GiveUp;
    Point point;
    int frames = 1;    // of a plain wait
    std::string goal;  // what it is for
    std::string path;  // what it taps
    std::string why;   // a give-up's reason
};

// What a goal wants tapped, and what must hold first.
struct AutoPlayer::Target {
    Target(std::string goal, std::string path, int wall = kAnyWall, std::string view = {}, std::string opener = {},
           int item = 0)
        : goal(std::move(goal)),
          path(std::move(path)),
          wall(wall),
          view(std::move(view)),
          opener(std::move(opener)),
          item(item) {}
    // An empty view and item 0 switch off the matching checks in reach(), so a target of just a
    // goal and a path asks for neither.
    std::string goal;
    std::string path;
    int wall;            // the rig's yaw, or kInnerRoom
    std::string view;    // a close-up view that must be open
    std::string opener;  // the room object that opens it
    int item;            // the item that must be selected
};

AutoPlayer::AutoPlayer(engine::Engine& engine) : AutoPlayer(engine, Options{}) {}

AutoPlayer::AutoPlayer(engine::Engine& engine, Options options) : engine_(engine), options_(options) {}

std::uint64_t AutoPlayer::frame() const { return engine_.host().frame; }

// Takes a full dump, so it is done per step and not per frame. State read through state_ describes
// the moment of the last call; refresh again before reporting on anything that happened since.
const State& AutoPlayer::refresh() {
    state_ = State(engine_.dump());
    return state_;
}

void AutoPlayer::runFrame() { engine_.frame(kDt); }

void AutoPlayer::tap(Point p) {
    tapThen(p, 0);
    settle();
}

// Down and up go into two separate frames, so a tap takes two frames before the extra ones. It
// does not wait for the game to come to rest; tap() and perform() call settle() for that.
void AutoPlayer::tapThen(Point p, int frames) {
    float x = static_cast<float>(p.x), y = static_cast<float>(p.y);
    // The line names the frame about to run, the one that sees the press, so it must be built
    // before runFrame(). At frame 120 a tap is written as "121 tap 400,300", and the counter
    // stands at 122 after the release.
    lines_.push_back(std::to_string(frame() + 1) + " tap " + pointText(p));
    engine_.input().push({TouchEventKind::Down, kTapId, x, y});
    runFrame();
    engine_.input().push({TouchEventKind::Up, kTapId, x, y});
    runFrame();
    ++taps_;
    for (int i = 0; i < frames; ++i) runFrame();
}

// Takes slideFrames + 2 frames plus the extra ones: one for the press, one for each move and one
// for the release. Unlike tap(), it does not settle afterwards.
void AutoPlayer::slide(Point from, Point to, int slideFrames, int frames) {
    auto line = [&](const char* verb, Point p) {
        // Each event of a slide gets its own line with the finger's id, such as "121 down 0 100
        // 50", and is written just before the frame that handles it.
        lines_.push_back(std::to_string(frame() + 1) + " " + verb + " " + std::to_string(kSlideId) + " " +
                         std::to_string(p.x) + " " + std::to_string(p.y));
    };
    line("down", from);
    engine_.input().push({TouchEventKind::Down, kSlideId, static_cast<float>(from.x), static_cast<float>(from.y)});
    runFrame();
    for (int i = 1; i <= slideFrames; ++i) {
        // Dividing by slideFrames + 1 keeps the moves strictly between the ends in time, the
        // release being the last part of the way. From x 100 to 200 with 4 slide frames the moves
        // are at 120, 140, 160 and 180, and the finger lifts at 200. Integer division drops
        // fractions of a pixel.
        Point p{from.x + (to.x - from.x) * i / (slideFrames + 1), from.y + (to.y - from.y) * i / (slideFrames + 1)};
        line("move", p);
        engine_.input().push({TouchEventKind::Move, kSlideId, static_cast<float>(p.x), static_cast<float>(p.y)});
        runFrame();
    }
    line("up", to);
    engine_.input().push({TouchEventKind::Up, kSlideId, static_cast<float>(to.x), static_cast<float>(to.y)});
    runFrame();
    for (int i = 0; i < frames; ++i) runFrame();
}

void AutoPlayer::wait(int frames) {
    for (int i = 0; i < frames; ++i) runFrame();
}

// The black canvas is not part of this test. Both enterPlay() and the camera blocker check in
// quiet() rest on it.
bool AutoPlayer::inPlay() const {
    const engine::Scene& s = engine_.scene();
    if (liveActive(s, kStartCanvas) || liveActive(s, kVideoCanvas) || liveActive(s, kMenuCanvas)) return false;
    return !liveFlag(s, kGameManager, "GameManager", "isWin");
}

// True when nothing is turning, walking or fading. It asks the live scene, because settle() calls
// it between frames without taking a new dump.
bool AutoPlayer::quiet() const {
    const engine::Scene& s = engine_.scene();
    // A turn runs only while its button's script runs: a button hidden mid-turn leaves
    // the rig where it stands.
    if (liveFlag(s, kCamObj, "CamObj", "isMoveLeft") && liveActive(s, kLeft)) return false;
    if (liveFlag(s, kCamObj, "CamObj", "isMoveRight") && liveActive(s, kRight)) return false;
    if (liveFlag(s, kWallDoor, "wallDoor", "isMove") || liveFlag(s, kWallDoor, "wallDoor", "isMoving")) return false;
    if (liveFlag(s, kRoomBack, "roomBack", "isBack") || liveFlag(s, kRoomBack, "roomBack", "isMoving")) return false;
    // The slightest remaining alpha counts as a running fade, so a tap waits until the black is
    // gone completely.
    if (liveAlpha(s, kBlocker) > 0.0f) return false;
    if (inPlay()) {
        // The field holds the path of an object, and that object's being active is what counts.
        // Outside play it is left out, so an active blocker does not hold up settle() while the
        // title, a clip or the menu is up.
        Json blocker = liveField(s, kGameManager, "GameManager", "CamBlocker");
        if (blocker.is_string() && liveActive(s, blocker.get<std::string>())) return false;
    }
    return true;
}

void AutoPlayer::settle() {
    settleFailed_ = false;
    // Rest is not looked for until settleMin frames have run, which gives a reaction time to
    // begin. With settleMin 3, passes 1 to 3 each run a frame and the first check comes at pass 4.
    // Rest is tested before the cap, so a game that calms down on the last allowed frame still
    // passes.
    for (int n = 1;; ++n) {
        if (n > options_.settleMin && quiet()) return;
        if (n > options_.settleCap) {
            // Failure is handed over through settleFailed_ and settleProblem_, not a return value.
            // step() reads them after perform() and ends the run. The text lists the values
            // quiet() looked at, to show which one never cleared.
            settleFailed_ = true;
            const engine::Scene& s = engine_.scene();
            auto f = [&](const char* path, const char* cls, const char* name) {
                return std::string(name) + " " + (liveFlag(s, path, cls, name) ? "true" : "false");
            };
            const SceneObject* rig = s.findPath(kCamObj);
            std::ostringstream why;
            why << "the game did not come to rest within " << options_.settleCap << " frames: rig yaw "
                << (rig ? rig->eulerAngles().y : 0.0f) << ", " << f(kCamObj, "CamObj", "isMoveLeft") << ", "
                << f(kCamObj, "CamObj", "isMoveRight") << "; wallDoor " << f(kWallDoor, "wallDoor", "isMove") << ", "
                << f(kWallDoor, "wallDoor", "isMoving") << "; roomBack " << f(kRoomBack, "roomBack", "isBack") << ", "
                << f(kRoomBack, "roomBack", "isMoving") << "; black screen alpha " << liveAlpha(s, kBlocker)
                << "; turning buttons active " << liveActive(s, kLeft) << "/" << liveActive(s, kRight);
            settleProblem_ = why.str();
            return;
        }
        runFrame();
    }
}

// A fingerprint of the outer flow, one character for each thing watched: start, video, black and
// menu canvas, then win, blocker, clip playing and start pressed. A title on its own reads
// "1000----", and "1000---S" once start is pressed. Callers only compare two of them or print one,
// so positions matter just to a reader of the message.
std::string AutoPlayer::phase() const {
    const engine::Scene& s = engine_.scene();
    std::string p;
    for (const char* c : {kStartCanvas, kVideoCanvas, kBlackCanvas, kMenuCanvas}) p += liveActive(s, c) ? '1' : '0';
    p += liveFlag(s, kGameManager, "GameManager", "isWin") ? 'W' : '-';
    Json blocker = liveField(s, kGameManager, "GameManager", "CamBlocker");
    p += blocker.is_string() && liveActive(s, blocker.get<std::string>()) ? 'B' : '-';
    p += liveFlag(s, kVideo, "PlayVideo", "startPlay") ? 'P' : '-';
    p += liveFlag(s, kStartButton, "startButton", "isPressed") ? 'S' : '-';
    return p;
}

void AutoPlayer::waitPhase() {
    settleFailed_ = false;
    // Taken before the first frame, so that a change made by that very frame is noticed.
    std::string before = phase();
    // With skipVideos off, a whole clip is watched through one such wait, so phaseCap must exceed
    // the longest stretch of a clip in which none of the watched flags changes.
    for (int n = 1; n <= options_.phaseCap; ++n) {
        runFrame();
        if (phase() != before) return;
    }
    settleFailed_ = true;
    settleProblem_ =
        "nothing changed within " + std::to_string(options_.phaseCap) + " frames (canvases, flags: " + before + ")";
}

// ---- geometry ----

SceneObject* AutoPlayer::rayHit(Point p) const {
    const engine::Scene& scene = engine_.scene();
    const SceneObject* cam = scene.viewCamera();
    if (!cam) return nullptr;
    // The ray is limited by the mask held in the camera's own TouchManager script. If the field is
    // missing or not an unsigned number, every layer can be hit.
    Json maskField = liveField(scene, cam->path(), "TouchManager", "touchInputMask");
    std::uint32_t mask = maskField.is_number_unsigned() ? maskField.get<std::uint32_t>() : ~0u;
    auto hit = scene.raycast(scene.screenPointToRay(*cam, static_cast<float>(p.x), static_cast<float>(p.y)), mask);
    return hit ? hit->object : nullptr;
}

// Kept apart from rayHit() because one point can have both a UI element and a room object under
// it, and callers weigh the two against each other.
SceneObject* AutoPlayer::uiAt(Point p) const {
    return engine_.scene().uiElementAt(static_cast<float>(p.x), static_cast<float>(p.y));
}

namespace {
// Offsets inside a shape, as fractions of its size: the centre first, then outwards.
const float kFractions[] = {0.0f, -0.25f, 0.25f, -0.4f, 0.4f};

// On a small shape several fractions round to the same pixel. Keeping the first one preserves the
// order, centre before edges, that callers rely on.
void addUnique(std::vector<Point>& pts, Point p) {
    if (std::find(pts.begin(), pts.end(), p) == pts.end()) pts.push_back(p);
}
}  // namespace

// Gives up to 25 screen points of the collider, or none without a camera or collider. The centre
// comes first only if worldToScreen has an answer for it, since points without one are dropped.
std::vector<Point> AutoPlayer::colliderPoints(const SceneObject& o) const {
    std::vector<Point> pts;
    const engine::Scene& scene = engine_.scene();
    const SceneObject* cam = scene.viewCamera();
    if (!cam || !o.collider()) return pts;
    const engine::BoxCollider& box = *o.collider();
    for (float fy : kFractions)
        for (float fx : kFractions) {
            // z stays at the box's centre, so the points lie on its middle plane and not on the
            // face towards the camera. Something in front can therefore cover them, which is why
            // callers still cast a ray through each.
            engine::Vec3 local{box.center.x + fx * box.size.x, box.center.y + fy * box.size.y, box.center.z};
            if (auto s = scene.worldToScreen(*cam, o.transformPoint(local)))
                addUnique(pts, {static_cast<int>(std::lround(s->x)), static_cast<int>(std::lround(s->y))});
        }
    return pts;
}

std::vector<Point> AutoPlayer::rectPoints(const SceneObject& o) const {
    std::vector<Point> pts;
    float x, y, w, h;
    // The fractions count from the middle, hence the 0.5 below: a rectangle at x 100 and 200 wide
    // gives 200, 150, 250, 120 and 280. None lies on the very edge, where rounding could miss the
    // element.
    if (!engine_.scene().uiScreenRect(o, x, y, w, h)) return pts;
    for (float fy : kFractions)
        for (float fx : kFractions)
            addUnique(pts, {static_cast<int>(std::lround(x + w * (0.5f + fx))),
                            static_cast<int>(std::lround(y + h * (0.5f + fy)))});
    return pts;
}

// ---- decisions ----

AutoPlayer::Action AutoPlayer::giveUp(const std::string& goal, const std::string& why) const {
    Action a;
    a.kind = Action::Kind::GiveUp;
    a.goal = goal;
    a.why = why;
    return a;
}

// Looks for a point where the button itself is the topmost UI element, first choosing one with
// nothing scripted behind it. If every such point has something scripted behind it, the first of
// them is used all the same.
AutoPlayer::Action AutoPlayer::pressButton(const std::string& path, const std::string& goal) {
    const SceneObject* o = engine_.scene().findPath(path);
    if (!o) return giveUp(goal, "no object " + path);
    if (!o->activeInHierarchy()) return giveUp(goal, path + " is not active");
    std::optional<Point> fallback;
    for (Point p : rectPoints(*o)) {
        if (uiAt(p) != o) continue;
        // A press reaches the room behind it too: rather a point where it reaches nothing
        // that reacts.
        SceneObject* behind = rayHit(p);
        // An object without scripts cannot react to the touch, so having it behind the button does
        // no harm.
        if (!behind || behind->scripts().empty()) {
            Action a;
            a.kind = Action::Kind::Tap;
            a.point = p;
            a.goal = goal;
            a.path = path;
            return a;
        }
        if (!fallback) fallback = p;
    }
    if (!fallback) {
        // No point reached the button, so its centre stands for all of them in the message.
        Point c = rectPoints(*o).empty() ? Point{} : rectPoints(*o).front();
        SceneObject* top = uiAt(c);
        return giveUp(goal, path + " cannot be pressed: " + (top ? "covered by " + top->path() : "it is off screen"));
    }
    Action a;
    a.kind = Action::Kind::Tap;
    a.point = *fallback;
    // The fallback was only set where rayHit() found a scripted object, and no frame has run
    // since, so the result is not null here. The side effect goes into the goal text and from
    // there into the recorded line.
    a.goal = goal + " (the press also reaches " + rayHit(*fallback)->path() + ")";
    a.path = path;
    return a;
}

// Finds the Return object that puts a covering view away, or nothing if the cover is not part of
// such a view, has no Return, or holds the target itself.
std::optional<std::string> AutoPlayer::removerOf(const SceneObject& cover, const SceneObject& target) const {
    // The inspection object or close-up view that the cover belongs to.
    const SceneObject* root = &cover;
    // Climbs to the direct child of /Inspect or /CloseUps: a cover at /CloseUps/A/lid ends at
    // /CloseUps/A, whose Return is then looked up. An object outside both ends at a root without a
    // parent and is refused below.
    while (root->parent() && root->parent()->path() != "/Inspect" && root->parent()->path() != "/CloseUps")
        root = root->parent();
    if (!root->parent()) return std::nullopt;
    for (const SceneObject* t = &target; t; t = t->parent())
        if (t == root) return std::nullopt;  // the target's own view
    const SceneObject* back = root->child("Return");
    if (!back) return std::nullopt;
    return back->path();
}

// Objects with a collider are tapped through the room's ray, others are pressed as UI. The answer
// may be a tap on something else, namely the Return of a view in the way; the target's turn then
// comes in a later step.
AutoPlayer::Action AutoPlayer::tapObject(const std::string& path, const std::string& goal, int depth) {
    const SceneObject* o = engine_.scene().findPath(path);
    if (!o) return giveUp(goal, "no object " + path);
    if (!o->activeInHierarchy()) return giveUp(goal, path + " is not active");
    if (!o->collider()) return pressButton(path, goal);
    std::vector<Point> pts = colliderPoints(*o);
    if (pts.empty()) return giveUp(goal, path + " is not on screen");
    // Return may itself be covered, so this calls tapObject() again, and the depth limit stops two
    // views that cover each other from recursing for ever. The Action handed back can also be a
    // give-up, which callers pass on as it is.
    auto putAway = [&](const SceneObject& cover) -> std::optional<Action> {
        if (depth >= 4) return std::nullopt;
        auto r = removerOf(cover, *o);
        if (!r) return std::nullopt;
        return tapObject(*r,
                         goal + " (first put away " + engine_.scene().findPath(*r)->parent()->path() +
                             ", which covers " + path + ")",
                         depth + 1);
    };
    for (std::size_t i = 0; i < pts.size(); ++i) {
        SceneObject* hit = rayHit(pts[i]);
        SceneObject* ui = uiAt(pts[i]);
        // A UI element over the point would be pressed as well, so a clear ray alone is not
        // enough.
        if (hit == o && !ui) {
            Action a;
            a.kind = Action::Kind::Tap;
            a.point = pts[i];
            a.goal = goal;
            a.path = path;
            return a;
        }
        // A cover over the middle is put away rather than tapped round.
        if (i == 0 && hit && hit != o)
            if (auto a = putAway(*hit)) return *a;
    }
    // By now no point is clear, so a cover over any point is worth removing, not just one over the
    // middle.
    for (Point p : pts)
        if (SceneObject* hit = rayHit(p); hit && hit != o)
            if (auto a = putAway(*hit)) return *a;
    SceneObject* hit = rayHit(pts[0]);
    SceneObject* ui = uiAt(pts[0]);
    return giveUp(goal, path + " cannot be tapped: at " + pointText(pts[0]) + " a touch reaches " +
                            (hit ? hit->path() : std::string("nothing")) +
                            (ui ? " and presses " + ui->path() : std::string()) +
                            ", and no other point of it is clear");
}

// True when a ray through some point of the object or of a direct child ends on the object or
// anything below it. Inactive parts and parts without a collider offer no points. UI elements in
// front are not considered.
bool AutoPlayer::inSight(const std::string& path) const {
    const SceneObject* root = engine_.scene().findPath(path);
    if (!root) return false;
    auto within = [&](const SceneObject* o) {
        for (; o; o = o->parent())
            if (o == root) return true;
        return false;
    };
    std::vector<const SceneObject*> parts{root};
    for (const SceneObject* c : root->children()) parts.push_back(c);
    for (const SceneObject* part : parts) {
        if (!part->collider() || !part->activeInHierarchy()) continue;
        for (Point p : colliderPoints(*part))
            if (within(rayHit(p))) return true;
    }
    return false;
}

// Returns one action: the first unmet condition's remedy, or the tap on the target if all are met.
// The order is room, wall, view, item. Turning comes before opening because the opener hangs on a
// wall, and the depth limit ends a chain of openers that leads nowhere.
AutoPlayer::Action AutoPlayer::reach(const Target& t, int depth) {
    const State& s = state_;
    if (depth > 4) return giveUp(t.goal, "too many steps before " + t.path);
    bool inner = s.inInnerRoom();
    if (t.wall == kInnerRoom && !inner) {
        if (s.sprite(kWallDoor) != kDoorOpenSprite) return giveUp(t.goal, "the wall door is still locked");
        // The door becomes a target of its own with its own wall, so the rig is first turned to
        // face it and only then is it tapped.
        return reach({t.goal + ": walk into the inner room", kWallDoor, kDoorWall}, depth + 1);
    }
    if (t.wall >= 0 && inner) return tapObject(kRoomBack, t.goal + ": walk out of the inner room");
    // A turn pressed during the walk in turns the rig away from the inner room's wall, and
    // is caught where it stands when the turning buttons hide: walking out shows them again.
    if (t.wall == kInnerRoom && s.yaw() != kDoorWall)
        return tapObject(kRoomBack, t.goal + ": walk out and back, the rig having turned to yaw " +
                                        std::to_string(s.yaw()) + " in the inner room");
    if (t.wall >= 0 && s.yaw() != t.wall) {
        // The double modulo brings the difference into 0 to 359, as % keeps the sign in C++. From
        // yaw 90 to wall 0 it is -90, then 270, so one turn left. A difference of 180 goes right,
        // and the next step presses right again.
        int diff = ((t.wall - s.yaw()) % 360 + 360) % 360;
        return pressButton(diff == 270 ? kLeft : kRight, t.goal + ": turn " + (diff == 270 ? "left" : "right") +
                                                             " towards yaw " + std::to_string(t.wall));
    }
    // A view whose x is parked counts as closed. The opener is reached on the same wall but
    // without a view or item of its own.
    if (!t.view.empty() && parked(s.x(t.view)))
        return reach({t.goal + ": open " + t.view, t.opener, t.wall}, depth + 1);
    if (t.item && s.selectedItem() != t.item) {
        // Slot 0 means the item is not in the bar.
        int slot = s.slotOf(t.item);
        if (!slot) return giveUp(t.goal, "the " + itemName(t.item) + " is not in the item bar");
        return tapObject(slotPath(slot), t.goal + ": select the " + itemName(t.item));
    }
    return tapObject(t.path, t.goal);
}

// The order of the tests matters: title, clip, win and menu each hide or suspend the room, so the
// room is played only when none of them applies. Apart from reviewRead_, nothing is changed here;
// perform() does the acting.
AutoPlayer::Action AutoPlayer::decide() {
    const State& s = state_;
    bool title = s.active(kStartCanvas), video = s.active(kVideoCanvas);
    bool black = s.active(kBlackCanvas), menu = s.active(kMenuCanvas);
    bool win = s.field<bool>(kGameManager, "GameManager", "isWin");
    auto waitFor = [](const char* goal) {
        Action a;
        a.kind = Action::Kind::WaitPhase;
        a.goal = goal;
        return a;
    };
    if (s.frame() == 0) {
        // Before the first frame there is nothing to judge yet. The Action's default of one frame
        // is the whole wait.
        Action a = waitFor("let the scene start");
        a.kind = Action::Kind::WaitFrames;
        return a;
    }
    if (title) {
        // Winning alone does not end the run. It ends when start has been tapped with the win flag
        // set and the title is back with that flag cleared.
        if (startedAfterWin_ && !win) {
            Action a;
            a.kind = Action::Kind::Won;
            return a;
        }
        if (video || black) return waitFor("wait for the title to come back");
        if (s.field<bool>(kStartButton, "startButton", "isPressed"))
            return waitFor("wait for the title's hand-over to the clip");
        // Remembered so that the pause is taken once; the next step goes on to press start. 120
        // frames at 1/60 second make two seconds.
        if (win && !reviewRead_) {
            reviewRead_ = true;
            Action a;
            a.kind = Action::Kind::WaitFrames;
            a.frames = kReviewFrames;
            a.goal = "read the review title";
            return a;
        }
        return pressButton(kStartButton, win ? "press start after the win (store page, reload)" : "press start");
    }
    if (video) {
        if (s.field<bool>(kVideo, "PlayVideo", "startPlay")) {
            if (options_.skipVideos) return pressButton(kSkip, "skip the clip");
            return waitFor("watch the clip to its hand-over");
        }
        return waitFor("wait for the clip's hand-over");
    }
    // Reached when the flag is set but neither title nor clip is up, the gap before the ending
    // clip. Going on to the room from here would look for goals in a game already won.
    if (win) return waitFor("wait for the ending clip");
    if (menu) return options_.followHints ? followHint() : pressButton(kMenuClose, "close the menu");
    // quiet() looks at the live scene, which still matches state_, as no frame has run since
    // step() refreshed it.
    if (!quiet()) {
        Action a;
        a.kind = Action::Kind::WaitQuiet;
        a.goal = "wait for the room to come to rest";
        return a;
    }
    return playGoal();
}

// Works like a player who asks before acting, one tap per call: open the menu, press the hint
// button, close the menu, then go for the goal. The target still comes from nextGoal(); the button
// is only checked to be showing the same one.
AutoPlayer::Action AutoPlayer::followHint() {
    const State& s = state_;
    std::optional<game::Goal> g = game::nextGoal(s);
    if (!g) return giveUp("win", "no goal applies: nothing left to take, open or use");
    const std::string hinted = s.field<std::string>(kHint, "HintButton", "goal");
    // A hint for an earlier goal does not count, and neither does the right goal at stage 2: both
    // lead to another press. When the goal changes, asking starts over.
    if (hinted != g->id || s.field<int>(kHint, "HintButton", "stage") < 3) {
        if (!s.active(kMenuCanvas)) return pressButton(kMenuButton, "open the menu to ask for a hint");
        return pressButton(kHint, "ask for a hint (" + g->id + ")");
    }
    if (s.active(kMenuCanvas)) return pressButton(kMenuClose, "close the menu");
    return reach({g->what, g->path, g->wall, g->view, g->opener, g->item});
}

AutoPlayer::Action AutoPlayer::playGoal() {
    if (options_.followHints) return followHint();
    const State& s = state_;
    // The exception for item 8 lasts only while item 9 is missing and the sprite is not yet
    // "Torch[Up]". Once either changes, the torch is put away like the rest.
    bool wantScrewdriver = s.has(8) && !s.has(9) && s.sprite(kTorch) != "Torch[Up]";

    // Items shown large hide the room: put them away, but for the torch that still holds
    // the screwdriver. One left in the inner room stands behind the wall door, out of reach
    // and in nobody's way, until the player walks in again.
    for (int id = 1; id <= 11; ++id) {
        std::string shown = s.field<std::string>(kItemsMain, "ItemsMain", kInspectionFields[id]);
        // inSight() casts many rays, so it comes after the cheap tests have ruled out most items.
        if (shown.empty() || !s.screen(shown) || !inSight(shown)) continue;
        if (id == 8 && wantScrewdriver) continue;
        // Without a wall, the target asks for no turning: Return is tapped from wherever the rig
        // stands.
        return reach({"put away the " + itemName(id) + " shown large", shown + "/Return"});
    }

    // Then the puzzle chain's next goal.
    std::optional<game::Goal> g = game::nextGoal(s);
    if (!g) return giveUp("win", "no goal applies: nothing left to take, open or use");
    return reach({g->what, g->path, g->wall, g->view, g->opener, g->item});
}

// ---- the loop ----

std::string AutoPlayer::progressKey() const {
    // Joins the facts that change as the puzzle advances. Yaw, open views, the selected slot and
    // the menu are left out, so turning back and forth or opening and closing a view does not pass
    // for progress in step(). A puzzle whose state is missing here would run into progressLimit.
    const State& s = state_;
    std::ostringstream k;
    // The comma keeps lists apart: items 1 and 12 would otherwise read the same as 11 and 2.
    for (int i : s.items()) k << i << ',';
    k << '|';
    for (const char* p : {kStartCanvas, kVideoCanvas, kBlackCanvas}) k << s.active(p);
    k << s.field<bool>(kVideo, "PlayVideo", "startPlay") << s.field<bool>(kStartButton, "startButton", "isPressed")
      << s.field<bool>(kGameManager, "GameManager", "isWin") << s.inInnerRoom() << '|';
    std::vector<std::string> sprites = {kWallDoor,
                                        kHand,
                                        kWire,
                                        kShelfKey,
                                        kTorch,
                                        std::string(kPWBoxView) + "/skin",
                                        std::string(kPWBoxView) + "/key2",
                                        std::string(kDonateView) + "/Box"};
    for (int n = 1; n <= 4; ++n) {
        sprites.push_back(std::string(kKeyholderView) + "/key" + std::to_string(n));
        sprites.push_back(std::string(kShelf) + "/door" + std::to_string(n));
        sprites.push_back("/Room/PoleGroup/pole/pole" + std::to_string(n));
    }
    for (const char* screw : {"upLeft", "upRight", "downLeft", "downRight"})
        sprites.push_back(std::string(kPWBoxView) + "/" + screw);
    for (const std::string& p : sprites) k << s.sprite(p) << ';';
    k << s.script(kShelf, "DoorMain").dump();
    // The digits entered so far are included, so each changed digit resets the count of fruitless
    // actions.
    k << s.script(std::string(kPwlockView) + "/numDisplay", "NumDisplay").value("code", Json::array()).dump();
    return k.str();
}

// Prints state_, not the live scene. After frames have run, refresh() has to come first, as step()
// does when settling failed.
std::string AutoPlayer::describeState() const {
    const State& s = state_;
    std::ostringstream d;
    d << "state at frame " << s.frame() << ":\n";
    d << "  title " << s.active(kStartCanvas) << ", clip " << s.active(kVideoCanvas) << ", menu "
      << s.active(kMenuCanvas) << ", won " << s.field<bool>(kGameManager, "GameManager", "isWin") << ", comment \""
      << s.comment() << "\"\n";
    d << "  rig yaw " << s.yaw() << ", inner room " << s.inInnerRoom() << ", turning "
      << s.field<bool>(kCamObj, "CamObj", "isMoveLeft") << "/" << s.field<bool>(kCamObj, "CamObj", "isMoveRight")
      << ", turning buttons " << s.active(kLeft) << "/" << s.active(kRight) << "\n";
    d << "  items [";
    for (int i : s.items()) d << ' ' << i;
    d << " ], selected slot " << s.pressedSlot() << " (item " << s.selectedItem() << ")\n";
    d << "  open views:";
    for (const char* v : {kKeyholderView, kPWBoxView, kPwlockView, kPlantView, kDonateView})
        if (!parked(s.x(v))) d << ' ' << v;
    d << "\n  shown large:";
    for (int id = 1; id <= 11; ++id) {
        std::string p = s.field<std::string>(kItemsMain, "ItemsMain", kInspectionFields[id]);
        if (!p.empty() && s.x(p) < 90) d << ' ' << p;
    }
    d << "\n  hooks:";
    for (int n = 1; n <= 4; ++n) d << ' ' << s.sprite(std::string(kKeyholderView) + "/key" + std::to_string(n));
    d << "\n  doors:";
    for (int n = 1; n <= 4; ++n) d << ' ' << s.sprite(std::string(kShelf) + "/door" + std::to_string(n));
    d << "\n  shelf flags " << s.script(kShelf, "DoorMain").dump();
    d << "\n  password box " << s.sprite(std::string(kPWBoxView) + "/skin") << ", screws";
    for (const char* screw : {"upLeft", "upRight", "downLeft", "downRight"})
        d << ' ' << s.sprite(std::string(kPWBoxView) + "/" + screw);
    d << ", circle key " << s.sprite(std::string(kPWBoxView) + "/key2");
    d << "\n  wire " << s.sprite(kWire) << ", poles";
    for (int n = 1; n <= 4; ++n) d << ' ' << s.sprite("/Room/PoleGroup/pole/pole" + std::to_string(n));
    d << ", shelf box " << s.sprite("/Room/PoleGroup/box") << ", triangle key " << s.sprite(kShelfKey);
    d << "\n  torch " << s.sprite(kTorch) << ", plant key " << s.sprite(kPlantKeyCopy) << ", code "
      << s.script(std::string(kPwlockView) + "/numDisplay", "NumDisplay").value("code", Json::array()).dump()
      << ", wall door " << s.sprite(kWallDoor) << ", hand " << s.sprite(kHand) << ", coin box "
      << s.sprite(std::string(kDonateView) + "/Box") << "\n";
    return d.str();
}

void AutoPlayer::perform(const Action& a) {
    // The first frame the action will run. A wait of 30 frames begun at frame 200 is noted as "#
    // frames 201-230".
    std::uint64_t from = frame() + 1;
    switch (a.kind) {
        case Action::Kind::Tap:
            tapThen(a.point, 0);
            // Adds the goal to the line tapThen() has just pushed, so nothing may push another
            // line in between. This is why tap() is not used here.
            lines_.back() += "  # " + a.goal;
            settle();
            return;
        case Action::Kind::WaitQuiet:
            settle();
            break;
        case Action::Kind::WaitPhase:
            waitPhase();
            break;
        case Action::Kind::WaitFrames:
            wait(a.frames);
            break;
        default:
            return;
    }
    lines_.push_back("# frames " + std::to_string(from) + "-" + std::to_string(frame()) + ": " + a.goal);
}

// Does one round and returns the status; once the run is over, further calls change nothing. Every
// give-up passes through fail(), which adds the state report to the message.
AutoPlayer::Status AutoPlayer::step() {
    if (status_ != Status::Playing) return status_;
    refresh();
    auto fail = [&](const std::string& goal, const std::string& why) {
        status_ = Status::GaveUp;
        message_ = "gave up on \"" + goal + "\": " + why + "\n" + describeState();
        return status_;
    };
    if (actions_ >= options_.maxActions) return fail("win", "no win after " + std::to_string(actions_) + " actions");
    Action a = decide();
    if (a.kind == Action::Kind::Won) return status_ = Status::Won;
    if (a.kind == Action::Kind::GiveUp) return fail(a.goal, a.why);

    std::string progress = progressKey();
    // Compares the state before this action with the one before the last. With a progressLimit of
    // 40, the first sight of a state sets the count to 0, 40 more actions may leave it unchanged,
    // and the next one gives up.
    if (progress != lastProgress_) {
        lastProgress_ = progress;
        sinceProgress_ = 0;
    } else if (++sinceProgress_ > options_.progressLimit) {
        return fail(a.goal, "no progress in the last " + std::to_string(options_.progressLimit) + " actions");
    }
    if (a.kind == Action::Kind::Tap) {
        // The point is not part of the key, so trying other spots on the same object still counts
        // as the same tap. Waits in between do not reset the count either.
        std::string key = a.goal + "|" + a.path;
        sameTapCount_ = key == lastTapKey_ ? sameTapCount_ + 1 : 1;
        lastTapKey_ = key;
        // Checked before the tap is made: with a limit of 3, the fourth equal tap is refused and
        // the message rightly says 3.
        if (sameTapCount_ > options_.sameTapLimit)
            return fail(a.goal, "tapped " + a.path + " " + std::to_string(options_.sameTapLimit) +
                                    " times in a row at " + pointText(a.point) + " without getting anywhere");
    }
    // Noted before perform(), while state_ still holds the win flag as it was when the press was
    // decided on.
    if (a.kind == Action::Kind::Tap && a.path == kStartButton &&
        state_.field<bool>(kGameManager, "GameManager", "isWin"))
        startedAfterWin_ = true;
    perform(a);
    ++actions_;
    if (settleFailed_) {
        // The snapshot dates from before the action, so a new one is taken to let the report show
        // where the game got stuck.
        settleFailed_ = false;
        refresh();
        return fail(
            a.goal,
            (a.kind == Action::Kind::Tap ? "after the tap at " + pointText(a.point) + " on " + a.path + ", " : "") +
                settleProblem_);
    }
    return status_;
}

// This loop ends even without a win, because maxActions bounds the steps and each wait has a frame
// count or cap.
AutoPlayer::Status AutoPlayer::play() {
    while (step() == Status::Playing) {
    }
    return status_;
}

// Gets past the title and clip, then stops with the room at rest and the status still Playing, so
// that play() or single taps can carry on from there. If the room is already in play and quiet, no
// step is made.
AutoPlayer::Status AutoPlayer::enterPlay() {
    while (status_ == Status::Playing && !(inPlay() && quiet())) step();
    return status_;
}

}  // namespace autoplay
