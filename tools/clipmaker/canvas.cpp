/*
 * Paints pictures in memory: sprites, polygons, circles, light effects, blurs and text, composited
 * one after another onto a float RGB buffer and turned into 8-bit RGBA at the end. Each drawing
 * call changes the pixels left by the calls before it, so their order is the stacking order.
 * Colours aren't limited to 0..1 until toRgba, so added light may exceed 1 and still be dimmed by
 * a later multiply or fade. Text takes its own path: a loaded Font rasterises a line into a
 * Coverage, spread can widen it, and fillCoverage paints it.
 */
#include "tools/clipmaker/canvas.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include <stb_truetype.h>

namespace clipmaker {

float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// Rises from 0 at e0 to 1 at e1 with no slope at either end: over 0..1, x = 0.25 gives 0.15625.
// The edges must differ, as their distance is the divisor; given in reverse order they make a
// falling curve.
float smoothstep(float e0, float e1, float x) {
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

float ease(float t, float from, float to) { return smoothstep(from, to, t); }

// t isn't clamped, so values outside 0..1 run on past a or b. lerp(2, 6, 0.25) is 3.
float lerp(float a, float b, float t) { return a + (b - a) * t; }

Rgb mix(Rgb a, Rgb b, float t) { return {lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t)}; }

// The linear part is inverted first, then applied to the negated shift. For x' = 2x + 10 that
// gives x = 0.5x' - 5. A matrix that flattens the plane has no inverse and yields all zeros
// instead of a division by zero.
Affine Affine::inverse() const {
    float det = a * e - b * d;
    if (det == 0) return {0, 0, 0, 0, 0, 0};
    float ia = e / det, ib = -b / det, id = -d / det, ie = a / det;
    return {ia, ib, -(ia * c + ib * f), id, ie, -(id * c + ie * f)};
}

// The product applies B first and then A, so the order of the factors matters: drawTexture puts
// the step to texels on the left of the step to the unit square.
Affine operator*(const Affine& A, const Affine& B) {
    return {A.a * B.a + A.b * B.d, A.a * B.b + A.b * B.e, A.a * B.c + A.b * B.f + A.c,
            A.d * B.a + A.e * B.d, A.d * B.b + A.e * B.e, A.d * B.c + A.e * B.f + A.f};
}

// Colours are stored multiplied by their alpha, so that averaging texels, here or in sampling,
// doesn't pull in the colour of transparent ones. The stride is in bytes and may exceed width * 4
// when rows are padded.
Texture::Texture(const std::uint8_t* rgba, int width, int height, int stride) {
    Level base;
    base.w = width;
    base.h = height;
    base.px.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* s = rgba + static_cast<std::size_t>(y) * stride + x * 4;
            float* d = &base.px[(static_cast<std::size_t>(y) * width + x) * 4];
            float a = s[3] / 255.0f;
            d[0] = s[0] / 255.0f * a;
            d[1] = s[1] / 255.0f * a;
            d[2] = s[2] / 255.0f * a;
            d[3] = a;
        }
    levels_.push_back(std::move(base));
    // Halve down to small sizes, so that sprites drawn far smaller than their texels do not
    // shimmer as the camera moves.
    while (levels_.back().w > 8 && levels_.back().h > 8) {
        // This reference points into levels_, and the push_back below may move the storage, so s
        // must not be used after it; each round fetches it anew.
        const Level& s = levels_.back();
        Level h;
        // An odd size rounds down and its last column or row is left out: 9 texels become 4, made
        // from the first 8. Halving ends once either side is 8 or less, so 64 x 16 stops at 32 x
        // 8.
        h.w = s.w / 2;
        h.h = s.h / 2;
        h.px.resize(static_cast<std::size_t>(h.w) * h.h * 4);
        for (int y = 0; y < h.h; ++y)
            for (int x = 0; x < h.w; ++x)
                for (int c = 0; c < 4; ++c) {
                    auto src = [&](int sx, int sy) { return s.px[(static_cast<std::size_t>(sy) * s.w + sx) * 4 + c]; };
                    h.px[(static_cast<std::size_t>(y) * h.w + x) * 4 + c] =
                        0.25f * (src(2 * x, 2 * y) + src(2 * x + 1, 2 * y) + src(2 * x, 2 * y + 1) + src(2 * x + 1, 2 * y + 1));
                }
        levels_.push_back(std::move(h));
    }
}

