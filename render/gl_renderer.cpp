/*
 * Draws a frame's list of sprites, texts and video pictures with OpenGL ES 2, through one shader
 * program and one vertex buffer. init() must succeed first: it makes the program, the white texel
 * and the glyph atlas the drawing relies on. draw() walks the items in order and gathers quads in
 * vertices_; a change of texture, blending or matrix flushes the batch beforehand, so later items
 * land on top without a depth buffer. Sheet pages load when a sprite first needs them and stay
 * until the art scale changes or they lie idle. Failures collect in lists that the caller empties.
 */
#include "render/gl_renderer.h"

#include "engine/atlas.h"
#include "render/text_wrap.h"

#ifdef ESCAPE_ROOM_PNG_BANDS
#include "render/png_bands.h"
#endif

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <stb/stb_image.h>
#include <stb/stb_truetype.h>

namespace render {

namespace {

// The colour travels with each vertex, so items of different tints can share a batch; the matrix
// is a uniform, so changing it needs a flush.
const char* kVertexShader = R"(
attribute vec3 aPos;
attribute vec2 aUv;
attribute vec4 aColor;
uniform mat4 uMatrix;
varying vec2 vUv;
varying vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uMatrix * vec4(aPos, 1.0);
}
)";

// One shader serves every kind of item: a flat colour samples the white texel, and a glyph texel
// reads as (1, 1, 1, coverage), which leaves the tint alone and scales its alpha.
const char* kFragmentShader = R"(
precision mediump float;
uniform sampler2D uTexture;
varying vec2 vUv;
varying vec4 vColor;
void main() {
    gl_FragColor = texture2D(uTexture, vUv) * vColor;
}
)";

// Returns 0 with `error` filled on failure; GL never gives 0 as the name of a created shader, so
// callers can test for it.
unsigned compile(GLenum type, const char* src, std::string& error) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("shader: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Leaves the new texture bound, which the band loader relies on for its uploads. `pixels` may be
// null: the storage is then allocated with undefined content, to be filled afterwards. boundTex_
// is not touched, which does no harm because flush() binds again before drawing.
unsigned makeTexture(int w, int h, GLenum format, const unsigned char* pixels, bool linear) {
    GLuint t;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    // Rows are tightly packed; GL's default of 4 would expect padding after rows whose byte length
    // is not a multiple of four.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, format, w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    // ES 2 samples a texture whose sides are not powers of two as black unless it clamps and uses
    // no mipmaps, so both this and the filters above matter for odd page sizes.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
}

// Column-major 4x4 for GL.
void orthographic(float l, float r, float b, float t, float out[16]) {
    std::memset(out, 0, 16 * sizeof(float));
    // Maps l..r and b..t to -1..1. With l = 0 and r = 1000, out[0] is 0.002 and out[12] is -1, so
    // x = 0 gives -1 and x = 1000 gives 1.
    out[0] = 2 / (r - l);
    out[5] = 2 / (t - b);
    out[10] = -1;
    out[12] = -(r + l) / (r - l);
    out[13] = -(t + b) / (t - b);
    out[15] = 1;
}

// World to clip space through a camera looking along its local +z.
void viewProjection(const engine::DrawList& d, float out[16]) {
    // The field of view is the vertical one: f alone scales y, and x is divided by the aspect as
    // well. The viewport height must not be zero, nor may the two planes coincide.
    float aspect = d.viewport[2] / d.viewport[3];
    float f = 1.0f / engine::tanHalfFov(d.fieldOfViewDegrees);
    float n = d.nearPlane, fa = d.farPlane;
    // view: v = R^T (p - c)
    const auto& R = d.cameraRotation.m;
    // Row i is the camera's own axis i, taken from column i of its rotation; the last entry moves
    // the camera's position to the origin.
    float V[3][4];
    for (int i = 0; i < 3; ++i) {
        V[i][0] = R[0][i];
        V[i][1] = R[1][i];
        V[i][2] = R[2][i];
        V[i][3] = -(R[0][i] * d.cameraPosition.x + R[1][i] * d.cameraPosition.y + R[2][i] * d.cameraPosition.z);
    }
    // clip = P * v with w = v.z
    float P[4][3] = {{f / aspect, 0, 0}, {0, f, 0}, {0, 0, (fa + n) / (fa - n)}, {0, 0, 1}};
    // The depth offset, kept apart since P has no fourth column. With n = 1 and fa = 3 the depth
    // factor is 2 and Pz is -3: z = 1 gives -1 / 1 = -1, and z = 3 gives 3 / 3 = 1, the two ends
    // of clip space.
    float Pz = -2 * fa * n / (fa - n);
    float M[4][4];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float s = 0;
            for (int k = 0; k < 3; ++k) s += P[r][k] * V[k][c];
            M[r][c] = s;
        }
    }
    // The view matrix's missing bottom row is (0, 0, 0, 1), so the offset reaches just this one
    // element.
    M[2][3] += Pz;
    // Written column by column, because ES 2 does not let glUniformMatrix4fv transpose.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[c * 4 + r] = M[r][c];
}

}  // namespace

