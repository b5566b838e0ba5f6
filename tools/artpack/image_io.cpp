#include "tools/artpack/image_io.h"

#include <cstring>

// The decoder and encoder are compiled here, private to this file, rather than taken from
// the package's shared library: one fewer runtime dependency for the build tool.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace artpack {

bool readPng(const std::string& path, Image& out, std::string& error, int expectWidth, int expectHeight) {
    int w = 0, h = 0, channels = 0;
    if (expectWidth > 0 && expectHeight > 0 && stbi_info(path.c_str(), &w, &h, &channels) &&
        (w != expectWidth || h != expectHeight)) {
        error = path + ": the picture is " + std::to_string(w) + "x" + std::to_string(h) + " texels, expected " +
                std::to_string(expectWidth) + "x" + std::to_string(expectHeight);
        return false;
    }
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &channels, 4);
    if (!data) {
        error = std::string("cannot decode ") + path + ": " + stbi_failure_reason();
        return false;
    }
    out = Image(w, h);
    std::memcpy(out.rgba.data(), data, out.rgba.size());
    stbi_image_free(data);
    return true;
}

bool writePng(const std::string& path, const Image& image, std::string& error) {
    if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace artpack