// Three floats a pixel, row by row and without alpha; the buffer starts at zero, which is black.
Canvas::Canvas(int width, int height) : w_(width), h_(height), px_(static_cast<std::size_t>(width) * height * 3) {}

void Canvas::clear(Rgb c) {
    for (std::size_t i = 0; i < px_.size(); i += 3) {
        px_[i] = c.r;
        px_[i + 1] = c.g;
        px_[i + 2] = c.b;
    }
}

namespace {

struct Box {
    int x0, y0, x1, y1;  // half-open
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// Needs at least one point. The box is clipped to the canvas, and a shape wholly outside gives
// crossed edges, which empty() reports and which make the pixel loops run zero times. For x from
// 2.3 to 5.1 and a pad of 1 the columns are 1 to 6.
Box bounds(const std::vector<Vec2>& pts, int w, int h, float pad) {
    float minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
    for (const Vec2& p : pts) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {std::max(0, static_cast<int>(std::floor(minX - pad))), std::max(0, static_cast<int>(std::floor(minY - pad))),
            std::min(w, static_cast<int>(std::ceil(maxX + pad))), std::min(h, static_cast<int>(std::ceil(maxY + pad)))};
}

// Bilinear, with transparent texels outside, which antialiases the sprite's edges.
inline void sample(const Texture::Level& L, float tx, float ty, float out[4]) {
    // Texel centres lie at half coordinates, so after this shift tx = 0.5 reads texel 0 alone and
    // tx = 1 reads texels 0 and 1 in equal parts.
    tx -= 0.5f;
    ty -= 0.5f;
    int x0 = static_cast<int>(std::floor(tx)), y0 = static_cast<int>(std::floor(ty));
    float fx = tx - x0, fy = ty - y0;
    out[0] = out[1] = out[2] = out[3] = 0;
    const float wts[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    const int xs[4] = {x0, x0 + 1, x0, x0 + 1}, ys[4] = {y0, y0, y0 + 1, y0 + 1};
    for (int k = 0; k < 4; ++k) {
        // The weights of skipped texels aren't shared out among the others; that loss is what
        // fades the edge. At tx = 0 half the weight falls outside and half the alpha remains.
        if (xs[k] < 0 || ys[k] < 0 || xs[k] >= L.w || ys[k] >= L.h || wts[k] == 0) continue;
        const float* p = &L.px[(static_cast<std::size_t>(ys[k]) * L.w + xs[k]) * 4];
        out[0] += p[0] * wts[k];
        out[1] += p[1] * wts[k];
        out[2] += p[2] * wts[k];
        out[3] += p[3] * wts[k];
    }
}

// Counts the edges crossed by a ray to the right; an odd count is inside, so overlapping parts of
// an outline can form holes. An edge counts only if its ends lie on different sides of y, which
// counts a shared corner once and keeps horizontal edges, with their zero divisor, out of the
// division.
bool insideEvenOdd(const std::vector<Vec2>& pts, float x, float y) {
    bool in = false;
    for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
        const Vec2 &a = pts[i], &b = pts[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

// Projects the point onto each edge, clamped to the edge's ends, and takes one root at the end.
// For the edge (0,0)-(10,0) and the point (13,4), t stops at 1 and the distance is 5. The result
// has no sign: inside and outside look alike. Repeated points make an edge of length 0, treated as
// a point.
float distanceToEdges(const std::vector<Vec2>& pts, float x, float y) {
    float best = 1e30f;
    for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
        float ex = pts[i].x - pts[j].x, ey = pts[i].y - pts[j].y;
        float px = x - pts[j].x, py = y - pts[j].y;
        float len2 = ex * ex + ey * ey;
        float t = len2 > 0 ? std::clamp((px * ex + py * ey) / len2, 0.0f, 1.0f) : 0;
        float dx = px - t * ex, dy = py - t * ey;
        best = std::min(best, dx * dx + dy * dy);
    }
    return std::sqrt(best);
}

// The colour is plain, not premultiplied. With d = 0.2, c = 1 and a = 0.25, Add gives 0.45 and
// Over gives 0.4; only Add can take a channel beyond c.
void blend(float* d, Rgb c, float a, Blend mode) {
    if (mode == Blend::Add) {
        d[0] += c.r * a;
        d[1] += c.g * a;
        d[2] += c.b * a;
    } else {
        d[0] += (c.r - d[0]) * a;
        d[1] += (c.g - d[1]) * a;
        d[2] += (c.b - d[2]) * a;
    }
}

}  // namespace

// toScreen carries the unit square onto the canvas. The drawing goes the other way: each pixel in
// the bounding box is mapped back into the texture, so no pixel is missed under enlargement or
// rotation.
void Canvas::drawTexture(const Texture& tex, const Affine& toScreen, float opacity, Rgb tint) {
    if (tex.empty() || opacity <= 0) return;
    std::vector<Vec2> corners = {toScreen({0, 0}), toScreen({1, 0}), toScreen({1, 1}), toScreen({0, 1})};
    Box box = bounds(corners, w_, h_, 1);
    if (box.empty()) return;
    // Screen pixels per texel along each texture axis picks the level.
    float alongX = std::hypot(toScreen.a, toScreen.d) / tex.width();
    float alongY = std::hypot(toScreen.b, toScreen.e) / tex.height();
    // The more strongly shrunk axis decides. A 512-texel side drawn 100 pixels long has 5.12
    // texels a pixel, which two halvings bring to 1.28, so level 2 with 128 texels is read. The
    // lower bound avoids dividing by zero for a sprite squeezed flat.
    float texelsPerPixel = 1 / std::max(1e-6f, std::min(alongX, alongY));
    int level = 0;
    while (level + 1 < tex.levels() && texelsPerPixel >= 2.0f) {
        texelsPerPixel /= 2;
        ++level;
    }
    const Texture::Level& L = tex.level(level);
    // Screen to texel coordinates of this level, offset by half a texel for the bilinear taps.
    Affine toUnit = toScreen.inverse();
    Affine toTexel = Affine{static_cast<float>(L.w), 0, -0.5f, 0, static_cast<float>(L.h), -0.5f} * toUnit;
    const float tr = tint.r * opacity, tg = tint.g * opacity, tb = tint.b * opacity;
    for (int y = box.y0; y < box.y1; ++y) {
        // The mapping is affine, so only the first pixel of a row is transformed; the loop header
        // adds the constant step for each further one, also after a continue.
        Vec2 p = toTexel({box.x0 + 0.5f, y + 0.5f});
        float* d = at(box.x0, y);
        for (int x = box.x0; x < box.x1; ++x, p.x += toTexel.a, p.y += toTexel.d, d += 3) {
            if (p.x < -1 || p.y < -1 || p.x > L.w || p.y > L.h) continue;
            int x0 = static_cast<int>(std::floor(p.x)), y0 = static_cast<int>(std::floor(p.y));
            float fx = p.x - x0, fy = p.y - y0;
            float s[4];
            // Inside the texture all four texels exist and are read directly, without bounds
            // tests; only the border needs the slower sample().
            if (x0 >= 0 && y0 >= 0 && x0 + 1 < L.w && y0 + 1 < L.h) {
                const float* t0 = &L.px[(static_cast<std::size_t>(y0) * L.w + x0) * 4];
                const float* t1 = t0 + static_cast<std::size_t>(L.w) * 4;
                float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
                for (int c = 0; c < 4; ++c) s[c] = t0[c] * w00 + t0[c + 4] * w10 + t1[c] * w01 + t1[c + 4] * w11;
            } else {
                // sample() takes off half a texel itself, so the half already in toTexel is given
                // back here.
                sample(L, p.x + 0.5f, p.y + 0.5f, s);
            }
            float a = s[3] * opacity;
            if (a <= 0) continue;
            // The sample is already multiplied by its alpha, so it is scaled by tint and opacity
            // only. White at half alpha over 0.2 gives 0.5 + 0.2 * 0.5 = 0.6.
            d[0] = s[0] * tr + d[0] * (1 - a);
            d[1] = s[1] * tg + d[1] * (1 - a);
            d[2] = s[2] * tb + d[2] * (1 - a);
        }
    }
}

// The outline closes itself from the last point to the first and may be concave. Fewer than three
// points draw nothing.
void Canvas::fillPolygon(const std::vector<Vec2>& pts, Rgb c, float opacity, Blend mode) {
    if (pts.size() < 3 || opacity <= 0) return;
    Box box = bounds(pts, w_, h_, 1);
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x) {
            float cx = x + 0.5f, cy = y + 0.5f;
            float cover;
            // A pixel's corner is about 0.707 from its centre, so beyond 0.75 no edge can cut the
            // pixel and one test settles it. Nearer pixels take 16 tests on a 4 x 4 grid: 4 hits
            // give a cover of 0.25.
            if (distanceToEdges(pts, cx, cy) > 0.75f) {
                cover = insideEvenOdd(pts, cx, cy) ? 1.0f : 0.0f;
            } else {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) hits += insideEvenOdd(pts, x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4);
                cover = hits / 16.0f;
            }
            if (cover > 0) blend(at(x, y), c, cover * opacity, mode);
        }
}

void Canvas::fillCircle(Vec2 o, float r, Rgb c, float opacity, Blend mode) {
    if (r <= 0 || opacity <= 0) return;
    Box box = bounds({{o.x - r, o.y - r}, {o.x + r, o.y + r}}, w_, h_, 1);
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x) {
            // d is the signed distance to the rim, negative inside. Cover runs from 1 to 0 over
            // one pixel centred on the rim: with r = 10, a pixel centre 10.2 away gets 0.3.
            float d = std::hypot(x + 0.5f - o.x, y + 0.5f - o.y) - r;
            float cover = clamp01(0.5f - d);
            if (cover > 0) blend(at(x, y), c, cover * opacity, mode);
        }
}