// Room for 2048 quads of six vertices; clear() keeps the capacity, so a typical batch does not
// reallocate.
GlRenderer::GlRenderer() { vertices_.reserve(6 * 2048); }

// Needs the GL context that made these objects to be current. Pages that failed to load hold
// white_ in pages_, hence the test: it is deleted once, on its own.
GlRenderer::~GlRenderer() {
    for (auto& [name, tex] : pages_)
        if (tex != white_) glDeleteTextures(1, &tex);
    if (white_) glDeleteTextures(1, &white_);
    if (glyphTex_) glDeleteTextures(1, &glyphTex_);
    if (buffer_) glDeleteBuffers(1, &buffer_);
    if (program_) glDeleteProgram(program_);
}

bool GlRenderer::init(const std::string& artDir, const std::string& fontFile, std::string& error) {
    artDir_ = artDir;
    GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader, error);
    if (!vs) return false;
    GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader, error);
    if (!fs) return false;
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    // Deleting an attached shader merely marks it; GL frees it together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) {
        error = "shader program did not link";
        return false;
    }
    uMatrix_ = glGetUniformLocation(program_, "uMatrix");
    uTexture_ = glGetUniformLocation(program_, "uTexture");
    aPos_ = glGetAttribLocation(program_, "aPos");
    aUv_ = glGetAttribLocation(program_, "aUv");
    aColor_ = glGetAttribLocation(program_, "aColor");
    glGenBuffers(1, &buffer_);
    // Multiplying by this texel changes nothing, so quads without a picture come out in their
    // plain colour.
    const unsigned char px[4] = {255, 255, 255, 255};
    white_ = makeTexture(1, 1, GL_RGBA, px, false);
    if (!bakeFont(fontFile, error)) return false;
    checkErrors("init");
    return true;
}

// Bakes characters 32 to 127 once, at bakedSize_ pixels; text() scales these glyphs and metrics to
// each item's font size.
bool GlRenderer::bakeFont(const std::string& fontFile, std::string& error) {
    std::ifstream f(fontFile, std::ios::binary);
    if (!f) {
        error = fontFile + ": cannot read the font";
        return false;
    }
    std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    stbtt_fontinfo info;
    if (!stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
        error = fontFile + ": not a TrueType font";
        return false;
    }
    constexpr int kSize = 1024;
    std::vector<unsigned char> bitmap(kSize * kSize);
    stbtt_bakedchar baked[96];
    // The rows the glyphs take; only they are uploaded.
    int rows = stbtt_BakeFontBitmap(ttf.data(), 0, bakedSize_, bitmap.data(), kSize, kSize, 32, 96, baked);
    // stb_truetype returns a positive row count only if every glyph fitted; zero or a negative
    // number means that some did not.
    if (rows <= 0) {
        error = fontFile + ": the glyph atlas is too small";
        return false;
    }
    int ascent, descent, gap;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    // The metrics come in font units and are turned into pixels at the baked size. The descent is
    // normally negative, so ascent_ - descent_ is the full height of a line.
    float scale = stbtt_ScaleForPixelHeight(&info, bakedSize_);
    ascent_ = ascent * scale;
    descent_ = descent * scale;
    for (int i = 0; i < 96; ++i) {
        const stbtt_bakedchar& b = baked[i];
        // v is divided by `rows`, not kSize, because the texture is cut to that height: with 256
        // rows, a glyph starting at row 64 gets v0 = 0.25. The offsets are relative to the pen,
        // with y growing downwards.
        glyphs_[i] = {b.x0 / float(kSize), b.y0 / float(rows), b.x1 / float(kSize), b.y1 / float(rows),
                      b.xoff,           b.yoff,           b.xoff + (b.x1 - b.x0), b.yoff + (b.y1 - b.y0),
                      b.xadvance};
    }
    // White glyphs whose alpha is the coverage, two bytes a texel.
    std::vector<unsigned char> la(static_cast<std::size_t>(kSize) * rows * 2);
    for (std::size_t i = 0; i < static_cast<std::size_t>(kSize) * rows; ++i) {
        la[i * 2] = 255;
        la[i * 2 + 1] = bitmap[i];
    }
    glyphTex_ = makeTexture(kSize, rows, GL_LUMINANCE_ALPHA, la.data(), true);
    return true;
}

