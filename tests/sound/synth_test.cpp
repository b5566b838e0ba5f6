// The synthesiser's building blocks and the WAV files it writes (read back by the desktop's
// reader in tests/desktop/wav_test.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "sound/sfx.h"

using sfx::Filter;
using sfx::kSampleRate;
using sfx::Layer;
using sfx::Wave;

namespace {

// Counts steps from below zero to zero or above, one per cycle of a plain wave, so over one second
// the count is the frequency in Hz.
int upwardCrossings(const std::vector<float>& s, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    // Clamping lets the default SIZE_MAX mean the end of the signal.
    to = std::min(to, s.size());
    int n = 0;
    // Starts at 1 at the earliest because each step looks back one sample. A wave that begins at
    // zero therefore has its first rise uncounted, which the tolerances of the callers absorb.
    for (std::size_t i = std::max<std::size_t>(from, 1); i < to; ++i)
        if (s[i - 1] < 0 && s[i] >= 0) ++n;
    return n;
}

// Root mean square from a given sample to the end. from must be below the size, or the division
// has no samples to count.
float rms(const std::vector<float>& s, std::size_t from = 0) {
    double sum = 0;
    for (std::size_t i = from; i < s.size(); ++i) sum += double(s[i]) * s[i];
    return float(std::sqrt(sum / double(s.size() - from)));
}

std::vector<float> sineWave(float freq, int frames) {
    Layer l{.wave = Wave::Sine, .freq = freq};
    return sfx::oscillator(l, frames);
}

}  // namespace

TEST(Oscillator, EveryWaveRunsAtItsFrequencyWithinUnitRange) {
    for (Wave w : {Wave::Sine, Wave::Square, Wave::Saw, Wave::Triangle}) {
        SCOPED_TRACE(int(w));
        Layer l{.wave = w, .freq = 441};
        // kSampleRate frames are one second, so the crossings should equal the 441 Hz asked for.
        std::vector<float> s = sfx::oscillator(l, kSampleRate);
        EXPECT_NEAR(upwardCrossings(s), 441, 2);
        for (float v : s) ASSERT_LE(std::fabs(v), 1.3f);  // polyBLEP may overshoot a little
        EXPECT_NEAR(s[0], 0.0f, 0.05f) << "starts at zero, so that layers start without a click";
    }
}

TEST(Oscillator, SweepsExponentiallyFromFreqToFreqEnd) {
    Layer l{.wave = Wave::Sine, .freq = 200, .freqEnd = 800};
    std::vector<float> s = sfx::oscillator(l, kSampleRate);
    const std::size_t tenth = s.size() / 10;
    // Each stretch lasts a tenth of a second, so a count of 21.5 stands for a mean of 215 Hz. The
    // sweep follows 200 * 4^t, which spends longer near the low end than a straight line would.
    int first = upwardCrossings(s, 0, tenth), last = upwardCrossings(s, s.size() - tenth);
    // Mean frequency over the first and last tenth of a 200 -> 800 Hz exponential sweep.
    EXPECT_NEAR(first, 21.5, 2);
    EXPECT_NEAR(last, 74.5, 2);
}

TEST(Oscillator, NoiseIsSeededAndZeroMean) {
    Layer a{.wave = Wave::Noise, .freq = 0, .seed = 7};
    Layer b = a;
    b.seed = 8;
    std::vector<float> sa = sfx::oscillator(a, 20000), sa2 = sfx::oscillator(a, 20000), sb = sfx::oscillator(b, 20000);
    EXPECT_EQ(sa, sa2);
    EXPECT_NE(sa, sb);
    double mean = 0;
    for (float v : sa) {
        ASSERT_LE(std::fabs(v), 1.0f);
        mean += v;
    }
    // The mean of 20000 uniform samples strays by about 0.004, so 0.02 leaves ample room, and the
    // fixed seed makes the result repeatable.
    EXPECT_NEAR(mean / sa.size(), 0.0, 0.02);
    // A uniform spread over [-1, 1] has a mean square of 1/3, so an rms of about 0.577.
    EXPECT_NEAR(rms(sa), 1.0 / std::sqrt(3.0), 0.02) << "uniform in [-1, 1]";
}

