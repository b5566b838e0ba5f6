// The story clips the build drew: each is in the build tree where the desktop decoder looks,
// decodes to exactly the scene's frame count at the scene's rate, 540x960, and shows a real
// picture that moves on through the story; its captions name Tavo and end the ending on
// "You escaped!", readable and clear of the skip control; and the game shows the picture
// whole, below the banner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <stb/stb_image.h>

#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include "engine/draw_list.h"
#include "platform/desktop/webm.h"
#include "tests/story/story_fixture.h"
#include "tests/support/paths.h"
#include "tests/support/temp_dir.h"

namespace {

struct SceneClip {
    std::string file;
    double fps = 0;
    long long frames = 0;
};

SceneClip sceneClip(const std::string& name) {
    std::ifstream in(testsupport::roomPath());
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

// Decodes every frame of the file's video track, keeping the luma of the frames asked for.
Decoded decode(const std::string& path, const std::vector<long long>& keep) {
    Decoded out;
    const desktop::WebmFile file = desktop::readWebm(path);
    if (!file.video.error.empty()) {
        out.error = file.video.error;
        return out;
    }
    out.rate = file.video.framesPerSecond();
    vpx_codec_ctx_t codec;
    if (vpx_codec_dec_init(&codec, vpx_codec_vp8_dx(), nullptr, 0) != VPX_CODEC_OK) {
        out.error = "cannot open the decoder for " + path;
        return out;
    }
    for (std::size_t i = 0; i < file.video.frames.size(); ++i) {
        const std::span<const std::uint8_t> data = file.frame(i);
        if (vpx_codec_decode(&codec, data.data(), static_cast<unsigned>(data.size()), nullptr, 0) != VPX_CODEC_OK)
            continue;
        vpx_codec_iter_t iter = nullptr;
        while (const vpx_image_t* img = vpx_codec_get_frame(&codec, &iter)) {
            out.width = static_cast<int>(img->d_w);
            out.height = static_cast<int>(img->d_h);
            for (long long k : keep)
                if (k == out.frames && img->fmt == VPX_IMG_FMT_I420) {
                    Luma& y = out.kept[k];
                    const std::uint8_t* plane = img->planes[VPX_PLANE_Y];
                    for (int row = 0; row < out.height; ++row)
                        y.insert(y.end(), plane + row * img->stride[VPX_PLANE_Y],
                                 plane + row * img->stride[VPX_PLANE_Y] + out.width);
                }
            ++out.frames;
        }
    }
    vpx_codec_destroy(&codec);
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
    const std::string path = testsupport::buildDir() + "/" + clip.file;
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

// How a case shows in test names and failures: by its clip's name, not as bytes.
void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Scene, StoryClip,
                         ::testing::Values(ClipCase{"Intro", {0.2, 0.3, 0.7, 0.9}},
                                           ClipCase{"Ending", {0.15, 0.4, 0.5, 0.9}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- captions ----

const std::string kClipmaker = testsupport::buildDir() + "/clipmaker";
const std::string kScene = testsupport::roomPath();
constexpr int kWidth = 540, kHeight = 960;

// Captions keep a tenth of the picture clear on every side.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // half-open, picture pixels from the top-left
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};
const Box kSafeArea{kWidth / 10, kHeight / 10, kWidth - kWidth / 10, kHeight - kHeight / 10};

bool overlap(const Box& a, const Box& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

using testsupport::shellQuoted;

struct ListedCaption {
    std::string clip, text;
    long long first = -1, last = -1;  // frames over which it shows in full
};

std::vector<ListedCaption> listedCaptions() {
    std::vector<ListedCaption> out;
    FILE* p = ::popen((shellQuoted(kClipmaker) + " --scene " + shellQuoted(kScene) + " --captions").c_str(), "r");
    if (!p) return out;
    std::string all;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) all += buf;
    if (::pclose(p) != 0) return {};
    std::istringstream in(all);
    for (std::string line; std::getline(in, line);) {
        std::istringstream l(line);
        ListedCaption c;
        l >> c.clip >> c.first >> c.last;
        std::getline(l >> std::ws, c.text);
        out.push_back(c);
    }
    return out;
}

const ListedCaption* findCaption(const std::vector<ListedCaption>& all, const std::string& clip,
                                 const std::string& words) {
    for (const ListedCaption& c : all)
        if (c.clip == clip && c.text.find(words) != std::string::npos) return &c;
    return nullptr;
}

TEST(StoryCaptions, TheIntroductionNamesTavoAndTheEndingEndsOnYouEscaped) {
    const std::vector<ListedCaption> all = listedCaptions();
    ASSERT_FALSE(all.empty()) << kClipmaker << " --captions listed nothing";
    const SceneClip intro = sceneClip("Intro"), ending = sceneClip("Ending");

    // Read in full for a second and a half while the picture is still the clip's: the
    // introduction is cut away from 0.3 s after it hands over, 60 frames before its end.
    const ListedCaption* name = findCaption(all, "Intro", "Tavo");
    ASSERT_NE(name, nullptr) << "no caption of the introduction names Tavo";
    const long long cut = intro.frames - 60 + std::llround(0.3 * intro.fps);
    EXPECT_GE(std::min(name->last, cut) - name->first + 1, std::llround(1.5 * intro.fps)) << name->text;

    // The ending's last words are "You escaped!", showing when it hands over (30 frames
    // before its end) and to its last frame, which stays up until the title returns.
    std::vector<ListedCaption> endingCaptions;
    for (const ListedCaption& c : all)
        if (c.clip == "Ending") endingCaptions.push_back(c);
    ASSERT_FALSE(endingCaptions.empty());
    const ListedCaption& last = endingCaptions.back();
    EXPECT_EQ(last.text, "You escaped!");
    EXPECT_EQ(last.last, ending.frames - 1);
    EXPECT_LE(last.first, ending.frames - 30 - std::llround(1.0 * ending.fps));
}

struct Picture {
    std::vector<unsigned char> rgba;
    // Luma as the encoder makes it (studio range), to compare with the decoded clip.
    std::uint8_t luma(int x, int y) const {
        const unsigned char* p = &rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4];
        return static_cast<std::uint8_t>(std::lround(16 + (65.481 * p[0] + 128.553 * p[1] + 24.966 * p[2]) / 255));
    }
};

Picture still(const std::string& clip, long long frame, bool captions) {
    const testsupport::TempDir dir;
    const std::string file = dir.path("still.png");
    std::string cmd = shellQuoted(kClipmaker) + " --art " + shellQuoted(testsupport::artDir()) + " --scene " + shellQuoted(kScene) +
                      " --still " + shellQuoted(clip + ":" + std::to_string(frame) + ":" + file) +
                      (captions ? "" : " --no-captions");
    Picture pic;
    if (std::system(cmd.c_str()) != 0) return pic;
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(file.c_str(), &w, &h, &n, 4);
    if (px && w == kWidth && h == kHeight) pic.rgba.assign(px, px + static_cast<std::size_t>(w) * h * 4);
    stbi_image_free(px);
    return pic;
}

struct CaptionCase {
    const char* name;
    const char* clip;
    const char* words;
    // Which frame: the middle of the caption's full showing, the clip's hand-over (60
    // frames before the end of the introduction, 30 before the end of the ending), or the
    // clip's last.
    enum { Middle, HandOver, ClipEnd } when;
};

void PrintTo(const CaptionCase& c, std::ostream* os) { *os << c.name; }

class CaptionInThePicture : public ::testing::TestWithParam<CaptionCase> {};

// The frame drawn with its captions and without differ only where the caption stands: a
// block of text at a phone-readable height inside the safe area; and the built clip shows
// the captioned frame there.
TEST_P(CaptionInThePicture, StandsInsideTheSafeAreaAtAReadableSizeAndIsInTheBuiltClip) {
    const CaptionCase& c = GetParam();
    const std::vector<ListedCaption> all = listedCaptions();
    const ListedCaption* listed = findCaption(all, c.clip, c.words);
    ASSERT_NE(listed, nullptr) << c.clip << " has no caption with \"" << c.words << "\"";
    const SceneClip clip = sceneClip(c.clip);
    const long long frame = c.when == CaptionCase::Middle     ? (listed->first + listed->last) / 2
                            : c.when == CaptionCase::HandOver ? clip.frames - (std::string(c.clip) == "Intro" ? 60 : 30)
                                                              : clip.frames - 1;
    ASSERT_GE(frame, listed->first);
    ASSERT_LE(frame, listed->last);

    const Picture with = still(c.clip, frame, true), without = still(c.clip, frame, false);
    ASSERT_FALSE(with.rgba.empty() || without.rgba.empty()) << "clipmaker drew no still of frame " << frame;
    Box box{kWidth, kHeight, 0, 0};
    long long changed = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * kWidth + x) * 4;
            int d = 0;
            for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(int(with.rgba[i + k]) - int(without.rgba[i + k])));
            if (d <= 8) continue;
            ++changed;
            box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x + 1), std::max(box.y1, y + 1)};
        }
    ASSERT_FALSE(box.empty()) << "frame " << frame << " shows no caption";
    SCOPED_TRACE("caption box x " + std::to_string(box.x0) + ".." + std::to_string(box.x1) + ", y " +
                 std::to_string(box.y0) + ".." + std::to_string(box.y1));
    EXPECT_GE(box.x0, kSafeArea.x0);
    EXPECT_GE(box.y0, kSafeArea.y0);
    EXPECT_LE(box.x1, kSafeArea.x1);
    EXPECT_LE(box.y1, kSafeArea.y1);
    // A line of text at least 4% of the picture high (at 540x960, 38 pixels: on a phone,
    // larger than its body text), spread across, not a speck.
    EXPECT_GE(box.y1 - box.y0, kHeight * 4 / 100);
    EXPECT_GE(box.x1 - box.x0, kWidth / 3);
    EXPECT_GE(changed, 3000);

    const std::string path = testsupport::buildDir() + "/" + clip.file;
    const Decoded d = decode(path, {frame});
    ASSERT_EQ(d.error, "");
    ASSERT_EQ(d.kept.count(frame), 1u);
    const Luma& shown = d.kept.at(frame);
    double toWith = 0, toWithout = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x) {
            int v = shown[static_cast<std::size_t>(y) * kWidth + x];
            toWith += std::abs(v - with.luma(x, y));
            toWithout += std::abs(v - without.luma(x, y));
        }
    const double area = double(box.x1 - box.x0) * (box.y1 - box.y0);
    EXPECT_LT(toWith / area, 6.0) << "the built clip's frame " << frame << " is not the captioned one";
    EXPECT_GT(toWithout / area, 3 * toWith / area + 6.0) << "the built clip's frame " << frame << " lacks the caption";
}