// Chooses the resolution of the sheet pages. A change drops those loaded, and each one comes back
// at the new scale when a sprite next asks for it.
void GlRenderer::setArtScale(float scale) {
    if (pageSource_) {
        // In steps of 1/32: a view of a size gets the same pages whatever sizes came before.
        scale = std::max(1.0f, std::round(scale * 32)) / 32;
        // 0.49 and 0.51 both round to 16 / 32 = 0.5, so a small resize keeps the pages. The lower
        // bound of one step keeps the scale above zero.
        if (scale == sourceScale_) return;
        sourceScale_ = scale;
        dropPages();
        return;
    }
    // Files offer just two sizes, full and half; the small tolerance lets a computed 0.50001 still
    // count as half.
    bool half = scale <= 0.5f + 1e-4f;
    if (half == halfPages_) return;
    halfPages_ = half;
    dropPages();
}

// The three maps are emptied together, as they share their keys. failedPages_ is kept, so a page
// that fails again after a reload is not reported twice. draw() resets boundTex_ at its start, so
// a name deleted here is not taken for the bound one.
void GlRenderer::dropPages() {
    for (auto& [name, tex] : pages_)
        if (tex != white_) glDeleteTextures(1, &tex);
    pages_.clear();
    pageSizes_.clear();
    pageUse_.clear();
}

namespace {

// The largest page side this GPU takes, and at most engine::kMaxPageSide.
int pageSideLimit() {
    // Stays 0 if the query fails, and the engine's own limit then applies.
    GLint gpu = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &gpu);
    return gpu > 0 ? std::min<int>(gpu, engine::kMaxPageSide) : engine::kMaxPageSide;
}

}  // namespace

