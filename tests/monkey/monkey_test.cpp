// Monkey test: seeded random multi-touch play through the engine's real input path (raw
// down, move, up and cancel events pushed into engine.input(), as a backend pushes them):
// up to five fingers at once, quick taps, long holds, slides, lifts and cancels, on the tap
// points of whatever the dump shows on screen and on empty points, from the title and from
// points along the bundled walkthrough, on into the menu, the clips, the win and the
// reload after it. Every few frames the state's dump must be valid JSON and keep the
// game's rules; a run that breaks one is played again checking every frame, and reported
// with its seed, its first bad frame and its input as a replay-runner script.
//
// By default 4 runs of 900 frames, checked every 10 frames (about 5 s in the debug build,
// 14 s under the sanitizers, 0.5 s optimised).
// MONKEY_RUNS=N (and MONKEY_FRAMES=M, frames of random play a run) play a longer variant
// by hand, of seeds from MONKEY_FIRST_SEED (9000) on; MONKEY_SEED=S plays the one run of
// seed S; MONKEY_CHECK_EVERY=K checks every K frames; MONKEY_VERBOSE=1 prints every run's
// start and what it reached.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "game/core/parking_and_fades.h"
#include "game/hints/puzzle_chain.h"
#include "game/register.h"
#include "platform/common/program.h"
#include "platform/common/replay_input.h"
#include "tests/support/paths.h"
#include "tests/support/replay_run.h"
#include "tools/autoplay/autoplay.h"

namespace {

using autoplay::Json;
using autoplay::State;
using engine::TouchEventKind;

// The replay runner's frame time and screen, so that a written input replays the run.
constexpr float kDt = platform::FrameClock::kReplayFrameSeconds;
constexpr int kScreenWidth = static_cast<int>(engine::Viewport::kReferenceWidth),
              kScreenHeight = static_cast<int>(engine::Viewport::kReferenceHeight);
constexpr int kFingers = 5;
// Parsing the dump's text back costs twice its making: every so many checks, and at the end.
constexpr int kParseEvery = 8;

const std::string kWalkthrough = testsupport::scenePath("walkthrough.txt");

int fromEnv(const char* name, int otherwise) {
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : otherwise;
}

// The game names these places itself.
using game::room::kItemsMain;
using game::room::kCamObj;
using game::room::kWallDoor;
using game::room::kShelf;
using game::room::kWire;
using game::room::kShelfKey;
using game::room::kHand;
using game::room::kTorch;
using game::room::kPlantKeyCopy;
constexpr const char* kItemPress = "/ItemBar/itemPress";
constexpr const char* kMainCamera = "/CamObj/MainCamera";
constexpr const char* kLeft = "/HUD/Left";
constexpr const char* kRight = "/HUD/Right";
constexpr const char* kComment = "/HUD/Comment";
constexpr const char* kRoomBack = "/Room/InnerRoom/RoomBack";
constexpr const char* kBoxKey = "/CloseUps/PWBoxView/key2";
constexpr const char* kPlantKey = "/CloseUps/PlantView/key4";
constexpr const char* kNumDisplay = "/CloseUps/PwlockView/numDisplay";
constexpr const char* kCoinBox = "/CloseUps/DonateBoxView/Box";
constexpr const char* kCoinBoxCopy = "/Room/Donatebox";
constexpr const char* kMenuCanvas = "/MenuCanvas";
constexpr const char* kVideoCanvas = "/VideoCanvas";
constexpr const char* kGameManager = "/GameManager";
constexpr const char* kStartCanvas = "/StartCanvas";
constexpr const char* kCamBlocker = "/CamObj/MainCamera/CamBlocker";

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
std::string slotPath(int n) { return std::string(kItemsMain) + "/" + two(n); }
std::string hookPath(int n) { return "/CloseUps/KeyholderView/key" + std::to_string(n); }
std::string hookCopyPath(int n) { return "/Room/Keyholder/hook" + std::to_string(n); }

// ---- the checks ----

// A dump that does not serialise, does not parse back or reads back different (a NaN or
// an infinity turns into null on the way) is not valid JSON for whoever reads it.
// Without `parse` only the writing is checked (a NaN's null shows in the number checks).
std::optional<std::string> invalidJson(const Json& dump, bool parse = true) {
    std::string text;
    try {
        text = dump.dump();
    } catch (const Json::exception& e) {
        return std::string("the dump does not serialise: ") + e.what();
    }
    if (!parse) return std::nullopt;
    Json back;
    try {
        back = Json::parse(text);
    } catch (const Json::exception& e) {
        return std::string("the dump's text is not valid JSON: ") + e.what();
    }
    if (back != dump) return std::string("the dump's text reads back different from the dump");
    return std::nullopt;
}

bool allFinite(const Json& j) {
    if (j.is_number_float()) return std::isfinite(j.get<double>());
    if (j.is_array() || j.is_object())
        for (const Json& e : j)
            if (!allFinite(e)) return false;
    return true;
}

// Where the numbers that are not finite are, spelt out (only once one is known).
void finiteNumbers(const Json& j, const std::string& where, std::vector<std::string>& out) {
    if (j.is_number_float()) {
        double v = j.get<double>();
        if (!std::isfinite(v)) out.push_back(where + " is " + std::to_string(v));
    } else if (j.is_array()) {
        for (std::size_t i = 0; i < j.size(); ++i) finiteNumbers(j[i], where + "[" + std::to_string(i) + "]", out);
    } else if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) finiteNumbers(it.value(), where + "." + it.key(), out);
    }
}

bool near(double a, double b, double within) { return std::fabs(a - b) <= within; }

