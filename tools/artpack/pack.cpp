#include "tools/artpack/pack.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace {

// stbrp orders the rectangles with qsort, which may put equal ones in any order, so the same
// art could give different sheets on another C library. A stable sort keeps equal sprites in
// their input order.
void stableSortRects(void* base, std::size_t count, std::size_t size, int (*compare)(const void*, const void*));

}  // namespace

#define STBRP_STATIC
#define STBRP_SORT stableSortRects
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>

namespace artpack {

double sheetScale(const std::vector<Size>& spriteSizes, double scale, int maxSide) {
    double s = scale;
    for (const Size& z : spriteSizes) {
        int side = std::max(z.w, z.h);
        if (side > 0 && side * s > maxSide) s = static_cast<double>(maxSide) / side;
    }
    return s;
}

Size texelSize(Size sprite, double scale, int maxSide) {
    auto side = [&](int px) {
        long t = std::lround(px * scale);
        return static_cast<int>(std::clamp<long>(t, 1, maxSide));
    };
    return {side(sprite.w), side(sprite.h)};
}

namespace {

// Bottom-left: best fit packed no sheet of the scene tighter, and of 300 random sets it
// needed a larger page for six and a smaller one for one.
constexpr int kHeuristic = STBRP_HEURISTIC_Skyline_BL_sortHeight;

int nextPowerOfTwo(int v) {
    int p = 1;
    while (p < v) p *= 2;
    return p;
}

// Places what it can of `cells` on an empty w x h page (was_packed says which) and says
// whether all of them fit. stbrp packs the tallest first, so the skyline stays flat.
bool packPage(std::vector<stbrp_rect>& cells, int w, int h) {
    // A node per texel column: widths are not rounded up to save nodes.
    std::vector<stbrp_node> nodes(static_cast<std::size_t>(w));
    stbrp_context context;
    stbrp_init_target(&context, w, h, nodes.data(), w);
    stbrp_setup_heuristic(&context, kHeuristic);
    return stbrp_pack_rects(&context, cells.data(), static_cast<int>(cells.size())) != 0;
}

}  // namespace

PackResult pack(const std::vector<Size>& sizes, int padding, int maxPageSide) {
    PackResult r;
    r.placements.assign(sizes.size(), Placement{});
    if (sizes.empty()) {
        r.ok = true;
        return r;
    }
    if (padding < 0 || maxPageSide <= 0 || (maxPageSide & (maxPageSide - 1)) != 0) {
        r.error = "padding must be >= 0 and the page side a power of two";
        return r;
    }
    std::vector<stbrp_rect> cells(sizes.size());
    int maxW = 0, maxH = 0;
    long long area = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i].w <= 0 || sizes[i].h <= 0) {
            r.error = "sprite " + std::to_string(i) + " has an empty size";
            return r;
        }
        // Compared as wide integers: a huge sprite must not wrap past the check.
        long long cw = sizes[i].w + 2LL * padding, ch = sizes[i].h + 2LL * padding;
        if (cw > maxPageSide || ch > maxPageSide) {
            r.error = "a " + std::to_string(sizes[i].w) + "x" + std::to_string(sizes[i].h) + " sprite with " +
                      std::to_string(padding) + " texels of padding does not fit on a " +
                      std::to_string(maxPageSide) + "x" + std::to_string(maxPageSide) + " page";
            return r;
        }
        cells[i] = stbrp_rect{static_cast<int>(i), static_cast<int>(cw), static_cast<int>(ch), 0, 0, 0};
        maxW = std::max(maxW, cells[i].w);
        maxH = std::max(maxH, cells[i].h);
        area += cw * ch;
    }

    // One page: the smallest (then squarest, then wider) power-of-two page that holds all.
    std::vector<Size> candidates;
    for (int w = nextPowerOfTwo(maxW); w <= maxPageSide; w *= 2)
        for (int h = nextPowerOfTwo(maxH); h <= maxPageSide; h *= 2)
            if (static_cast<long long>(w) * h >= area) candidates.push_back({w, h});
    std::stable_sort(candidates.begin(), candidates.end(), [](Size a, Size b) {
        long long aa = static_cast<long long>(a.w) * a.h, ba = static_cast<long long>(b.w) * b.h;
        if (aa != ba) return aa < ba;
        auto skew = [](Size s) { return std::abs(std::countr_zero(static_cast<unsigned>(s.w)) -
                                                 std::countr_zero(static_cast<unsigned>(s.h))); };
        if (skew(a) != skew(b)) return skew(a) < skew(b);
        return a.w > b.w;
    });
    for (Size page : candidates) {
        if (!packPage(cells, page.w, page.h)) continue;
        for (const stbrp_rect& c : cells) r.placements[c.id] = {0, c.x + padding, c.y + padding};
        r.ok = true;
        r.pageWidth = page.w;
        r.pageHeight = page.h;
        r.pageCount = 1;
        return r;
    }

    // Several full-size pages, each taking whatever still fits; then all shrink to the
    // largest extent any page uses.
    std::vector<stbrp_rect> left = std::move(cells);
    int usedW = 0, usedH = 0;
    for (int page = 0; !left.empty(); ++page) {
        packPage(left, maxPageSide, maxPageSide);
        std::vector<stbrp_rect> deferred;
        for (const stbrp_rect& c : left) {
            if (!c.was_packed) {
                deferred.push_back(c);
                continue;
            }
            r.placements[c.id] = {page, c.x + padding, c.y + padding};
            usedW = std::max(usedW, c.x + c.w);
            usedH = std::max(usedH, c.y + c.h);
        }
        if (deferred.size() == left.size()) {  // cannot happen: every cell fits an empty page
            r.error = "packing made no progress";
            return r;
        }
        left = std::move(deferred);
        r.pageCount = page + 1;
    }
    r.ok = true;
    r.pageWidth = nextPowerOfTwo(usedW);
    r.pageHeight = nextPowerOfTwo(usedH);
    return r;
}