unsigned GlRenderer::textureForSprite(const engine::Sprite* s, float& u0, float& v0, float& u1, float& v1) {
    u0 = v0 = 0;
    u1 = v1 = 1;
    if (!s || s->texFile.empty() || s->texW <= 0) return white_;
    auto it = pages_.find(s->texFile);
    if (it == pages_.end()) {
        int w = 0, h = 0;
        unsigned tex = 0;
        if (pageSource_) {
            std::string error;
            // With a page source no file is read here; the w and h left after this call are the
            // size that the sprite's region is divided by.
            tex = pageSource_->loadPage(s->texFile, sourceScale_, w, h, error);
            if (!tex) pageFailed(s->texFile, s->texFile + ": " + error);
        } else {
            int n = 0;
            std::string path = artDir_ + "/" + s->texFile;
            // Regions are given in the full page's texels; the half copy holds a quarter of them.
            std::string half = path.size() > 4 ? path.substr(0, path.size() - 4) + "@half.png" : path;
            const int maxSide = pageSideLimit();
            std::string why;
#ifdef ESCAPE_ROOM_PNG_BANDS
            (void)n;
            // Straight into the texture, a band of rows at a time.
            auto load = [&](const std::string& file, bool halfSize, std::string& why) {
                unsigned t = 0;
                int texWidth = 0;
                std::string sizeWhy;
                bool ok = readPngBands(
                    file, 64,
                    [&](int bw, int bh) {
                        // Refused before the texture is made: the header alone can ask for a GB.
                        sizeWhy = engine::pageSizeProblem(*s, halfSize, bw, bh, maxSide);
                        if (!sizeWhy.empty()) return false;
                        texWidth = bw;
                        // Allocated empty once the header is accepted; it stays bound while the
                        // bands below are written into it.
                        t = makeTexture(bw, bh, GL_RGBA, nullptr, true);
                        return true;
                    },
                    [&](int first, int rows, const unsigned char* rgba) {
                        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, texWidth, rows, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
                    },
                    why);
                // The size complaint replaces the reader's own message, which would only say that
                // the caller refused.
                if (!sizeWhy.empty()) why = sizeWhy;
                // A file that breaks off midway has already filled part of a texture, which is
                // discarded rather than shown.
                if (!ok && t) {
                    glDeleteTextures(1, &t);
                    t = 0;
                }
                return t;
            };
            // The full page's header gives the size its regions are placed in, whichever copy loads.
            const bool sized = pngSize(path, w, h);
            if (sized) why = engine::pageSizeProblem(*s, false, w, h, maxSide);
            if (sized && why.empty()) {
                if (halfPages_) tex = load(half, true, why);
                // Also the way back when the half copy is missing or refused; `why` is read only
                // if there is still no texture after this.
                if (!tex) tex = load(path, false, why);
            }
            if (!sized) {
                // Why the header did not read: the reader's first complaint, nothing loaded.
                std::error_code ec;
                // The overload with an error code reports trouble through it instead of throwing.
                if (!std::filesystem::exists(path, ec))
                    why = "no such file";
                else if (readPngBands(path, 1, [](int, int) { return false; }, [](int, int, const unsigned char*) {}, why) ||
                         why == "refused by the caller")
                    why = "not a readable PNG file";
            }
            if (!tex) pageFailed(s->texFile, path + ": cannot load the sheet page" + (why.empty() ? "" : ": " + why));
#else
            unsigned char* px = nullptr;
            int tw = 0, th = 0;
            // Each picture's header is checked before stb_image decodes (and allocates) it.
            const bool known = stbi_info(path.c_str(), &w, &h, &n) != 0;
            // w and h keep the full page's size from here on, even if the half copy is decoded; tw
            // and th are the size of the pixels really loaded.
            if (known) why = engine::pageSizeProblem(*s, false, w, h, maxSide);
            if (known && why.empty()) {
                int hw = 0, hh = 0;
                if (halfPages_ && stbi_info(half.c_str(), &hw, &hh, &n) &&
                    engine::pageSizeProblem(*s, true, hw, hh, maxSide).empty()) {
                    // The 4 asks for RGBA whatever the file holds; n receives the file's own
                    // channel count and is not used further.
                    px = stbi_load(half.c_str(), &tw, &th, &n, 4);
                    if (px && (tw != hw || th != hh)) {  // the file changed under us
                        stbi_image_free(px);
                        px = nullptr;
                    }
                }
                if (!px) {
                    px = stbi_load(path.c_str(), &tw, &th, &n, 4);
                    // Regions are placed by the size read from the header, so pixels of another
                    // size are not used.
                    if (px && (tw != w || th != h)) {
                        why = engine::pageSizeProblem(*s, false, tw, th, maxSide);
                        stbi_image_free(px);
                        px = nullptr;
                    }
                }
            }
            if (px) {
                tex = makeTexture(tw, th, GL_RGBA, px, true);
                stbi_image_free(px);
            } else {
                // A size refused says so; otherwise the decoder's reason.
                if (why.empty() && stbi_failure_reason()) why = stbi_failure_reason();
                pageFailed(s->texFile, path + ": cannot load the sheet page" + (why.empty() ? "" : ": " + why));
            }
#endif
        }
        // A failure is remembered as the white texel, so the file is not tried again on every
        // frame, only after the pages are dropped.
        it = pages_.emplace(s->texFile, tex ? tex : white_).first;
        pageSizes_[s->texFile] = {w, h};
        // Only pages loaded from files are entered, so dropIdlePages() leaves failed ones and
        // those of a page source alone. At four bytes a texel, a 2048 x 2048 page counts 16 MiB,
        // or 4 MiB with half pages on.
        if (tex && !pageSource_) pageUse_[s->texFile] = {0, long(w) * h * 4 / (halfPages_ ? 4 : 1)};
    }
    if (auto use = pageUse_.find(s->texFile); use != pageUse_.end()) use->second.lastDraw = draws_;
    auto [w, h] = pageSizes_[s->texFile];
    // Both are 0 when the header never read; returning here avoids dividing by them.
    if (w <= 0 || h <= 0) return white_;
    // Fractions of the full page hold for either copy: texel 512 of 2048 is 0.25, which is texel
    // 256 in the half copy.
    u0 = float(s->texX) / w;
    v0 = float(s->texY) / h;
    u1 = float(s->texX + s->texW) / w;
    v1 = float(s->texY + s->texH) / h;
    return it->second;
}

