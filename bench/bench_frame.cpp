// Frame and scene-load benchmarks.
//
//   BM_Frame          one engine frame of a 300-object, 150-script synthetic room with two
//                     touches held down (the real TouchManager raycasts both every frame)
//   BM_LoadScene      parse + build of that scene's file text
//   BM_ParseScene     the parse alone (JSON and assets), to split BM_LoadScene
//   BM_LoadRealScene  read + parse + build of the bundled assets/scene/room.json
//   BM_RoomFrame      one engine frame of the bundled room in play (past the title, facing
//                     the first wall) with two touches held on two of its objects; also
//                     reports the empty-script floor beside it, timed in the same run
//   BM_RoomFrameFloor the floor alone: the same room in the same state, every script
//                     replaced by one that does nothing, the same touches
//   BM_DrawList       buildDrawList of the bundled room in play, after each frame
//   BM_HintPress      the menu's hint control pressed in the bundled room in play: the
//                     game's state read whole, the chain's next goal, the comment set
//
// The synthetic scene is made here as JSON text and loaded through the same path as the
// real one; its scripts are small bench-only classes that do per-frame work of the kind
// the game's scripts do (timers, sprite swaps, moves, routines, cross-fades).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/draw_list.h"
#include "engine/engine.h"
#include "engine/fields.h"
#include "engine/routine.h"
#include "game/core/game_manager.h"
#include "game/core/touch_manager.h"
#include "game/hints/hint_button.h"
#include "game/register.h"
#include "game/room/wall_turning.h"

using namespace engine;

namespace {

// Counts frames down to the next action, so that instances spread their work over frames.
struct Beat {
    int left = 0;
    bool tick(int period) {
        if (--left > 0) return false;
        left = period;
        return true;
    }
};

// A room prop: notices touches, swaps its sprite now and then and sometimes shows or
// hides a part (which starts the scene's active-flag bookkeeping anew).
class BenchProp : public Script {
public:
    int period = 60;
    int phase = 0;
    const Sprite* alt = nullptr;
    SceneObject* toggle = nullptr;
    const Sprite* base = nullptr;
    int touches = 0;
    int seenTouches = 0;
    int flips = 0;
    bool touched = false;

    void start() override {
        base = owner().sprite();
        beat.left = phase + 1;
    }
    void update() override {
        touched = touches != seenTouches;
        seenTouches = touches;
        if (!beat.tick(period)) return;
        SceneObject& o = owner();
        o.setSprite(o.sprite() == alt ? base : alt);
        if (toggle && ++flips % 4 == 0) toggle->setActive(!toggle->activeSelf());
    }

    static void describe(ClassBuilder<BenchProp>& c) {
        c.sceneSet("period", &BenchProp::period)
            .sceneSet("phase", &BenchProp::phase)
            .sceneSet("alt", &BenchProp::alt)
            .sceneSet("toggle", &BenchProp::toggle)
            .state("touches", &BenchProp::touches)
            .state("touched", &BenchProp::touched)
            .handler<&BenchProp::OnTouchDown>("OnTouchDown")
            .handler<&BenchProp::OnTouchStay>("OnTouchStay");
    }

private:
    void OnTouchDown() { ++touches; }
    void OnTouchStay() { ++touches; }
    Beat beat;
};

// Nudges its object up and down now and then (its subtree's world transforms go stale).
class BenchMover : public Script {
public:
    int period = 40;
    int phase = 0;
    float amount = 0.02f;
    bool raised = false;

    void start() override { beat.left = phase + 1; }
    void update() override {
        if (!beat.tick(period)) return;
        raised = !raised;
        Vec3 p = owner().localPosition();
        p.y += raised ? amount : -amount;
        owner().setLocalPosition(p);
    }