void blitExtruded(Image& page, const Image& sprite, int x, int y, int padding) {
    if (sprite.width <= 0 || sprite.height <= 0) return;
    if (x - padding < 0 || y - padding < 0 || x + sprite.width + padding > page.width ||
        y + sprite.height + padding > page.height)
        throw std::out_of_range("blitExtruded: padded sprite leaves the page");
    for (int dy = -padding; dy < sprite.height + padding; ++dy) {
        int sy = std::clamp(dy, 0, sprite.height - 1);
        for (int dx = -padding; dx < sprite.width + padding; ++dx) {
            int sx = std::clamp(dx, 0, sprite.width - 1);
            const std::uint8_t* s = sprite.at(sx, sy);
            std::copy(s, s + 4, page.at(x + dx, y + dy));
        }
    }
}

Image placeholder(int w, int h) {
    Image img(w, h);
    int border = std::max(1, std::min(w, h) / 16);
    int line = std::max(1, std::min(w, h) / 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool edge = x < border || y < border || x >= w - border || y >= h - border;
            // Distance to either diagonal, in texels along x.
            double fx = h > 1 ? static_cast<double>(y) * (w - 1) / (h - 1) : 0;
            bool cross = std::abs(x - fx) < line || std::abs((w - 1 - x) - fx) < line;
            std::uint8_t* p = img.at(x, y);
            if (edge || cross) {
                p[0] = 0x1E, p[1] = 0x16, p[2] = 0x12;
            } else {
                p[0] = 0xFF, p[1] = 0x00, p[2] = 0xFF;
            }
            p[3] = 0xFF;
        }
    return img;
}

}  // namespace artpack

namespace {

void stableSortRects(void* base, std::size_t count, std::size_t size, int (*compare)(const void*, const void*)) {
    // Only ever called on stbrp's rectangles.
    assert(size == sizeof(stbrp_rect));
    auto* rects = static_cast<stbrp_rect*>(base);
    std::stable_sort(rects, rects + count,
                     [compare](const stbrp_rect& a, const stbrp_rect& b) { return compare(&a, &b) < 0; });
}

}  // namespace