// Quads already gathered belong to the old texture, so they are drawn first. The GL binding itself
// waits for flush().
void GlRenderer::useTexture(unsigned tex) {
    if (tex == boundTex_) return;
    flush();
    boundTex_ = tex;
}

// blending_ mirrors the GL state, so a change must go through here or set both, as draw() does.
void GlRenderer::useBlending(bool on) {
    if (on == blending_) return;
    flush();
    if (on)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    blending_ = on;
}

// Does not compare with the current matrix, so each call ends the batch; draw() calls it only on a
// switch between world and screen.
void GlRenderer::useMatrix(const float* m) {
    flush();
    std::memcpy(matrix_, m, sizeof matrix_);
    matrixSet_ = true;
}

// Draws the gathered quads with the current matrix, texture and blending. Before any matrix is set
// the vertices are thrown away, as there is nothing to place them with.
void GlRenderer::flush() {
    if (vertices_.empty() || !matrixSet_) {
        vertices_.clear();
        return;
    }
    glUseProgram(program_);
    glUniformMatrix4fv(uMatrix_, 1, GL_FALSE, matrix_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, boundTex_ ? boundTex_ : white_);
    glUniform1i(uTexture_, 0);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    // Giving the buffer new storage each time lets the driver leave the previous batch's data
    // alone while the GPU may still be reading it.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)), vertices_.data(),
                 GL_STREAM_DRAW);
    glEnableVertexAttribArray(aPos_);
    glEnableVertexAttribArray(aUv_);
    glEnableVertexAttribArray(aColor_);
    // With a buffer bound, the last argument is a byte offset. Three floats of position, two of
    // texture and four of colour put them at 0, 12 and 20, so the fields of Vertex must keep this
    // order.
    glVertexAttribPointer(aPos_, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
    glVertexAttribPointer(aUv_, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(3 * sizeof(float)));
    glVertexAttribPointer(aColor_, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(5 * sizeof(float)));
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size()));
    vertices_.clear();
}

void GlRenderer::quad(const engine::Vec3 c[4], float u0, float v0, float u1, float v1, engine::Color col) {
    // Corners: bottom-left, bottom-right, top-right, top-left; texture rows run top down.
    const Vertex a{c[0].x, c[0].y, c[0].z, u0, v1, col.r, col.g, col.b, col.a};
    const Vertex b{c[1].x, c[1].y, c[1].z, u1, v1, col.r, col.g, col.b, col.a};
    const Vertex d{c[2].x, c[2].y, c[2].z, u1, v0, col.r, col.g, col.b, col.a};
    const Vertex e{c[3].x, c[3].y, c[3].z, u0, v0, col.r, col.g, col.b, col.a};
    // Two triangles sharing the diagonal from bottom-left to top-right; a list rather than a
    // strip, so that unrelated quads can follow each other in one batch.
    vertices_.insert(vertices_.end(), {a, b, d, a, d, e});
}