// What the game's rules say must hold in every frame's state; each broken rule as a
// sentence saying what the dump shows.
std::vector<std::string> brokenRules(const State& s) {
    std::vector<std::string> out;
    auto fail = [&](const std::string& m) { out.push_back(m); };
    for (const char* p : {kItemsMain, kItemPress, kCamObj, kMainCamera, kLeft, kRight, kComment, kWallDoor, kRoomBack,
                          kShelf, kWire, kShelfKey, kHand, kTorch, kBoxKey, kPlantKey, kPlantKeyCopy, kNumDisplay,
                          kCoinBox, kCoinBoxCopy, kGameManager, kStartCanvas, kMenuCanvas, kCamBlocker})
        if (!s.object(p)) fail(std::string("the dump has no ") + p);
    if (!out.empty()) return out;

    // Every number finite: positions, angles, colours, alphas, script fields.
    for (const Json& o : s.dump()["objects"]) {
        const std::string path = o["path"].get<std::string>();
        for (const char* k : {"position", "euler"})
            if (!o.contains(k) || !o[k].is_array() || o[k].size() != 3 || !o[k][0].is_number() ||
                !o[k][1].is_number() || !o[k][2].is_number())
                fail(path + " has no " + k + " of three numbers");
        if (!allFinite(o)) finiteNumbers(o, path, out);
        if (o.contains("alpha") && o["alpha"].is_number()) {
            double a = o["alpha"].get<double>();
            if (!(a >= 0 && a <= 1)) fail(path + " shows alpha " + std::to_string(a) + ", outside 0 to 1");
        }
    }

    // The item bar: ids 1 to 11, none twice, twelve slots at most, the selection a slot.
    const Json& bar = s.script(kItemsMain, "ItemsMain");
    std::vector<int> items = s.items();
    auto itemText = [&] {
        std::string t = "[";
        for (int i : items) t += " " + std::to_string(i);
        return t + " ]";
    };
    if (items.size() > 12) fail("the item bar holds " + std::to_string(items.size()) + " items " + itemText());
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] < 1 || items[i] > 11)
            fail("the item bar holds item id " + std::to_string(items[i]) + " " + itemText());
        if (std::count(items.begin(), items.begin() + static_cast<long>(i), items[i]) == 1)
            fail("item " + std::to_string(items[i]) + " is twice in the item bar " + itemText());
    }
    int count[12] = {};
    for (int i : items)
        if (i >= 1 && i <= 11) ++count[i];
    const int pressed = bar.value("pressedItem", -1);
    if (pressed < 0 || pressed > 12) fail("pressedItem is " + std::to_string(pressed) + ", not a slot 1 to 12 or 0");
    const int renewNo = bar.value("renewItemsNo", -1);
    if (renewNo < 0 || renewNo > 11) fail("renewItemsNo is " + std::to_string(renewNo) + ", not 0 to 11");
    // Redrawn, every slot shows its item's picture (or the empty one).
    if (!bar.value("renewItems", true)) {
        for (int n = 1; n <= 12; ++n) {
            std::size_t k = static_cast<std::size_t>(n - 1);
            int id = k < items.size() ? items[k] : 0;
            std::string want =
                id >= 1 && id <= 12 ? bar.value("s" + two(id), std::string()) : bar.value("empty", std::string());
            if (s.sprite(slotPath(n)) != want)
                fail("slot " + two(n) + " shows " + s.sprite(slotPath(n)) + " for item " + std::to_string(id) +
                     " (want " + want + ") " + itemText());
        }
    }
    // A selected item's slot shows the highlight (0.3 before it, which way round the bar
    // has turned since). An empty slot may be selected unseen: the hand-over from the
    // intro clip parks the highlight 0.3 s late, over a selection made in between, while
    // the bar is still empty.
    if (pressed >= 1 && pressed <= static_cast<int>(items.size())) {
        const Json& press = (*s.object(kItemPress))["position"];
        const Json& slot = (*s.object(slotPath(pressed)))["position"];
        double d = 0;
        for (int i = 0; i < 3; ++i) d += std::pow(press[i].get<double>() - slot[i].get<double>(), 2);
        if (std::sqrt(d) > 0.31)
            fail("slot " + two(pressed) + " at " + slot.dump() + " is selected but the highlight stands at " +
                 press.dump());
    }

    // The rig faces a wall, a multiple of 90 degrees (within the location marker's 0.1),
    // whenever no turn runs.
    const Json& rig = s.script(kCamObj, "CamObj");
    const bool turning = rig.value("isMoveLeft", false) || rig.value("isMoveRight", false);
    const double yaw = (*s.object(kCamObj))["euler"][1].get<double>();
    if (!turning && std::fabs(std::remainder(yaw, 90.0)) > 0.1)
        fail("the rig's yaw is " + std::to_string(yaw) + " with no turn running");

    // The comment line is empty or a remark starting with "*".
    const std::string comment = s.comment();
    if (!comment.empty() && comment[0] != '*') fail("the comment line reads \"" + comment + "\"");

    // At rest, the camera stands in the room or in the inner room, and the turning
    // buttons show exactly outside the inner room.
    const Json& door = s.script(kWallDoor, "wallDoor");
    const Json& back = s.script(kRoomBack, "roomBack");
    if (!door.value("isMove", false) && !back.value("isBack", false)) {
        const bool inner = door.value("isInRoom", false);
        const Json& cam = (*s.object(kMainCamera))["position"];
        const engine::Vec3 place = inner ? game::room::kInnerRoomCamera : game::room::kRoomCamera;
        if (!near(cam[0].get<double>(), place.x, 1e-3) || !near(cam[1].get<double>(), place.y, 1e-3) ||
            !near(cam[2].get<double>(), place.z, 1e-3))
            fail(std::string("no walk runs and the camera stands at ") + cam.dump() +
                 (inner ? " in the inner room" : " in the room"));
        for (const char* b : {kLeft, kRight})
            if ((*s.object(b))["active"].get<bool>() == inner)
                fail(std::string(b) + (inner ? " shows in the inner room" : " is hidden in the room"));
    }

    // Every key is in exactly one place once found, the bar or a hook, and nowhere before;
    // the room's hooks show the close-up's.
    const Json& hooks = s.script(hookPath(1), "Obj_key");
    const bool keyFound[5] = {false, s.field<bool>(kShelfKey, "key1Shelf", "isGet"),
                              s.field<bool>(kBoxKey, "key2box", "isGet"), true,
                              s.sprite(kPlantKeyCopy) == s.field<std::string>(kPlantKey, "key4plant", "empty")};
    for (int id = 1; id <= 4; ++id) {
        int places = count[id];
        std::string where = count[id] ? " in the bar" : "";
        for (int n = 1; n <= 4; ++n)
            if (s.sprite(hookPath(n)) == hooks.value("k" + std::to_string(id), std::string())) {
                ++places;
                where += " on hook " + std::to_string(n);
            }
        if (places != (keyFound[id] ? 1 : 0))
            fail("key " + std::to_string(id) + (keyFound[id] ? " (found)" : " (not found yet)") + " is in " +
                 std::to_string(places) + " places:" + where);
    }
    for (int n = 1; n <= 4; ++n)
        if (s.sprite(hookPath(n)) != s.sprite(hookCopyPath(n)))
            fail("hook " + std::to_string(n) + " shows " + s.sprite(hookPath(n)) + " in its close-up but " +
                 s.sprite(hookCopyPath(n)) + " in the room");

    // Items that nothing takes back are in the bar exactly once found; the wire until hung.
    const Json& flags = s.script(kShelf, "DoorMain");
    const bool hung = s.sprite(kWire) == s.field<std::string>(kWire, "Wire", "wire");
    struct Kept {
        int id;
        bool found;
        const char* how;
    };
    const Kept kept[] = {
        {5, flags.value("pwpaperGet", false), "the password paper taken from the shelf"},
        {6, flags.value("bookGet", false), "the book taken from the shelf"},
        {7, flags.value("wireGet", false) && !hung, "the wire taken and not hung"},
        {8, flags.value("flashlightGet", false), "the torch taken from the shelf"},
        {9, s.sprite(kTorch) == s.field<std::string>(kTorch, "obj_flashlight", "flashlightUp"),
         "the screwdriver out of the torch"},
        {10, s.sprite(kHand) == s.field<std::string>(kHand, "hand", "hand2"), "the weird key taken from the hand"},
        {11, flags.value("pwpaper2Get", false), "the second password paper taken from the shelf"},
    };
    for (const Kept& k : kept)
        if ((count[k.id] == 1) != k.found)
            fail("item " + std::to_string(k.id) + " is " + (count[k.id] ? "" : "not ") + "in the bar " + itemText() +
                 (k.found ? " with " : " without ") + k.how);

    // The code lock's display, redrawn, shows the typed code's first six digits.
    const Json& display = s.script(kNumDisplay, "NumDisplay");
    if (!display.value("renewCode", true)) {
        std::vector<int> code = display.value("code", std::vector<int>{});
        for (int i = 0; i < 6; ++i) {
            std::size_t k = static_cast<std::size_t>(i);
            std::string want = k < code.size() && code[k] >= 0 && code[k] <= 9
                                   ? display.value("nd" + std::to_string(code[k]), std::string())
                                   : display.value("empty", std::string());
            std::string place = std::string(kNumDisplay) + "/nd" + std::to_string(i + 1);
            if (s.sprite(place) != want) fail(place + " shows " + s.sprite(place) + ", not " + want);
        }
    }

    // The coin box in the room shows what its close-up shows, open once the game is won.
    if (s.sprite(kCoinBox) != s.sprite(kCoinBoxCopy))
        fail("the coin box shows " + s.sprite(kCoinBox) + " in its close-up but " + s.sprite(kCoinBoxCopy) +
             " in the room");
    if (s.field<bool>(kGameManager, "GameManager", "isWin") &&
        s.sprite(kCoinBox) != s.field<std::string>(kCoinBox, "obj_donateBox", "open"))
        fail("the game is won with the coin box showing " + s.sprite(kCoinBox));

    // While the title or the menu shows, the touch blocker keeps touches from the room.
    for (const char* canvas : {kStartCanvas, kMenuCanvas})
        if (s.active(canvas) && !s.active(kCamBlocker))
            fail(std::string(canvas) + " shows and " + kCamBlocker + " is off");
    return out;
}

