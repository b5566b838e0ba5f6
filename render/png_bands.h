// PNG files read as RGBA a band of rows at a time (libpng), so that a sheet page never needs
// a whole decoded copy beside the texture it goes into: loading the room's largest page
// then costs the texture and one band, not the texture, the decoded picture and the
// inflated stream at once.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace render {

// The picture's size from its header; false when the file is not a readable PNG.
bool pngSize(const std::string& path, int& width, int& height);

// Calls `size` once with the picture's size, then `band` for each run of up to `bandRows`
// rows from the top, as tightly packed 8-bit RGBA (any PNG colour type and depth is turned
// into that). False with `error` set when the file cannot be read or is not a sound PNG;
// bands already given may then have been used.
bool readPngBands(const std::string& path, int bandRows, const std::function<bool(int width, int height)>& size,
                  const std::function<void(int firstRow, int rows, const unsigned char* rgba)>& band,
                  std::string& error);

}  // namespace render