// Wraps the words to the rect's width, centres the block of lines vertically and adds a quad for
// each glyph. Bytes outside 32 to 127 are skipped both in measuring and in drawing, so the two
// agree.
void GlRenderer::text(const engine::DrawItem& item) {
    if (!item.text) return;
    const std::string& str = *item.text;
    useTexture(glyphTex_);
    useBlending(true);
    float k = item.fontSize / bakedSize_;
    float x = item.rect[0], y = item.rect[1], w = item.rect[2], h = item.rect[3];
    auto width = [&](std::size_t from, std::size_t to) {
        float a = 0;
        for (std::size_t i = from; i < to; ++i) {
            unsigned char ch = static_cast<unsigned char>(str[i]);
            if (ch >= 32 && ch < 128) a += glyphs_[ch - 32].advance;
        }
        return a * k;
    };
    render::wrapLines(str, w, width, lines_);
    float lineHeight = (ascent_ - descent_) * k * render::kLineSpacing;
    // For a rect with y = 0 and h = 100, two lines of height 20 make a total of 40, so the block's
    // top is at 70; an ascent of 15 puts the baselines at 55 and 35.
    float total = lineHeight * static_cast<float>(lines_.size());
    // From the top line down; screen y grows upwards.
    float baseline = y + h / 2 + total / 2 - ascent_ * k;
    for (auto [from, to] : lines_) {
        float lw = width(from, to);
        float pen = item.align == engine::TextAlign::Left    ? x
                    : item.align == engine::TextAlign::Right ? x + w - lw
                                                             : x + (w - lw) / 2;
        for (std::size_t c = from; c < to; ++c) {
            unsigned char ch = static_cast<unsigned char>(str[c]);
            if (ch < 32 || ch >= 128) continue;
            const Glyph& g = glyphs_[ch - 32];
            // Glyph offsets grow downwards and the screen upwards, so they are subtracted: with k
            // = 1 and a baseline at 100, y0 = -12 and y1 = 3 give a top of 112 and a bottom of 97.
            engine::Vec3 q[4] = {{pen + g.x0 * k, baseline - g.y1 * k, 0},
                                 {pen + g.x1 * k, baseline - g.y1 * k, 0},
                                 {pen + g.x1 * k, baseline - g.y0 * k, 0},
                                 {pen + g.x0 * k, baseline - g.y0 * k, 0}};
            quad(q, g.u0, g.v0, g.u1, g.v1, item.color);
            pen += g.advance * k;
        }
        baseline -= lineHeight;
    }
}

// Clears the screen, works out how much each item is darkened, then draws the items from first to
// last and ends with the upkeep of the pages.
void GlRenderer::draw(const engine::DrawList& d) {
    glViewport(0, 0, static_cast<GLsizei>(d.screenWidth), static_cast<GLsizei>(d.screenHeight));
    // glClear ignores the viewport but obeys the scissor, so a scissor left on would keep part of
    // the letterbox from being cleared.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Everything is drawn inside the 9:16 view; the letterbox stays black.
    glViewport(static_cast<GLint>(d.viewport[0]), static_cast<GLint>(d.viewport[1]),
               static_cast<GLsizei>(d.viewport[2]), static_cast<GLsizei>(d.viewport[3]));
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    blending_ = true;
    // Order in the list alone decides what covers what.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);

    float world[16], screen[16];
    viewProjection(d, world);
    // Screen items share the viewport's window coordinates, offset included: with a view from x =
    // 100 to 1000, x = 100 lands on its left edge.
    orthographic(d.viewport[0], d.viewport[0] + d.viewport[2], d.viewport[1], d.viewport[1] + d.viewport[3], screen);
    // A black over the whole view (a fade, a backdrop) darkens what lies beneath it: the
    // same picture comes from drawing each item beneath with its colour darkened by as
    // much (blending is linear in colour, and the view is cleared to black), which spares
    // the rasteriser a blend of every pixel, and an opaque one leaves nothing beneath to
    // draw, nor itself. Each item's factor: all such quads above it.
    dim_.assign(d.items.size(), 1.0f);
    float below = 1.0f;
    // Runs from the top item down, so `below` already holds the blacks above each one; testing
    // before the decrement lets the unsigned index stop after 0.
    for (std::size_t i = d.items.size(); i-- > 0;) {
        const engine::DrawItem& item = d.items[i];
        const bool darkens = item.kind == engine::DrawItem::Kind::ScreenSprite && item.color.r == 0 &&
                             item.color.g == 0 && item.color.b == 0 && item.color.a > 0 && item.color.a <= 1 &&
                             (!item.sprite || item.sprite->opaque) && engine::spansView(item, d.viewport);
        if (darkens) {
            // Under blacks of alpha 0.5 and 0.2 an item keeps 0.5 * 0.8 = 0.4 of its colour. An
            // alpha of 1 makes the factor 0, and the drawing loop skips what lies beneath.
            below *= 1 - item.color.a;
            dim_[i] = -1;  // not drawn
        } else {
            dim_[i] = below;
        }
    }
    enum class Space { None, World, Screen } space = Space::None;
    // No texture is named 0, so the first useTexture() always takes effect.
    boundTex_ = 0;
    for (std::size_t index = 0; index < d.items.size(); ++index) {
        if (dim_[index] <= 0) continue;  // not drawn, or black on the black it is drawn on
        // A copy, so the darkening does not alter the caller's list. Alpha stays as it is: an item
        // beneath a fade gets darker, not more transparent.
        engine::DrawItem item = d.items[index];
        item.color.r *= dim_[index];
        item.color.g *= dim_[index];
        item.color.b *= dim_[index];
        Space want = item.kind == engine::DrawItem::Kind::WorldSprite ? Space::World : Space::Screen;
        if (want != space) {
            useMatrix(want == Space::World ? world : screen);
            space = want;
        }
        switch (item.kind) {
        case engine::DrawItem::Kind::WorldSprite:
        case engine::DrawItem::Kind::ScreenSprite: {
            float u0, v0, u1, v1;
            unsigned tex = textureForSprite(item.sprite, u0, v0, u1, v1);
            useTexture(tex);
            // An opaque picture at full alpha covers what is beneath: writing it without
            // blending spares the rasteriser reading back every pixel (the walls, the
            // title: most of the screen). Edges stay right: the pages extrude each sprite.
            useBlending(!(item.color.a >= 1 && (!item.sprite || item.sprite->opaque)));
            quad(item.corners, u0, v0, u1, v1, item.color);
            break;
        }
        case engine::DrawItem::Kind::Text:
            text(item);
            break;
        case engine::DrawItem::Kind::Video: {
            // Without a video source or a picture for this clip the item is left out, and what
            // lies beneath stays visible.
            unsigned tex = video_ && item.video ? video_->textureFor(*item.video) : 0;
            if (!tex) break;
            useTexture(tex);
            useBlending(false);  // a picture of the clip: opaque
            // The item's own colour is not used; the picture is tinted just by the blacks above
            // it.
            quad(item.corners, 0, 0, 1, 1, {dim_[index], dim_[index], dim_[index], 1});
            break;
        }
        }
    }
    // The last batch has no later change to push it out, and it must be drawn before
    // dropIdlePages() can delete textures.
    flush();
    dropIdlePages();
    checkErrors("draw");
}