    static void describe(ClassBuilder<BenchMover>& c) {
        c.sceneSet("period", &BenchMover::period)
            .sceneSet("phase", &BenchMover::phase)
            .sceneSet("amount", &BenchMover::amount)
            .state("raised", &BenchMover::raised);
    }

private:
    Beat beat;
};

// Starts a short routine now and then: tilt, wait, one more frame, tilt back.
class BenchRoutine : public Script {
public:
    int period = 30;
    int phase = 0;
    float delay = 0.1f;
    SceneObject* target = nullptr;
    bool running = false;
    int runs = 0;

    void start() override { beat.left = phase + 1; }
    void update() override {
        if (running || !beat.tick(period)) return;
        Pulse();
    }

    static void describe(ClassBuilder<BenchRoutine>& c) {
        c.sceneSet("period", &BenchRoutine::period)
            .sceneSet("phase", &BenchRoutine::phase)
            .sceneSet("delay", &BenchRoutine::delay)
            .sceneSet("target", &BenchRoutine::target)
            .state("running", &BenchRoutine::running)
            .state("runs", &BenchRoutine::runs);
    }

private:
    Routine Pulse() {
        running = true;
        Vec3 e = target->localEulerAngles();
        target->setLocalEulerAngles({e.x, e.y, 4});
        co_await wait(delay);
        co_await nextFrame();
        target->setLocalEulerAngles(e);
        running = false;
        ++runs;
    }
    Beat beat;
};

// Cross-fades a UI image between dim and full now and then; also a button method.
class BenchFader : public Script {
public:
    int period = 60;
    int phase = 0;
    float seconds = 0.3f;
    UIImage* image = nullptr;
    bool shown = false;

    void start() override { beat.left = phase + 1; }
    void update() override {
        if (beat.tick(period)) Flash();
    }
    void Flash() {
        shown = !shown;
        image->crossFadeAlpha(shown ? 1.0f : 0.25f, seconds);
    }

