// The story clips' container: a minimal Matroska/WebM reader that finds the first video
// track (VP8 only) and lists its frames in file order with their time and bytes. It reads
// what the clip tool's encoder writes and what other muxers commonly do: known- or
// unknown-size Segment and Clusters, SimpleBlocks and BlockGroups, anything else skipped.
// Laced blocks and compressed or encrypted tracks are refused.
//
// The bytes are untrusted: every size is checked against what encloses it before it is
// used, only the known master elements are entered (so nesting stays a few levels deep),
// and a problem is an error message, never an exception or an abort.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace desktop {

struct WebmFrame {
    double seconds = 0;      // presentation time: (cluster + block timecode) x TimecodeScale
    std::size_t offset = 0;  // the frame's bytes in the file
    std::size_t size = 0;
};

struct WebmVideo {
    std::string error;  // empty when the file was read (then there is a frame at least, else none)
    std::string docType;
    std::uint64_t timecodeScale = 1000000;  // nanoseconds per timecode tick
    std::uint64_t track = 0;                // the video track's number
    std::string codec;                      // always "V_VP8" when read
    int width = 0, height = 0;
    std::uint64_t defaultDuration = 0;  // nanoseconds per frame; 0 when the file gives none
    std::vector<WebmFrame> frames;      // the video track's, in file (decoding) order

    // From DefaultDuration, else from the span of the frames' times; 0 when neither tells.
    double framesPerSecond() const;
};

// Limits on what a file may ask of the reader: a clip is a few MB.
constexpr std::size_t kWebmMaxFileBytes = std::size_t(256) << 20;
constexpr std::size_t kWebmMaxFrames = std::size_t(1) << 20;
constexpr int kWebmMaxPixels = 16384;  // on a side (VP8's own limit is 16383)

// Parses a whole file's bytes; the frames' offsets point into them.
WebmVideo parseWebm(std::span<const std::uint8_t> bytes);

struct WebmFile {
    std::vector<std::uint8_t> bytes;
    WebmVideo video;  // video.error names the file when it is set
    std::span<const std::uint8_t> frame(std::size_t i) const {
        return {bytes.data() + video.frames[i].offset, video.frames[i].size};
    }
};

// Reads the file whole (at most kWebmMaxFileBytes) and parses it.
WebmFile readWebm(const std::string& path);

}  // namespace desktop
