#include "platform/desktop/video.h"

#include <GLES2/gl2.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include <bit>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/components.h"
#include "platform/desktop/webm.h"

namespace desktop {

namespace {

// I420 to RGBA: BT.601 studio-range YCbCr (what the encoder makes of the frames) to
// full-range RGB in 8 fractional bits, each chroma sample covering its 2x2 block of pixels
// (as swscale's unscaled converter did for these clips). The chroma terms are spread to full
// width once for the two rows that share them, which leaves the pixel loop plain enough to
// vectorise; it is written out in full, as the debug build calls every helper.
void i420ToRgba(const vpx_image_t& img, std::vector<std::uint32_t>& out, std::vector<int>& terms) {
    constexpr bool little = std::endian::native == std::endian::little;
    constexpr int rShift = little ? 0 : 24, gShift = little ? 8 : 16, bShift = little ? 16 : 8;
    constexpr std::uint32_t alpha = little ? 0xFF000000u : 0xFFu;
    const int w = static_cast<int>(img.d_w), h = static_cast<int>(img.d_h);
    terms.resize(static_cast<std::size_t>(w) * 3);
    int *rv = terms.data(), *guv = rv + w, *bu = guv + w;
    constexpr int offset = 128 - 298 * 16;  // rounding, and Y's black level
    for (int y = 0; y < h; ++y) {
        if (!(y & 1)) {
            const std::uint8_t* u =
                img.planes[VPX_PLANE_U] + static_cast<std::ptrdiff_t>(y >> 1) * img.stride[VPX_PLANE_U];
            const std::uint8_t* v =
                img.planes[VPX_PLANE_V] + static_cast<std::ptrdiff_t>(y >> 1) * img.stride[VPX_PLANE_V];
            for (int x = 0; x < w; ++x) {
                const int cb = u[x >> 1] - 128, cr = v[x >> 1] - 128;
                rv[x] = 409 * cr + offset;
                guv[x] = -100 * cb - 208 * cr + offset;
                bu[x] = 516 * cb + offset;
            }
        }
        const std::uint8_t* luma = img.planes[VPX_PLANE_Y] + static_cast<std::ptrdiff_t>(y) * img.stride[VPX_PLANE_Y];
        std::uint32_t* o = out.data() + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            const int c = 298 * luma[x];
            int r = (c + rv[x]) >> 8, g = (c + guv[x]) >> 8, b = (c + bu[x]) >> 8;
            r = r < 0 ? 0 : r > 255 ? 255 : r;
            g = g < 0 ? 0 : g > 255 ? 255 : g;
            b = b < 0 ? 0 : b > 255 ? 255 : b;
            o[x] = std::uint32_t(r) << rShift | std::uint32_t(g) << gShift | std::uint32_t(b) << bShift | alpha;
        }
    }
}

// A clip's decoder. The pictures are decoded and converted on a thread of the decoder's
// own, two ahead of the one shown, so that the frame thread only takes the next one and
// uploads it; seek() waits for the picture it needs, so the game sees the same frames at
// the same moments as when it decoded them itself. Once the clip has ended, or its
// texture is released, the codec, the file's bytes and the pictures are freed.
//
// A clip it cannot play still opens (a false open() would leave the player running it by
// its metadata, black): the decoder is failed() from then on, or from the frame where
// decoding broke off, and the reason goes to the backend.
class ClipDecoder : public engine::VideoDecoder {
public:
    ClipDecoder(const std::string& buildDir, ClipVideo& backend) : buildDir_(buildDir), backend_(backend) {}
    ~ClipDecoder() override {
        release();
        close();
    }

    bool open(const engine::VideoClip& clip) override {
        close();
        fps_ = clip.framesPerSecond;
        frameCount_ = static_cast<std::int64_t>(clip.frameCount);
        path_.clear();
        failed_ = false;
        for (const std::string& root : {buildDir_, std::string()}) {
            std::string p = root.empty() ? clip.file : root + "/" + clip.file;
            if (std::filesystem::exists(p)) {
                path_ = p;
                break;
            }
        }
        if (path_.empty()) {
            fail(buildDir_.empty() ? clip.file : buildDir_ + "/" + clip.file, "no such file");
            return true;
        }
        if (std::string why; !start(0, why)) {
            close();
            fail(path_, why);
        }
        return true;
    }