    static void describe(ClassBuilder<BenchFader>& c) {
        c.sceneSet("period", &BenchFader::period)
            .sceneSet("phase", &BenchFader::phase)
            .sceneSet("seconds", &BenchFader::seconds)
            .sceneSet("image", &BenchFader::image)
            .state("shown", &BenchFader::shown)
            .method<&BenchFader::Flash>("Flash");
    }

private:
    Beat beat;
};

const ScriptRegistry& benchScripts() {
    static const ScriptRegistry registry = [] {
        ScriptRegistry r;
        game::registerScripts(r);
        r.add<BenchProp>("BenchProp");
        r.add<BenchMover>("BenchMover");
        r.add<BenchRoutine>("BenchRoutine");
        r.add<BenchFader>("BenchFader");
        return r;
    }();
    return registry;
}

// ---- the synthetic scene ----------------------------------------------------------------

constexpr std::size_t kObjects = 300;
constexpr std::size_t kScripts = 150;

const char* const kFurniture[] = {"Shelf", "Desk", "Cabinet", "Clock", "Painting"};
const char* const kParts[] = {"Door", "Drawer", "Box", "Frame", "Lid"};
const char* const kDetails[] = {"Knob", "Screw"};

Json vec3(float x, float y, float z) { return Json::array({x, y, z}); }

Json object(const std::string& name) {
    Json j;
    j["name"] = name;
    return j;
}

// Spreads each class's periodic work over frames.
struct Timing {
    int next = 0;
    Json operator()(Json fields, int period) {
        fields["period"] = period;
        fields["phase"] = (next++ * 7) % period;
        return fields;
    }
};

Json assets() {
    Json room = Json::object();
    auto region = [&](const std::string& n) { room[n] = Json::array({256, 256}); };
    for (const char* n : kFurniture) {
        region(n);
        region(std::string(n) + "_Open");
    }
    for (const char* n : kParts) {
        region(n);
        region(std::string(n) + "_Open");
    }
    for (const char* n : kDetails) region(n);
    for (const char* n : {"Floor", "Ceiling", "Door", "Window", "Lamp", "Rug"}) region(std::string("Room") + n);
    Json items = Json::object();
    for (int i = 1; i <= 12; ++i) {
        char n[8];
        std::snprintf(n, sizeof n, "Slot%02d", i);
        items[n] = Json::array({128, 128});
    }
    items["Empty"] = Json::array({128, 128});
    items["Bar"] = Json::array({1080, 160});
    Json ui = Json::object();
    for (const char* n : {"MenuButton", "Arrow", "Hint", "Panel", "Button"}) ui[n] = Json::array({160, 100});
    Json a;
    a["sheets"]["Room"]["regions"] = room;
    a["sheets"]["Items"]["regions"] = items;
    a["sheets"]["UI"]["regions"] = ui;
    a["fonts"]["Main"]["file"] = "fonts/main.ttf";
    return a;
}

// Room, 4 walls, 5 furniture per wall (each with 5 parts and 6 details), 6 loose props:
// 251 objects, 96 of the 300 with colliders.
Json room(Timing& props, Timing& movers, Timing& routines) {
    Json r = object("Room");
    const Json wallAt[] = {vec3(0, 0, 4.5f), vec3(4.5f, 0, 0), vec3(0, 0, -4.5f), vec3(-4.5f, 0, 0)};
    for (int w = 0; w < 4; ++w) {
        Json wall = object("Wall" + std::to_string(w));
        wall["position"] = wallAt[w];
        wall["euler"] = vec3(0, 90.0f * w, 0);
        for (int f = 0; f < 5; ++f) {
            const int index = w * 5 + f;
            const std::string path = "/Room/Wall" + std::to_string(w) + "/" + kFurniture[f];
            Json fu = object(kFurniture[f]);
            fu["position"] = vec3(-2.4f + 1.2f * f, 1.2f + 0.3f * (f % 2), -0.3f);
            fu["sprite"] = std::string("Room[") + kFurniture[f] + "]";
            fu["collider"] = {{"size", vec3(1.0f, 1.4f, 0.4f)}};
            fu["scripts"]["BenchProp"] = props({{"alt", std::string("Room[") + kFurniture[f] + "_Open]"},
                                                {"toggle", path + "/Lid"}},
                                               45 + 5 * (index % 10));
            for (int p = 0; p < 5; ++p) {
                Json part = object(kParts[p]);
                part["position"] = vec3(-0.3f + 0.15f * p, -0.4f + 0.2f * p, -0.25f);
                part["sprite"] = std::string("Room[") + kParts[p] + "]";
                if (p < 2) {
                    part["layer"] = p == 0 ? 0 : 8;
                    part["collider"] = {{"size", vec3(0.3f, 0.3f, 0.1f)}};
                    part["scripts"]["BenchProp"] =
                        props({{"alt", std::string("Room[") + kParts[p] + "_Open]"}, {"toggle", nullptr}},
                              60 + 10 * ((index + p) % 4));
                }
                const std::string partPath = path + "/" + kParts[p];
                if (p == 2 || (p == 3 && index % 2 == 1))
                    part["scripts"]["BenchRoutine"] =
                        routines({{"delay", 0.05f + 0.05f * (index % 3)}, {"target", partPath}}, 20 + 4 * (index % 10));
                if (p == 4) part["active"] = index % 2 == 0;
                if (p < 3) {
                    for (int d = 0; d < 2; ++d) {
                        Json detail = object(kDetails[d]);
                        detail["position"] = vec3(d == 0 ? -0.05f : 0.05f, 0.05f, -0.06f);
                        detail["scale"] = vec3(0.5f, 0.5f, 0.5f);
                        detail["sprite"] = std::string("Room[") + kDetails[d] + "]";
                        if (p == 0 && d == 0) {
                            detail["layer"] = 8;
                            detail["collider"] = {{"size", vec3(0.1f, 0.1f, 0.05f)}};
                        }
                        if (d == 1 && (p == 0 || (p == 1 && index % 2 == 0)))
                            detail["scripts"]["BenchMover"] = movers({{"amount", 0.02f}}, 30 + 3 * (index % 10));
                        part["children"].push_back(std::move(detail));
                    }
                }
                fu["children"].push_back(std::move(part));
            }
            wall["children"].push_back(std::move(fu));
        }
        r["children"].push_back(std::move(wall));
    }
    struct Prop {
        const char* name;
        Json position, euler;
        int layer;  // -1: no collider
    };
    const Prop loose[] = {
        {"Floor", vec3(0, 0, 0), vec3(90, 0, 0), -1},       {"Ceiling", vec3(0, 3.2f, 0), vec3(270, 0, 0), -1},
        {"Door", vec3(-3.5f, 1.1f, 4.3f), vec3(0, 0, 0), 0}, {"Window", vec3(4.3f, 1.8f, 1), vec3(0, 90, 0), 0},
        {"Lamp", vec3(0, 3.0f, 2), vec3(0, 0, 0), 0},       {"Rug", vec3(0, 0.01f, 1.5f), vec3(90, 0, 0), 2},
    };
    for (const Prop& p : loose) {
        Json o = object(p.name);
        o["position"] = p.position;
        o["euler"] = p.euler;
        o["sprite"] = std::string("Room[Room") + p.name + "]";
        if (p.layer >= 0) {
            o["layer"] = p.layer;
            o["collider"] = {{"size", vec3(1, 2, 0.1f)}};
        }
        o["scripts"]["BenchRoutine"] =
            routines({{"delay", 0.2f}, {"target", std::string("/Room/") + p.name}}, 50);
        r["children"].push_back(std::move(o));
    }
    return r;
}

Json uiImage(const std::string& name, Json position, Json rect, const std::string& sprite) {
    Json o = object(name);
    o["position"] = std::move(position);
    o["rect"] = std::move(rect);
    o["sprite"] = sprite;
    o["image"] = Json::object();
    return o;
}

// HUD (overlay, 13 objects), the menu (overlay, inactive, 8) and the item bar (camera
// canvas with 12 raycast slots, 26).
Json hud(Timing& faders) {
    Json c = object("HUD");
    c["canvas"] = {{"mode", "overlay"}, {"sortOrder", 0}};
    Json comment = object("Comment");
    comment["position"] = vec3(0, -700, 0);
    comment["rect"] = Json::array({1000, 90});
    comment["text"] = {{"text", "*Get back the golden coin."}, {"size", 44}, {"font", "Main"}, {"trace", true}};
    c["children"].push_back(std::move(comment));
    const Json buttonAt[] = {vec3(440, 880, 0), vec3(-460, 0, 0), vec3(460, 0, 0)};
    const char* const buttons[] = {"MenuButton", "ArrowLeft", "ArrowRight"};
    for (int i = 0; i < 3; ++i) {
        Json b = uiImage(buttons[i], buttonAt[i], Json::array({160, 200}), i == 0 ? "UI[MenuButton]" : "UI[Arrow]");
        b["button"] = {{"target", "/HUD/Hint" + std::to_string(i)}, {"method", "BenchFader.Flash"}};
        c["children"].push_back(std::move(b));
    }
    for (int i = 0; i < 8; ++i) {
        const std::string name = "Hint" + std::to_string(i);
        Json h = uiImage(name, vec3(-420.0f + 120 * i, 760, 0), Json::array({80, 80}), "UI[Hint]");
        h["image"]["alpha"] = 0.25f;
        h["scripts"]["BenchFader"] = faders({{"seconds", 0.25f}, {"image", "/HUD/" + name}}, 40 + 5 * i);
        c["children"].push_back(std::move(h));
    }
    return c;
}

Json menu(Timing& faders) {
    Json c = object("MenuCanvas");
    c["active"] = false;
    c["canvas"] = {{"mode", "overlay"}, {"sortOrder", 10}};
    Json panel = uiImage("Panel", vec3(0, 0, 0), Json::array({800, 900}), "UI[Panel]");
    panel["image"]["blocksTouches"] = true;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "Button" + std::to_string(i);
        const std::string path = "/MenuCanvas/Panel/" + name;
        Json b = uiImage(name, vec3(0, 150.0f - 180 * i, 0), Json::array({500, 140}), "UI[Button]");
        b["button"] = {{"target", path}, {"method", "BenchFader.Flash"}};
        b["scripts"]["BenchFader"] = faders({{"seconds", 0.4f}, {"image", path}}, 60);
        Json label = object("Label");
        label["rect"] = Json::array({480, 120});
        label["text"] = {{"text", "Option " + std::to_string(i)}, {"size", 56}, {"font", "Main"}};
        b["children"].push_back(std::move(label));
        panel["children"].push_back(std::move(b));
    }
    c["children"].push_back(std::move(panel));
    return c;
}

