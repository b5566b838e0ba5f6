// Sheet pages read a band of rows at a time come out exactly as the whole-picture decoder
// gives them, whatever the band height; files that are not sound PNGs are refused with a
// reason, never read past.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "render/png_bands.h"
#include "tests/support/paths.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// What one banded read delivered: the size, the bands put back together as four bytes per pixel,
// and the first row of each band in arrival order.
struct Read {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    std::vector<int> bandStarts;
    std::string error;
};

// Rebuilds the whole picture from its bands. The size callback has to run before the first band,
// since it sets the width and allocates the buffer that the band callback copies into.
Read readBands(const std::string& path, int bandRows) {
    Read r;
    r.ok = render::readPngBands(
        path, bandRows,
        [&](int w, int h) {
            r.width = w;
            r.height = h;
            r.rgba.assign(std::size_t(w) * h * 4, 0);
            return true;
        },
        [&](int first, int rows, const unsigned char* px) {
            r.bandStarts.push_back(first);
            // A band lands at its first row times the row's bytes: at width 100, a band starting
            // at row 64 goes to byte 64 * 100 * 4 = 25600.
            std::copy(px, px + std::size_t(rows) * r.width * 4, r.rgba.begin() + std::size_t(first) * r.width * 4);
        },
        r.error);
    return r;
}

TEST(PngBands, EveryBuiltPageReadsAsTheWholePictureDecoderReadsIt) {
    int pages = 0;
    for (const auto& entry : fs::directory_iterator(testsupport::artDir())) {
        if (entry.path().extension() != ".png") continue;
        const std::string path = entry.path().string();
        SCOPED_TRACE(path);
        int w = 0, h = 0, n = 0;
        // The final 4 makes stb return RGBA whatever the file holds, so its bytes compare directly
        // with the bands.
        unsigned char* whole = stbi_load(path.c_str(), &w, &h, &n, 4);
        ASSERT_NE(whole, nullptr);
        // One row at a time, a usual band, and one meant to exceed the page's height.
        for (int band : {1, 64, 100000}) {
            Read r = readBands(path, band);
            ASSERT_TRUE(r.ok) << r.error;
            ASSERT_EQ(r.width, w);
            ASSERT_EQ(r.height, h);
            // Height over band, rounded up, with the band capped at the height: 130 rows by 64
            // give (130 + 63) / 64 = 3 bands, and by 100000 give 259 / 130 = 1.
            EXPECT_EQ(r.bandStarts.size(), std::size_t((h + std::min(band, h) - 1) / std::min(band, h)));
            EXPECT_TRUE(std::equal(r.rgba.begin(), r.rgba.end(), whole)) << "band " << band;
        }
        int sw = 0, sh = 0;
        EXPECT_TRUE(render::pngSize(path, sw, sh));
        EXPECT_EQ(sw, w);
        EXPECT_EQ(sh, h);
        stbi_image_free(whole);
        ++pages;
    }
    // Without this, a folder with no pages would pass having compared nothing.
    EXPECT_GT(pages, 0) << "no pages in " << testsupport::artDir();
}

TEST(PngBands, FilesThatAreNotSoundPngsAreRefused) {
    TempDir tmp;
    std::string page;
    for (const auto& entry : fs::directory_iterator(testsupport::artDir()))
        if (entry.path().extension() == ".png") page = entry.path().string();
    ASSERT_FALSE(page.empty());
    std::ifstream in(page, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Case {
        const char* what;
        std::string content;  // written to the file; none at all for "missing"
    };
    // The 20-byte cut ends inside the header chunk, after the width and before the height. The
    // corrupted case keeps the file's length and its first and last 200 bytes, so the page must be
    // at least 400 bytes long.
    const std::vector<Case> cases = {
        {"missing", ""},
        {"empty", std::string()},
        {"not a PNG", "GIF89a and then some"},
        {"only the signature", bytes.substr(0, 8)},
        {"cut in its header", bytes.substr(0, 20)},
        {"cut in its pixels", bytes.substr(0, bytes.size() / 2)},
        {"pixels corrupted", bytes.substr(0, 200) + std::string(bytes.size() - 400, '\x55') + bytes.substr(bytes.size() - 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = tmp.path(std::string(c.what) + ".png");
        // "missing" and "empty" have the same content; only skipping the write tells them apart.
        // The temporary stream closes at the end of the statement, so the bytes are on file before
        // the read.
        if (std::string(c.what) != "missing") std::ofstream(path, std::ios::binary) << c.content;
        Read r = readBands(path, 64);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
    }
}

}  // namespace
