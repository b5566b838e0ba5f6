// clipmaker: draws the two story clips from the packed sprite sheets and encodes them.
//
//   clipmaker --art build/dev/art --scene assets/scene/room.json --out build/dev/clips
//             [--ffmpeg PROGRAM] [--ffprobe PROGRAM]
//
// Writes the scene's "Intro" and "Ending" clips (assets.videos) into the output folder under
// their file names, at their frame counts and rates, 540x960. Each file is checked with
// ffprobe before it replaces the old one. Exit status: 0 done, 1 failed, 2 bad arguments.

#include <csignal>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tools/clipmaker/canvas.h"
#include "tools/clipmaker/encode.h"
#include "tools/clipmaker/sprites.h"
#include "tools/clipmaker/storyboard.h"

namespace {

namespace fs = std::filesystem;
using namespace clipmaker;

constexpr int kWidth = 540, kHeight = 960;
constexpr double kShortest = 8, kLongest = 15;

struct Options {
    std::string art, scene, out, ffmpeg = "ffmpeg", ffprobe = "ffprobe";
};

struct Job {
    Story story;
    ClipEntry clip;
    fs::path path;
    std::string error;
    double seconds = 0;
};

void make(Job& job, const SpriteStore& sprites, const Options& o) {
    auto start = std::chrono::steady_clock::now();
    // Written beside the old clip and moved over it only once it checks out, so that a failed
    // run never leaves a clip the build would take as current.
    fs::path part = job.path.parent_path() / (job.path.stem().string() + ".part" + job.path.extension().string());
    Encoder encoder(o.ffmpeg, part.string(), kWidth, kHeight, job.clip.fps);
    if (!encoder.start(job.error)) return;
    Canvas canvas(kWidth, kHeight);
    std::vector<std::uint8_t> rgba;
    const double length = job.clip.frames / job.clip.fps;
    float drawn = -1;
    for (long long i = 0; i < job.clip.frames; ++i) {
        // The held end of a clip is drawn once.
        float t = storyTime(job.story, i / job.clip.fps, length);
        if (t != drawn) {
            drawFrame(job.story, sprites, canvas, t);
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

int usage() {
    std::fprintf(stderr,
                 "usage: clipmaker --art DIR --scene FILE --out DIR [--ffmpeg PROGRAM] [--ffprobe PROGRAM]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) return usage();
        std::string v = argv[++i];
        if (a == "--art") o.art = v;
        else if (a == "--scene") o.scene = v;
        else if (a == "--out") o.out = v;
        else if (a == "--ffmpeg") o.ffmpeg = v;
        else if (a == "--ffprobe") o.ffprobe = v;
        else return usage();
    }
    if (o.art.empty() || o.scene.empty() || o.out.empty()) return usage();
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

    SpriteStore sprites(o.art, scene);
    if (!sprites.load(storyboardSprites(), error)) {
        std::fprintf(stderr, "clipmaker: %s\n", error.c_str());
        return 1;
    }
    for (const std::string& name : storyboardSprites())
        if (sprites[name].placeholder)
            std::fprintf(stderr, "clipmaker: warning: %s is a placeholder; drawing plain shapes for it\n", name.c_str());
    std::error_code ec;
    fs::create_directories(o.out, ec);
    if (ec) {
        std::fprintf(stderr, "clipmaker: cannot create %s: %s\n", o.out.c_str(), ec.message().c_str());
        return 1;
    }

    std::vector<std::thread> threads;
    for (Job& job : jobs) threads.emplace_back([&job, &sprites, &o] { make(job, sprites, o); });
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