Json itemBar(Timing& faders) {
    Json c = object("ItemBar");
    c["canvas"] = {{"mode", "camera"}, {"planeDistance", 100}, {"camera", "/CamObj/MainCamera"}};
    Json bar = uiImage("Bar", vec3(0, -860, 0), Json::array({1080, 160}), "Items[Bar]");
    for (int i = 0; i < 12; ++i) {
        char slotName[8], sprite[16];
        std::snprintf(slotName, sizeof slotName, "Slot%02d", i + 1);
        std::snprintf(sprite, sizeof sprite, "Items[Slot%02d]", i + 1);
        const std::string path = std::string("/ItemBar/Bar/") + slotName;
        Json slot = uiImage(slotName, vec3(-605.0f + 110 * i, 0, 0), Json::array({100, 100}), "Items[Empty]");
        slot["layer"] = 5;
        slot["collider"] = {{"size", vec3(100, 100, 1)}};
        Json icon = uiImage("Icon", vec3(0, 0, 0), Json::array({90, 90}), sprite);
        icon["scripts"]["BenchFader"] = faders({{"seconds", 0.5f}, {"image", path + "/Icon"}}, 70 + 3 * i);
        slot["children"].push_back(std::move(icon));
        bar["children"].push_back(std::move(slot));
    }
    c["children"].push_back(std::move(bar));
    return c;
}

