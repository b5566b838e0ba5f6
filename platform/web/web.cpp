// The web backend: the game in a phone's browser, as WebAssembly drawing with WebGL 1.
// The page (index.html, boot.js) writes the scene, atlas, settings and font into the
// in-memory file system, turns touch and mouse events into calls of web_touch (every
// finger, the mouse as touch 0), sizes the canvas at CSS size x devicePixelRatio, and
// hosts what C++ cannot do in a browser: sheet pages rasterised from the SVG sources at the
// screen's density, WebAudio, <video> clips, window.open. This file runs the frame loop on
// requestAnimationFrame, pauses it while the page is hidden, and rebuilds the renderer when
// the WebGL context comes back after a loss. A frame is drawn only when its picture differs
// from the one on the canvas (the window's FrameMemo, a clip's element with a new picture, a
// canvas of a new size, a new context, the page shown again); otherwise the browser keeps
// presenting the last picture and the turn costs no GPU work.
//
//   escape-room.js arguments: [--scene FILE] [--settings FILE] [--trace -] [--step]
//   --trace -  trace lines go to the page (game.trace)
//   --step     frames advance only through web_step (tests), exactly 1/60 s each
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <GLES2/gl2.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/atlas.h"
#include "engine/components.h"
#include "engine/draw_list.h"
#include "engine/engine.h"
#include "platform/common/program.h"
#include "platform/common/runner.h"
#include "render/frame_memo.h"
#include "render/gl_renderer.h"
#include "sound/sfx.h"

// -- The page's side (boot.js defines Module.host) ------------------------------------

EM_JS(void, host_trace, (const char* line), { Module.host.trace(UTF8ToString(line)); });
EM_JS(void, host_fail, (const char* message), { Module.host.fail(UTF8ToString(message)); });
EM_JS(void, host_first_frame, (), { Module.host.firstFrame(); });
EM_JS(int, host_raster_page, (const char* file, float scale, int* width, int* height),
      { return Module.host.rasterPage(GLctx, UTF8ToString(file), scale, width, height); });
EM_JS(int, host_page_ready, (const char* file), { return Module.host.pageReady(UTF8ToString(file)) ? 1 : 0; });
EM_JS(void, host_add_sound, (const char* name, const float* samples, int count, int rate),
      { Module.host.addSound(UTF8ToString(name), HEAPF32.subarray(samples >> 2, (samples >> 2) + count), rate); });
EM_JS(void, host_play_sound, (const char* name), { Module.host.playSound(UTF8ToString(name)); });
EM_JS(void, host_want_sound, (const char* name, const char* recipe),
      { Module.host.wantSound(UTF8ToString(name), UTF8ToString(recipe)); });
EM_JS(int, host_has_sound, (const char* name), { return Module.host.hasSound(UTF8ToString(name)) ? 1 : 0; });
EM_JS(int, host_sound_worker_failed, (), { return Module.host.soundWorkerFailed() ? 1 : 0; });
EM_JS(int, host_video_open, (const char* file), { return Module.host.videoOpen(UTF8ToString(file)); });
EM_JS(int, host_video_ready, (int id), { return Module.host.videoReady(id) ? 1 : 0; });
EM_JS(int, host_video_failed, (int id), { return Module.host.videoFailed(id) ? 1 : 0; });
EM_JS(void, host_video_sync, (int id, double seconds, double frameMiddle),
      { Module.host.videoSync(id, seconds, frameMiddle); });
EM_JS(double, host_video_picture, (int id), { return Module.host.videoPicture(id); });
EM_JS(int, host_video_upload, (int id), { return Module.host.videoUpload(GLctx, id) ? 1 : 0; });
EM_JS(void, host_video_close, (int id), { Module.host.videoClose(id); });
EM_JS(void, host_open_url, (const char* address), { Module.host.openUrl(UTF8ToString(address)); });

