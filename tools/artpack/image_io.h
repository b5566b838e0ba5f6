// PNG files to and from RGBA images.
#pragma once

#include <string>

#include "tools/artpack/pack.h"

namespace artpack {

// Both return false and set `error` on failure. readPng decodes only a picture whose header
// says expectWidth x expectHeight (when given, above 0): a header can claim any size.
bool readPng(const std::string& path, Image& out, std::string& error, int expectWidth = 0, int expectHeight = 0);
bool writePng(const std::string& path, const Image& image, std::string& error);

}  // namespace artpack
