// clipmaker: draws the two story clips from the packed sprite sheets and encodes them.
//
//   clipmaker --art build/dev/art --scene assets/scene/room.json --out build/dev/clips
//             [--ffmpeg PROGRAM] [--ffprobe PROGRAM] [--font FILE]
//
// Writes the scene's "Intro" and "Ending" clips (assets.videos) into the output folder under
// their file names, at their frame counts and rates, 540x960. Each file is checked with
// ffprobe before it replaces the old one. The captions are set in the game's font.
//
//   clipmaker --art DIR --scene FILE --still CLIP:FRAME:PNG [--still ...] [--no-captions]
//
// Draws single frames to PNG files instead (CLIP is Intro or Ending, FRAME counts from 0):
// for looking at a frame, and for the tests, without encoding; --no-captions leaves the
// captions out.
//
//   clipmaker --scene FILE --captions
//
// Lists each clip's captions, one a line: "CLIP FIRST LAST TEXT", the frames over which the
// caption shows in full (LAST the clip's last frame for one held to the end), the text's
// lines joined by spaces.
//
// Exit status: 0 done, 1 failed, 2 bad arguments.

#include <csignal>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tools/clipmaker/canvas.h"
#include "tools/clipmaker/encode.h"
#include "tools/clipmaker/sprites.h"
#include "tools/clipmaker/storyboard.h"

#include <stb_image_write.h>

