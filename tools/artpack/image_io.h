// PNG files to and from RGBA images.
#pragma once

#include <string>

#include "tools/artpack/pack.h"

namespace artpack {

// Both return false and set `error` on failure.
bool readPng(const std::string& path, Image& out, std::string& error);
bool writePng(const std::string& path, const Image& image, std::string& error);

}  // namespace artpack
