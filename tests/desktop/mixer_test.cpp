// The desktop mixer: voices overlap and play to their ends, the oldest gives way when all
// are busy, levels sum and clip softly, clips are resampled, and the engine's sound
// output plays the built clips through it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <numeric>
#include <thread>

#include "engine/scene_file.h"
#include "platform/desktop/mixer.h"
#include "tests/support/paths.h"
#include "sound/sfx.h"

using desktop::Mixer;
using desktop::Pcm;
using Samples = std::vector<std::int16_t>;

namespace {

// Every sample has the same value, so a mixed level tells which clips are sounding at that frame:
// 1100 can only be 1000 plus 100. At the default rate no resampling happens in a 44100 Hz mixer.
Pcm constant(std::size_t frames, std::int16_t value, int rate = 44100) {
    return {rate, 1, Samples(frames, value)};
}

// Returns what mix wrote, frames times channels interleaved samples. Since the buffer starts out
// non-zero, a silent stretch compares equal to zeros only if mix really wrote them.
Samples mixFrames(Mixer& m, int frames) {
    Samples out(std::size_t(frames * m.channels()), std::int16_t(12345));  // garbage to overwrite
    m.mix(out.data(), frames);
    return out;
}

Samples repeat(std::int16_t value, std::size_t n) { return Samples(n, value); }

Samples concat(std::initializer_list<Samples> parts) {
    Samples all;
    for (const Samples& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

class MonoMixer : public ::testing::Test {
protected:
    // The voice count is a parameter so that a derived fixture can make a mixer small enough to
    // run out of voices.
    explicit MonoMixer(int voices = Mixer::kDefaultVoices) : mixer(44100, 1, voices) {}
    // A failed ASSERT returns from this helper only; the test that called it goes on, with the
    // failure recorded.
    void load(const std::string& name, const Pcm& pcm) { ASSERT_TRUE(mixer.load(name, pcm)) << mixer.lastError(); }
    Mixer mixer;
};

TEST_F(MonoMixer, IsSilentWithNothingPlaying) {
    EXPECT_EQ(mixFrames(mixer, 300), repeat(0, 300));
}

TEST_F(MonoMixer, ClipsPlayedTogetherSumAndEachLastsItsOwnLength) {
    load("long", constant(100, 1000));
    load("short", constant(50, 100));
    mixer.play("long");
    mixer.play("short");
    // Frames 0 to 49 hold both clips (1000 + 100), 50 to 99 the long one alone, and the last 20
    // neither.
    EXPECT_EQ(mixFrames(mixer, 120), concat({repeat(1100, 50), repeat(1000, 50), repeat(0, 20)}));
}

TEST_F(MonoMixer, AClipPlaysToItsEndAcrossManySmallMixes) {
    Pcm ramp{44100, 1, Samples(1000)};
    // The ramp counts 1 to 1000, so no sample equals silence, and one lost or repeated where two
    // mixes meet would shift all that follow.
    std::iota(ramp.samples.begin(), ramp.samples.end(), std::int16_t(1));
    load("ramp", ramp);
    mixer.play("ramp");
    Samples heard;
    // 150 mixes of 7 frames make 1050, past the clip's 1000. As 142 mixes cover 994 frames, the
    // clip ends 6 frames into the 143rd, in the middle of a buffer.
    for (int i = 0; i < 150; ++i) {
        Samples part = mixFrames(mixer, 7);
        heard.insert(heard.end(), part.begin(), part.end());
    }
    Samples expected = ramp.samples;
    expected.resize(heard.size(), 0);
    EXPECT_EQ(heard, expected);
}

TEST_F(MonoMixer, PlayingAClipAgainDoesNotCutTheOneStillSounding) {
    Pcm ramp{44100, 1, Samples(600)};
    // Counting from 0 makes each sample equal to its own frame number, so a voice's level is its
    // position in the clip.
    std::iota(ramp.samples.begin(), ramp.samples.end(), std::int16_t(0));
    load("ramp", ramp);
    mixer.play("ramp");
    Samples first = mixFrames(mixer, 200);
    mixer.play("ramp");
    Samples rest = mixFrames(mixer, 600);
    for (int i = 0; i < 600; ++i) {
        // The first voice is 200 frames ahead and falls silent when it reaches 600; the second
        // starts at 0. Frame 100 gives 300 + 100 = 400, frame 450 gives 450 alone.
        int expected = (i + 200 < 600 ? i + 200 : 0) + i;
        ASSERT_EQ(rest[i], expected) << "frame " << i;
    }
    EXPECT_EQ(first[199], 199);
}

TEST_F(MonoMixer, UnknownAndEmptyClipsPlayNothing) {
    // A clip without samples still loads successfully; playing it just adds nothing to the mix.
    load("empty", Pcm{44100, 1, {}});
    mixer.play("empty");
    mixer.play("nothing by this name");
    EXPECT_FALSE(mixer.has("nothing by this name"));
    EXPECT_EQ(mixFrames(mixer, 64), repeat(0, 64));
}

TEST_F(MonoMixer, ReloadingANameChangesLaterPlaysOnly) {
    load("c", constant(100, 500));
    mixer.play("c");
    mixFrames(mixer, 10);
    load("c", constant(100, 20));
    mixer.play("c");
    Samples out = mixFrames(mixer, 100);
    // Ten of the first clip's 100 frames are already mixed, so its remaining 90 sound here at the
    // old level under the new clip: 500 + 20 up to frame 89, then 20 alone. The sounding voice has
    // to keep the old samples after the name is replaced.
    EXPECT_EQ(out[0], 520);
    EXPECT_EQ(out[89], 520);
    EXPECT_EQ(out[90], 20);
}

class TwoVoiceMixer : public MonoMixer {
protected:
    // The levels 1000, 100 and 10 make each pair's sum unique, so one number shows which two clips
    // survived: a and b give 1100, b and c 110, a and c 1010.
    TwoVoiceMixer() : MonoMixer(2) {
        load("a", constant(1000, 1000));
        load("b", constant(1000, 100));
        load("c", constant(1000, 10));
    }
};

TEST_F(TwoVoiceMixer, AThirdClipEndsTheOldestWhenStartedTogether) {
    mixer.play("a");
    mixer.play("b");
    mixer.play("c");
    // Nothing is mixed between the plays, so all three clips stand at frame 0 and only the order
    // of the play calls can tell which is oldest. 110 means a was dropped.
    EXPECT_EQ(mixFrames(mixer, 20), repeat(110, 20));
}

TEST_F(TwoVoiceMixer, AThirdClipEndsTheOldestStartedEarlier) {
    mixer.play("b");
    mixFrames(mixer, 10);
    mixer.play("a");
    mixFrames(mixer, 10);
    mixer.play("c");
    // Here b is the oldest, although a was loaded first, so b gives way and a and c remain.
    EXPECT_EQ(mixFrames(mixer, 20), repeat(1010, 20));
}

TEST_F(TwoVoiceMixer, AVoiceThatEndedIsFreeAgain) {
    load("blip", constant(5, 1));
    mixer.play("a");
    mixer.play("blip");
    // Ten frames outlast the five-frame blip. If b replaced the oldest voice instead of using the
    // free one, a would vanish and the level would be 100.
    mixFrames(mixer, 10);
    mixer.play("b");
    EXPECT_EQ(mixFrames(mixer, 10), repeat(1100, 10)) << "b took the blip's voice, not a's";
}

TEST(MixerLevels, LoudSumsBendBelowFullScaleInsteadOfWrapping) {
    Mixer mixer(44100, 1, 8);
    ASSERT_TRUE(mixer.load("loud", constant(10, 20000)));
    ASSERT_TRUE(mixer.load("low", constant(10, -20000)));
    int previous = 0;
    for (int voices = 1; voices <= 6; ++voices) {
        // Clips and mixes are both 10 frames long, so the voices of the round before have ended
        // and each level comes from this round's clips alone. Six at most stay within the eight
        // voices, so none is cut off.
        for (int i = 0; i < voices; ++i) mixer.play("loud");
        int level = mixFrames(mixer, 10)[0];
        if (voices == 1) {
            EXPECT_EQ(level, 20000) << "quiet enough to pass unchanged";
        } else if (voices == 2) {
            // The plain sum is 40000, beyond the 16-bit maximum of 32767; wrapped around it would
            // come out as -25536.
            EXPECT_GT(level, 30000) << "past the knee, still louder than one";
        }
        // Equal levels pass, because close to full scale two different sums can round to the same
        // sample.
        EXPECT_GE(level, previous) << voices << " voices";
        previous = level;
    }
    EXPECT_GT(previous, 32700);
    for (int i = 0; i < 6; ++i) mixer.play("low");
    EXPECT_NEAR(mixFrames(mixer, 10)[0], -previous, 1) << "symmetric";
}

TEST(MixerChannels, MonoAndStereoClipsMeetTheOutputLayout) {
    Mixer stereo(44100, 2), mono(44100, 1);
    const Pcm monoClip{44100, 1, {100, 200}};
    // Samples are interleaved, left then right, so this clip is two frames: (1000, -1000) and
    // (3000, 1000).
    const Pcm stereoClip{44100, 2, {1000, -1000, 3000, 1000}};
    for (Mixer* m : {&stereo, &mono}) {
        ASSERT_TRUE(m->load("m", monoClip));
        ASSERT_TRUE(m->load("s", stereoClip));
    }
    stereo.play("m");
    // Each mono sample goes to both channels at full level, not halved.
    EXPECT_EQ(mixFrames(stereo, 3), (Samples{100, 100, 200, 200, 0, 0}));
    stereo.play("s");
    EXPECT_EQ(mixFrames(stereo, 3), (Samples{1000, -1000, 3000, 1000, 0, 0}));
    mono.play("s");
    // Stereo becomes mono by averaging the channels: (1000 - 1000) / 2 = 0 and (3000 + 1000) / 2 =
    // 2000.
    EXPECT_EQ(mixFrames(mono, 3), (Samples{0, 2000, 0}));
}

TEST(MixerResampling, ClipsAreStretchedLinearlyToTheOutputRate) {
    struct Case {
        int rate;
        Samples in, out;
    };
    // At half the output rate, midpoints are filled in and the clip stops at its last input
    // sample, so 4 samples become 7, not 8. At double the rate every second sample is taken.
    const Case cases[] = {
        {22050, {0, 1000, 2000, 3000}, {0, 500, 1000, 1500, 2000, 2500, 3000}},
        {88200, {0, 100, 200, 300, 400, 500, 600}, {0, 200, 400, 600}},
        {44100, {5, 6, 7}, {5, 6, 7}},
    };
    for (const Case& c : cases) {
        Mixer m(44100, 1);
        ASSERT_TRUE(m.load("x", Pcm{c.rate, 1, c.in}));
        m.play("x");
        // Two frames more than expected show that the clip goes silent after its last sample
        // instead of holding it.
        Samples out = mixFrames(m, int(c.out.size()) + 2);
        Samples expected = c.out;
        expected.resize(out.size(), 0);
        EXPECT_EQ(out, expected) << c.rate << " Hz";
    }
    Mixer m(44100, 1);
    ASSERT_TRUE(m.load("long", constant(48000, 1, 48000)));
    m.play("long");
    // Over this length a small error in the step would move the end. Output frame 44099 reads at
    // about 47998.9, still inside the clip; frame 44100 reads at 48000, just past it.
    Samples out = mixFrames(m, 44110);
    EXPECT_EQ(out[44099], 1);
    EXPECT_EQ(out[44100], 0) << "one second at 48 kHz lasts one second at 44.1 kHz";
}

TEST(MixerThreads, PlaysFromAnotherThreadAllSound) {
    // 200 one-frame blips from a second thread while this one mixes: every blip sounds
    // once. Run under the sanitizers this also looks for a data race.
    Mixer mixer(44100, 1, 256);
    // With 256 voices for 200 blips, none has to give way even if every play comes before the
    // first mix.
    ASSERT_TRUE(mixer.load("blip", constant(1, 3)));
    std::thread frameThread([&] {
        for (int i = 0; i < 200; ++i) {
            mixer.play("blip");
            if (i % 10 == 0) std::this_thread::yield();
        }
    });
    long total = 0;
    auto drain = [&] {
        for (std::int16_t s : mixFrames(mixer, 16)) total += s;
    };
    for (int i = 0; i < 200; ++i) drain();
    frameThread.join();
    // The loop may finish before the other thread does. After the join no more plays can come, so
    // one last mix collects whatever is still waiting.
    drain();
    // 200 blips of level 3 make 600; a lost blip lowers the total and one heard twice raises it.
    EXPECT_EQ(total, 600);
}

TEST(WavDecoding, ReadsChunksInAnyOrderAndRejectsWhatItCannotPlay) {
    // Builds a small WAV file in memory. The arguments let each bad case spoil one property while
    // the rest stays consistent.
    auto wav = [](std::uint16_t format, std::uint16_t channels, std::uint16_t bits, bool withData = true) {
        std::vector<std::uint8_t> b;
        auto tag = [&](const char* t) {
            for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(t[i]));
        };
        auto u16 = [&](unsigned v) { b.push_back(v & 0xFF), b.push_back((v >> 8) & 0xFF); };
        auto u32 = [&](unsigned v) { u16(v & 0xFFFF), u16(v >> 16); };
        tag("RIFF");
        // Only a placeholder: the size is written over these four bytes once the whole file is
        // built.
        u32(0);
        tag("WAVE");
        tag("LIST");  // an odd-sized chunk before the format, padded to even
        // The size counts the three letters but not the padding byte after them. A reader that
        // skips only 3 bytes lands on the padding and misses the format chunk.
        u32(3);
        b.insert(b.end(), {'a', 'b', 'c', 0});
        tag("fmt ");
        u32(16);
        u16(format), u16(channels), u32(8000), u32(8000 * channels * bits / 8), u16(channels * bits / 8), u16(bits);
        if (withData) {
            tag("data");
            u32(4);
            u16(0x1234), u16(0xFFFE);
        }
        // The RIFF size leaves out the 8 bytes of the tag and of the size field itself.
        std::uint32_t riff = std::uint32_t(b.size() - 8);
        std::memcpy(b.data() + 4, &riff, 4);
        return b;
    };
    std::optional<Pcm> good = desktop::decodeWav(wav(1, 1, 16));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->sampleRate, 8000);
    EXPECT_EQ(good->samples, (Samples{0x1234, -2}));

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* says;
    };
    std::vector<std::uint8_t> truncated = wav(1, 1, 16);
    // The data chunk still declares 4 bytes, but only 3 are left.
    truncated.pop_back();
    const Case bad[] = {
        {"empty", {}, "not a RIFF WAVE"},
        {"not RIFF", std::vector<std::uint8_t>(64, 'x'), "not a RIFF WAVE"},
        {"8-bit", wav(1, 1, 8), "8-bit"},
        {"float", wav(3, 1, 32), "not PCM"},
        {"three channels", wav(1, 3, 16), "3 channels"},
        {"no data", wav(1, 2, 16, false), "no data chunk"},
        {"truncated", truncated, "past the end"},
    };
    for (const Case& c : bad) {
        std::string error;
        EXPECT_FALSE(desktop::decodeWav(c.bytes, &error)) << c.what;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
    }
}