// ---- the walkthrough, as a place to start from ----

struct Walkthrough {
    std::vector<std::pair<std::uint64_t, std::string>> lines;  // frame, text without comment
    std::vector<platform::InputCommand> commands;
    std::vector<std::uint64_t> cuts;  // frames after which none of its fingers is down
    std::vector<std::uint64_t> innerCuts, wonCuts;  // those in the inner room, after the win
    std::uint64_t last = 0;

    static Walkthrough read(const std::string& path) {
        Walkthrough w;
        std::ifstream f(path);
        if (!f) throw std::runtime_error(path + ": cannot read the file");
        std::stringstream text;
        text << f.rdbuf();
        w.commands = platform::parseInput(text, path);
        text.clear();
        text.seekg(0);
        for (std::string l; std::getline(text, l);) {
            if (auto hash = l.find('#'); hash != std::string::npos) l.erase(hash);
            while (!l.empty() && l.back() == ' ') l.pop_back();
            if (l.empty()) continue;
            w.lines.push_back({std::stoull(l), l});
        }
        std::set<int> held;
        std::size_t next = 0;
        for (const platform::InputCommand& c : w.commands)
            w.last = std::max(w.last, c.frame + (c.kind == platform::InputCommand::Kind::Tap ? 1 : 0));
        for (std::uint64_t frame = 1; frame < w.last; ++frame) {
            bool tapping = false;
            for (; next < w.commands.size() && w.commands[next].frame == frame; ++next) {
                const platform::InputCommand& c = w.commands[next];
                if (c.kind == platform::InputCommand::Kind::Down) held.insert(c.id);
                if (c.kind == platform::InputCommand::Kind::Up || c.kind == platform::InputCommand::Kind::Cancel)
                    held.erase(c.id);
                if (c.kind == platform::InputCommand::Kind::Tap) tapping = true;
            }
            if (held.empty() && !tapping) w.cuts.push_back(frame);
        }
        return w;
    }