    bool failed() const override { return failed_; }

    std::int64_t seek(double seconds) override {
        std::int64_t target = static_cast<std::int64_t>(std::floor(seconds * fps_ + 1e-6));
        while (shown_ < target && !ended_) {
            // Released before its end and asked for more: decode again from the start,
            // passing over the pictures already shown.
            if (std::string why; !worker_.joinable() && !start(shown_ + 1, why)) {
                ended_ = true;
                fail(path_, why);
                break;
            }
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return !ready_.empty() || done_; });
            if (ready_.empty()) {
                ended_ = true;
                // Cut short: a frame that did not decode, or a file with fewer frames than
                // the clip is given (the player would wait on its last picture for good).
                const std::int64_t decoded = shown_ + 1;
                if (!decodeError_.empty()) {
                    const std::string why = decodeError_;
                    lock.unlock();
                    fail(path_, why);
                } else if (decoded < frameCount_) {
                    lock.unlock();
                    fail(path_, "it ends after " + std::to_string(decoded) + " of its " + std::to_string(frameCount_) +
                                    " frames");
                }
                break;
            }
            spare_.push_back(std::move(current_));
            current_ = std::move(ready_.front());
            ready_.pop_front();
            lock.unlock();
            changed_.notify_all();
            ++shown_;
            fresh_ = true;
        }
        if (fresh_) upload();
        if (ended_) stop();  // no picture will follow the one in the texture
        return shown_;
    }

    void release() override {
        if (texture_) glDeleteTextures(1, &texture_);
        texture_ = 0;
        stop();
    }

    unsigned texture() const { return texture_; }

