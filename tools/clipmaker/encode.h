// The ffmpeg program as the clips' encoder, fed raw RGBA frames on its standard input, and
// ffprobe to count what it wrote. Both run from an argument vector, never through a shell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

namespace clipmaker {

class Encoder {
public:
    Encoder(std::string ffmpeg, std::string out, int width, int height, double fps);
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    bool start(std::string& error);
    bool write(const std::vector<std::uint8_t>& rgba, std::string& error);
    // Closes the pipe and waits; false unless ffmpeg exited with 0.
    bool finish(std::string& error);

private:
    std::string ffmpeg_, out_;
    int width_, height_;
    double fps_;
    pid_t pid_ = -1;
    int fd_ = -1;
};

struct ProbeResult {
    long long frames = -1;
    int width = 0, height = 0;
    long long rateNum = 0, rateDen = 1;
};

// Runs `ffprobe -count_frames` on the first video stream.
bool probe(const std::string& ffprobe, const std::string& file, ProbeResult& out, std::string& error);

// The rate as ffmpeg's -r wants it: "30", "29.97".
std::string rateArgument(double fps);

}  // namespace clipmaker
