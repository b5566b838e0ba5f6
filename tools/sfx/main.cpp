// sfx: renders the game's sound effects.
//
//   sfx --out DIR      writes DIR/<Clip>.wav for every clip
//   sfx --stats        prints each clip's length, peak and RMS
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "sound/sfx.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: sfx --out DIR | sfx --stats\n");
    return 2;
}

double dbfs(double v) { return v > 0 ? 20.0 * std::log10(v) : -200.0; }

void printStats() {
    for (const sfx::Recipe& r : sfx::recipes()) {
        const std::vector<std::int16_t> pcm = sfx::render(r);
        double peak = 0, sum = 0;
        for (std::int16_t s : pcm) {
            double v = s / 32768.0;
            peak = std::max(peak, std::fabs(v));
            sum += v * v;
        }
        double rms = pcm.empty() ? 0 : std::sqrt(sum / static_cast<double>(pcm.size()));
        // How much is still sounding in the last 20 ms: a clip should die away, not be cut.
        const std::size_t tail = std::min<std::size_t>(pcm.size(), sfx::kSampleRate / 50);
        double tailPeak = 0;
        for (std::size_t i = pcm.size() - tail; i < pcm.size(); ++i) tailPeak = std::max(tailPeak, std::fabs(pcm[i] / 32768.0));
        std::printf("%-15s %5.3f s  peak %6.2f dBFS  rms %6.2f dBFS  last 20 ms peak %6.2f dBFS\n", r.name.c_str(),
                    static_cast<double>(pcm.size()) / sfx::kSampleRate, dbfs(peak), dbfs(rms), dbfs(tailPeak));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--stats") {
        printStats();
        return 0;
    }
    if (argc != 3 || std::string(argv[1]) != "--out") return usage();
    const std::filesystem::path dir = argv[2];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "sfx: cannot create %s: %s\n", dir.string().c_str(), ec.message().c_str());
        return 1;
    }
    for (const sfx::Recipe& r : sfx::recipes()) {
        const std::string path = (dir / (r.name + ".wav")).string();
        if (!sfx::writeWav(path, sfx::render(r), sfx::kSampleRate, 1)) {
            std::fprintf(stderr, "sfx: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