std::string makeBenchScene() {
    Timing props, movers, routines, faders;
    Json cam = object("CamObj");
    cam["position"] = vec3(0, 1.6f, 0);
    Json main = object("MainCamera");
    main["camera"] = {{"fov", 60}, {"near", 0.05f}, {"far", 200}};
    main["scripts"]["TouchManager"] = {{"touchInputMask", Json::array({0, 5, 8})}};
    cam["children"].push_back(std::move(main));

    Json doc;
    doc["name"] = "bench";
    doc["assets"] = assets();
    doc["objects"] = Json::array({std::move(cam), room(props, movers, routines), hud(faders), menu(faders),
                                  itemBar(faders)});
    return doc.dump(1);
}

const std::string& benchSceneText() {
    static const std::string text = makeBenchScene();
    return text;
}

// ---- benchmarks ---------------------------------------------------------------------------

// Objects that two held touches rest on: a cabinet and a drawer of another piece.
const char* const kTouchTargets[] = {"/Room/Wall0/Cabinet", "/Room/Wall0/Clock/Drawer"};
constexpr float kDt = 1.0f / 60;
constexpr std::size_t kSpreadFrames = 3000;

// Loads a document, or says why not and skips the benchmark.
bool load(Engine& engine, benchmark::State& state, SceneDocument doc) {
    try {
        engine.load(std::move(doc));
        return true;
    } catch (const SceneError& e) {
        state.SkipWithError(e.problems().front().c_str());
        return false;
    }
}

SceneDocument benchDocument() { return parseSceneText(benchSceneText(), "bench.json", ESCAPE_ROOM_ASSET_DIR); }

