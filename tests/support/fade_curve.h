// What a UI image's alpha should read frame by frame while cross-fades run on it at the
// tests' 60 frames a second: each fade a straight line from its first value, begun in a
// frame that still shows that value and arriving, exactly, a given number of frames later.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct FadeLeg {
    std::uint64_t begin;  // the frame whose scripts start the fade
    float from, to;
    int frames;  // frames after `begin` until `to` is reached (seconds * 60)
};

struct FadeReading {
    float alpha;
    bool fading;
};

// The reading in `frame` of an image that shows `before` until the first leg begins; each
// leg replaces the one before it from its own first frame.
inline FadeReading expectedFade(const std::vector<FadeLeg>& legs, float before, std::uint64_t frame) {
    FadeReading r{before, false};
    for (const FadeLeg& l : legs) {
        if (frame < l.begin) break;
        const auto n = static_cast<int>(frame - l.begin);
        if (n >= l.frames)
            r = {l.to, false};
        else
            r = {l.from + (l.to - l.from) * static_cast<float>(n) / static_cast<float>(l.frames), true};
    }
    return r;
}

// Within float rounding of the line while a fade runs; the end value exactly once it is over.
inline ::testing::AssertionResult readsAsFade(float alpha, bool fading, FadeReading want) {
    const bool close = want.fading ? std::fabs(alpha - want.alpha) <= 1e-5f : alpha == want.alpha;
    if (close && fading == want.fading) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "alpha " << alpha << (fading ? " (fading)" : " (still)") << ", expected "
                                         << want.alpha << (want.fading ? " (fading)" : " (still)");
}

}  // namespace testsupport