TEST(Envelope, RisesDecaysToSustainAndReleasesToZero) {
    // Over 100 ms the attack ends at 10 ms, the decay at 30 ms, and the release fills the last 30
    // ms, from 70 ms on. The probes below sit within or at the edges of these stretches.
    const sfx::Envelope e{.attack = 0.01f, .decay = 0.02f, .sustain = 0.5f, .release = 0.03f};
    const int frames = kSampleRate / 10;  // 100 ms
    std::vector<float> g = sfx::envelope(e, frames);
    auto at = [&](float seconds) { return g[std::size_t(seconds * kSampleRate)]; };
    EXPECT_FLOAT_EQ(g[0], 0.0f);
    EXPECT_NEAR(at(0.005f), 0.5f, 0.01f);
    EXPECT_NEAR(at(0.01f), 1.0f, 0.01f);
    EXPECT_GT(at(0.015f), 0.5f);
    EXPECT_LT(at(0.015f), 0.9f);
    EXPECT_NEAR(at(0.03f), 0.5f, 0.005f);
    EXPECT_NEAR(at(0.069f), 0.5f, 0.005f);
    // Halfway through, the level is a quarter of the sustain, not half: 0.5 * 0.25 = 0.125, so the
    // release is curved.
    EXPECT_NEAR(at(0.085f), 0.5f * 0.25f, 0.01f) << "halfway through the release";
    EXPECT_NEAR(g.back(), 0.0f, 0.001f);
}

TEST(Filter, PassesAndStopsTheRightFrequencies) {
    struct Case {
        const char* what;
        Filter filter;
        float tone;
        float minGain, maxGain;
    };
    // The low and high pass are tried a factor of ten either side of their 1000 Hz cutoff, the
    // band pass at its centre and a factor of four either side.
    const Case cases[] = {
        {"low pass keeps lows", {Filter::Kind::LowPass, 1000}, 100, 0.95f, 1.01f},
        {"low pass cuts highs", {Filter::Kind::LowPass, 1000}, 10000, 0.0f, 0.15f},
        {"high pass cuts lows", {Filter::Kind::HighPass, 1000}, 100, 0.0f, 0.15f},
        {"high pass keeps highs", {Filter::Kind::HighPass, 1000}, 10000, 0.9f, 1.01f},
        {"band pass keeps its centre", {Filter::Kind::BandPass, 2000, 0, 10}, 2000, 0.95f, 1.01f},
        {"band pass cuts below", {Filter::Kind::BandPass, 2000, 0, 10}, 500, 0.0f, 0.05f},
        {"band pass cuts above", {Filter::Kind::BandPass, 2000, 0, 10}, 8000, 0.0f, 0.05f},
    };
    for (const Case& c : cases) {
        std::vector<float> s = sineWave(c.tone, kSampleRate / 5);
        // Taken before filtering, because applyFilter overwrites the samples, and over the same
        // half, so that the ratio is the filter's gain alone.
        const float before = rms(s, s.size() / 2);
        sfx::applyFilter(s, c.filter);
        // Measured over the second half, after the filter has settled.
        const float gain = rms(s, s.size() / 2) / before;
        EXPECT_GE(gain, c.minGain) << c.what;
        EXPECT_LE(gain, c.maxGain) << c.what;
    }
}

// The 3000 Hz tone lies above the cutoff at the start (200) and below it at the end (15000), so it
// must grow louder.
TEST(Filter, SweptLowPassOpensOverTheLayer) {
    std::vector<float> s = sineWave(3000, kSampleRate);
    sfx::applyFilter(s, {Filter::Kind::LowPass, 200, 15000});
    // Both stretches are 4000 samples long; the head skips the first 2000.
    std::vector<float> head(s.begin() + 2000, s.begin() + 6000), tail(s.end() - 4000, s.end());
    EXPECT_GT(rms(tail), 5 * rms(head));
}