void Canvas::glow(Vec2 o, float r, Rgb c, float intensity) {
    if (r <= 0 || intensity <= 0) return;
    Box box = bounds({{o.x - r, o.y - r}, {o.x + r, o.y + r}}, w_, h_, 1);
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x) {
            float dx = (x + 0.5f - o.x) / r, dy = (y + 0.5f - o.y) / r;
            // Squaring f below makes the light reach zero at r without a visible rim; at half the
            // radius 0.75 squared leaves 0.5625 of the intensity.
            float f = 1 - (dx * dx + dy * dy);
            if (f > 0) blend(at(x, y), c, f * f * intensity, Blend::Add);
        }
}

void Canvas::rays(Vec2 o, float r, int count, float phase, Rgb c, float intensity) {
    if (r <= 0 || intensity <= 0) return;
    Box box = bounds({{o.x - r, o.y - r}, {o.x + r, o.y + r}}, w_, h_, 1);
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x) {
            float dx = x + 0.5f - o.x, dy = y + 0.5f - o.y;
            float d = std::sqrt(dx * dx + dy * dy);
            if (d >= r) continue;
            // The cosine makes `count` beams around the circle. Because count is whole, the
            // pattern joins up where atan2 jumps from pi to -pi. phase is in radians and turns the
            // whole fan.
            float beam = 0.5f + 0.5f * std::cos(count * (std::atan2(dy, dx) - phase));
            float b2 = beam * beam;
            // The light starts at zero in the centre, where the beams would otherwise merge, rises
            // over the first quarter of the radius and dies out at r. The sixth power of beam
            // keeps the rays narrow: 0.5 drops to 1/64.
            float fall = (1 - d / r) * (1 - d / r) * smoothstep(0, 0.25f * r, d);
            blend(at(x, y), c, intensity * b2 * b2 * b2 * fall, Blend::Add);
        }
}