TEST(MixerAudio, PlaysTheRoomsBuiltClipsByName) {
    const engine::SceneDocument doc = engine::readSceneFile(testsupport::roomPath());
    Mixer mixer(44100, 1);
    desktop::MixerAudio audio(mixer);
    // The files are "sound/<Clip>.wav", relative to the build tree the sounds were made in.
    const std::string root = std::filesystem::path(testsupport::soundDir()).parent_path().string();
    EXPECT_EQ(audio.loadAll(*doc.assets, root), std::vector<std::string>{});
    for (const auto& [name, clip] : doc.assets->sounds()) EXPECT_TRUE(mixer.has(name)) << name;

    engine::AudioOutput& output = audio;
    output.play(*doc.assets->sound("getitem"));
    // The expected samples are rendered afresh from the recipe, so this holds only if the mixer
    // passes a lone clip through without changing rate or level.
    const Samples expected = sfx::render(*sfx::recipe("getitem"));
    Samples heard = mixFrames(mixer, int(expected.size()) + 100);
    EXPECT_EQ(Samples(heard.begin(), heard.begin() + expected.size()), expected);
    EXPECT_EQ(Samples(heard.begin() + expected.size(), heard.end()), repeat(0, 100));
}

TEST(MixerAudio, SaysWhichFilesCouldNotBeLoaded) {
    engine::AssetLibrary assets;
    assets.addSound("missing")->file = "sound/missing.wav";
    assets.addSound("silent");  // no file: nothing to load, nothing to report
    Mixer mixer(44100, 1);
    desktop::MixerAudio audio(mixer);
    std::vector<std::string> problems = audio.loadAll(assets, "/nonexistent");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("/nonexistent/sound/missing.wav"), std::string::npos) << problems[0];
    // This clip was never loaded into the mixer, so playing it must leave the output silent.
    audio.play(*assets.sound("silent"));
    EXPECT_EQ(mixFrames(mixer, 8), repeat(0, 8));
}

}  // namespace