namespace web {

namespace {

constexpr const char* kCanvas = "#canvas";
constexpr const char* kAtlas = "/assets/art/atlas.json";

// Smooth sampling and no wrapping for the bound texture: WebGL 1 needs it for textures
// whose sides are not powers of two, which pages drawn at the screen's density are.
void useLinearClamp() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

class PageTrace : public engine::TraceSink {
public:
    void line(const std::string& text) override { host_trace(text.c_str()); }
};

// Sheet pages drawn by the page from the SVG sources into the currently bound texture.
class SvgPages : public render::PageSource {
public:
    unsigned loadPage(const std::string& file, float scale, int& width, int& height, std::string& error) override {
        GLuint tex = 0;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        if (!host_raster_page(file.c_str(), scale, &width, &height)) {
            glDeleteTextures(1, &tex);
            error = "no sheet page of that name in the art";
            return 0;
        }
        useLinearClamp();
        return tex;
    }
};

// Sound through WebAudio. The clips are synthesised from their recipes (no sound files are
// downloaded), off the main thread: the page's sound worker renders each once, with this
// same synthesiser, after the first frame. A clip played before the page has it is
// synthesised here at once; if the worker fails, the clips it did not deliver are made
// here, one a frame.
class WebAudio : public engine::AudioOutput {
public:
    explicit WebAudio(const engine::AssetLibrary& assets) {
        for (const auto& [name, clip] : assets.sounds()) {
            if (clip->file.empty()) continue;
            pending_.push_back({name, std::filesystem::path(clip->file).stem().string()});
            host_want_sound(name.c_str(), pending_.back().second.c_str());
        }
    }
    void play(const engine::SoundClip& clip) override {
        synthesise(clip.name);
        host_play_sound(clip.name.c_str());
    }
    // Once a frame after the first: while the worker works, nothing; once it has failed,
    // the next clip the page still lacks.
    void synthesiseOne() {
        if (pending_.empty() || !host_sound_worker_failed()) return;
        while (!pending_.empty() && host_has_sound(pending_.front().first.c_str())) pending_.erase(pending_.begin());
        if (!pending_.empty()) synthesise(pending_.front().first);
    }

private:
    void synthesise(const std::string& name) {
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->first != name) continue;
            const sfx::Recipe* r = sfx::recipe(it->second);
            if (r && !host_has_sound(name.c_str())) {
                std::vector<float> samples = sfx::renderFloat(*r);
                host_add_sound(name.c_str(), samples.data(), static_cast<int>(samples.size()), sfx::kSampleRate);
            }
            pending_.erase(it);
            return;
        }
    }
    std::vector<std::pair<std::string, std::string>> pending_;  // clip name, recipe name
};

// A story clip played by a <video> element of the page. The frame shown is the game
// clock's (as on every backend); the element only gives the picture, kept near that time.
class WebDecoder : public engine::VideoDecoder {
public:
    ~WebDecoder() override { close(); }
    bool open(const engine::VideoClip& clip) override {
        close();
        // A decoder opened again shows its new clip (close() released the last one's texture).
        released_ = false;
        hasPicture_ = false;
        holds_ = true;
        fps_ = clip.framesPerSecond;
        id_ = host_video_open(clip.file.c_str());
        return id_ > 0;
    }
    std::int64_t seek(double seconds) override {
        std::int64_t frame = static_cast<std::int64_t>(std::floor(seconds * fps_ + 1e-6));
        // The middle of the frame's time in the clip: a stepped page shows exactly that frame.
        host_video_sync(id_, seconds, (static_cast<double>(frame) + 0.5) / fps_);
        return frame;
    }
    void release() override {
        if (texture_) glDeleteTextures(1, &texture_);
        texture_ = 0;
        released_ = true;
    }
    bool ready() const { return id_ > 0 && host_video_ready(id_); }
    // The page could not get the clip (not downloadable, not decodable, not there in time).
    bool failed() const override { return id_ > 0 && host_video_failed(id_); }
    // Whether the game waits for the clip's picture while it is not ready; a touch during
    // the wait lets the game run on (the player may skip the clip).
    bool holds() const { return holds_; }
    void letGo() { holds_ = false; }
    // Which picture the element holds: a number that changes whenever its picture does
    // (the page counts them), so that a frame showing the clip is drawn again then.
    double picture() const {
        if (released_ || id_ <= 0) return -1;
        return host_video_picture(id_);
    }
    // The texture with the element's current picture (0 while it has none).
    unsigned texture() {
        if (released_ || id_ <= 0) return 0;
        if (!texture_) glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        if (!host_video_upload(id_)) return hasPicture_ ? texture_ : 0;
        if (!hasPicture_) {
            useLinearClamp();
            hasPicture_ = true;
        }
        return texture_;
    }
    // The context was lost: its textures are gone.
    void forgetTexture() {
        texture_ = 0;
        hasPicture_ = false;
    }

private:
    void close() {
        release();
        if (id_ > 0) host_video_close(id_);
        id_ = 0;
    }
    int id_ = 0;
    double fps_ = 30;
    unsigned texture_ = 0;
    bool hasPicture_ = false;
    bool released_ = false;
    bool holds_ = true;
};

