// The game's sixteen clips: each recipe renders a usable clip, and the scene's sound entries
// and the recipes name the same clips (that the build wrote each as rendered:
// tests/desktop/wav_test.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>

#include "engine/scene_file.h"
#include "tests/support/paths.h"
#include "tests/support/recipes.h"
#include "sound/sfx.h"

namespace {

double dbfs(double v) { return 20.0 * std::log10(std::max(v, 1e-12)); }

using testsupport::Clip;

TEST_P(Clip, IsShortLoudEnoughAndStartsAndEndsInSilence) {
    const sfx::Recipe& r = GetParam();
    const std::vector<std::int16_t> pcm = sfx::render(r);
    ASSERT_EQ(pcm.size(), std::size_t(std::lround(r.seconds * sfx::kSampleRate)));
    EXPECT_GE(r.seconds, 0.05f);
    EXPECT_LE(r.seconds, 1.2f);

    double peak = 0, sum = 0;
    for (std::int16_t s : pcm) {
        peak = std::max(peak, std::fabs(s / 32768.0));
        sum += (s / 32768.0) * (s / 32768.0);
    }
    EXPECT_GE(dbfs(peak), -6.0);
    EXPECT_LE(dbfs(peak), -1.0);
    // More than a lone spike: there is a body of sound.
    EXPECT_GT(dbfs(std::sqrt(sum / pcm.size())), -35.0);

    // No click at either edge: the first and last few samples are close to zero.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_LE(std::abs(pcm[i]), 328) << "sample " << i;
        EXPECT_LE(std::abs(pcm[pcm.size() - 1 - i]), 328) << "sample " << pcm.size() - 1 - i;
    }
    // And the sound has died away by then rather than being faded off mid-note.
    double tail = 0;
    for (std::size_t i = pcm.size() - sfx::kSampleRate / 50; i < pcm.size(); ++i) tail = std::max(tail, std::fabs(pcm[i] / 32768.0));
    EXPECT_LT(dbfs(tail), -40.0) << "loudest of the last 20 ms";
}

TEST_P(Clip, RendersTheSameEveryTime) {
    EXPECT_EQ(sfx::render(GetParam()), sfx::render(GetParam()));
}

INSTANTIATE_FOR_EVERY_RECIPE(Clip);

TEST(SceneSounds, AreExactlyTheRecipesEachInItsOwnFile) {
    const engine::SceneDocument doc = engine::readSceneFile(testsupport::roomPath());
    std::set<std::string> inScene, recipes;
    for (const auto& [name, clip] : doc.assets->sounds()) {
        inScene.insert(name);
        EXPECT_EQ(clip->file, "sound/" + name + ".wav");
    }
    for (const sfx::Recipe& r : sfx::recipes()) recipes.insert(r.name);
    EXPECT_EQ(recipes.size(), sfx::recipes().size()) << "a recipe name is used twice";
    EXPECT_EQ(inScene, recipes);
    EXPECT_EQ(recipes.size(), 16u);
}

}  // namespace
