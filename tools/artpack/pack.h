// The art build's pure parts: the sheet scale, the packer that places a sheet's sprites on
// texture pages, and the RGBA images it composes pages from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace artpack {

struct Size {
    int w = 0, h = 0;
};

// Texels per sprite pixel for a sheet: `scale`, lowered just enough that no sprite of the
// sheet passes `maxSide` texels on a side, so every sprite of a sheet shares one scale.
double sheetScale(const std::vector<Size>& spriteSizes, double scale, int maxSide);

// A sprite's size in texels at a sheet scale; at least 1x1 and never past `maxSide`.
Size texelSize(Size sprite, double scale, int maxSide);

// Where one sprite goes: its page and the top-left texel of the sprite itself; the padding
// lies outside this rectangle.
struct Placement {
    int page = -1;
    int x = 0, y = 0;
};

struct PackResult {
    bool ok = false;
    std::string error;  // when !ok
    // Every page of a sheet has the same size, powers of two.
    int pageWidth = 0, pageHeight = 0;
    int pageCount = 0;
    std::vector<Placement> placements;  // one per input size, same order
};

// Packs rectangles with `padding` free texels around each (so two sprites are at least
// 2 * padding apart and every sprite at least `padding` from a page edge) onto as few pages
// as possible: one page of the smallest power-of-two size that holds all, else several
// pages of at most maxPageSide x maxPageSide.
PackResult pack(const std::vector<Size>& sizes, int padding, int maxPageSide);

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // row-major, top row first, 4 bytes a texel

    Image() = default;
    Image(int w, int h) : width(w), height(h), rgba(static_cast<std::size_t>(w) * h * 4, 0) {}
    std::uint8_t* at(int x, int y) { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
    const std::uint8_t* at(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

// Copies `sprite` into `page` with its top-left at (x, y) and repeats its edge texels
// `padding` texels outwards, so filtering at the sprite's border never samples a neighbour.
// The padded rectangle must lie inside the page.
void blitExtruded(Image& page, const Image& sprite, int x, int y, int padding);

// A loud stand-in for a sprite whose art is not drawn yet: magenta with a dark border and
// a cross.
Image placeholder(int w, int h);

}  // namespace artpack