// Age is counted in calls of draw(), not in time, so frames that are not drawn do not age a page.
// A dropped page loads again when a sprite next needs it.
void GlRenderer::dropIdlePages() {
    ++draws_;
    [[maybe_unused]] bool dropped = false;
    for (auto it = pageUse_.begin(); it != pageUse_.end();) {
        // Small pages stay however long they are unused. One drawn in this frame has an age of 1
        // here, since draws_ has just been raised past its lastDraw.
        if (it->second.bytes < kIdlePageBytes || draws_ - it->second.lastDraw < kIdlePageDraws) {
            ++it;
            continue;
        }
        if (auto page = pages_.find(it->first); page != pages_.end()) {
            if (page->second != white_) glDeleteTextures(1, &page->second);
            pages_.erase(page);
        }
        pageSizes_.erase(it->first);
        // Erasing hands back the next entry, which is why the loop header does not advance.
        it = pageUse_.erase(it);
        dropped = true;
    }
#ifdef __GLIBC__
    // The driver's copy of a page is one large block; hand the freed memory back now.
    if (dropped) malloc_trim(0);
#endif
}

// GL may hold several error flags and returns one per call, so it is asked until none is left;
// `where` names the stage in which they were noticed.
void GlRenderer::checkErrors(const char* where) {
    if (!errorChecks_) return;
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "GL error 0x%04x in %s", e, where);
        errors_.emplace_back(buf);
    }
}

// Only the first failure of each page name is recorded, since insert() reports whether the name
// was new.
void GlRenderer::pageFailed(const std::string& page, std::string message) {
    if (failedPages_.insert(page).second) pageErrors_.push_back(std::move(message));
}

// Hands over GL errors followed by page errors and empties both lists, so each message is
// delivered once.
std::vector<std::string> GlRenderer::takeErrors() {
    std::vector<std::string> e;
    e.swap(errors_);
    for (std::string& p : pageErrors_) e.push_back(std::move(p));
    pageErrors_.clear();
    return e;
}

// Takes the page errors alone; GL errors wait for takeErrors(), which will not repeat the ones
// taken here.
std::vector<std::string> GlRenderer::takePageErrors() {
    std::vector<std::string> e;
    e.swap(pageErrors_);
    return e;
}

}  // namespace render
