// The renderer, written against OpenGL ES 2.0 (WebGL 1 on the web): draws an engine
// DrawList. Sprites come from the sheets the art build packs (atlas.json and its PNG
// pages), text from a glyph atlas baked at start from a TrueType font, video pictures
// from textures a video backend provides. It knows nothing of the game.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/draw_list.h"

namespace render {

// Gives the GL texture showing a video player's current picture (0: none yet).
class VideoTextures {
public:
    virtual ~VideoTextures() = default;
    virtual unsigned textureFor(const engine::VideoPlayer& player) = 0;
};

// Makes the GL texture of one sheet page (the atlas's file name of the page) for art shown
// at `scale` screen pixels per layout pixel. `width` and `height` are the page's size in
// atlas texels, which sprite regions are given in; the texture itself may hold more or fewer
// texels (rasterised at the size the scale needs). 0 on failure.
class PageSource {
public:
    virtual ~PageSource() = default;
    virtual unsigned loadPage(const std::string& file, float scale, int& width, int& height, std::string& error) = 0;
};

class GlRenderer {
public:
    GlRenderer();
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Needs a current GL context. `artDir` holds the sheets' PNG pages (sprites carry their
    // page file names from the atlas); `fontFile` a TrueType font. False with `error` set
    // on failure.
    bool init(const std::string& artDir, const std::string& fontFile, std::string& error);
    void setVideoTextures(VideoTextures* v) { video_ = v; }
    // Pages from `pages` instead of the PNG files under artDir (must outlive the renderer).
    void setPageSource(PageSource* pages) { pageSource_ = pages; }
    // Whether every frame collects GL errors (takeErrors): on in debug builds. Each check
    // waits for the GPU, which costs a WebGL page milliseconds a frame.
    void setErrorChecks(bool on) { errorChecks_ = on; }

    // How large the art shows, in screen pixels per layout pixel (the view's height / 1920).
    // Pages read from files: at half or less, they come from the art build's half-size
    // copies (a quarter of the texels); crossing that mark drops the pages loaded so far, to
    // load again as needed. Pages from a page source are made for the scale: any change
    // of it (the view grown or shrunk) drops them, and each is made again when next drawn.
    void setArtScale(float scale);

    // Draws a frame into the current framebuffer, sized by the list (its screen size). A
    // large page no item has used for kIdlePageDraws frames drawn is dropped after it.
    void draw(const engine::DrawList& list);

    // GL errors seen since the last call (debug builds check this every frame), then the
    // page errors not taken yet.
    std::vector<std::string> takeErrors();
    // The sheet pages that could not be loaded since the last call, in every build: one line
    // each with the file and the reason, each page once for the renderer's lifetime (its
    // sprites are drawn untextured; it is tried again only when the pages are dropped).
    std::vector<std::string> takePageErrors();
    // Whether any page has failed to load.
    bool hadPageErrors() const { return !failedPages_.empty(); }

private:
    struct Vertex {
        float x, y, z;
        float u, v;
        float r, g, b, a;
    };
    struct Glyph {
        float u0, v0, u1, v1;   // in the glyph atlas
        float x0, y0, x1, y1;   // offsets from the pen at the baked size, y down
        float advance;
    };

    unsigned textureForSprite(const engine::Sprite* s, float& u0, float& v0, float& u1, float& v1);
    void useTexture(unsigned tex);
    void useMatrix(const float* m);
    void useBlending(bool on);
    void flush();
    void quad(const engine::Vec3 c[4], float u0, float v0, float u1, float v1, engine::Color col);
    void text(const engine::DrawItem& item);
    bool bakeFont(const std::string& fontFile, std::string& error);
    void checkErrors(const char* where);
    void pageFailed(const std::string& page, std::string message);

    std::string artDir_;
    VideoTextures* video_ = nullptr;
    PageSource* pageSource_ = nullptr;
#ifdef NDEBUG
    bool errorChecks_ = false;
#else
    bool errorChecks_ = true;
#endif
    unsigned program_ = 0, buffer_ = 0;
    int uMatrix_ = -1, uTexture_ = -1, aPos_ = -1, aUv_ = -1, aColor_ = -1;
    unsigned white_ = 0, glyphTex_ = 0;
    bool halfPages_ = false;
    float sourceScale_ = 1;  // the scale pages from the page source are made for
    void dropPages();
    std::map<std::string, unsigned> pages_;
    // Large pages read from files, with the draw that last used them: one unused for a
    // while (the title's, once play has begun) is dropped, and read again if it is needed.
    struct PageUse {
        long lastDraw = 0;
        long bytes = 0;
    };
    static constexpr long kIdlePageBytes = 2 << 20, kIdlePageDraws = 300;
    std::map<std::string, PageUse> pageUse_;
    long draws_ = 0;
    void dropIdlePages();
    std::map<std::string, std::pair<int, int>> pageSizes_;
    std::vector<Vertex> vertices_;
    std::vector<float> dim_;  // per item of the list drawn: its colour's factor, or -1
    unsigned boundTex_ = 0;
    float matrix_[16] = {};
    bool matrixSet_ = false;
    bool blending_ = true;
    Glyph glyphs_[96] = {};
    float bakedSize_ = 64;
    float ascent_ = 0, descent_ = 0;
    std::vector<std::string> errors_;       // GL errors
    std::vector<std::string> pageErrors_;   // pages that did not load, not taken yet
    std::set<std::string> failedPages_;     // every page reported
    std::vector<std::pair<std::size_t, std::size_t>> lines_;  // text wrapping, reused
};

}  // namespace render
