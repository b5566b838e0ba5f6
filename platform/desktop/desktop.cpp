// The desktop backend (see desktop.h): window, events, clock, sound, video, screenshots.
#include "platform/desktop/desktop.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>

#include <stb/stb_image_write.h>

#include "engine/atlas.h"
#include "engine/draw_list.h"
#include "engine/engine.h"
#include "platform/desktop/mixer.h"
#include "platform/desktop/video.h"
#include "platform/common/data_dir.h"
#include "platform/common/program.h"
#include "platform/common/runner.h"
#include "render/frame_memo.h"
#include "render/gl_renderer.h"

namespace desktop {

namespace {

using Clock = std::chrono::steady_clock;

// Several --screenshot options may name the same frame, so each frame number maps to a list:
// 5:a.png and 5:b.png give one key, 5, with both paths. An empty timing means that no timing file
// is written.
struct Options {
    platform::CommonOptions common;
    int width = 540, height = 960;
    std::map<std::uint64_t, std::vector<std::string>> screenshots;
    std::string timing;
};

// The common options are tried first, so the names compared below are reached just for arguments
// that takeCommonOption() did not take. The index is passed by reference, so a helper that reads
// an option's value can move it on.
Options parse(const std::vector<std::string>& args) {
    Options o;
    platform::parseArguments(args, [&](const std::vector<std::string>& args, std::size_t& i) {
        const std::string& a = args[i];
        if (platform::takeCommonOption(args, i, o.common)) return;
        if (a == "--timing") o.timing = platform::optionValue(args, i);
        else if (a == "--size") {
            float w, h;
            // parseSize() comes first in the condition because it fills w and h; the comparisons
            // after it would otherwise read unset floats. The casts below drop any fraction.
            if (!platform::parseSize(platform::optionValue(args, i), w, h) || w < 90 || h < 160)
                throw std::runtime_error("--size takes WIDTHxHEIGHT, at least 90x160");
            o.width = static_cast<int>(w);
            o.height = static_cast<int>(h);
        } else if (a == "--screenshot") {
            const std::string& v = platform::optionValue(args, i);
            // The split is at the first colon, so a file name may hold colons itself: 120:a:b.png
            // is frame 120 and file a:b.png. A value that ends at that colon, such as 120:, has no
            // file name and is refused.
            std::size_t colon = v.find(':');
            std::uint64_t frame;
            if (colon == std::string::npos || colon + 1 == v.size() || !platform::parseNumber(v.substr(0, colon), frame) ||
                frame > platform::kMaxFrame)
                throw std::runtime_error("--screenshot takes FRAME:FILE.png");
            o.screenshots[frame].push_back(v.substr(colon + 1));
        } else {
            throw std::runtime_error("unknown option " + a);
        }
    });
    return o;
}

// A failure to open an address is printed and the game goes on; nothing is returned to the engine.
class SdlUrls : public engine::UrlOpener {
public:
    void open(const std::string& address) override {
        if (SDL_OpenURL(address.c_str()) != 0) std::cerr << "could not open " << address << ": " << SDL_GetError() << "\n";
    }
};

// The problem of a screenshot that could not be written; empty when it was.
std::string writeScreenshot(const std::string& path, int w, int h) {
    // The cast comes first so that the whole product is computed in size_t rather than int.
    std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * 4);
    // This reads the picture just drawn, so the call must come after the drawing and before the
    // buffer swap, after which the back buffer's content is undefined. Four bytes a pixel also fit
    // GL's default row alignment of 4, so no row has padding.
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // GL rows run bottom up; PNG rows top down.
    std::vector<unsigned char> flipped(px.size());
    // With h = 960, output row 0 is copied from GL row 959 and output row 959 from GL row 0.
    for (int y = 0; y < h; ++y)
        std::copy_n(px.data() + static_cast<std::size_t>(h - 1 - y) * w * 4, w * 4,
                    flipped.data() + static_cast<std::size_t>(y) * w * 4);
    // The framebuffer's alpha is whatever blending left there; without this the PNG could come out
    // partly transparent where the window looks opaque.
    for (std::size_t i = 3; i < flipped.size(); i += 4) flipped[i] = 255;
    // Encoded in memory and written here, so that every failing write is seen (the
    // encoder's own file writing does not check its writes).
    std::string png;
    auto append = [](void* to, void* data, int size) { static_cast<std::string*>(to)->append(static_cast<char*>(data), size); };
    if (!stbi_write_png_to_func(append, &png, w, h, 4, flipped.data(), w * 4))
        return path + ": cannot write the screenshot (the picture could not be encoded)";
    // Cleared so that a failure which sets no errno is not reported with the code of some earlier
    // call.
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return platform::outputError(path, "screenshot", errno);
    const bool written = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // Kept before fclose(), which may overwrite errno.
    const int writeError = errno;
    // fclose() stands first so that the file is closed even after a short write. It also flushes
    // stdio's buffer, so a full disk may show up here although fwrite() reported every byte as
    // taken.
    if (std::fclose(f) != 0 || !written) return platform::outputError(path, "screenshot", written ? errno : writeError);
    return "";
}

// Runs f with standard error sent nowhere: the display and sound libraries below SDL print
// their own lines while SDL probes for what is not there; one line of ours says it instead.
template <class F>
auto quietly(F f) {
    // Text already buffered belongs to the real standard error, so it is flushed before the
    // descriptor is switched. The switch is made on descriptor 2, not on a stream, so it also
    // covers libraries that write there directly; it holds for the whole process while f runs.
    std::fflush(stderr);
    int saved = ::dup(2);
    int null = ::open("/dev/null", O_WRONLY);
    // Both descriptors are needed: without the saved copy there would be no way back. If either is
    // missing, f runs with its messages visible.
    if (saved >= 0 && null >= 0) ::dup2(null, 2);
    auto result = f();
    // Flushed again while descriptor 2 still points at /dev/null, or the buffered lines would
    // appear after the restore.
    std::fflush(stderr);
    if (saved >= 0) {
        ::dup2(saved, 2);
        ::close(saved);
    }
    if (null >= 0) ::close(null);
    return result;
}

// The default sound device, or 0 when there is none.
SDL_AudioDeviceID openSound(const SDL_AudioSpec& want, SDL_AudioSpec& have) {
    // The final 0 allows no change to the wanted format, so SDL converts for the hardware and the
    // callback gets exactly the layout asked for. A failed subsystem start and a failed open both
    // give 0, which is not a valid device id.
    return quietly([&] {
        return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 ? SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0) : 0;
    });
}

}  // namespace

