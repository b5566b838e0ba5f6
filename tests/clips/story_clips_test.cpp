// The story clips the build drew: each is in the build tree where the desktop decoder looks,
// decodes to exactly the scene's frame count at the scene's rate, 540x960, and shows a real
// picture that moves on through the story.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

struct SceneClip {
    std::string file;
    double fps = 0;
    long long frames = 0;
};

SceneClip sceneClip(const std::string& name) {
    std::ifstream in(std::string(ESCAPE_ROOM_ASSET_DIR) + "/scene/room.json");
    nlohmann::json scene = nlohmann::json::parse(in);
    const nlohmann::json& v = scene.at("assets").at("videos").at(name);
    return {v.at("file").get<std::string>(), v.at("fps").get<double>(), v.at("frames").get<long long>()};
}

// The luma plane of a decoded frame.
using Luma = std::vector<std::uint8_t>;

struct Decoded {
    std::string error;
    int width = 0, height = 0;
    double rate = 0;
    long long frames = 0;
    std::map<long long, Luma> kept;
};

// Decodes every frame of the file's video stream, keeping the luma of the frames asked for.
Decoded decode(const std::string& path, const std::vector<long long>& keep) {
    Decoded out;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        out.error = "cannot open " + path;
        return out;
    }
    AVCodecContext* codec = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    int stream = -1;
    const AVCodec* decoder = nullptr;
    if (avformat_find_stream_info(format, nullptr) < 0 ||
        (stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0)) < 0 || !decoder) {
        out.error = "no video stream in " + path;
    } else {
        codec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
        if (avcodec_open2(codec, decoder, nullptr) < 0) out.error = "cannot open the decoder for " + path;
        AVRational r = av_guess_frame_rate(format, format->streams[stream], nullptr);
        out.rate = r.den ? av_q2d(r) : 0;
    }
    auto receive = [&] {
        while (avcodec_receive_frame(codec, frame) == 0) {
            out.width = frame->width;
            out.height = frame->height;
            for (long long k : keep)
                if (k == out.frames && frame->format == AV_PIX_FMT_YUV420P) {
                    Luma& y = out.kept[k];
                    for (int row = 0; row < frame->height; ++row)
                        y.insert(y.end(), frame->data[0] + row * frame->linesize[0],
                                 frame->data[0] + row * frame->linesize[0] + frame->width);
                }
            ++out.frames;
        }
    };
    while (out.error.empty() && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(codec, packet) == 0) receive();
        av_packet_unref(packet);
    }
    if (out.error.empty()) {
        avcodec_send_packet(codec, nullptr);
        receive();
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return out;
}

double variance(const Luma& y) {
    double sum = 0, sq = 0;
    for (std::uint8_t v : y) {
        sum += v;
        sq += double(v) * v;
    }
    double mean = sum / y.size();
    return sq / y.size() - mean * mean;
}

double meanDifference(const Luma& a, const Luma& b) {
    double d = 0;
    for (std::size_t i = 0; i < a.size(); ++i) d += std::abs(int(a[i]) - int(b[i]));
    return d / a.size();
}

struct ClipCase {
    const char* name;
    // Points in the story, as fractions of the clip, where the picture must be a real one:
    // for the introduction the shining box, the hand leaving with the coin, the room coming
    // into focus and the room; for the ending the box, the open door, the passage's light and
    // the title card.
    std::vector<double> beats;
};

class StoryClip : public ::testing::TestWithParam<ClipCase> {};

TEST_P(StoryClip, DecodesToTheScenesFramesAndRateAt540x960WithAMovingPicture) {
    const SceneClip clip = sceneClip(GetParam().name);
    const std::string path = std::string(ESCAPE_ROOM_BUILD_DIR) + "/" + clip.file;
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " was not built";

    std::vector<long long> beats;
    for (double f : GetParam().beats) beats.push_back(std::llround(f * (clip.frames - 1)));
    const Decoded d = decode(path, beats);
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(d.frames, clip.frames);
    EXPECT_NEAR(d.rate, clip.fps, 1e-3);
    EXPECT_EQ(d.width, 540);
    EXPECT_EQ(d.height, 960);

    ASSERT_EQ(d.kept.size(), beats.size()) << "frames kept (are they yuv420p?)";
    for (long long b : beats) {
        // A flat frame (black, a fade's full light) has hardly any; the storyboards' pictures
        // have hundreds.
        EXPECT_GT(variance(d.kept.at(b)), 150.0) << "frame " << b << " is nearly blank";
    }
    for (std::size_t i = 0; i < beats.size(); ++i)
        for (std::size_t j = i + 1; j < beats.size(); ++j)
            EXPECT_GT(meanDifference(d.kept.at(beats[i]), d.kept.at(beats[j])), 6.0)
                << "frames " << beats[i] << " and " << beats[j] << " show the same picture";
}

INSTANTIATE_TEST_SUITE_P(Scene, StoryClip,
                         ::testing::Values(ClipCase{"Intro", {0.2, 0.3, 0.7, 0.9}},
                                           ClipCase{"Ending", {0.15, 0.4, 0.5, 0.9}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