TEST(Delay, EchoesAfterItsTimeAndFeedsBack) {
    std::vector<float> s(kSampleRate / 2, 0.0f);
    // With a single 1 as input, the output shows each echo's gain directly: the first is the mix,
    // 0.4, and each later one is the one before times the feedback, 0.2 and then 0.1.
    s[0] = 1.0f;
    sfx::applyDelay(s, {.seconds = 0.1f, .feedback = 0.5f, .mix = 0.4f});
    const std::size_t d = kSampleRate / 10;
    EXPECT_FLOAT_EQ(s[0], 1.0f);
    EXPECT_FLOAT_EQ(s[d], 0.4f);
    EXPECT_FLOAT_EQ(s[2 * d], 0.2f);
    EXPECT_FLOAT_EQ(s[3 * d], 0.1f);
    EXPECT_FLOAT_EQ(s[d - 1] + s[d + 1] + s[2 * d - 1], 0.0f);
}

TEST(Fades, BringBothEndsToZero) {
    // On a signal of ones the output is the fade gain itself; sample 500 lies between the two
    // fades and must stay untouched.
    std::vector<float> s(1000, 1.0f);
    sfx::applyFades(s, 0.001f, 0.004f);
    EXPECT_FLOAT_EQ(s[0], 0.0f);
    EXPECT_LT(s.back(), 0.001f);
    EXPECT_LT(s[10], s[30]);
    EXPECT_FLOAT_EQ(s[500], 1.0f);
}

TEST(Layer, GainIsTheLayersPeakAndItsTailFadesOut) {
    // A narrow band pass on noise changes its level greatly, so a peak of 0.3 shows that the gain
    // sets the level after filtering.
    Layer l{.wave = Wave::Noise, .length = 0.05f, .freq = 0, .gain = 0.3f,
            .env = {.attack = 0.0005f, .decay = 0.002f, .sustain = 0, .release = 0.004f},
            .filters = {{Filter::Kind::BandPass, 2000, 0, 40}}, .seed = 3};
    std::vector<float> s = sfx::renderLayer(l);
    ASSERT_EQ(s.size(), std::size_t(0.05 * kSampleRate + 0.5));
    float peak = 0;
    for (float v : s) peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.3f, 1e-5f);
    EXPECT_LT(std::fabs(s.back()), 1e-3f) << "a ringing filter is faded, not cut";
}

TEST(Wav, HeaderIsCanonicalPcm) {
    const std::int16_t samples[] = {1, -2, 300, -32768, 32767, 0};
    std::vector<std::uint8_t> b = sfx::encodeWav(samples, 22050, 2);
    ASSERT_EQ(b.size(), 44u + sizeof samples);
    // The top byte is widened to unsigned before the shift, since shifting it by 24 as an int
    // could reach the sign bit.
    auto u32 = [&](int at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24; };
    auto u16 = [&](int at) { return b[at] | b[at + 1] << 8; };
    EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
    // The RIFF size leaves out the first 8 bytes: 44 + 12 - 8 = 48 here.
    EXPECT_EQ(u32(4), 36u + sizeof samples);
    EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(u32(16), 16u);
    EXPECT_EQ(u16(20), 1);       // PCM
    EXPECT_EQ(u16(22), 2);       // channels
    EXPECT_EQ(u32(24), 22050u);  // rate
    // Bytes per second: two channels of 2 bytes make 4 per frame.
    EXPECT_EQ(u32(28), 22050u * 4);
    EXPECT_EQ(u16(32), 4);   // block align
    EXPECT_EQ(u16(34), 16);  // bits
    EXPECT_EQ(std::memcmp(b.data() + 36, "data", 4), 0);
    EXPECT_EQ(u32(40), sizeof samples);
    // Offset 6 is the low byte of the fourth sample, -32768 (0x8000); the 300 sits in the two
    // bytes before it.
    EXPECT_EQ(b[44 + 6], 0x00);  // 300 = 0x012C, little-endian
    EXPECT_EQ(b[44 + 4], 0x2C);
    EXPECT_EQ(b[44 + 5], 0x01);
}