void Canvas::mixWith(const Canvas& other, float amount) {
    amount = clamp01(amount);
    // Both buffers must hold the same number of values, since they are walked with one index;
    // otherwise the canvas stays as it is.
    if (amount <= 0 || other.px_.size() != px_.size()) return;
    for (std::size_t i = 0; i < px_.size(); ++i) px_[i] += (other.px_[i] - px_[i]) * amount;
}

void Canvas::multiply(Rgb m) {
    for (std::size_t i = 0; i < px_.size(); i += 3) {
        px_[i] *= m.r;
        px_[i + 1] *= m.g;
        px_[i + 2] *= m.b;
    }
}

void Canvas::fadeTo(Rgb c, float amount) {
    amount = clamp01(amount);
    if (amount <= 0) return;
    for (std::size_t i = 0; i < px_.size(); i += 3) blend(&px_[i], c, amount, Blend::Over);
}

void Canvas::vignette(float strength, Rgb c) {
    if (strength <= 0) return;
    // The mask depends on the canvas size alone, so it is built once and reused; strength and
    // colour may change with every call. The distance is scaled to 1 at the corners, so the middle
    // of a side lies near 0.71 and gets about 0.57.
    if (vignette_.empty()) {
        vignette_.resize(static_cast<std::size_t>(w_) * h_);
        float hx = w_ / 2.0f, hy = h_ / 2.0f;
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                float dx = (x + 0.5f - hx) / hx, dy = (y + 0.5f - hy) / hy;
                vignette_[static_cast<std::size_t>(y) * w_ + x] = smoothstep(0.35f, 1.0f, std::sqrt((dx * dx + dy * dy) / 2));
            }
    }
    for (std::size_t i = 0; i < vignette_.size(); ++i) blend(&px_[i * 3], c, strength * vignette_[i], Blend::Over);
}

