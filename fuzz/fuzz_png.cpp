// Sheet pages: the bytes as a page's PNG file, read a band of rows at a time
// (render::readPngBands, an error message, no exceptions). The harness stands for the
// renderer: it allocates nothing for the picture and refuses, in the size callback, a
// picture larger than a page may be, as the renderer does before it makes the texture.
// Promises: the size is asked once, before any band, within 1..16384 a side; bands run
// from the top in order, each at most the band height and inside the picture, every row
// once for a picture that reads; a failure says why.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/atlas.h"
#include "fuzz/fuzz_support.h"
#include "render/png_bands.h"

namespace {

// One file for every run, written again each time (the reader takes a path).
const std::string& scratch() {
    static const std::string path = [] {
        char name[] = "/tmp/fuzz_png_XXXXXX";
        int fd = ::mkstemp(name);
        if (fd < 0) fuzz::broken("no scratch file");
        ::close(fd);
        return std::string(name);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = scratch();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) fuzz::broken("cannot write the scratch file");
    if (size > 0 && std::fwrite(data, 1, size, f) != size) fuzz::broken("cannot write the scratch file");
    std::fclose(f);

    // The band height varies with the input so that short and tall bands are both read.
    const int bandRows = size > 0 ? 1 + data[size - 1] % 70 : 64;
    int width = 0, height = 0, sizes = 0, nextRow = 0;
    bool refused = false;
    std::string error;
    const bool ok = render::readPngBands(
        path, bandRows,
        [&](int w, int h) {
            if (++sizes > 1) fuzz::broken("the size was given twice");
            if (w < 1 || h < 1 || w > 16384 || h > 16384)
                fuzz::broken("a size out of range: " + std::to_string(w) + "x" + std::to_string(h));
            width = w;
            height = h;
            refused = w > engine::kMaxPageSide || h > engine::kMaxPageSide;
            return !refused;
        },
        [&](int first, int rows, const unsigned char* rgba) {
            if (sizes != 1 || refused) fuzz::broken("a band before the size was taken");
            if (first != nextRow || rows < 1 || rows > bandRows || first + rows > height)
                fuzz::broken("band of rows " + std::to_string(first) + "+" + std::to_string(rows) + " after row " +
                             std::to_string(nextRow) + " of " + std::to_string(height));
            // Every byte of the band is there to be read (AddressSanitizer checks the reach).
            volatile unsigned char sum = 0;
            for (std::size_t i = 0; i < std::size_t(rows) * width * 4; i += 997) sum = sum + rgba[i];
            sum = sum + rgba[std::size_t(rows) * width * 4 - 1];
            nextRow = first + rows;
        },
        error);
    if (ok && (refused || nextRow != height)) fuzz::broken("read without every row");
    if (!ok && error.empty()) fuzz::broken("a failure without a reason");
    int w = 0, h = 0;
    if (render::pngSize(path, w, h) && ok && (w != width || h != height)) fuzz::broken("pngSize differs from the reader");
    return 0;
}