    // Plays it once to sort the cuts by where the game stands after them.
    void sortCuts(const platform::Program& program) {
        engine::Engine engine(game::scripts(), engine::Platform{}, program.settings);
        engine.setScreen(kScreenWidth, kScreenHeight);
        engine.load(program.scene);
        platform::InputPlayer player(commands, "walkthrough");
        auto flag = [&](const char* path, const char* cls, const char* name) {
            const engine::SceneObject* o = engine.scene().findPath(path);
            const engine::Script* sc = o ? o->script(cls) : nullptr;
            const engine::FieldInfo* f = sc ? sc->classInfo().field(name) : nullptr;
            return f && f->dump(*sc) == Json(true);
        };
        std::size_t next = 0;
        while (next < cuts.size()) {
            player.feed(engine);
            engine.frame(kDt);
            if (engine.host().frame != cuts[next]) continue;
            if (flag(kWallDoor, "wallDoor", "isInRoom")) innerCuts.push_back(cuts[next]);
            if (flag(kGameManager, "GameManager", "isWin")) wonCuts.push_back(cuts[next]);
            ++next;
        }
    }

    // The input up to and including a frame.
    std::vector<platform::InputCommand> commandsTo(std::uint64_t frame) const {
        std::vector<platform::InputCommand> c;
        for (const platform::InputCommand& k : commands)
            if (k.frame <= frame) c.push_back(k);
        return c;
    }
};

// ---- the monkey ----

// Trace lines counted by kind: what the random play reached.
class Reached : public engine::TraceSink {
public:
    void line(const std::string& text) override {
        std::size_t space = text.find(' ');
        std::string rest = space == std::string::npos ? text : text.substr(space + 1);
        if (rest.starts_with("message ")) ++messages;
        else if (rest.starts_with("press ")) ++presses;
        else if (rest.starts_with("scene load ")) ++reloads;
        else if (rest.starts_with("video play ")) ++clips;
    }
    long messages = 0, presses = 0, reloads = 0, clips = 0;
};

// Random fingers: each frame it may put fingers down (one, or a chord of several), move
// or slide the ones down, lift or cancel them when their time is up, or rest a while so
// that turns, walks, fades and clips run out. Every event goes into the engine's input as
// a backend's would and into the input lines.
//
// The menu is one small button among many things to touch, so random play alone opens it
// in a few runs only (which runs, depends on every draw): the first time in a run that
// the menu button is on screen and reachable with no finger down, the monkey taps it
// squarely on purpose and then leaves the screen alone for longer than the checks'
// interval, so that every run that gets into play shows the open menu to a check.
class Monkey {
public:
    Monkey(engine::Engine& engine, unsigned seed) : engine_(engine), geometry_(engine), rng_(seed) {}

    // This frame's events, pushed before the frame runs.
    void push() {
        const std::uint64_t f = engine_.host().frame + 1;
        if (rest_ > 0)
            --rest_;
        else if (chance(0.003))
            rest_ = chance(0.1) ? between(400, 800) : between(20, 200);  // the long ones let a clip play out
        for (int i = 0; i < kFingers; ++i) {
            Finger& k = fingers_[i];
            if (!k.down) continue;
            if (f >= k.liftAt) {
                if (k.plain) {
                    event(TouchEventKind::Up, i, k.x, k.y);
                } else if (chance(0.1)) {
                    event(TouchEventKind::Cancel, i, 0, 0);
                } else {
                    if (chance(0.2)) {
                        const int dx = between(-20, 20);
                        const int dy = between(-20, 20);
                        k.x += dx;
                        k.y += dy;
                    }
                    event(TouchEventKind::Up, i, k.x, k.y);
                }
                k.down = false;
                k.freeFrom = f + 1;
            } else if (k.slideLeft > 0) {
                --k.slideLeft;
                moveTo(i, k.x + k.dx, k.y + k.dy);
            } else if (!k.plain && chance(0.1)) {
                const int dx = between(-25, 25);
                const int dy = between(-25, 25);
                moveTo(i, k.x + dx, k.y + dy);
            }
        }
        if (rest_ > 0) return;
        int held = 0;
        for (const Finger& k : fingers_) held += k.down;
        if (!menuOpened_ && held == 0) {
            if (auto at = menuButton(); at && fingerDown(f, Touchdown{at->x, at->y, 2, 0, 0, 0}, true)) {
                menuOpened_ = true;
                rest_ = 2 + kMenuRest;
                return;
            }
        }
        if (held <= kFingers - 2 && chance(0.006)) {
            // A chord: fingers that land together, mostly on one thing and lifting together,
            // as a palm or a child's hand does.
            Touchdown first = someTouchdown();
            for (int n = between(2, kFingers - held); n > 0; --n) {
                Touchdown t = chance(0.6) ? first : someTouchdown();
                if (chance(0.5)) {
                    const int dx = between(-8, 8);
                    const int dy = between(-8, 8);
                    t.x += dx;
                    t.y += dy;
                }
                fingerDown(f, t);
            }
        } else if (held < kFingers && chance(held == 0 ? 0.15 : 0.03)) {
            fingerDown(f, someTouchdown());
        }
    }