// Covers everything outside an ellipse about the centre, with a soft rim between 0.62 and 0.75 of
// its axes. The height follows openness: at 0 it is 0.02 of the canvas height, which leaves a thin
// slit and keeps the divisor above zero. From 1 on nothing is drawn.
void Canvas::eyelids(float openness, Rgb c) {
    if (openness >= 1) return;
    float a = w_ * 0.85f, b = h_ * (0.02f + 1.4f * clamp01(openness));
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
            float nx = (x + 0.5f - w_ / 2.0f) / a, ny = (y + 0.5f - h_ / 2.0f) / b;
            float d = std::sqrt(nx * nx + ny * ny);
            blend(at(x, y), c, smoothstep(0.62f, 0.75f, d), Blend::Over);
        }
}

// One box pass along rows (step 3, `count` pixels a line, `lines` lines `lineStep` apart) or
// along columns (step 3 * width): a sliding sum, the taps beyond the whole ones weighted by
// the radius's fraction, edges extended.
void Canvas::boxPass(float radius, bool alongRows) {
    const int n = static_cast<int>(std::floor(radius));
    // A radius of 1.5 gives n = 1 and frac = 0.5: three whole taps and two half ones, so norm is
    // 1/4. The weights add up to 1 and the brightness is kept.
    const float frac = radius - n, norm = 1.0f / (2 * n + 1 + 2 * frac);
    const int count = alongRows ? w_ : h_, lines = alongRows ? h_ : w_;
    const std::size_t step = alongRows ? 3 : static_cast<std::size_t>(w_) * 3;
    const std::size_t lineStep = alongRows ? static_cast<std::size_t>(w_) * 3 : 3;
    scratch_.resize(static_cast<std::size_t>(count) * 3);
    for (int line = 0; line < lines; ++line) {
        float* base = &px_[line * lineStep];
        // Results overwrite the line in place, so the sum has to read from this copy or it would
        // take in pixels already blurred.
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < 3; ++c) scratch_[i * 3 + c] = base[i * step + c];
        auto v = [&](int i, int c) { return scratch_[std::clamp(i, 0, count - 1) * 3 + c]; };
        float sum[3];
        for (int c = 0; c < 3; ++c) {
            sum[c] = 0;
            for (int k = -n; k <= n; ++k) sum[c] += v(k, c);
        }
        for (int i = 0; i < count; ++i) {
            for (int c = 0; c < 3; ++c) {
                // The output comes before the slide: sum still covers i - n to i + n here. The
                // next line adds the pixel entering on the right and drops the leftmost, ready for
                // i + 1.
                base[i * step + c] = (sum[c] + frac * (v(i - n - 1, c) + v(i + n + 1, c))) * norm;
                sum[c] += v(i + n + 1, c) - v(i - n, c);
            }
        }
    }
}

void Canvas::blur(float radius) {
    if (radius <= 0.05f) return;
    // Three box passes of a third of the variance each approximate the Gaussian.
    float box = radius / std::sqrt(3.0f);
    // Blurring rows and then columns spreads in both directions at far less cost than a square
    // window. A radius of 3 gives a box of about 1.73, so each pass has three whole taps and two
    // of weight 0.73.
    for (int pass = 0; pass < 3; ++pass) boxPass(box, true);
    for (int pass = 0; pass < 3; ++pass) boxPass(box, false);
}