// Options and game data are loaded before SDL starts, so bad input is reported without a window
// appearing. Status 1 stands for a failed window, context or renderer, and for GL errors in debug
// builds; status 2 for bad input, a failed turn, unusable game files or an output that cannot be
// written.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Taken before anything else, so that startup_ms in the timing file includes parsing and
    // loading.
    Clock::time_point launched = Clock::now();
    Options opt;
    platform::Program program;
    try {
        opt = parse(args);
    } catch (const platform::ProgramError& e) {
        for (const std::string& p : e.problems()) err << "escape-room: " << p << "\n";
        return 2;
    }
    try {
        program = platform::loadProgram(opt.common);
    } catch (const platform::ProgramError& e) {
        for (const std::string& p : e.problems()) err << p << "\n";
        return 2;
    } catch (const std::exception& e) {
        err << "escape-room: " << e.what() << "\n";
        return 2;
    }
    // A reference into program, which therefore has to live as long as the loop below; the atlas
    // and sounds are loaded through it.
    engine::SceneDocument& doc = program.scene;
    // The art, sounds and clips: the window has no use without them, whichever scene it plays.
    if (!platform::dataLookup().found) {
        for (const std::string& p : platform::missingDataMessage(platform::dataLookup())) err << p << "\n";
        return 2;
    }
    const std::string buildDir = platform::dataFolders().built;
    // A file of the game's that could not be used (the atlas, a sound, a sheet page, a clip)
    // is said once, the game plays on without it, and the run ends with status 2.
    bool workedAround = false;
    for (const std::string& p : engine::loadAtlas(*doc.assets, buildDir + "/art/atlas.json")) {
        err << "warning: " << p << "\n";
        workedAround = true;
    }

    // SDL by default asks an X11 window manager to suspend compositing for its window; "0" leaves
    // compositing on. The hint has to be set before the window is created.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (quietly([] { return SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS); }) != 0) {
        err << "escape-room: cannot open a window: " << SDL_GetError() << "\n"
            << "escape-room: without a display, escape-room --headless runs the game\n";
        return 1;
    }
    // With no display SDL falls back to drawing nowhere; say so rather than run unseen.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    // A driver that draws nowhere is accepted when SDL_VIDEODRIVER names it: with the variable set
    // to offscreen the run goes on, while the same driver reached as a fallback ends it with
    // status 1.
    if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
        err << "escape-room: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set)\n"
            << "escape-room: without a display, escape-room --headless runs the game\n";
        SDL_Quit();
        return 1;
    }
    // These attributes take part in choosing the window's pixel format, so they must be set before
    // SDL_CreateWindow().
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("Escape Room", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, opt.width,
                                          opt.height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        err << "escape-room: cannot open a window: " << SDL_GetError() << "\n";
        SDL_Quit();
        return 1;
    }
    SDL_GLContext gl = SDL_GL_CreateContext(window);
    if (!gl) {
        err << "escape-room: no OpenGL ES 2 context: " << SDL_GetError() << "\n";
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }
    // A replay must not wait for vsync at each swap. The interval stays 0 after the replay ends;
    // from then on the delay at the end of the loop sets the pace.
    SDL_GL_SetSwapInterval(opt.common.input.empty() ? 1 : 0);

    int status = 0;
    {
        // The renderer and all that is declared after it live in this inner block, so their
        // destructors run while the GL context still exists; it is deleted after the block.
        render::GlRenderer renderer;
        std::string error;
        if (!renderer.init(buildDir + "/art", ESCAPE_ROOM_FONT_FILE, error)) {
            err << "escape-room: " << error << "\n";
            status = 1;
        } else {
            // Sound: the mixer pulls from the audio callback.
            Mixer mixer(44100, 2);
            MixerAudio audio(mixer);
            // Every clip is loaded before the device starts, so no file is read for a sound during
            // play.
            for (const std::string& p : audio.loadAll(*doc.assets, buildDir)) {
                err << "warning: " << p << "\n";
                workedAround = true;
            }
            SDL_AudioSpec want{}, have{};
            want.freq = 44100;
            want.format = AUDIO_S16SYS;
            want.channels = 2;
            // 512 frames at 44100 Hz is about 11.6 ms of sound for each callback.
            want.samples = 512;
            want.userdata = &mixer;
            // Runs on SDL's audio thread. A frame is 2 channels of 2 bytes, hence the division by
            // 4: a buffer of 2048 bytes is 512 frames.
            want.callback = [](void* user, Uint8* stream, int bytes) {
                static_cast<Mixer*>(user)->mix(reinterpret_cast<std::int16_t*>(stream), bytes / 4);
            };
            SDL_AudioDeviceID device = openSound(want, have);
            // SDL opens a device paused; the callback begins to be called once it is unpaused
            // here.
            if (device) SDL_PauseAudioDevice(device, 0);
            else err << "escape-room: no sound device; the game plays without sound\n";

            ClipVideo video(buildDir);
            SdlUrls urls;
            engine::Platform platform;
            // Without a device no callback would empty the mixer's queue of play requests, so the
            // engine is given no audio output at all.
            platform.audio = device ? &audio : nullptr;
            platform.video = &video;
            platform.urls = &urls;
            renderer.setVideoTextures(&video);

            // Declared before the runner, which is handed a pointer to it, so that it is destroyed
            // after the runner.
            std::unique_ptr<platform::TraceOutput> trace;
            // A replay input plays at a fixed 1/60 s per frame as fast as it can; once it
            // is over the game goes on in real time.
            std::unique_ptr<platform::Runner> runner;
            // A failure here may leave trace or runner null. Status 2 then keeps the loop from
            // starting, so runner is not touched, and the later uses of trace check it first.
            try {
                trace = std::make_unique<platform::TraceOutput>(opt.common.trace, out, true);
                runner = std::make_unique<platform::Runner>(program, platform, trace->enabled() ? trace.get() : nullptr,
                                                       platform::Runner::InputScreen::Reference);
            } catch (const platform::ProgramError& e) {
                for (const std::string& p : e.problems()) err << p << "\n";
                status = 2;
            }
            std::ofstream timing;
            if (!opt.timing.empty() && status == 0) {
                errno = 0;
                timing.open(opt.timing);
                if (!timing) {
                    err << "escape-room: " << platform::outputError(opt.timing, "timing file", errno) << "\n";
                    status = 2;
                }
            }
            // An output that cannot be written ends the run: said once, status 2.
            auto outputFailed = [&](const std::string& problem) {
                err << "escape-room: " << problem << "\n";
                status = 2;
            };

            render::FrameMemo shown;  // what the window shows: a frame showing the same is not drawn
            platform::FingerIds fingers;
            bool mouseDown = false;
            bool running = status == 0;
            bool firstPresented = false;
            Clock::time_point last = Clock::now();
            while (running) {
                engine::Engine& engine = runner->engine();
                Clock::time_point frameStart = Clock::now();
                int ww, wh, dw, dh;
                SDL_GetWindowSize(window, &ww, &wh);
                SDL_GL_GetDrawableSize(window, &dw, &dh);
                // Mouse positions come in window units but the engine works in drawable pixels. On
                // a high-DPI display a 540-wide window with a 1080-wide drawable gives sx = 2. A
                // size of 0 falls back to 1 rather than dividing by zero.
                float sx = ww > 0 ? float(dw) / ww : 1, sy = wh > 0 ? float(dh) / wh : 1;
                engine.setScreen(static_cast<float>(dw), static_cast<float>(dh));
                SDL_Event e;
                while (SDL_PollEvent(&e)) {
                    switch (e.type) {
                    case SDL_QUIT:
                        // The remaining events are still taken from the queue; the check after the
                        // event loop then leaves before another turn is run.
                        running = false;
                        break;
                    case SDL_WINDOWEVENT:
                        // Uncovered or resized, the window needs its picture again.
                        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                            shown.forget();
                        break;
                    case SDL_MOUSEBUTTONDOWN:
                    case SDL_MOUSEBUTTONUP:
                    case SDL_MOUSEMOTION: {
                        // SDL also makes up mouse events from touches, marked with this id;
                        // letting them through would count each tap twice.
                        if (e.type == SDL_MOUSEMOTION ? e.motion.which == SDL_TOUCH_MOUSEID
                                                      : e.button.which == SDL_TOUCH_MOUSEID)
                            break;  // fingers come as finger events
                        // Motion without the left button held is hovering, which is not a touch.
                        if (e.type == SDL_MOUSEMOTION && !mouseDown) break;
                        if (e.type != SDL_MOUSEMOTION && e.button.button != SDL_BUTTON_LEFT) break;
                        int x = e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x;
                        int y = e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y;
                        engine::TouchEventKind kind = e.type == SDL_MOUSEBUTTONDOWN ? engine::TouchEventKind::Down
                                                      : e.type == SDL_MOUSEBUTTONUP ? engine::TouchEventKind::Up
                                                                                    : engine::TouchEventKind::Move;
                        // Motion keeps the button's state, a press sets it and a release clears
                        // it. Other buttons have left the case above, so releasing the right one
                        // does not end a drag with the left.
                        mouseDown = e.type == SDL_MOUSEBUTTONDOWN || (mouseDown && e.type == SDL_MOUSEMOTION);
                        // SDL's y grows downwards and the engine's upwards, so y is flipped: with
                        // dh = 1920 and sy = 2, a click at y = 100 becomes 1720.
                        engine.input().push({kind, platform::FingerIds::kMouse, x * sx, dh - y * sy});
                        break;
                    }
                    case SDL_FINGERDOWN:
                    case SDL_FINGERUP:
                    case SDL_FINGERMOTION: {
                        engine::TouchEventKind kind = e.type == SDL_FINGERDOWN ? engine::TouchEventKind::Down
                                                      : e.type == SDL_FINGERUP ? engine::TouchEventKind::Up
                                                                               : engine::TouchEventKind::Move;
                        // Finger positions are fractions of the window from 0 to 1, so they are
                        // scaled by the drawable size and not by sx and sy: 0.5 of 1080 is 540. An
                        // event for which take() gives no id is dropped.
                        if (std::optional<int> id = fingers.take(kind, e.tfinger.fingerId))
                            engine.input().push({kind, *id, e.tfinger.x * dw, dh - e.tfinger.y * dh});
                        break;
                    }
                    default:
                        break;
                    }
                }
                if (!running) break;
                // Asked before the turn, so that the pacing below goes by how this frame began
                // even if the turn uses up the replay.
                bool replay = runner->replaying();
                Clock::time_point now = Clock::now();
                float dt = runner->frameSeconds(std::chrono::duration<double>(now - last).count());
                // Moved on during a replay too; otherwise the first real-time frame after it would
                // be handed the whole replay's duration as one step.
                last = now;
                try {
                    runner->turn(dt);
                } catch (const std::exception& ex) {
                    err << ex.what() << "\n";
                    status = 2;
                    // Leaves at once, without drawing this frame. Status 2 also skips the final
                    // checks of the trace and timing outputs, so just this error is reported.
                    break;
                }
                const engine::DrawList& list = runner->drawList();
                std::uint64_t frame = engine.host().frame;
                // A frame with a screenshot is drawn even when nothing changed, because the back
                // buffer read for it keeps no defined picture from the last swap.
                auto shots = opt.screenshots.find(frame);
                // Nothing on screen changed: no drawing and no swap; the window keeps the last picture.
                bool draw = shown.changed(list) || shots != opt.screenshots.end();
                if (draw) {
                    // The art scale follows the viewport's height: a viewport twice the reference
                    // height gives 2.
                    renderer.setArtScale(list.viewport[3] / engine::Viewport::kReferenceHeight);
                    renderer.draw(list);
                }
                if (shots != opt.screenshots.end())
                    for (const std::string& path : shots->second)
                        if (std::string problem = writeScreenshot(path, dw, dh); !problem.empty()) {
                            // The loop over paths goes on after a failure, so the frame's other
                            // screenshots are still tried; the run ends after this frame.
                            outputFailed(problem);
                            running = false;
                        }
                for (const std::string& p : renderer.takePageErrors()) {
                    err << p << "; going on without it\n";
                    workedAround = true;
                }
                // Clip decoders report to the video backend when a clip fails to open or breaks
                // off. Taking the problems empties the list, and the backend lists each file once,
                // so a clip played again does not repeat its line.
                for (const std::string& p : video.takeProblems()) {
                    err << p << "\n";
                    workedAround = true;
                }
#ifndef NDEBUG
                // Debug builds check GL after each frame. An error sets status 1 but does not stop
                // the game.
                for (const std::string& glError : renderer.takeErrors()) {
                    err << "frame " << frame << ": " << glError << "\n";
                    status = 1;
                }
#endif
                // A frame that was not drawn must not be swapped, as that could show an undefined
                // back buffer.
                if (draw) SDL_GL_SwapWindow(window);
                Clock::time_point presented = Clock::now();
                if (!firstPresented) {
                    firstPresented = true;
                    // The steady clock is CLOCK_MONOTONIC: a benchmark that noted it before
                    // starting the program measures the whole start, loading included.
                    if (timing.is_open())
                        timing << "startup_ms " << std::chrono::duration<double, std::milli>(presented - launched).count()
                               << "\npresented_ns "
                               << std::chrono::duration_cast<std::chrono::nanoseconds>(presented.time_since_epoch()).count()
                               << "\n";
                }
                // Each line holds the frame number, the milliseconds from the frame's start to
                // after its swap, and whether it was drawn, for example: frame 12 3.5 drawn. The
                // pacing delay below is not included.
                if (timing.is_open()) {
                    errno = 0;
                    timing << "frame " << frame << " "
                           << std::chrono::duration<double, std::milli>(presented - frameStart).count() << " "
                           << (draw ? "drawn" : "kept") << "\n";
                    // The stream is buffered, so a failed write may show some frames after the one
                    // that caused it.
                    if (!timing) {
                        outputFailed(platform::outputError(opt.timing, "timing file", errno));
                        running = false;
                    }
                }
                if (trace && trace->failed()) {
                    outputFailed(trace->error());
                    running = false;
                }
                // Tested last, so frame N itself is still drawn, captured and timed before
                // --frames N ends the run.
                if (opt.common.frames && frame >= *opt.common.frames) running = false;
                // Without a display that waits for vsync, keep to about 60 frames a second.
                if (!replay) {
                    // Time spent waiting in the swap counts, so a vsynced frame has little or
                    // nothing left to sleep. A frame that took 5000 µs leaves 11600 µs, cut to 11
                    // ms: the rounding makes the sleep shorter, not longer. Frames that were kept
                    // did not swap, so this delay alone holds them back.
                    auto spent = Clock::now() - frameStart;
                    auto budget = std::chrono::microseconds(16600);
                    if (spent < budget)
                        SDL_Delay(static_cast<Uint32>(std::chrono::duration_cast<std::chrono::milliseconds>(budget - spent).count()));
                }
            }
            // What is still buffered is written and checked; a failure already said is not said again.
            if (status == 0 && trace && !trace->finish()) outputFailed(trace->error());
            if (status == 0 && timing.is_open()) {
                errno = 0;
                // Closing flushes the last buffered lines, so this is the final point where a
                // write error can be seen.
                timing.close();
                if (timing.fail()) outputFailed(platform::outputError(opt.timing, "timing file", errno));
            }
            // Closing the device ends the callbacks, which use the mixer through a raw pointer; it
            // must happen before the mixer is destroyed at the end of this block.
            if (device) SDL_CloseAudioDevice(device);
        }
    }
    // An earlier failure keeps its own status; this one applies just to a run that otherwise
    // succeeded.
    if (workedAround && status == 0) {
        err << "escape-room: the game played on without the files above; exit status 2\n";
        status = 2;
    }
    SDL_GL_DeleteContext(gl);
    SDL_DestroyWindow(window);
    SDL_Quit();
    // The check runs whatever the status is, but its problem is reported just when nothing failed
    // before.
    if (std::string problem = platform::checkOutput(out, "standard output", "trace"); status == 0 && !problem.empty()) {
        err << "escape-room: " << problem << "\n";
        return 2;
    }
    return status;
}

}  // namespace desktop