class WebVideo : public engine::VideoBackend, public render::VideoTextures {
public:
    std::unique_ptr<engine::VideoDecoder> createDecoder() override { return std::make_unique<WebDecoder>(); }
    unsigned textureFor(const engine::VideoPlayer& player) override {
        auto* d = static_cast<WebDecoder*>(player.decoder());
        return d ? d->texture() : 0;
    }
};

class WebUrls : public engine::UrlOpener {
public:
    void open(const std::string& address) override { host_open_url(address.c_str()); }
};

struct Options {
    platform::CommonOptions common;
    bool step = false;
};

Options parse(const std::vector<std::string>& args) {
    Options o;
    platform::parseArguments(args, [&](const std::vector<std::string>& args, std::size_t& i) {
        if (platform::takeCommonOption(args, i, o.common)) return;
        if (args[i] == "--step") o.step = true;
        else throw std::runtime_error("unknown option " + args[i]);
    });
    if (!o.common.trace.empty() && o.common.trace != "-") throw std::runtime_error("--trace takes - (the page)");
    return o;
}

// Every video player of the scene, for the checks that concern clips.
template <class F>
void forEachPlayer(engine::Scene& scene, F f) {
    for (engine::SceneObject* o : scene.objects())
        if (engine::VideoPlayer* v = o->videoPlayer()) f(*v);
}

class Game {
public:
    // The renderer (the font baked, the shaders built); start() then starts the game.
    Game(Options options, platform::Program program, EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context)
        : options_(std::move(options)),
          context_(context),
          audio_(*program.scene.assets),
          program_(std::move(program)) {
        makeRenderer();
    }

    // The scene built and its scripts started: the game runs from the next tick.
    void start() {
        engine::Platform platform;
        platform.audio = &audio_;
        platform.video = &video_;
        platform.urls = &urls_;
        runner_ = std::make_unique<platform::Runner>(program_, platform, options_.common.trace.empty() ? nullptr : &trace_,
                                                platform::Runner::InputScreen::Reference);
        last_ = emscripten_get_now();
    }

    // One turn of the page's animation loop: a frame run and drawn if it shows anything new.
    void tick() {
        if (hidden_ || contextLost_) return;
        // Stepped runs draw when they step (and once to begin with), not every animation frame.
        if (options_.step) {
            if (!presented_) draw();
            return;
        }
        double now = emscripten_get_now();
        double real = (now - last_) / 1000.0;
        last_ = now;
        // Art or a clip still downloading holds the game: no game time passes until it shows.
        if (!holding_ && !waitingForClip())
            runFrame(runner_->frameSeconds(real));
        draw();
    }

    // Runs `frames` frames of exactly 1/60 s and draws the last if it shows anything new (a
    // clip's element brought to its picture since counts); the number of frames run.
    std::uint64_t step(int frames) {
        for (int i = 0; i < frames; ++i) runFrame(platform::FrameClock::kReplayFrameSeconds);
        if (!contextLost_) draw();
        return runner_->frame();
    }

    void setHidden(bool hidden) {
        hidden_ = hidden;
        // Shown again: a phone may have thrown the page's picture away meanwhile.
        if (!hidden) shown_.forget();
        // The time spent hidden is not game time.
        last_ = emscripten_get_now();
    }

    // A touch while the game holds for a clip: the game runs on from the next frame, so
    // that the touch reaches it (Skip works while a clip is late); the clip keeps to the
    // game's clock once its picture comes.
    void touched() {
        if (options_.step || !waitingForClip()) return;
        forEachPlayer(runner_->engine().scene(), [](engine::VideoPlayer& v) {
            if (auto* d = static_cast<WebDecoder*>(v.decoder()); d && v.isPlaying()) d->letGo();
        });
    }