void Canvas::fillCoverage(const Coverage& shape, Rgb c, float opacity) {
    if (shape.empty() || opacity <= 0) return;
    // The shape may stick out of the canvas on any side; only the overlap is visited. With left =
    // -3 painting starts at x = 0 and reads the shape's column 3.
    const int x0 = std::max(0, shape.left), x1 = std::min(w_, shape.left + shape.w);
    const int y0 = std::max(0, shape.top), y1 = std::min(h_, shape.top + shape.h);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            float a = shape.at(x - shape.left, y - shape.top) * opacity;
            if (a > 0) blend(at(x, y), c, a, Blend::Over);
        }
}

void Canvas::toRgba(std::vector<std::uint8_t>& out) const {
    out.resize(static_cast<std::size_t>(w_) * h_ * 4);
    for (std::size_t i = 0, j = 0; i < px_.size(); i += 3, j += 4) {
        // Adding 0.5 before the cut to an integer rounds to nearest: 0.5 becomes 128. Values above
        // 1 end at 255.
        for (int c = 0; c < 3; ++c) out[j + c] = static_cast<std::uint8_t>(clamp01(px_[i + c]) * 255 + 0.5f);
        out[j + 3] = 255;
    }
}

// The result grows by r on every side, and left and top move back by r, so the shape stays where
// it was. For radius 2, r is 3, and the weights at distances 1, 2 and 3 are 1, 0.5 and 0.
Coverage spread(const Coverage& c, float radius) {
    if (c.empty() || radius <= 0) return c;
    const int r = static_cast<int>(std::ceil(radius)) + 1;
    Coverage out;
    out.left = c.left - r;
    out.top = c.top - r;
    out.w = c.w + 2 * r;
    out.h = c.h + 2 * r;
    out.a.assign(static_cast<std::size_t>(out.w) * out.h, 0.0f);
    // Each source pixel lights the disc around it, fading over the last pixel of the radius.
    std::vector<float> weight;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) weight.push_back(clamp01(radius + 0.5f - std::hypot(float(dx), float(dy))));
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            float v = c.at(x, y);
            if (v <= 0) continue;
            const float* wt = weight.data();
            for (int dy = -r; dy <= r; ++dy) {
                // row points at the disc's middle column, so dx may be negative; the margin of r
                // keeps the index within the row. Taking the maximum, not the sum, stops
                // overlapping discs from exceeding the strongest source pixel. wt advances in the
                // order in which the weights were pushed.
                float* row = &out.a[static_cast<std::size_t>(y + r + dy) * out.w + (x + r)];
                for (int dx = -r; dx <= r; ++dx, ++wt) row[dx] = std::max(row[dx], v * *wt);
            }
        }
    return out;
}

// The stb_truetype info keeps a pointer into data, so both live in one object and the bytes must
// not be changed or moved after the font is initialised.
struct Font::Face {
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
};

bool Font::load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot read the font";
        return false;
    }
    auto face = std::make_shared<Face>();
    face->data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // An empty file is turned away before stb_truetype reads its header. Index 0 picks the first
    // font if the file is a collection.
    const int offset = face->data.empty() ? -1 : stbtt_GetFontOffsetForIndex(face->data.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&face->info, face->data.data(), offset)) {
        error = path + ": not a TrueType font";
        return false;
    }
    // Replaced only after everything has succeeded, so a failed load keeps the font that was there
    // before.
    face_ = std::move(face);
    return true;
}

// A font must have been loaded. The scale makes ascent and descent together fill pixelHeight: with
// 1600 and -400 font units and a height of 100 the ascent is 80 and the descent 20.
float Font::ascent(float pixelHeight) const {
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&face_->info, &ascent, &descent, &gap);
    return ascent * stbtt_ScaleForPixelHeight(&face_->info, pixelHeight);
}

float Font::descent(float pixelHeight) const {
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&face_->info, &ascent, &descent, &gap);
    // Font units count downwards from the baseline as negative, so the sign is turned and callers
    // get a positive distance.
    return -descent * stbtt_ScaleForPixelHeight(&face_->info, pixelHeight);
}