void BM_Frame(benchmark::State& state) {
    Engine engine(benchScripts(), Platform{}, Settings{});
    if (!load(engine, state, benchDocument())) return;
    Scene& scene = engine.scene();
    if (scene.objects().size() != kObjects || scene.scripts().size() != kScripts) {
        state.SkipWithError(("scene has " + std::to_string(scene.objects().size()) + " objects and " +
                             std::to_string(scene.scripts().size()) + " scripts")
                                .c_str());
        return;
    }
    for (int id = 0; id < 2; ++id) {
        auto p = scene.tapPoint(*scene.findPath(kTouchTargets[id]));
        if (!p) {
            state.SkipWithError((std::string(kTouchTargets[id]) + " is off screen").c_str());
            return;
        }
        engine.input().push({TouchEventKind::Down, id, p->x, p->y});
    }
    // Past the start and the began phase, and long enough for every timer to have fired.
    for (int i = 0; i < 240; ++i) engine.frame(kDt);
    auto* touch = scene.findPath("/CamObj/MainCamera")->script<TouchManager>();
    if (engine.input().touchCount() != 2 || touch->touchList.size() != 2) {
        state.SkipWithError("the two held touches do not both hit a collider");
        return;
    }

    for (auto _ : state) engine.frame(kDt);

    // Untimed by the library: the spread of single frames, since the periodic work
    // (moves, sprite swaps, active-flag changes) makes some frames dearer than others.
    std::vector<double> us(kSpreadFrames);
    double waiting = 0;
    for (double& t : us) {
        auto t0 = std::chrono::steady_clock::now();
        engine.frame(kDt);
        t = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        waiting += static_cast<double>(scene.routines().waiting());
    }
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[us.size() * 99 / 100];
    state.counters["routines"] = waiting / static_cast<double>(us.size());  // waiting, on average
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_LoadScene(benchmark::State& state) {
    Engine engine(benchScripts(), Platform{}, Settings{});
    const std::string& text = benchSceneText();
    for (auto _ : state)
        if (!load(engine, state, parseSceneText(text, "bench.json", ESCAPE_ROOM_ASSET_DIR))) break;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadScene)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

// The JSON and asset part of BM_LoadScene alone; the rest is building the scene.
void BM_ParseScene(benchmark::State& state) {
    const std::string& text = benchSceneText();
    for (auto _ : state) benchmark::DoNotOptimize(parseSceneText(text, "bench.json", ESCAPE_ROOM_ASSET_DIR));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseScene)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_LoadRealScene(benchmark::State& state) {
    Engine engine(game::scripts(), Platform{}, Settings{});
    const std::string path = std::string(ESCAPE_ROOM_ASSET_DIR) + "/scene/room.json";
    for (auto _ : state) {
        try {
            if (!load(engine, state, readSceneFile(path))) break;
        } catch (const SceneError& e) {
            state.SkipWithError(e.problems().front().c_str());
            break;
        }
    }
}
BENCHMARK(BM_LoadRealScene)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

// ---- the bundled room in play ------------------------------------------------------------

std::string roomPath() { return std::string(ESCAPE_ROOM_ASSET_DIR) + "/scene/room.json"; }

// Stands in for one game script class under its name: the same touch handlers and button
// methods (so that messages and presses still find a method), none of its fields, and
// nothing done anywhere.
class IdleScript : public Script {
public:
    void nothing() {}
    static inline const ClassInfo* mimic = nullptr;
    static void describe(ClassBuilder<IdleScript>& c) {
        for (const MethodInfo& m : mimic->methods) {
            if (m.bindable)
                c.method<&IdleScript::nothing>(m.name.c_str());
            else
                c.handler<&IdleScript::nothing>(m.name.c_str());
        }
    }
};

const ScriptRegistry& idleScripts() {
    static const ScriptRegistry registry = [] {
        ScriptRegistry r;
        for (const auto& c : game::scripts().classes()) {
            IdleScript::mimic = c.get();
            r.add<IdleScript>(c->name.c_str());
        }
        return r;
    }();
    return registry;
}

// The room's file with every script's fields dropped: the same objects, components and
// scripts (by class), for the idle classes.
void dropScriptFields(Json& o) {
    if (o.contains("scripts"))
        for (auto it = o["scripts"].begin(); it != o["scripts"].end(); ++it) *it = Json::object();
    if (o.contains("children"))
        for (Json& c : o["children"]) dropScriptFields(c);
}

// One frame down on an object and one frame up again, aimed where it is now.
bool tap(Engine& engine, const char* path) {
    const SceneObject* o = engine.scene().findPath(path);
    auto p = o ? engine.scene().tapPoint(*o) : std::nullopt;
    if (!p) return false;
    engine.input().push({TouchEventKind::Down, 0, p->x, p->y});
    engine.frame(kDt);
    engine.input().push({TouchEventKind::Up, 0, p->x, p->y});
    engine.frame(kDt);
    return true;
}

bool runUntil(Engine& engine, int limit, const std::function<bool()>& done) {
    for (int i = 0; i < limit && !done(); ++i) engine.frame(kDt);
    return done();
}

// From the title into play as a player gets there: start pressed, the introductory clip
// skipped, the turn that follows over; facing the first wall, nothing moving. Empty when
// it got there, else what went wrong.
std::string enterPlay(Engine& engine) {
    Scene& scene = engine.scene();
    auto active = [&](const char* path) { return scene.findPath(path)->activeSelf(); };
    auto* rig = scene.findPath("/CamObj")->script<::CamObj>();
    engine.frame(kDt);
    if (!tap(engine, "/StartCanvas/StartButton")) return "the start button is off screen";
    if (!runUntil(engine, 300, [&] { return active("/VideoCanvas"); })) return "no clip after the start";
    if (!tap(engine, "/VideoCanvas/Skip")) return "the skip button is off screen";
    if (!runUntil(engine, 300, [&] { return !active("/VideoCanvas") && !rig->isMoveLeft && !rig->isMoveRight; }))
        return "play did not begin";
    for (int i = 0; i < 120; ++i) engine.frame(kDt);  // past any fade
    return {};
}

// Gives an engine's scene the state of another built from the same file: active flags,
// transforms, sprites, colours and texts, object by object.
void copyState(const Scene& from, Scene& to) {
    const auto& a = from.objects();
    const auto& b = to.objects();
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const SceneObject& s = *a[i];
        SceneObject& d = *b[i];
        d.setActive(s.activeSelf());
        d.setLocalPosition(s.localPosition());
        d.setLocalEulerAngles(s.localEulerAngles());
        d.setLocalScale(s.localScale());
        d.setSprite(s.sprite());
        d.visible = s.visible;
        d.sortingOrder = s.sortingOrder;
        if (s.image() && d.image()) {
            d.image()->setColor(s.image()->color());
            d.image()->setDisplayAlpha(s.image()->displayAlpha());
        }
        if (s.text() && d.text()) {
            d.text()->setText(s.text()->text());
            d.text()->setColor(s.text()->color());
        }
    }
}