    void contextLost() {
        contextLost_ = true;
        forEachPlayer(runner_->engine().scene(), [](engine::VideoPlayer& v) {
            if (auto* d = static_cast<WebDecoder*>(v.decoder())) d->forgetTexture();
        });
    }

    void contextRestored() {
        contextLost_ = false;
        emscripten_webgl_make_context_current(context_);
        makeRenderer();
        shown_.forget();
        last_ = emscripten_get_now();
        draw();
    }

    engine::Engine& engine() { return runner_->engine(); }
    platform::FingerIds& fingers() { return fingers_; }
    std::uint64_t framesDrawn() const { return framesDrawn_; }
    double cpuFrameMs() const {
        double sum = 0;
        for (double t : cpuMs_) sum += t;
        return cpuMs_.empty() ? 0 : sum / static_cast<double>(cpuMs_.size());
    }

private:
    void makeRenderer() {
        renderer_ = std::make_unique<render::GlRenderer>();
        renderer_->setPageSource(&pages_);
        renderer_->setVideoTextures(&video_);
        std::string error;
        if (!renderer_->init("", ESCAPE_ROOM_FONT_FILE, error)) throw std::runtime_error(error);
    }

    // Whether the page has the art of every sheet page the draw list uses (it starts
    // loading what it lacks).
    bool pagesReady(const engine::DrawList& list) {
        bool ready = true;
        for (const engine::DrawItem& item : list.items) {
            const engine::Sprite* s = item.sprite;
            if (!s || s->texFile.empty() || readyPages_.count(s->texFile)) continue;
            if (host_page_ready(s->texFile.c_str()))
                readyPages_.insert(s->texFile);
            else
                ready = false;
        }
        return ready;
    }

    // Whether a playing clip the game holds for has no picture yet. Every playing clip's
    // readiness is asked, so that the page can give up on one that does not come.
    bool waitingForClip() {
        bool waiting = false;
        forEachPlayer(runner_->engine().scene(), [&](engine::VideoPlayer& v) {
            auto* d = static_cast<WebDecoder*>(v.decoder());
            if (v.isPlaying() && d && !d->failed() && !d->ready() && d->holds()) waiting = true;
        });
        return waiting;
    }

    void runFrame(float dt) {
        double start = emscripten_get_now();
        try {
            runner_->turn(dt);
        } catch (const std::exception& e) {
            host_fail(e.what());
        }
        if (runner_->engine().host().frame > 1) audio_.synthesiseOne();
        frameStart_ = start;
        frameTimed_ = true;
    }

    // Whether a clip's element holds another picture than when the canvas was last drawn
    // (its frame in the draw list may be the same: the element catches up, a stepped page's
    // element is brought to its frame after the step); remembers the pictures.
    bool clipPicturesChanged() {
        std::vector<double> now;
        forEachPlayer(runner_->engine().scene(), [&](engine::VideoPlayer& v) {
            if (auto* d = static_cast<WebDecoder*>(v.decoder())) now.push_back(d->picture());
        });
        if (now == clipPictures_) return false;
        clipPictures_ = std::move(now);
        return true;
    }

    // Draws the scene as it is now, if that shows anything other than the canvas does.
    void draw() {
        int w = 0, h = 0;
        emscripten_get_canvas_element_size(kCanvas, &w, &h);
        // The browser clears a canvas given a new size.
        if (w != canvasWidth_ || h != canvasHeight_) {
            canvasWidth_ = w;
            canvasHeight_ = h;
            shown_.forget();
        }
        runner_->engine().setScreen(static_cast<float>(w), static_cast<float>(h));
        double start = frameTimed_ ? frameStart_ : emscripten_get_now();
        const engine::DrawList& list = runner_->drawList();
        // Not drawn until the art of every page it shows is there: the canvas keeps the last
        // picture meanwhile, and the memo the list last drawn, so the frame that can be drawn is.
        holding_ = !pagesReady(list);
        if (holding_) {
            last_ = emscripten_get_now();
            return;
        }
        // Both asked every time: each remembers what it was shown.
        bool listChanged = shown_.changed(list);
        bool clipsChanged = clipPicturesChanged();
        const bool drawn = listChanged || clipsChanged;
        if (drawn) {
            // Pages drawn for the view's size now (turning the phone grows or shrinks it,
            // which changes the list's viewport).
            renderer_->setArtScale(list.viewport[3] / engine::Viewport::kReferenceHeight);
            renderer_->draw(list);
            ++framesDrawn_;
        }
        // A frame run costs its CPU time whether it was drawn or not.
        if (frameTimed_) {
            if (cpuMs_.size() == 60) cpuMs_.erase(cpuMs_.begin());
            cpuMs_.push_back(emscripten_get_now() - start);
            frameTimed_ = false;
        }
        if (drawn) {
            for (const std::string& e : renderer_->takeErrors()) host_fail(e.c_str());
        }
        if (!presented_) {
            presented_ = true;
            host_first_frame();
        }
    }

