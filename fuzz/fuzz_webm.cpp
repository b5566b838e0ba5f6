// Story clips' WebM files: the bytes as a clip (desktop::parseWebm). Bad bytes give an error
// message naming the offset; what reads is a VP8 track of a sane size with at least one
// frame, its frames inside the bytes, in file order, none overlapping, at finite times.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/desktop/webm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const desktop::WebmVideo v = desktop::parseWebm({data, size});
    if (!v.error.empty()) {
        if (!std::string_view(v.error).starts_with("offset ")) fuzz::broken("an error without its offset: " + v.error);
        if (!v.frames.empty()) fuzz::broken("frames of a file that did not read");
        return 0;
    }
    if (v.frames.empty()) fuzz::broken("read without frames");
    if (v.codec != "V_VP8") fuzz::broken("read with codec \"" + v.codec + "\"");
    if (v.docType != "webm" && v.docType != "matroska") fuzz::broken("read with document type \"" + v.docType + "\"");
    if (v.track == 0) fuzz::broken("read with track number 0");
    if (v.width < 1 || v.width > desktop::kWebmMaxPixels || v.height < 1 || v.height > desktop::kWebmMaxPixels)
        fuzz::broken("read with size " + std::to_string(v.width) + "x" + std::to_string(v.height));
    if (v.frames.size() > desktop::kWebmMaxFrames) fuzz::broken("more frames than the limit");
    std::size_t end = 0;
    for (const desktop::WebmFrame& f : v.frames) {
        if (f.offset < end || f.offset > size || f.size > size - f.offset)
            fuzz::broken("frame at " + std::to_string(f.offset) + " of " + std::to_string(f.size) +
                         " bytes overlaps the one before or leaves the " + std::to_string(size) + " bytes");
        if (!std::isfinite(f.seconds)) fuzz::broken("a frame time that is not finite");
        end = f.offset + f.size;
    }
    const double fps = v.framesPerSecond();
    if (!(fps >= 0) || !std::isfinite(fps)) fuzz::broken("frames per second " + std::to_string(fps));
    return 0;
}
