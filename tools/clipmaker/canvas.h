// A small software compositor for the story clips: premultiplied sprite textures with mip
// levels, affine blits with opacity and tint, flat shapes, glows and whole-frame effects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace clipmaker {

struct Rgb {
    float r = 0, g = 0, b = 0;
};

// 0xRRGGBB.
constexpr Rgb hex(std::uint32_t c) {
    return {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f};
}

Rgb mix(Rgb a, Rgb b, float t);

struct Vec2 {
    float x = 0, y = 0;
};

// x' = a x + b y + c, y' = d x + e y + f.
struct Affine {
    float a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;
    Vec2 operator()(Vec2 p) const { return {a * p.x + b * p.y + c, d * p.x + e * p.y + f}; }
    Affine inverse() const;
};

// Composition: (A * B)(p) = A(B(p)).
Affine operator*(const Affine& A, const Affine& B);

// RGBA with premultiplied alpha, 0..1, and its chain of half-size levels.
class Texture {
public:
    Texture() = default;
    // From straight-alpha 8-bit RGBA rows.
    Texture(const std::uint8_t* rgba, int width, int height, int stride);

    int width() const { return levels_.empty() ? 0 : levels_[0].w; }
    int height() const { return levels_.empty() ? 0 : levels_[0].h; }
    bool empty() const { return levels_.empty(); }

    struct Level {
        int w = 0, h = 0;
        std::vector<float> px;  // 4 floats a texel
    };
    const Level& level(int i) const { return levels_[static_cast<std::size_t>(i)]; }
    int levels() const { return static_cast<int>(levels_.size()); }

private:
    std::vector<Level> levels_;
};

enum class Blend { Over, Add };

// Coverage, 0..1 a pixel, of a shape rasterised once and placed on a canvas at (left, top).
struct Coverage {
    int left = 0, top = 0, w = 0, h = 0;
    std::vector<float> a;
    bool empty() const { return w <= 0 || h <= 0; }
    float at(int x, int y) const { return a[static_cast<std::size_t>(y) * w + x]; }
};

// The same shape grown by `radius` pixels with a soft edge: a halo that keeps light text
// readable over any picture.
Coverage spread(const Coverage& c, float radius);

// A TrueType face, rasterised with stb_truetype. Read-only once loaded, so the clips'
// threads share one.
class Font {
public:
    bool load(const std::string& path, std::string& error);
    bool empty() const { return !face_; }

    // In pixels, for text set `pixelHeight` from the ascender's top to the descender's foot.
    float ascent(float pixelHeight) const;
    float descent(float pixelHeight) const;  // below the baseline, positive
    float width(const std::string& text, float pixelHeight) const;
    // One line of ASCII text with its baseline starting at `pen`, kerned and placed to the
    // subpixel.
    Coverage line(const std::string& text, Vec2 pen, float pixelHeight) const;

private:
    struct Face;
    std::shared_ptr<const Face> face_;
};

// An opaque RGB frame.
class Canvas {
public:
    Canvas(int width, int height);

    int width() const { return w_; }
    int height() const { return h_; }

    void clear(Rgb c);
    // Draws `tex` with the unit square mapped to the screen by `toScreen` (0,0 = the texture's
    // top-left corner), multiplied by `tint` and `opacity`.
    void drawTexture(const Texture& tex, const Affine& toScreen, float opacity = 1, Rgb tint = {1, 1, 1});
    // Antialiased, 4x4 samples a pixel on edges; any simple or star-shaped polygon (even-odd).
    void fillPolygon(const std::vector<Vec2>& points, Rgb c, float opacity = 1, Blend blend = Blend::Over);
    void fillCircle(Vec2 centre, float radius, Rgb c, float opacity = 1, Blend blend = Blend::Over);
    // A soft additive light falling off to nothing at `radius`.
    void glow(Vec2 centre, float radius, Rgb c, float intensity);
    // `count` soft additive beams around `centre`, turned by `phase` radians.
    void rays(Vec2 centre, float radius, int count, float phase, Rgb c, float intensity);

    void multiply(Rgb m);
    // Cross-dissolves towards `other` (of the same size).
    void mixWith(const Canvas& other, float amount);
    void fadeTo(Rgb c, float amount);
    // Darkens the corners by up to `strength`.
    void vignette(float strength, Rgb c);
    // Roughly Gaussian (three box passes), radius in pixels, fractional radii allowed.
    void blur(float radius);
    // Closes the frame down to an almond of the given openness (0 shut, 1 wide open), in `c`.
    void eyelids(float openness, Rgb c);
    // Paints `c` through the shape's coverage.
    void fillCoverage(const Coverage& shape, Rgb c, float opacity = 1);

    // 8-bit RGBA rows, alpha 255.
    void toRgba(std::vector<std::uint8_t>& out) const;

private:
    float* at(int x, int y) { return &px_[(static_cast<std::size_t>(y) * w_ + x) * 3]; }
    void boxPass(float radius, bool alongRows);

    int w_, h_;
    std::vector<float> px_;
    std::vector<float> scratch_;
    std::vector<float> vignette_;  // the vignette's weight a pixel, made on first use
};

float clamp01(float v);
float smoothstep(float e0, float e1, float x);
// 0 before `from`, 1 after `to`, eased in between.
float ease(float t, float from, float to);
float lerp(float a, float b, float t);

}  // namespace clipmaker
