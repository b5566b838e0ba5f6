#include "tools/artpack/pack.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <stdexcept>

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

// Bottom-left skyline: the lowest edge of what is placed so far, as segments from left to
// right covering the page's width. y grows downwards.
class Skyline {
public:
    Skyline(int width, int height) : width_(width), height_(height), segs_{{0, 0, width}} {}

    bool insert(int w, int h, int& outX, int& outY) {
        int bestTop = INT_MAX, bestX = INT_MAX, best = -1, bestY = 0;
        for (int i = 0; i < static_cast<int>(segs_.size()); ++i) {
            int y;
            if (!fits(i, w, h, y)) continue;
            int top = y + h;
            if (top < bestTop || (top == bestTop && segs_[i].x < bestX)) {
                bestTop = top;
                bestX = segs_[i].x;
                bestY = y;
                best = i;
            }
        }
        if (best < 0) return false;
        outX = bestX;
        outY = bestY;
        raise(best, bestX, bestY + h, w);
        right_ = std::max(right_, bestX + w);
        bottom_ = std::max(bottom_, bestY + h);
        return true;
    }
    int usedWidth() const { return right_; }
    int usedHeight() const { return bottom_; }

private:
    struct Seg {
        int x, y, w;
    };

    // Whether a w x h rectangle fits with its left edge at segment i; `y` is where it rests.
    bool fits(int i, int w, int h, int& y) const {
        if (segs_[i].x + w > width_) return false;
        y = 0;
        for (int left = w, j = i; left > 0; ++j) {
            if (j >= static_cast<int>(segs_.size())) return false;
            y = std::max(y, segs_[j].y);
            if (y + h > height_) return false;
            left -= segs_[j].w;
        }
        return true;
    }

    void raise(int i, int x, int y, int w) {
        segs_.insert(segs_.begin() + i, Seg{x, y, w});
        int end = x + w;
        for (std::size_t j = i + 1; j < segs_.size();) {
            if (segs_[j].x >= end) break;
            int cut = end - segs_[j].x;
            segs_[j].x += cut;
            segs_[j].w -= cut;
            if (segs_[j].w > 0) break;
            segs_.erase(segs_.begin() + j);
        }
        for (std::size_t j = 1; j < segs_.size();) {
            if (segs_[j - 1].y == segs_[j].y) {
                segs_[j - 1].w += segs_[j].w;
                segs_.erase(segs_.begin() + j);
            } else {
                ++j;
            }
        }
    }

    int width_, height_;
    std::vector<Seg> segs_;
    int right_ = 0, bottom_ = 0;
};

int nextPowerOfTwo(int v) {
    int p = 1;
    while (p < v) p *= 2;
    return p;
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
    std::vector<Size> cells(sizes.size());
    int maxW = 0, maxH = 0;
    long long area = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i].w <= 0 || sizes[i].h <= 0) {
            r.error = "sprite " + std::to_string(i) + " has an empty size";
            return r;
        }
        cells[i] = {sizes[i].w + 2 * padding, sizes[i].h + 2 * padding};
        if (cells[i].w > maxPageSide || cells[i].h > maxPageSide) {
            r.error = "a " + std::to_string(sizes[i].w) + "x" + std::to_string(sizes[i].h) + " sprite with " +
                      std::to_string(padding) + " texels of padding does not fit on a " +
                      std::to_string(maxPageSide) + "x" + std::to_string(maxPageSide) + " page";
            return r;
        }
        maxW = std::max(maxW, cells[i].w);
        maxH = std::max(maxH, cells[i].h);
        area += static_cast<long long>(cells[i].w) * cells[i].h;
    }
    // Tall ones first: the skyline then stays flat.
    std::vector<std::size_t> order(sizes.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (cells[a].h != cells[b].h) return cells[a].h > cells[b].h;
        return cells[a].w > cells[b].w;
    });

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
        Skyline sky(page.w, page.h);
        bool all = true;
        for (std::size_t i : order) {
            int x, y;
            if (!sky.insert(cells[i].w, cells[i].h, x, y)) {
                all = false;
                break;
            }
            r.placements[i] = {0, x + padding, y + padding};
        }
        if (all) {
            r.ok = true;
            r.pageWidth = page.w;
            r.pageHeight = page.h;
            r.pageCount = 1;
            return r;
        }
    }

    // Several full-size pages, each taking whatever still fits; then all shrink to the
    // largest extent any page uses.
    std::vector<std::size_t> left = order;
    int usedW = 0, usedH = 0;
    for (int page = 0; !left.empty(); ++page) {
        Skyline sky(maxPageSide, maxPageSide);
        std::vector<std::size_t> deferred;
        for (std::size_t i : left) {
            int x, y;
            if (sky.insert(cells[i].w, cells[i].h, x, y))
                r.placements[i] = {page, x + padding, y + padding};
            else
                deferred.push_back(i);
        }
        if (deferred.size() == left.size()) {  // cannot happen: every cell fits an empty page
            r.error = "packing made no progress";
            return r;
        }
        usedW = std::max(usedW, sky.usedWidth());
        usedH = std::max(usedH, sky.usedHeight());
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
