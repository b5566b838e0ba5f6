// The art build reads back what the rasteriser wrote only when its header gives the size
// the sprite was drawn at: a header can claim any size, and the decoder allocates by it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"
#include "tools/artpack/image_io.h"

namespace {

TEST(ArtImages, APictureIsDecodedOnlyAtTheSizeItWasDrawnFor) {
    testsupport::TempDir tmp;
    artpack::Image small(3, 2);
    for (std::size_t i = 0; i < small.rgba.size(); ++i) small.rgba[i] = static_cast<std::uint8_t>(i * 7);
    const std::string path = tmp.path("small.png");
    std::string error;
    ASSERT_TRUE(artpack::writePng(path, small, error)) << error;
    // 16384x16384 in the header, nothing after it worth a gigabyte.
    const std::string huge = tmp.path("huge.png");
    std::ofstream(huge, std::ios::binary) << std::string(
        "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x40\x00\x00\x00\x40\x00\x08\x06\x00\x00\x00\xa9\xc8\x10\x84"
        "\x00\x00\x00\x08IDAT\x78\x9c\x03\x00\x00\x00\x00\x01\x48\x06\x89\xd2\x00\x00\x00\x00IEND\xae\x42\x60\x82",
        65);
    struct Case {
        const std::string* file;
        int width, height;
        std::string problem;  // "" when it reads
    };
    const Case cases[] = {
        {&path, 3, 2, ""},
        {&path, 0, 0, ""},  // no size expected
        {&path, 4, 2, "small.png: the picture is 3x2 texels, expected 4x2"},
        {&path, 3, 3, "small.png: the picture is 3x2 texels, expected 3x3"},
        {&huge, 64, 64, "huge.png: the picture is 16384x16384 texels, expected 64x64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        artpack::Image out(1, 1);
        error.clear();
        const bool ok = artpack::readPng(*c.file, out, error, c.width, c.height);
        EXPECT_EQ(ok, c.problem.empty()) << error;
        if (ok) {
            EXPECT_EQ(out.width, 3);
            EXPECT_EQ(out.rgba, small.rgba);
        } else {
            EXPECT_NE(error.find(c.problem), std::string::npos) << error;
        }
    }
}

}  // namespace