INSTANTIATE_TEST_SUITE_P(Clips, CaptionInThePicture,
                         ::testing::Values(CaptionCase{"IntroName", "Intro", "Tavo", CaptionCase::Middle},
                                           CaptionCase{"IntroNameAtTheHandOver", "Intro", "You are Tavo", CaptionCase::HandOver},
                                           CaptionCase{"EndingAtTheHandOver", "Ending", "You escaped!", CaptionCase::HandOver},
                                           CaptionCase{"EndingLastFrame", "Ending", "You escaped!", CaptionCase::ClipEnd}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the picture on the screen ----

// The introductory clip on the screen of a phone of the reference shape and of a taller one:
// the picture keeps the clip's shape, stands whole in the view below the banner, the black
// backdrop fills the view, and the skip control is neither under the banner nor over the
// picture's caption area.
TEST(StoryClipOnScreen, ThePictureStandsWholeBelowTheBannerAndTheSkipControlOffTheCaptions) {
    for (auto [w, h] : {std::pair{1080.0f, 1920.0f}, std::pair{1080.0f, 2400.0f}}) {
        SCOPED_TRACE(std::to_string(int(w)) + "x" + std::to_string(int(h)));
        story_test::Story g;
        g.engine.setScreen(w, h);
        g.pressStart();
        ASSERT_TRUE(g.runUntil([&] { return g.active(story_test::kVideoCanvas) && g.player().frame() >= 0; }, 400));
        g.run(30);
        engine::DrawList list;
        engine::buildDrawList(g.scene(), list);
        const engine::DrawItem *video = nullptr, *banner = nullptr, *backdrop = nullptr, *skip = nullptr;
        for (const engine::DrawItem& item : list.items) {
            if (item.kind == engine::DrawItem::Kind::Video) video = &item;
            else if (!item.object && item.sprite == g.scene().houseBanner()) banner = &item;
            else if (item.object && item.object->parent() && item.object->parent()->name() == "VideoCanvas") {
                if (item.object->name() == "Backdrop") backdrop = &item;
                if (item.object->name() == "Skip") skip = &item;
            }
        }
        ASSERT_TRUE(video && banner && backdrop && skip);
        const float* vp = list.viewport;
        const float bannerBottom = banner->rect[1], slack = 0.5f;
        // Screen pixels, y up.
        const float* r = video->rect;
        EXPECT_NEAR(r[2] / r[3], float(kWidth) / kHeight, 0.002f) << "the picture is stretched";
        EXPECT_LE(r[1] + r[3], bannerBottom + slack) << "the picture's top is under the banner";
        EXPECT_GE(r[1], vp[1] - slack);
        EXPECT_GE(r[0], vp[0] - slack);
        EXPECT_LE(r[0] + r[2], vp[0] + vp[2] + slack);
        // Most of the room below the banner: no postage stamp.
        EXPECT_GE(r[3], 0.85f * (bannerBottom - vp[1]));
        EXPECT_LE(backdrop->rect[0], vp[0] + slack);
        EXPECT_LE(backdrop->rect[1], vp[1] + slack);
        EXPECT_GE(backdrop->rect[0] + backdrop->rect[2], vp[0] + vp[2] - slack);
        EXPECT_GE(backdrop->rect[1] + backdrop->rect[3], vp[1] + vp[3] - slack);

        const float* s = skip->rect;
        EXPECT_LE(s[1] + s[3], bannerBottom + slack) << "the skip control is under the banner";
        EXPECT_GE(s[0], vp[0] - slack);
        EXPECT_LE(s[0] + s[2], vp[0] + vp[2] + slack);
        EXPECT_GE(s[1], vp[1] - slack);
        // The skip control in picture pixels (from the top-left) clears the captions' area.
        const float k = kWidth / r[2];
        Box onPicture{int(std::floor((s[0] - r[0]) * k)), int(std::floor((r[1] + r[3] - (s[1] + s[3])) * k)),
                      int(std::ceil((s[0] + s[2] - r[0]) * k)), int(std::ceil((r[1] + r[3] - s[1]) * k))};
        EXPECT_FALSE(overlap(onPicture, kSafeArea)) << "the skip control covers captions at picture x "
                                                    << onPicture.x0 << ".." << onPicture.x1 << ", y "
                                                    << onPicture.y0 << ".." << onPicture.y1;
    }
}

}  // namespace