    Options options_;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_;
    SvgPages pages_;
    WebAudio audio_;
    WebVideo video_;
    WebUrls urls_;
    PageTrace trace_;
    std::unique_ptr<render::GlRenderer> renderer_;
    std::unique_ptr<platform::Runner> runner_;   // once the game has started
    platform::FingerIds fingers_;
    render::FrameMemo shown_;            // what the canvas shows
    std::vector<double> clipPictures_;   // the clips' pictures it shows
    int canvasWidth_ = 0, canvasHeight_ = 0;
    std::uint64_t framesDrawn_ = 0;
    double last_ = 0;
    bool hidden_ = false, contextLost_ = false, presented_ = false, holding_ = false;
    std::set<std::string> readyPages_;
    double frameStart_ = 0;
    bool frameTimed_ = false;
    std::vector<double> cpuMs_;
    platform::Program program_;               // until the game starts
};

// The running game: set once it has started, so that the page's calls find it whole.
Game* game = nullptr;

std::string json;  // the last string handed to the page

}  // namespace

}  // namespace web

using web::game;

extern "C" {

// A finger's touch event (its identifier the browser's, for as long as it is down) and the
// mouse's, at canvas pixels (origin bottom-left).
EMSCRIPTEN_KEEPALIVE void web_finger(int kind, double identifier, float x, float y) {
    if (!game) return;
    const auto k = static_cast<engine::TouchEventKind>(kind);
    if (std::optional<int> id = game->fingers().take(k, static_cast<std::int64_t>(identifier))) {
        game->touched();
        game->engine().input().push({k, *id, x, y});
    }
}
EMSCRIPTEN_KEEPALIVE void web_mouse(int kind, float x, float y) {
    if (!game) return;
    game->touched();
    game->engine().input().push({static_cast<engine::TouchEventKind>(kind), platform::FingerIds::kMouse, x, y});
}

EMSCRIPTEN_KEEPALIVE double web_step(int frames) { return game ? static_cast<double>(game->step(frames)) : 0; }
EMSCRIPTEN_KEEPALIVE double web_frame() { return game ? static_cast<double>(game->engine().host().frame) : 0; }
EMSCRIPTEN_KEEPALIVE void web_set_hidden(int hidden) {
    if (game) game->setHidden(hidden != 0);
}
EMSCRIPTEN_KEEPALIVE double web_cpu_frame_ms() { return game ? game->cpuFrameMs() : 0; }
EMSCRIPTEN_KEEPALIVE double web_frames_drawn() { return game ? static_cast<double>(game->framesDrawn()) : 0; }

// A point of the reference screen (the replay runner's) on the canvas, in canvas pixels.
EMSCRIPTEN_KEEPALIVE void web_map_point(float x, float y, float* out) {
    engine::Vec3 p = platform::mapScreenPoint(engine::Viewport::kReferenceWidth, engine::Viewport::kReferenceHeight,
                                         game->engine().host().viewport, x, y);
    out[0] = p.x;
    out[1] = p.y;
}

// The tap point of an object named by a path suffix, in canvas pixels; 0 when none.
EMSCRIPTEN_KEEPALIVE int web_tap_point(const char* target, float* out) {
    try {
        engine::Vec3 p = platform::resolveTarget(game->engine().scene(), target);
        out[0] = p.x;
        out[1] = p.y;
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

EMSCRIPTEN_KEEPALIVE const char* web_state() {
    web::json = game ? game->engine().dump().dump() : "null";
    return web::json.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* web_touches() {
    engine::Json list = engine::Json::array();
    if (game) {
        static const char* phases[] = {"began", "moved", "stationary", "ended", "canceled"};
        for (const engine::Touch& t : game->engine().input().touches())
            list.push_back({{"id", t.id}, {"x", t.x}, {"y", t.y}, {"phase", phases[static_cast<int>(t.phase)]}});
    }
    web::json = list.dump();
    return web::json.c_str();
}

// The clip now playing: {clip, playing, frame} (the page adds its element's state).
EMSCRIPTEN_KEEPALIVE const char* web_video() {
    engine::Json v = nullptr;
    if (game) {
        web::forEachPlayer(game->engine().scene(), [&](engine::VideoPlayer& p) {
            if (p.clip() && p.isPlaying())
                v = {{"clip", p.clip()->name}, {"file", p.clip()->file}, {"playing", true}, {"frame", p.frame()}};
        });
    }
    web::json = v.dump();
    return web::json.c_str();
}

}  // extern "C"

namespace {

EM_BOOL onContextLost(int, const void*, void*) {
    if (game) game->contextLost();
    return EM_TRUE;
}

EM_BOOL onContextRestored(int, const void*, void*) {
    if (game) game->contextRestored();
    return EM_TRUE;
}

void tick(void*) {
    try {
        game->tick();
    } catch (const std::exception& e) {
        host_fail(e.what());
        emscripten_cancel_main_loop();
    }
}

// Start-up runs in steps, each in a browser task of its own (a phone at a quarter of a
// desktop's speed takes about 100 ms for each): the page's own picture of the title stays
// on screen and the page answers meanwhile. A failure ends the start-up with its message.
struct StartUp {
    std::vector<std::string> args;
    std::unique_ptr<web::Options> options;
    std::unique_ptr<platform::Program> program;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
    std::unique_ptr<web::Game> game;
    int step = 0;
};

EMSCRIPTEN_WEBGL_CONTEXT_HANDLE makeContext() {
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.alpha = EM_FALSE;  // the page never shows through the game
    attrs.depth = EM_FALSE;
    attrs.stencil = EM_FALSE;
    attrs.antialias = EM_FALSE;
    attrs.premultipliedAlpha = EM_FALSE;
    attrs.enableExtensionsByDefault = EM_FALSE;  // none is used; asking for them all takes long
    attrs.majorVersion = 1;
    attrs.minorVersion = 0;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(web::kCanvas, &attrs);
    if (context <= 0) throw std::runtime_error("this browser cannot draw with WebGL");
    emscripten_webgl_make_context_current(context);
    emscripten_set_webglcontextlost_callback(web::kCanvas, nullptr, EM_FALSE, onContextLost);
    emscripten_set_webglcontextrestored_callback(web::kCanvas, nullptr, EM_FALSE, onContextRestored);
    return context;
}

// One step of the start-up; the next is called from a new task.
void startStep(void* arg) {
    auto* s = static_cast<StartUp*>(arg);
    try {
        switch (s->step++) {
        case 0:  // the scene, settings and input read and checked
            s->options = std::make_unique<web::Options>(web::parse(s->args));
            s->program = std::make_unique<platform::Program>(platform::loadProgram(s->options->common));
            break;
        case 1:  // the atlas, the drawing context
            for (const std::string& p : engine::loadAtlas(*s->program->scene.assets, web::kAtlas))
                std::fprintf(stderr, "warning: %s\n", p.c_str());
            s->context = makeContext();
            break;
        case 2:  // the renderer
            s->game = std::make_unique<web::Game>(std::move(*s->options), std::move(*s->program), s->context);
            break;
        default:  // the game started; it runs and draws from the next animation frame
            s->game->start();
            game = s->game.release();
            delete s;
            emscripten_set_main_loop_arg(tick, nullptr, 0, EM_FALSE);
            return;
        }
    } catch (const platform::ProgramError& e) {
        std::string all;
        for (const std::string& p : e.problems()) all += p + "\n";
        host_fail(all.c_str());
        delete s;
        return;
    } catch (const std::exception& e) {
        host_fail(e.what());
        delete s;
        return;
    }
    emscripten_async_call(startStep, s, 0);
}

}  // namespace

int main(int argc, char** argv) {
    auto* s = new StartUp;
    s->args.assign(argv + 1, argv + argc);
    startStep(s);
    return 0;
}
