/*
 * Decodes a PNG through libpng a few rows at a time into one reused buffer and hands each filled
 * run of rows to a callback. Both public functions start with begin, which opens the file, checks
 * its signature and creates the libpng structs in a File and a Reader owned by the calling frame,
 * so an early return releases them. libpng reports errors by longjmp, so each function calls
 * setjmp after begin and before its first read; onError leaves the text in the Reader for the code
 * that is jumped back to.
 */
#include "render/png_bands.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

namespace render {

namespace {

// Declared before Reader in both functions, so it is destroyed after it: the stream outlives the
// struct that reads from it.
struct File {
    std::FILE* f = nullptr;
    ~File() {
        if (f) std::fclose(f);
    }
};

// libpng keeps this object's address as its error pointer, so it must not move once begin has run.
struct Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[256] = "";
    ~Reader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// libpng does not allow an error handler to return. The text is copied first, cut to 255
// characters, because the jump abandons the frames below.
void onError(png_structp png, png_const_charp msg) {
    auto* r = static_cast<Reader*>(png_get_error_ptr(png));
    std::snprintf(r->message, sizeof r->message, "%s", msg);
    std::longjmp(png_jmpbuf(png), 1);
}

// Without a handler of its own libpng would print warnings to stderr; decoding goes on either way.
void onWarning(png_structp, png_const_charp) {}

// Opens the file and reads its header into `r`; false with `error` set on failure.
bool begin(const std::string& path, File& file, Reader& r, std::string& error) {
    file.f = std::fopen(path.c_str(), "rb");
    if (!file.f) {
        error = "cannot open the file";
        return false;
    }
    unsigned char sig[8];
    if (std::fread(sig, 1, 8, file.f) != 8 || png_sig_cmp(sig, 0, 8) != 0) {
        error = "not a PNG file";
        return false;
    }
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, onError, onWarning);
    if (!r.png) {
        error = "out of memory";
        return false;
    }
    r.info = png_create_info_struct(r.png);
    if (!r.info) {
        error = "out of memory";
        return false;
    }
    return true;
}

}  // namespace

bool pngSize(const std::string& path, int& width, int& height) {
    File file;
    Reader r;
    std::string error;
    if (!begin(path, file, r, error)) return false;
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_init_io(r.png, file.f);
    // begin has already read the eight signature bytes, so libpng must be told to continue after
    // them.
    png_set_sig_bytes(r.png, 8);
    png_read_info(r.png, r.info);
    width = static_cast<int>(png_get_image_width(r.png, r.info));
    height = static_cast<int>(png_get_image_height(r.png, r.info));
    return width > 0 && height > 0;
}

bool readPngBands(const std::string& path, int bandRows, const std::function<bool(int, int)>& size,
                  const std::function<void(int, int, const unsigned char*)>& band, std::string& error) {
    File file;
    Reader r;
    if (!begin(path, file, r, error)) return false;
    // Everything longjmp may skip lives outside this frame's locals (the buffer is a
    // member of an object made before setjmp).
    struct State {
        std::vector<unsigned char> rows;
        int width = 0, height = 0, inBand = 0, bandStart = 0, bandRows = 1;
    };
    auto state = std::make_unique<State>();
    state->bandRows = bandRows < 1 ? 1 : bandRows;
    if (setjmp(png_jmpbuf(r.png))) {
        error = r.message[0] ? r.message : "cannot decode the PNG";
        return false;
    }
    png_init_io(r.png, file.f);
    png_set_sig_bytes(r.png, 8);
    png_read_info(r.png, r.info);
    const png_uint_32 w = png_get_image_width(r.png, r.info), h = png_get_image_height(r.png, r.info);
    const int type = png_get_color_type(r.png, r.info);
    // Checked before the buffer is sized: a row takes at most 16384 * 4 = 65536 bytes.
    if (w == 0 || h == 0 || w > 16384 || h > 16384) {
        error = "picture size out of range";
        return false;
    }
    if (png_get_interlace_type(r.png, r.info) != PNG_INTERLACE_NONE) {
        // Rows of an interlaced picture are complete only after its last pass.
        error = "interlaced PNG files are not read";
        return false;
    }
    png_set_expand(r.png);  // palette and low bit depths to 8-bit, tRNS to alpha
    png_set_strip_16(r.png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(r.png);
    png_set_add_alpha(r.png, 0xff, PNG_FILLER_AFTER);  // no effect where alpha is there
    // Applies the conversions to `info`, so that the row length read next is the converted one.
    png_read_update_info(r.png, r.info);
    // Rows are placed w * 4 bytes apart, so a longer row would overrun the buffer.
    if (png_get_rowbytes(r.png, r.info) != std::size_t(w) * 4) {
        error = "unexpected row layout";
        return false;
    }
    State& s = *state;
    s.width = static_cast<int>(w);
    s.height = static_cast<int>(h);
    if (!size(s.width, s.height)) {
        error = "refused by the caller";
        return false;
    }
    if (s.bandRows > s.height) s.bandRows = s.height;
    s.rows.resize(std::size_t(w) * 4 * s.bandRows);
    for (int y = 0; y < s.height; ++y) {
        png_read_row(r.png, s.rows.data() + std::size_t(s.inBand) * w * 4, nullptr);
        // The last band may be short: 10 rows in bands of 4 arrive as (0, 4), (4, 4) and (8, 2).
        if (++s.inBand == s.bandRows || y + 1 == s.height) {
            // The next band overwrites these rows, so the pointer holds only during the call.
            band(s.bandStart, s.inBand, s.rows.data());
            s.bandStart = y + 1;
            s.inBand = 0;
        }
    }
    // Reads on to the end chunk, so a file cut off after its last row still fails, with its bands
    // already delivered.
    png_read_end(r.png, nullptr);
    return true;
}

}  // namespace render