private:
    struct Picture {
        std::vector<std::uint32_t> rgba;  // a pixel's bytes R, G, B, A in memory
        int width = 0, height = 0;
    };

    void close() {
        stop();
        decodeError_.clear();
        shown_ = -1;
        ended_ = false;
        fresh_ = false;
    }

    // Reads the file, opens the codec and starts the thread, which passes over the first
    // `skip` pictures; false with `why` set when the clip cannot be read or decoded.
    bool start(std::int64_t skip, std::string& why) {
        file_ = readWebm(path_);
        if (!file_.video.error.empty()) {
            // The reader's message starts with the file, which the report gives already.
            why = file_.video.error;
            if (why.starts_with(path_ + ": ")) why.erase(0, path_.size() + 2);
            file_ = {};
            return false;
        }
        vpx_codec_dec_cfg_t cfg{};
        cfg.threads = 1;
        cfg.w = static_cast<unsigned>(file_.video.width);
        cfg.h = static_cast<unsigned>(file_.video.height);
        if (vpx_codec_dec_init(&codec_, vpx_codec_vp8_dx(), &cfg, 0) != VPX_CODEC_OK) {
            why = std::string("the VP8 decoder does not start: ") + vpx_codec_error(&codec_);
            file_ = {};
            return false;
        }
        codecOpen_ = true;
        next_ = 0;
        done_ = stopping_ = false;
        decodeError_.clear();
        worker_ = std::thread([this, skip] { decodeAhead(skip); });
        return true;
    }

    // Ends the thread and frees everything but the picture in the texture.
    void stop() {
        if (worker_.joinable()) {
            {
                std::lock_guard lock(mutex_);
                stopping_ = true;
            }
            changed_.notify_all();
            worker_.join();
        }
        if (codecOpen_) vpx_codec_destroy(&codec_);
        codecOpen_ = false;
        file_ = {};
        ready_.clear();
        spare_.clear();
        spare_.shrink_to_fit();
        current_ = {};
        chroma_ = {};
    }

    // The thread: decodes in order, at most kAhead pictures ahead of the one shown.
    void decodeAhead(std::int64_t skip) {
        constexpr std::size_t kAhead = 2;
        for (;;) {
            Picture p;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stopping_ || ready_.size() < kAhead; });
                if (stopping_) return;
                if (!spare_.empty()) {
                    p = std::move(spare_.back());
                    spare_.pop_back();
                }
            }
            std::string why;
            const bool got = decodeOne(p, skip == 0, why);
            std::lock_guard lock(mutex_);
            if (!got) {
                decodeError_ = std::move(why);
                done_ = true;
                changed_.notify_all();
                return;
            }
            if (skip > 0) {
                --skip;
                spare_.push_back(std::move(p));
                continue;
            }
            ready_.push_back(std::move(p));
            changed_.notify_all();
        }
    }

    // Decodes the next picture into `p` (converting it when `convert`); false at the end
    // of the clip, or with `why` set at a frame the codec refuses (the frames after it
    // depend on it). Only the thread calls this while it runs.
    bool decodeOne(Picture& p, bool convert, std::string& why) {
        while (next_ < file_.video.frames.size()) {
            const std::span<const std::uint8_t> data = file_.frame(next_++);
            if (vpx_codec_decode(&codec_, data.data(), static_cast<unsigned>(data.size()), nullptr, 0) != VPX_CODEC_OK) {
                const char* detail = vpx_codec_error_detail(&codec_);
                why = "frame " + std::to_string(next_ - 1) + " does not decode: " + vpx_codec_error(&codec_) +
                      (detail && *detail ? std::string(" (") + detail + ")" : std::string());
                return false;
            }
            vpx_codec_iter_t iter = nullptr;
            const vpx_image_t* img = vpx_codec_get_frame(&codec_, &iter);
            if (!img || img->fmt != VPX_IMG_FMT_I420) continue;
            if (convert) {
                p.width = static_cast<int>(img->d_w);
                p.height = static_cast<int>(img->d_h);
                p.rgba.resize(static_cast<std::size_t>(p.width) * p.height);
                i420ToRgba(*img, p.rgba, chroma_);
            }
            return true;
        }
        return false;
    }

    void upload() {
        fresh_ = false;
        const Picture& p = current_;
        if (p.rgba.empty()) return;
        if (!texture_ || p.width != textureWidth_ || p.height != textureHeight_) {
            if (!texture_) glGenTextures(1, &texture_);
            glBindTexture(GL_TEXTURE_2D, texture_);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, p.width, p.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
            textureWidth_ = p.width;
            textureHeight_ = p.height;
        } else {
            glBindTexture(GL_TEXTURE_2D, texture_);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, p.width, p.height, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
        }
    }

    void fail(const std::string& file, const std::string& why) {
        failed_ = true;
        stop();
        backend_.report(file, why);
    }

    std::string buildDir_, path_;
    ClipVideo& backend_;
    double fps_ = 30;
    std::int64_t frameCount_ = 0;
    // The thread's while it runs: the file, the codec and the place in the file.
    WebmFile file_;
    vpx_codec_ctx_t codec_{};
    bool codecOpen_ = false;
    std::size_t next_ = 0;
    std::vector<int> chroma_;
    // Shared, under mutex_.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Picture> ready_;   // decoded, in order, not yet taken
    std::vector<Picture> spare_;  // buffers to decode into again
    bool done_ = false, stopping_ = false;
    std::string decodeError_;  // why the thread stopped before the end of the file
    std::thread worker_;
    // The frame thread's.
    Picture current_;  // the picture shown
    int textureWidth_ = 0, textureHeight_ = 0;
    std::int64_t shown_ = -1;
    bool ended_ = false, fresh_ = false, failed_ = false;
    unsigned texture_ = 0;
};

}  // namespace

std::unique_ptr<engine::VideoDecoder> ClipVideo::createDecoder() {
    return std::make_unique<ClipDecoder>(buildDir_, *this);
}

void ClipVideo::report(const std::string& file, const std::string& reason) {
    if (!reported_.insert(file).second) return;
    problems_.push_back(file + ": cannot play the clip (" + reason + "); going on without it");
}

std::vector<std::string> ClipVideo::takeProblems() {
    std::vector<std::string> p;
    p.swap(problems_);
    return p;
}

unsigned ClipVideo::textureFor(const engine::VideoPlayer& player) {
    auto* d = dynamic_cast<ClipDecoder*>(player.decoder());
    return d ? d->texture() : 0;
}

}  // namespace desktop
