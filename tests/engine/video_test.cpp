/*
 * Checks the video player through a running engine: each test loads a small inline scene, calls
 * the player directly, then steps frames of a fixed length and reads back the frame index and
 * playing flag. An index of -1 means no frame is shown, and play() alone does not change that; the
 * next engine frame does. The last test plugs in its own decoder to force a failure part way
 * through a clip.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/scene_fixture.h"

using namespace engine;
using enginetest::TestEngine;
using enginetest::noScripts;

namespace {

// Intro lasts 0.4 s (4 frames at 10 a second), short enough to play out within a few steps; Ending
// differs in both rate and length, so a clip change shows in the results.
const char* kScene = R"({"name": "t",
  "assets": {"videos": {"Intro": {"file": "clips/intro.webm", "fps": 10, "frames": 4},
                        "Ending": {"file": "clips/ending.webm", "fps": 30, "frames": 90}}},
  "objects": [{"name": "Screen", "video": {"clip": "Intro"}}]})";

}  // namespace

TEST(VideoPlayer, FrameIndexStartsInTheFirstVideoPhaseAfterPlayAndFollowsTheClipRate) {
    struct Case {
        float dt;
        // Frame index and playing flag after each frame from the first one after play().
        std::vector<std::int64_t> frames;
        std::vector<bool> playing;
    };
    // The first frame after play() is at time 0, so entry i is at i * dt. With dt 0.15 the times
    // 0, 0.15, 0.30 and 0.45 give frames 0, 1 and 3, then the end, past 0.4 s, where the index
    // stays at 3.
    const Case cases[] = {
        {0.05f, {0, 0, 1, 1, 2, 2, 3, 3, 3, 3}, {true, true, true, true, true, true, true, true, false, false}},
        {0.15f, {0, 1, 3, 3, 3}, {true, true, true, false, false}},
        {1.0f / 3, {0, 3, 3, 3}, {true, true, false, false}},  // the last frame keeps its time on screen
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "dt " << c.dt);
        TestEngine t(noScripts(), kScene);
        VideoPlayer& v = *t.object("/Screen").videoPlayer();
        t.run(2, c.dt);
        EXPECT_EQ(v.frame(), -1) << "not played yet";
        EXPECT_FALSE(v.isPlaying());
        v.play();
        EXPECT_TRUE(v.isPlaying());
        EXPECT_EQ(v.frame(), -1);
        EXPECT_EQ(v.frameCount(), 4u);
        // The leading 2 matches the two frames run before play().
        EXPECT_TRUE(t.trace.contains("2 video play Intro"));
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            t.run(1, c.dt);
            EXPECT_EQ(v.frame(), c.frames[i]) << "frame " << i;
            EXPECT_EQ(v.isPlaying(), c.playing[i]) << "frame " << i;
        }
    }
}

TEST(VideoPlayer, ChangingTheClipStopsAndResetsTheFrameIndex) {
    TestEngine t(noScripts(), kScene);
    VideoPlayer& v = *t.object("/Screen").videoPlayer();
    v.play();
    t.run(5, 0.05f);
    // The fifth frame is at 4 * 0.05 = 0.2 s, which is index 2 at 10 frames a second.
    ASSERT_EQ(v.frame(), 2);
    v.setClip(t.scene().assets().video("Ending"));
    EXPECT_EQ(v.clip()->name, "Ending");
    EXPECT_EQ(v.frame(), -1);
    EXPECT_FALSE(v.isPlaying());
    EXPECT_EQ(v.frameCount(), 90u);
    t.run(5, 0.05f);
    EXPECT_EQ(v.frame(), -1) << "a clip that is not played shows nothing";

    v.play();
    t.run(1, 0.05f);
    EXPECT_EQ(v.frame(), 0);
    t.run(1, 0.05f);
    // 0.05 s * 30 is 1.5, cut down to 1; the old clip's rate would still give 0.
    EXPECT_EQ(v.frame(), 1) << "30 frames a second";
}

TEST(VideoPlayer, RenderTextureIsHeldFromPlayUntilReleased) {
    TestEngine t(noScripts(), kScene);
    VideoPlayer& v = *t.object("/Screen").videoPlayer();
    EXPECT_TRUE(v.textureReleased()) << "no texture before the first play";
    v.play();
    EXPECT_FALSE(v.textureReleased());
    t.run(3, 0.05f);
    v.releaseTexture();
    EXPECT_TRUE(v.textureReleased());
    v.play();
    EXPECT_FALSE(v.textureReleased());
    t.run(1, 0.05f);
    EXPECT_EQ(v.frame(), 0) << "playing again starts from the first frame";
}

// A backend decoder that shows frames by the clock until it is told that its clip failed.
class FailingDecoder : public VideoDecoder {
public:
    explicit FailingDecoder(bool& fail) : fail_(fail) {}
    bool open(const VideoClip&) override { return true; }
    // The factor 10 matches the fps of the test's scene.
    std::int64_t seek(double seconds) override { return static_cast<std::int64_t>(seconds * 10); }
    void release() override {}
    bool failed() const override { return fail_; }

private:
    // A reference to the backend's flag, so that setting it later reaches a decoder that already
    // exists.
    bool& fail_;
};

class FailingVideo : public VideoBackend {
public:
    bool fail = false;
    std::unique_ptr<VideoDecoder> createDecoder() override { return std::make_unique<FailingDecoder>(fail); }
};

TEST(VideoPlayer, AClipWhoseDecoderFailsEndsAtOnceOnItsLastFrame) {
    const char* scene = R"({"name": "t", "assets": {"videos": {"Long": {"file": "clips/long.webm", "fps": 10, "frames": 100}}},
      "objects": [{"name": "Screen", "video": {"clip": "Long"}}]})";
    // Declared before the engine so that it is destroyed after it; the platform holds only a
    // pointer.
    FailingVideo video;
    Platform platform;
    platform.video = &video;
    TestEngine t(noScripts(), scene, 1080, 1920, platform);
    VideoPlayer& v = *t.object("/Screen").videoPlayer();
    v.play();
    t.run(3, 0.1f);
    EXPECT_EQ(v.frame(), 2);
    EXPECT_TRUE(v.isPlaying());
    video.fail = true;
    t.run(1, 0.1f);
    // The clock alone would give about frame 3; 99 is the last index of the 100 frames.
    EXPECT_EQ(v.frame(), 99);
    EXPECT_FALSE(v.isPlaying());
}