namespace {

namespace fs = std::filesystem;
using namespace clipmaker;

constexpr int kWidth = 540, kHeight = 960;
constexpr double kShortest = 8, kLongest = 15;
// The face the desktop game sets its texts in (and the web build subsets): the build's
// ESCAPE_ROOM_FONT_FILE.
constexpr const char* kGameFont = ESCAPE_ROOM_FONT_FILE;

struct Still {
    std::string clip, file;
    long long frame = 0;
};

struct Options {
    std::string art, scene, out, ffmpeg = "ffmpeg", ffprobe = "ffprobe", font = kGameFont;
    std::vector<Still> stills;
    bool captions = true, listCaptions = false;
};

struct Job {
    Story story;
    ClipEntry clip;
    fs::path path;
    std::string error;
    double seconds = 0;
};

// The story time of a frame of the clip: the frames of a clip's held end share one.
float frameTime(Story story, const ClipEntry& clip, long long frame) {
    return storyTime(story, frame / clip.fps, clip.frames / clip.fps);
}

void draw(Story story, const SpriteStore& sprites, const Font* font, Canvas& canvas, float t) {
    drawFrame(story, sprites, canvas, t);
    if (font) drawCaptions(story, *font, canvas, t);
}

void make(Job& job, const SpriteStore& sprites, const Font* font, const Options& o) {
    auto start = std::chrono::steady_clock::now();
    // Written beside the old clip and moved over it only once it checks out, so that a failed
    // run never leaves a clip the build would take as current.
    fs::path part = job.path.parent_path() / (job.path.stem().string() + ".part" + job.path.extension().string());
    Encoder encoder(o.ffmpeg, part.string(), kWidth, kHeight, job.clip.fps);
    if (!encoder.start(job.error)) return;
    Canvas canvas(kWidth, kHeight);
    std::vector<std::uint8_t> rgba;
    float drawn = -1;
    for (long long i = 0; i < job.clip.frames; ++i) {
        // The held end of a clip is drawn once.
        float t = frameTime(job.story, job.clip, i);
        if (t != drawn) {
            draw(job.story, sprites, font, canvas, t);
            canvas.toRgba(rgba);
            drawn = t;
        }
        if (!encoder.write(rgba, job.error)) {
            std::string ignored;
            encoder.finish(ignored);
            return;
        }
    }
    if (!encoder.finish(job.error)) return;

    ProbeResult got;
    if (!probe(o.ffprobe, part.string(), got, job.error)) return;
    const double rate = got.rateDen ? static_cast<double>(got.rateNum) / got.rateDen : 0;
    if (got.frames != job.clip.frames || std::fabs(rate - job.clip.fps) > 1e-3 || got.width != kWidth ||
        got.height != kHeight) {
        job.error = part.string() + ": ffprobe counts " + std::to_string(got.frames) + " frames at " +
                    std::to_string(got.rateNum) + "/" + std::to_string(got.rateDen) + " fps, " +
                    std::to_string(got.width) + "x" + std::to_string(got.height) + "; the scene wants " +
                    std::to_string(job.clip.frames) + " at " + rateArgument(job.clip.fps) + ", " +
                    std::to_string(kWidth) + "x" + std::to_string(kHeight);
        return;
    }
    std::error_code ec;
    fs::rename(part, job.path, ec);
    if (ec) job.error = "cannot move " + part.string() + " to " + job.path.string() + ": " + ec.message();
    job.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool writeStill(const Still& still, Story story, const ClipEntry& clip, const SpriteStore& sprites, const Font* font,
                std::string& error) {
    if (still.frame < 0 || still.frame >= clip.frames) {
        error = still.clip + " has frames 0 to " + std::to_string(clip.frames - 1) + ", not " +
                std::to_string(still.frame);
        return false;
    }
    Canvas canvas(kWidth, kHeight);
    draw(story, sprites, font, canvas, frameTime(story, clip, still.frame));
    std::vector<std::uint8_t> rgba;
    canvas.toRgba(rgba);
    if (!stbi_write_png(still.file.c_str(), kWidth, kHeight, 4, rgba.data(), kWidth * 4)) {
        error = "cannot write " + still.file;
        return false;
    }
    return true;
}

void listCaptions(Story story, const ClipEntry& clip) {
    for (const Caption& c : captions(story)) {
        long long first = -1, last = -1;
        for (long long i = 0; i < clip.frames; ++i)
            if (captionOpacity(c, frameTime(story, clip, i)) >= 1) {
                if (first < 0) first = i;
                last = i;
            }
        std::string text = c.text;
        for (char& ch : text)
            if (ch == '\n') ch = ' ';
        std::printf("%s %lld %lld %s\n", clip.name.c_str(), first, last, text.c_str());
    }
}

// "Intro:120:/tmp/a.png"
bool parseStill(const std::string& v, Still& out) {
    std::size_t a = v.find(':'), b = a == std::string::npos ? a : v.find(':', a + 1);
    if (b == std::string::npos || b + 1 >= v.size()) return false;
    out.clip = v.substr(0, a);
    out.file = v.substr(b + 1);
    try {
        std::size_t used = 0;
        out.frame = std::stoll(v.substr(a + 1, b - a - 1), &used);
        return used == b - a - 1;
    } catch (const std::exception&) {
        return false;
    }
}

int usage() {
    std::fprintf(stderr,
                 "usage: clipmaker --art DIR --scene FILE --out DIR [--ffmpeg PROGRAM] [--ffprobe PROGRAM] [--font FILE]\n"
                 "       clipmaker --art DIR --scene FILE --still CLIP:FRAME:PNG [--still ...] [--no-captions] [--font FILE]\n"
                 "       clipmaker --scene FILE --captions\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--no-captions") {
            o.captions = false;
            continue;
        }
        if (a == "--captions") {
            o.listCaptions = true;
            continue;
        }
        if (i + 1 >= argc) return usage();
        std::string v = argv[++i];
        if (a == "--art") o.art = v;
        else if (a == "--scene") o.scene = v;
        else if (a == "--out") o.out = v;
        else if (a == "--ffmpeg") o.ffmpeg = v;
        else if (a == "--ffprobe") o.ffprobe = v;
        else if (a == "--font") o.font = v;
        else if (a == "--still") {
            Still s;
            if (!parseStill(v, s)) return usage();
            o.stills.push_back(s);
        } else return usage();
    }
    const bool encoding = o.stills.empty() && !o.listCaptions;
    if (o.scene.empty() || (!o.listCaptions && o.art.empty()) || (encoding && o.out.empty())) return usage();
    // A dead encoder shows up as a failed write, not as the end of this program.
    std::signal(SIGPIPE, SIG_IGN);
    auto start = std::chrono::steady_clock::now();

    SceneInfo scene;
    std::string error;
    if (!readScene(o.scene, scene, error)) {
        std::fprintf(stderr, "clipmaker: %s\n", error.c_str());
        return 1;
    }
    std::vector<Job> jobs;
    for (auto [name, story] : {std::pair{"Intro", Story::Intro}, std::pair{"Ending", Story::Ending}}) {
        auto it = scene.clips.find(name);
        if (it == scene.clips.end()) {
            std::fprintf(stderr, "clipmaker: %s: no video clip \"%s\" under assets.videos\n", o.scene.c_str(), name);
            return 2;
        }
        const ClipEntry& c = it->second;
        double seconds = c.fps > 0 ? c.frames / c.fps : 0;
        if (c.fps <= 0 || c.frames <= 0 || seconds < kShortest - 1e-9 || seconds > kLongest + 1e-9) {
            std::fprintf(stderr, "clipmaker: %s: clip %s: %lld frames at %g fps; a story clip runs %g to %g s\n",
                         o.scene.c_str(), name, c.frames, c.fps, kShortest, kLongest);
            return 2;
        }
        jobs.push_back({story, c, fs::path(o.out) / fs::path(c.file).filename(), {}, 0});
    }
    if (o.listCaptions) {
        for (const Job& job : jobs) listCaptions(job.story, job.clip);
        return 0;
    }

    SpriteStore sprites(o.art, scene);
    if (!sprites.load(storyboardSprites(), error)) {
        std::fprintf(stderr, "clipmaker: %s\n", error.c_str());
        return 1;
    }
    for (const std::string& name : storyboardSprites())
        if (sprites[name].placeholder)
            std::fprintf(stderr, "clipmaker: warning: %s is a placeholder; drawing plain shapes for it\n", name.c_str());
    Font font;
    if (o.captions && !font.load(o.font, error)) {
        std::fprintf(stderr, "clipmaker: %s\n", error.c_str());
        return 1;
    }
    const Font* captionFont = o.captions ? &font : nullptr;

    if (!o.stills.empty()) {
        for (const Still& still : o.stills) {
            const Job* job = nullptr;
            for (const Job& j : jobs)
                if (j.clip.name == still.clip) job = &j;
            if (!job) {
                std::fprintf(stderr, "clipmaker: no story clip \"%s\" (Intro or Ending)\n", still.clip.c_str());
                return 2;
            }
            if (!writeStill(still, job->story, job->clip, sprites, captionFont, error)) {
                std::fprintf(stderr, "clipmaker: %s\n", error.c_str());
                return 1;
            }
        }
        return 0;
    }
    std::error_code ec;
    fs::create_directories(o.out, ec);
    if (ec) {
        std::fprintf(stderr, "clipmaker: cannot create %s: %s\n", o.out.c_str(), ec.message().c_str());
        return 1;
    }

    std::vector<std::thread> threads;
    for (Job& job : jobs) threads.emplace_back([&job, &sprites, captionFont, &o] { make(job, sprites, captionFont, o); });
    for (std::thread& t : threads) t.join();
    int status = 0;
    for (const Job& job : jobs) {
        if (!job.error.empty()) {
            std::fprintf(stderr, "clipmaker: %s\n", job.error.c_str());
            status = 1;
        } else {
            std::printf("clipmaker: %s: %lld frames at %s fps in %.1f s -> %s\n", job.clip.name.c_str(),
                        job.clip.frames, rateArgument(job.clip.fps).c_str(), job.seconds, job.path.string().c_str());
        }
    }
    if (status == 0)
        std::printf("clipmaker: done in %.1f s\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return status;
}