namespace {

// Walks the line's glyphs: `each(codepoint, penX)` with the pen where the glyph's origin
// stands; returns the pen's end.
template <class F>
float layOut(const stbtt_fontinfo& info, const std::string& text, float x, float scale, F&& each) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Each byte is one code point from 0 to 255, so multi-byte encodings aren't joined.
        // Without the cast, bytes above 127 could turn negative.
        const int ch = static_cast<unsigned char>(text[i]);
        each(ch, x);
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&info, ch, &advance, &bearing);
        x += advance * scale;
        if (i + 1 < text.size())
            x += scale * stbtt_GetCodepointKernAdvance(&info, ch, static_cast<unsigned char>(text[i + 1]));
    }
    return x;
}

}  // namespace

// Measures the pen's travel, trailing spaces included, not the inked area. It shares the walk with
// line(), so both agree on spacing.
float Font::width(const std::string& text, float pixelHeight) const {
    const float scale = stbtt_ScaleForPixelHeight(&face_->info, pixelHeight);
    return layOut(face_->info, text, 0, scale, [](int, float) {});
}

// pen is the start of the baseline. A first walk collects each glyph's pixel box, then the glyphs
// are drawn into one bitmap that spans all of them. Fractions of the pen position survive as
// subpixel shifts: x = 10.3 gives column 10 and a shift of 0.3.
Coverage Font::line(const std::string& text, Vec2 pen, float pixelHeight) const {
    const stbtt_fontinfo& info = face_->info;
    const float scale = stbtt_ScaleForPixelHeight(&info, pixelHeight);
    const float baseY = std::floor(pen.y), shiftY = pen.y - baseY;
    struct Glyph {
        int ch, x0, y0, x1, y1;
        float shiftX;
    };
    std::vector<Glyph> glyphs;
    layOut(info, text, pen.x, scale, [&](int ch, float x) {
        const float baseX = std::floor(x);
        Glyph g{ch, 0, 0, 0, 0, x - baseX};
        stbtt_GetCodepointBitmapBoxSubpixel(&info, ch, scale, scale, g.shiftX, shiftY, &g.x0, &g.y0, &g.x1, &g.y1);
        // Spaces have an empty box and need no bitmap, but the walk still moves the pen past them.
        // A line made only of these returns the untouched Coverage below.
        if (g.x1 <= g.x0 || g.y1 <= g.y0) return;
        const int bx = static_cast<int>(baseX), by = static_cast<int>(baseY);
        g.x0 += bx;
        g.x1 += bx;
        g.y0 += by;
        g.y1 += by;
        glyphs.push_back(g);
    });
    Coverage out;
    if (glyphs.empty()) return out;
    int x0 = glyphs[0].x0, y0 = glyphs[0].y0, x1 = glyphs[0].x1, y1 = glyphs[0].y1;
    for (const Glyph& g : glyphs) {
        x0 = std::min(x0, g.x0);
        y0 = std::min(y0, g.y0);
        x1 = std::max(x1, g.x1);
        y1 = std::max(y1, g.y1);
    }
    out.left = x0;
    out.top = y0;
    out.w = x1 - x0;
    out.h = y1 - y0;
    out.a.assign(static_cast<std::size_t>(out.w) * out.h, 0.0f);
    std::vector<unsigned char> bitmap;
    for (const Glyph& g : glyphs) {
        const int w = g.x1 - g.x0, h = g.y1 - g.y0;
        bitmap.assign(static_cast<std::size_t>(w) * h, 0);
        // Scale and shifts must equal those used for the box above, or the glyph wouldn't fit its
        // w x h bitmap.
        stbtt_MakeCodepointBitmapSubpixel(&info, bitmap.data(), w, h, w, scale, scale, g.shiftX, shiftY, g.ch);
        // Neighbouring glyphs may share a pixel column: the stronger coverage wins.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float& d = out.a[static_cast<std::size_t>(g.y0 - y0 + y) * out.w + (g.x0 - x0 + x)];
                d = std::max(d, bitmap[static_cast<std::size_t>(y) * w + x] / 255.0f);
            }
    }
    return out;
}

}  // namespace clipmaker