    const std::vector<std::string>& lines() const { return lines_; }
    int downs() const { return downs_; }
    int mostAtOnce() const { return mostAtOnce_; }

private:
    struct Finger {
        bool down = false;
        int x = 0, y = 0;
        std::uint64_t liftAt = 0, freeFrom = 0;
        int dx = 0, dy = 0, slideLeft = 0;
        bool plain = false;  // lifts where it landed, never cancelled (the menu tap)
    };
    // Frames of rest after the menu tap's lift: more than the checks' default interval.
    static constexpr int kMenuRest = 25;
    struct Candidate {
        int x, y;
        double weight;
    };

    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }

    // The menu button's tap point when a touch there reaches it; no draw.
    std::optional<autoplay::Point> menuButton() {
        for (const engine::SceneObject* o : engine_.scene().objects()) {
            if (o->path() != "/HUD/MenuButton" || !o->activeInHierarchy()) continue;
            auto p = engine_.scene().tapPoint(*o);
            if (!p) return std::nullopt;
            autoplay::Point at{static_cast<int>(std::lround(p->x)), static_cast<int>(std::lround(p->y))};
            if (geometry_.uiAt(at) == o) return at;
            return std::nullopt;
        }
        return std::nullopt;
    }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    // Whatever shows on screen, at its tap point (the dump's "screen"): most often what a
    // touch there reaches and reacts (a button, or an object with scripts that the touch's
    // ray hits first), now and then something covered or inert.
    void gatherCandidates() {
        candidates_.clear();
        for (const engine::SceneObject* o : engine_.scene().objects()) {
            if (!o->activeInHierarchy()) continue;
            auto p = engine_.scene().tapPoint(*o);
            if (!p) continue;
            autoplay::Point at{static_cast<int>(std::lround(p->x)), static_cast<int>(std::lround(p->y))};
            bool reached = o->collider() ? geometry_.rayHit(at) == o : geometry_.uiAt(at) == o;
            bool reacts = o->button() || !o->scripts().empty();
            double w = !reached ? 0.1 : !reacts ? 0.3 : o->path() == "/HUD/MenuButton" ? 1 : 3;
            candidates_.push_back({at.x, at.y, w});
        }
    }

    std::pair<int, int> somePoint() {
        if (candidatesFrame_ != engine_.host().frame) {
            candidatesFrame_ = engine_.host().frame;
            gatherCandidates();
        }
        if (!candidates_.empty() && chance(0.75)) {
            std::vector<double> w;
            for (const Candidate& c : candidates_) w.push_back(c.weight);
            const Candidate& c = candidates_[std::discrete_distribution<std::size_t>(w.begin(), w.end())(rng_)];
            if (!chance(0.3)) return {c.x, c.y};
            const int dx = between(-15, 15);
            const int dy = between(-15, 15);
            return {c.x + dx, c.y + dy};
        }
        if (chance(0.03)) {  // off the edge
            const int x = between(-40, kScreenWidth + 40);
            const int y = between(-40, kScreenHeight + 40);
            return {x, y};
        }
        const int x = between(0, kScreenWidth - 1);
        const int y = between(0, kScreenHeight - 1);
        return {x, y};
    }

    // Where a finger lands, how long it stays and where it slides to, if it does.
    struct Touchdown {
        int x, y, hold, slide, dx, dy;
    };

    Touchdown someTouchdown() {
        auto [x, y] = somePoint();
        double r = std::uniform_real_distribution<double>(0, 1)(rng_);
        int hold = r < 0.6 ? between(1, 3) : r < 0.85 ? between(4, 20) : between(21, 240);
        Touchdown t{x, y, hold, 0, 0, 0};
        if (hold > 1 && chance(0.2)) {
            auto [tx, ty] = somePoint();
            t.slide = std::min(hold - 1, between(1, 10));
            t.dx = (tx - x) / t.slide;
            t.dy = (ty - y) / t.slide;
        }
        return t;
    }

    bool fingerDown(std::uint64_t f, const Touchdown& t, bool plain = false) {
        int i = 0;
        while (i < kFingers && (fingers_[i].down || fingers_[i].freeFrom > f)) ++i;
        if (i == kFingers) return false;
        fingers_[i] = Finger{true, t.x, t.y, f + static_cast<std::uint64_t>(t.hold), 0, t.dx, t.dy, t.slide, plain};
        event(TouchEventKind::Down, i, t.x, t.y);
        ++downs_;
        int held = 0;
        for (const Finger& g : fingers_) held += g.down;
        mostAtOnce_ = std::max(mostAtOnce_, held);
        return true;
    }

    void moveTo(int i, int x, int y) {
        Finger& k = fingers_[i];
        k.x = std::clamp(x, -40, kScreenWidth + 40);
        k.y = std::clamp(y, -40, kScreenHeight + 40);
        event(TouchEventKind::Move, i, k.x, k.y);
    }

    void event(TouchEventKind kind, int id, int x, int y) {
        engine_.input().push({kind, id, static_cast<float>(x), static_cast<float>(y)});
        const char* verb = kind == TouchEventKind::Down ? "down" : kind == TouchEventKind::Move ? "move"
                                                               : kind == TouchEventKind::Up     ? "up"
                                                                                                : "cancel";
        std::string l = std::to_string(engine_.host().frame + 1) + " " + verb + " " + std::to_string(id);
        if (kind != TouchEventKind::Cancel) l += " " + std::to_string(x) + " " + std::to_string(y);
        lines_.push_back(std::move(l));
    }

    engine::Engine& engine_;
    autoplay::AutoPlayer geometry_;  // only its geometry: what a touch at a point reaches
    std::mt19937 rng_;
    Finger fingers_[kFingers];
    std::vector<Candidate> candidates_;
    std::uint64_t candidatesFrame_ = std::numeric_limits<std::uint64_t>::max();
    int rest_ = 0;
    bool menuOpened_ = false;
    std::vector<std::string> lines_;
    int downs_ = 0, mostAtOnce_ = 0;
};

// ---- one run ----

struct Outcome {
    unsigned seed = 0;
    std::uint64_t start = 0;     // the walkthrough frame it started after; 0: the title
    std::uint64_t lastFrame = 0;  // the last frame run
    std::uint64_t badFrame = 0;   // the first frame found broken; 0: none
    std::vector<std::string> broken;
    std::vector<std::string> input;  // the whole input from frame 1
    int downs = 0, mostAtOnce = 0;
    Reached reached;
    int menuSeen = 0, clipSeen = 0, innerSeen = 0, winSeen = 0;  // checked frames in each
    Json finalDump;
};

class MonkeySuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        program_ = new platform::Program(platform::loadProgram(platform::CommonOptions{}));
        walkthrough_ = new Walkthrough(Walkthrough::read(kWalkthrough));
        walkthrough_->sortCuts(*program_);
    }
    static void TearDownTestSuite() {
        delete program_;
        delete walkthrough_;
        program_ = nullptr;
        walkthrough_ = nullptr;
    }

    // Where seed `seed` starts, by turns: the title, anywhere along the walkthrough, in the
    // inner room, or after the win (the ending clip, the review title, then the reload).
    static std::uint64_t startOf(unsigned seed) {
        const std::vector<std::uint64_t>* cuts[] = {nullptr, &walkthrough_->cuts, &walkthrough_->innerCuts,
                                                    &walkthrough_->wonCuts};
        const std::vector<std::uint64_t>* from = cuts[seed % 4];
        if (!from || from->empty()) return 0;
        std::mt19937 pick(seed ^ 0x5eedu);
        return (*from)[std::uniform_int_distribution<std::size_t>(0, from->size() - 1)(pick)];
    }

    // Plays seed `seed`: the walkthrough to its start, then `frames` frames of random play,
    // checking every `checkEvery` frames and at the end, stopping at the first broken
    // frame or after `stopAt`.
    static Outcome play(unsigned seed, int frames, int checkEvery, std::uint64_t stopAt = 0) {
        Outcome out;
        out.seed = seed;
        out.start = startOf(seed);
        engine::Engine engine(game::scripts(), engine::Platform{}, program_->settings);
        engine.setTrace(&out.reached);
        engine.setScreen(kScreenWidth, kScreenHeight);
        engine.load(program_->scene);
        platform::InputPlayer prefix(walkthrough_->commandsTo(out.start), "walkthrough");
        for (const auto& [frame, text] : walkthrough_->lines)
            if (frame <= out.start) out.input.push_back(text);

        int checks = 0;
        auto check = [&](bool last = false) {
            Json dump = engine.dump();
            if (auto bad = invalidJson(dump, last || checks++ % kParseEvery == 0)) out.broken.push_back(*bad);
            State s(std::move(dump));
            for (std::string& b : brokenRules(s)) out.broken.push_back(std::move(b));
            out.menuSeen += s.active(kMenuCanvas);
            out.clipSeen += s.active(kVideoCanvas);
            out.innerSeen += s.inInnerRoom();
            out.winSeen += s.field<bool>(kGameManager, "GameManager", "isWin");
            if (!out.broken.empty()) out.badFrame = engine.host().frame;
            return out.broken.empty();
        };
        auto frame = [&]() {
            try {
                engine.frame(kDt);
                return true;
            } catch (const std::exception& e) {
                out.broken.push_back(std::string("the frame threw: ") + e.what());
                out.badFrame = engine.host().frame;
                return false;
            }
        };

        while (engine.host().frame < out.start) {
            prefix.feed(engine);
            if (!frame()) return finish(out, engine);
        }
        if (!check()) return finish(out, engine);
        Monkey monkey(engine, seed);
        const std::uint64_t end = out.start + static_cast<std::uint64_t>(frames);
        for (std::uint64_t f = out.start + 1; f <= end; ++f) {
            monkey.push();
            if (!frame()) break;
            if (((f - out.start) % static_cast<std::uint64_t>(checkEvery) == 0 || f == end) && !check(f == end)) break;
            if (stopAt && f >= stopAt) break;
        }
        out.downs = monkey.downs();
        out.mostAtOnce = monkey.mostAtOnce();
        for (const std::string& l : monkey.lines()) out.input.push_back(l);
        return finish(out, engine);
    }

    static Outcome& finish(Outcome& out, engine::Engine& engine) {
        out.lastFrame = engine.host().frame;
        out.finalDump = engine.dump();
        return out;
    }

    static std::string writeInput(const Outcome& o, const std::string& why, const std::string& name = "monkey") {
        std::filesystem::path p =
            std::filesystem::temp_directory_path() / (name + "-seed-" + std::to_string(o.seed) + ".txt");
        std::ofstream f(p);
        f << "# Monkey run, seed " << o.seed << ": "
          << (o.start ? "the walkthrough to frame " + std::to_string(o.start) : std::string("from the title"))
          << ", then random play" << (why.empty() ? "" : "; " + why) << "\n";
        for (const std::string& l : o.input)
            if (!o.badFrame || std::stoull(l) <= o.badFrame) f << l << '\n';
        return p.string();
    }

    // A failure with all it takes to replay it.
    static void report(const Outcome& first, const Outcome& exact) {
        const Outcome& o = exact.badFrame ? exact : first;
        std::string file = writeInput(o, "broken at frame " + std::to_string(o.badFrame));
        std::ostringstream m;
        m << "seed " << o.seed << " ("
          << (o.start ? "from walkthrough frame " + std::to_string(o.start) : std::string("from the title"))
          << "): broken at frame " << o.badFrame << ":\n";
        for (const std::string& b : o.broken) m << "  " << b << "\n";
        if (!exact.badFrame) m << "(played again checking every frame, it did not break before that frame)\n";
        m << "replay: escape-room --headless --input " << file << " --frames " << o.badFrame << " --dump-at "
          << o.badFrame << " (or MONKEY_SEED=" << o.seed << " for this test alone), the input script:\n";
        for (const std::string& l : o.input)
            if (std::stoull(l) <= o.badFrame) m << l << "\n";
        ADD_FAILURE() << m.str();
    }

    static platform::Program* program_;
    static Walkthrough* walkthrough_;
};
platform::Program* MonkeySuite::program_ = nullptr;
Walkthrough* MonkeySuite::walkthrough_ = nullptr;

