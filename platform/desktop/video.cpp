#include "platform/desktop/video.h"

#include <GLES2/gl2.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "engine/components.h"

namespace desktop {

namespace {

class FfmpegDecoder : public engine::VideoDecoder {
public:
    explicit FfmpegDecoder(const std::string& buildDir) : buildDir_(buildDir) {}
    ~FfmpegDecoder() override {
        release();
        close();
    }

    bool open(const engine::VideoClip& clip) override {
        close();
        fps_ = clip.framesPerSecond;
        std::string path;
        for (const std::string& root : {buildDir_, std::string()}) {
            std::string p = root.empty() ? clip.file : root + "/" + clip.file;
            if (std::filesystem::exists(p)) {
                path = p;
                break;
            }
        }
        if (path.empty()) return false;
        if (avformat_open_input(&format_, path.c_str(), nullptr, nullptr) < 0) return false;
        if (avformat_find_stream_info(format_, nullptr) < 0) return fail();
        stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream_ < 0) return fail();
        const AVCodecParameters* par = format_->streams[stream_]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec) return fail();
        codec_ = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(codec_, par);
        if (avcodec_open2(codec_, codec, nullptr) < 0) return fail();
        width_ = codec_->width;
        height_ = codec_->height;
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        // swscale may write a little past the last row with its vector code.
        rgba_.resize(static_cast<std::size_t>(width_) * height_ * 4 + 256);
        return true;
    }

    std::int64_t seek(double seconds) override {
        std::int64_t target = static_cast<std::int64_t>(std::floor(seconds * fps_ + 1e-6));
        while (shown_ < target && !ended_) {
            if (!decodeOne()) {
                ended_ = true;
                break;
            }
            ++shown_;
            fresh_ = true;
        }
        if (fresh_) upload();
        return shown_;
    }

    void release() override {
        if (texture_) glDeleteTextures(1, &texture_);
        texture_ = 0;
    }

    unsigned texture() const { return texture_; }

private:
    bool fail() {
        close();
        return false;
    }

    void close() {
        if (sws_) sws_freeContext(sws_);
        sws_ = nullptr;
        if (packet_) av_packet_free(&packet_);
        if (frame_) av_frame_free(&frame_);
        if (codec_) avcodec_free_context(&codec_);
        if (format_) avformat_close_input(&format_);
        shown_ = -1;
        ended_ = false;
    }

    // Decodes the next picture into rgba_; false at the end of the clip.
    bool decodeOne() {
        for (;;) {
            int r = avcodec_receive_frame(codec_, frame_);
            if (r == 0) {
                sws_ = sws_getCachedContext(sws_, frame_->width, frame_->height, static_cast<AVPixelFormat>(frame_->format),
                                            width_, height_, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
                uint8_t* dst[1] = {rgba_.data()};
                int stride[1] = {width_ * 4};
                sws_scale(sws_, frame_->data, frame_->linesize, 0, frame_->height, dst, stride);
                return true;
            }
            if (r == AVERROR_EOF) return false;
            if (r != AVERROR(EAGAIN)) return false;
            int read = av_read_frame(format_, packet_);
            if (read < 0) {
                avcodec_send_packet(codec_, nullptr);  // drain
                continue;
            }
            if (packet_->stream_index == stream_) avcodec_send_packet(codec_, packet_);
            av_packet_unref(packet_);
        }
    }

    void upload() {
        fresh_ = false;
        if (!texture_) {
            glGenTextures(1, &texture_);
            glBindTexture(GL_TEXTURE_2D, texture_);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba_.data());
        } else {
            glBindTexture(GL_TEXTURE_2D, texture_);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba_.data());
        }
    }

    std::string buildDir_;
    double fps_ = 30;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* sws_ = nullptr;
    int stream_ = -1, width_ = 0, height_ = 0;
    std::vector<uint8_t> rgba_;
    std::int64_t shown_ = -1;
    bool ended_ = false, fresh_ = false;
    unsigned texture_ = 0;
};

}  // namespace

std::unique_ptr<engine::VideoDecoder> FfmpegVideo::createDecoder() { return std::make_unique<FfmpegDecoder>(buildDir_); }

unsigned FfmpegVideo::textureFor(const engine::VideoPlayer& player) {
    auto* d = dynamic_cast<FfmpegDecoder*>(player.decoder());
    return d ? d->texture() : 0;
}

}  // namespace desktop
