// The desktop's WAV reader on what the synthesiser writes: files of every rate and channel
// count read back unchanged, and so does each clip the build wrote.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/mixer.h"
#include "sound/sfx.h"
#include "tests/support/paths.h"
#include "tests/support/recipes.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(Wav, WrittenFilesReadBackUnchanged) {
    const testsupport::TempDir dir;
    struct Case {
        int rate, channels;
        std::vector<std::int16_t> samples;
    };
    // The second case holds both 16-bit extremes and small values of either sign, in stereo. The
    // third has no samples at all, which must read as a valid empty clip and not as an error.
    const Case cases[] = {
        {44100, 1, sfx::render(*sfx::recipe("pwcode"))},
        {22050, 2, {0, 1, -1, 32767, -32768, 1234, -4321, 7}},
        {8000, 1, {}},
    };
    for (const Case& c : cases) {
        // Every case writes to the same path, so a write must fully replace the file of the case
        // before.
        const std::string path = dir.path("clip.wav");
        ASSERT_TRUE(sfx::writeWav(path, c.samples, c.rate, c.channels));
        std::string error;
        std::optional<desktop::Pcm> pcm = desktop::readWavFile(path, &error);
        ASSERT_TRUE(pcm) << error;
        EXPECT_EQ(pcm->sampleRate, c.rate);
        EXPECT_EQ(pcm->channels, c.channels);
        EXPECT_EQ(pcm->samples, c.samples);
    }
}

using testsupport::Clip;

TEST_P(Clip, TheBuildWroteItAsRendered) {
    const sfx::Recipe& r = GetParam();
    const std::string path = testsupport::soundDir() + "/" + r.name + ".wav";
    std::string error;
    std::optional<desktop::Pcm> pcm = desktop::readWavFile(path, &error);
    ASSERT_TRUE(pcm) << error;
    EXPECT_EQ(pcm->sampleRate, sfx::kSampleRate);
    EXPECT_EQ(pcm->channels, 1);
    // Rendering again and comparing sample by sample needs a render that gives the same result
    // each time, and it fails when the built file is older than a changed recipe.
    EXPECT_EQ(pcm->samples, sfx::render(r));
    // The clip is mono, so its sample count is also its frame count.
    const double seconds = double(pcm->samples.size()) / pcm->sampleRate;
    std::printf("  %-15s %.3f s\n", r.name.c_str(), seconds);
    RecordProperty("seconds", std::to_string(seconds));
}

INSTANTIATE_FOR_EVERY_RECIPE(Clip);

}  // namespace