// Random play from the title and from along the walkthrough: the state keeps the game's
// rules in every checked frame.
TEST_F(MonkeySuite, RandomMultiTouchPlayKeepsTheGameConsistent) {
    const int runs = fromEnv("MONKEY_RUNS", 4), frames = fromEnv("MONKEY_FRAMES", 900);
    const int checkEvery = fromEnv("MONKEY_CHECK_EVERY", 10);
    const int only = fromEnv("MONKEY_SEED", 0), first = fromEnv("MONKEY_FIRST_SEED", 9000);
    const bool verbose = std::getenv("MONKEY_VERBOSE") != nullptr;
    auto begin = std::chrono::steady_clock::now();
    long played = 0, downs = 0, messages = 0, presses = 0, reloads = 0, clips = 0;
    int failures = 0, mostAtOnce = 0, menuRuns = 0, clipRuns = 0, innerRuns = 0, winRuns = 0, reloadRuns = 0;
    for (int run = 0; run < (only ? 1 : runs) && failures < 5; ++run) {
        const unsigned seed = static_cast<unsigned>(only ? only : first + run);
        Outcome o = play(seed, frames, checkEvery);
        played += static_cast<long>(o.lastFrame - o.start);
        downs += o.downs;
        mostAtOnce = std::max(mostAtOnce, o.mostAtOnce);
        messages += o.reached.messages;
        presses += o.reached.presses;
        reloads += o.reached.reloads;
        clips += o.reached.clips;
        menuRuns += o.menuSeen > 0;
        clipRuns += o.clipSeen > 0;
        innerRuns += o.innerSeen > 0;
        winRuns += o.winSeen > 0;
        reloadRuns += o.reached.reloads > 0;
        if (verbose)
            std::cout << "[ monkey ] seed " << seed << " from " << (o.start ? "walkthrough frame " : "the title ")
                      << (o.start ? std::to_string(o.start) : "") << ": " << o.lastFrame - o.start << " frames, "
                      << o.downs << " fingers down (" << o.mostAtOnce << " at once), " << o.reached.messages
                      << " touch messages, " << o.reached.presses << " presses, menu " << o.menuSeen << ", clip "
                      << o.clipSeen << ", inner room " << o.innerSeen << ", won " << o.winSeen << ", reloads "
                      << o.reached.reloads << ", items " << State(o.finalDump).items().size() << std::endl;
        if (o.badFrame) {
            ++failures;
            // Once more, checking every frame, for the first frame that breaks.
            Outcome exact = checkEvery > 1 ? play(seed, frames, 1, o.badFrame) : o;
            report(o, exact);
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::cout << "[ monkey ] " << (only ? 1 : runs) << " runs x " << frames << " frames: " << played
              << " frames of random play, " << downs << " fingers down (up to " << mostAtOnce << " at once), "
              << messages << " touch messages, " << presses << " button presses, " << clips << " clips started, "
              << reloads << " reloads; runs that reached the menu " << menuRuns << ", a clip " << clipRuns
              << ", the inner room " << innerRuns << ", the win " << winRuns << ", a reload " << reloadRuns << "; "
              << seconds << " s\n";
    if (only || first != 9000) return;
    // The random play must get somewhere, or the checks above saw little.
    EXPECT_EQ(mostAtOnce, kFingers);
    EXPECT_GT(messages, 0);
    EXPECT_GT(presses, 0);
    EXPECT_GT(menuRuns, 0);
    EXPECT_GT(clipRuns, 0);
    EXPECT_GT(innerRuns, 0);
    EXPECT_GT(reloadRuns, 0);
}

// A run's input, written as a failure report writes it, replays in the replay runner to
// the very state the run left, fingers, cancels and the walkthrough before them included.
TEST_F(MonkeySuite, ARunsInputReplaysToTheSameState) {
    const unsigned seed = 9001;  // from along the walkthrough
    Outcome o = play(seed, 600, 50);
    ASSERT_EQ(o.badFrame, 0u) << o.broken.front();
    ASSERT_GT(o.start, 0u);
    ASSERT_GE(o.mostAtOnce, 2);
    ASSERT_TRUE(std::any_of(o.input.begin(), o.input.end(), [](const std::string& l) {
        return l.find(" cancel ") != std::string::npos;
    }));
    std::string file = writeInput(o, "", "monkey-replay");
    std::string at = std::to_string(o.lastFrame);
    testsupport::Replay r = testsupport::replay(file, {"--frames", at, "--dump-at", at});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u);
    nlohmann::json diff = nlohmann::json::diff(nlohmann::json::parse(o.finalDump.dump()), r.dumps[0]);
    EXPECT_TRUE(diff.empty()) << "replayed from " << file << ", the dump differs: " << diff.dump().substr(0, 3000);
    if (diff.empty()) std::filesystem::remove(file);
}

Json& objectAt(Json& dump, const std::string& path) {
    for (Json& o : dump["objects"])
        if (o["path"] == path) return o;
    throw std::runtime_error("the dump has no " + path);
}

// The checks themselves: a real mid-game state passes, and each kind of damage to it is
// caught.
TEST_F(MonkeySuite, TheChecksCatchEachKindOfBrokenState) {
    // The walkthrough to the first rest before one of its taps where the bar holds a key
    // and an item that stays in it, a hook is empty and the rig faces a wall of the room.
    engine::Engine engine(game::scripts(), engine::Platform{}, program_->settings);
    engine.setScreen(kScreenWidth, kScreenHeight);
    engine.load(program_->scene);
    platform::InputPlayer player(walkthrough_->commands, "walkthrough");
    auto held = [](const std::vector<int>& items, int lo, int hi) {
        for (int i : items)
            if (i >= lo && i <= hi) return i;
        return 0;
    };
    Json good;
    int key = 0, kept = 0, emptyHook = 0;
    for (const platform::InputCommand& tap : walkthrough_->commands) {
        if (tap.kind != platform::InputCommand::Kind::Tap) continue;
        while (engine.host().frame + 1 < tap.frame) {
            player.feed(engine);
            engine.frame(kDt);
        }
        const engine::SceneObject* barObject = engine.scene().findPath(kItemsMain);
        const engine::Script* barScript = barObject ? barObject->script("ItemsMain") : nullptr;
        ASSERT_NE(barScript, nullptr);
        std::vector<int> now = barScript->classInfo().field("items")->dump(*barScript).get<std::vector<int>>();
        if (!held(now, 1, 4) || !held(now, 5, 11)) continue;
        good = engine.dump();
        const State g(good);
        emptyHook = 0;
        for (int n = 4; n >= 1; --n)
            if (g.sprite(hookPath(n)) == g.field<std::string>(hookPath(n), "Obj_key", "empty")) emptyHook = n;
        if (!emptyHook || g.inInnerRoom() || g.field<bool>(kCamObj, "CamObj", "isMoveLeft") ||
            g.field<bool>(kCamObj, "CamObj", "isMoveRight"))
            continue;
        key = held(now, 1, 4);
        kept = held(now, 5, 11);
        break;
    }
    ASSERT_TRUE(key) << "the walkthrough never rests with what the damages need";
    ASSERT_EQ(invalidJson(good), std::nullopt);
    ASSERT_EQ(brokenRules(State(good)), std::vector<std::string>{});
    const State g(good);

    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    auto bar = [](Json& d) -> Json& { return objectAt(d, kItemsMain)["scripts"]["ItemsMain"]; };
    struct Damage {
        const char* what;
        const char* caught;  // words of the message that must say it
        std::function<void(Json&)> apply;
    };
    const Damage damages[] = {
        {"an item twice", "twice", [&](Json& d) { bar(d)["items"].push_back(bar(d)["items"][0]); }},
        {"an unknown item id", "item id", [&](Json& d) { bar(d)["items"].push_back(12); }},
        {"the selection past the bar", "pressedItem", [&](Json& d) { bar(d)["pressedItem"] = 13; }},
        {"the rig between walls", "yaw", [&](Json& d) { objectAt(d, kCamObj)["euler"][1] = 45.0; }},
        {"a NaN position", "position[0] is nan",
         [&](Json& d) { objectAt(d, "/Room/Shelf/door1")["position"][0] = nan; }},
        {"an infinite colour", "color[3] is inf", [&](Json& d) { objectAt(d, "/FadeCanvas/Black")["color"][3] = inf; }},
        {"an infinite script field", "is -inf",
         [&](Json& d) { objectAt(d, "/HUD/Left")["scripts"]["Navigate"]["oriY"] = -inf; }},
        {"a remark without its star", "comment line", [&](Json& d) { objectAt(d, kComment)["text"] = "A book."; }},
        {"a key on a hook and in the bar", "places",
         [&](Json& d) {
             std::string k = g.field<std::string>(hookPath(1), "Obj_key", "k" + std::to_string(key));
             objectAt(d, hookPath(emptyHook))["sprite"] = k;
             objectAt(d, hookCopyPath(emptyHook))["sprite"] = k;
         }},
        {"a hook's copy out of step", "in its close-up",
         [&](Json& d) { objectAt(d, hookCopyPath(emptyHook))["sprite"] = "Keyholder[Hook_Key1]"; }},
        {"a slot showing another item", "slot 01 shows",
         [&](Json& d) { objectAt(d, slotPath(1))["sprite"] = "Items[Slot11]"; }},
        {"a found item lost", "not in the bar",
         [&](Json& d) {
             Json& list = bar(d)["items"];
             list.erase(std::find(list.begin(), list.end(), Json(kept)));
         }},
        {"a selected item without the highlight", "highlight",
         [&](Json& d) {
             bar(d)["pressedItem"] = 1;
             objectAt(d, kItemPress)["position"] =
                 Json::array({game::kFarParking.x, game::kFarParking.y, game::kFarParking.z});
         }},
        {"the camera off its spot at rest", "camera stands",
         [&](Json& d) { objectAt(d, kMainCamera)["position"][2] = -5.0; }},
        {"a turning button hidden in the room", "hidden in the room",
         [&](Json& d) { objectAt(d, kLeft)["active"] = false; }},
        {"the coin box's copy out of step", "coin box",
         [&](Json& d) { objectAt(d, kCoinBoxCopy)["sprite"] = "DonateBox[Open]"; }},
        {"a typed digit not shown", "numDisplay/nd1",
         [&](Json& d) { objectAt(d, kNumDisplay)["scripts"]["NumDisplay"]["code"] = Json::array({7}); }},
        {"an alpha past 1", "alpha", [&](Json& d) { objectAt(d, "/FadeCanvas/Black")["alpha"] = 1.5; }},
        {"a win with the coin box locked", "is won",
         [&](Json& d) { objectAt(d, kGameManager)["scripts"]["GameManager"]["isWin"] = true; }},
        {"the menu open with the room touchable", "is off",
         [&](Json& d) {
             objectAt(d, kMenuCanvas)["activeInHierarchy"] = true;
             objectAt(d, kCamBlocker)["activeInHierarchy"] = false;
         }},
    };
    for (const Damage& damage : damages) {
        Json bad = good;
        damage.apply(bad);
        std::string all;
        for (const std::string& b : brokenRules(State(bad))) all += b + "\n";
        EXPECT_NE(all.find(damage.caught), std::string::npos)
            << damage.what << " went unnoticed; the checks said:\n" << all;
    }

    // NaN survives no trip through JSON text, and the text must be UTF-8.
    Json nanDump = good;
    objectAt(nanDump, kCamObj)["position"][1] = nan;
    EXPECT_NE(invalidJson(nanDump), std::nullopt);
    Json badText = good;
    objectAt(badText, kComment)["text"] = std::string("*\xff\xfe");
    EXPECT_NE(invalidJson(badText), std::nullopt);
}

}  // namespace