// What two held touches rest on: the first wall's box and the item bar's first slot (the
// only colliders in view there); holding does nothing to them, the game acts on a lift.
const char* const kRoomTouchTargets[] = {"/Room/Donatebox", "/ItemBar/ItemsMain/01"};

// The bundled room in play with two touches held, and its empty-script floor in the same
// state with the same touches.
struct RoomPair {
    Engine real{game::scripts(), Platform{}, Settings{}};
    Engine floor{idleScripts(), Platform{}, Settings{}};
    std::string problem;

    RoomPair() {
        try {
            SceneDocument doc = readSceneFile(roomPath());
            SceneDocument idle = doc;  // the same assets: sprites are shared
            for (Json& o : idle.json["objects"]) dropScriptFields(o);
            real.load(std::move(doc));
            floor.load(std::move(idle));
        } catch (const SceneError& e) {
            problem = e.problems().front();
            return;
        }
        problem = enterPlay(real);
        if (!problem.empty()) return;
        floor.frame(kDt);  // the idle scripts' start, then the same state
        copyState(real.scene(), floor.scene());
        for (int id = 0; id < 2; ++id) {
            const SceneObject* o = real.scene().findPath(kRoomTouchTargets[id]);
            auto p = o ? real.scene().tapPoint(*o) : std::nullopt;
            if (!p) {
                problem = std::string(kRoomTouchTargets[id]) + " is off screen";
                return;
            }
            for (Engine* e : {&real, &floor}) e->input().push({TouchEventKind::Down, id, p->x, p->y});
        }
        for (int i = 0; i < 240; ++i) {
            real.frame(kDt);
            floor.frame(kDt);
        }
        auto* touch = real.scene().findPath("/CamObj/MainCamera")->script<TouchManager>();
        if (real.input().touchCount() != 2 || floor.input().touchCount() != 2 || touch->touchList.size() != 2)
            problem = "the two held touches do not both hit a collider";
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_RoomFrame(benchmark::State& state) {
    RoomPair room;
    if (!room.problem.empty()) {
        state.SkipWithError(room.problem.c_str());
        return;
    }
    for (auto _ : state) room.real.frame(kDt);

    // Untimed by the library: the floor beside it, in alternating batches so that both
    // see the same machine.
    constexpr int kBatches = 60, kBatch = 100;
    std::vector<double> real, floor;
    auto batch = [&](Engine& e) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) e.frame(kDt);
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / kBatch;
    };
    for (int b = 0; b < kBatches; ++b) {
        real.push_back(batch(room.real));
        floor.push_back(batch(room.floor));
    }
    double r = median(real), f = median(floor);
    state.counters["real_us"] = r;
    state.counters["floor_us"] = f;
    state.counters["x_floor"] = r / f;
}
BENCHMARK(BM_RoomFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_RoomFrameFloor(benchmark::State& state) {
    RoomPair room;
    if (!room.problem.empty()) {
        state.SkipWithError(room.problem.c_str());
        return;
    }
    for (auto _ : state) room.floor.frame(kDt);
}
BENCHMARK(BM_RoomFrameFloor)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The bundled room loaded and in play; what went wrong, or "".
std::string loadRoomInPlay(Engine& engine) {
    try {
        engine.load(readSceneFile(roomPath()));
    } catch (const SceneError& e) {
        return e.problems().front();
    }
    return enterPlay(engine);
}

// What the window does once a frame: run the frame (untimed), then build its draw list.
void BM_DrawList(benchmark::State& state) {
    Engine engine(game::scripts(), Platform{}, Settings{});
    if (std::string problem = loadRoomInPlay(engine); !problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    DrawList list;
    buildDrawList(engine.scene(), list);
    for (auto _ : state) {
        engine.frame(kDt);
        auto t0 = std::chrono::steady_clock::now();
        buildDrawList(engine.scene(), list);
        benchmark::DoNotOptimize(list.items.data());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["items"] = static_cast<double>(list.items.size());
}
BENCHMARK(BM_DrawList)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A press of the hint control (what its button calls) in the room in play; between presses,
// untimed, a frame, the menu opened as its button opens it, and a frame.
void BM_HintPress(benchmark::State& state) {
    Engine engine(game::scripts(), Platform{}, Settings{});
    if (std::string problem = loadRoomInPlay(engine); !problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    SceneObject* button = engine.scene().findPath("/MenuCanvas/Panel/Hint");
    HintButton* hint = button ? button->script<HintButton>() : nullptr;
    SceneObject* manager = engine.scene().findPath("/GameManager");
    GameManager* game = manager ? manager->script<GameManager>() : nullptr;
    if (!hint || !game) {
        state.SkipWithError("the room has no hint control or no game manager");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        engine.frame(kDt);
        game->OpenMenu();
        engine.frame(kDt);
        state.ResumeTiming();
        hint->Hint();
    }
    state.counters["stage"] = hint->stage;
}
BENCHMARK(BM_HintPress)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
