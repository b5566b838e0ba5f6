/*
 * Turns 16-bit WAV bytes into float clips at the output's rate and layout, then sums the clips
 * being played into 16-bit blocks. Decoding, layout conversion and resampling all happen while
 * loading, so mixing is left with copying positions and adding samples. A play request looks up
 * its clip by name and passes a bare pointer through the ring; the next mix() drains the ring into
 * voices before it produces sound. Voices keep their position between mix() calls, so a clip may
 * span many of them. A sound has to be loaded before it is played, as unknown names are dropped.
 */
#include "platform/desktop/mixer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace desktop {

namespace {

// Sizes scratch_, so mix() splits longer requests: 600 frames become blocks of 256, 256 and 88.
constexpr int kBlockFrames = 256;

std::uint32_t readU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t readU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
bool tagIs(const std::uint8_t* p, const char* tag) { return std::equal(p, p + 4, tag); }

// Returns the empty result itself, so a caller can record the message and leave in one statement.
std::optional<Pcm> fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return std::nullopt;
}

// Identity up to the knee, then bends smoothly towards full scale: sums of a few loud
// clips flatten instead of wrapping around or cracking at the rails.
float softClip(float x) {
    constexpr float kKnee = 0.75f;
    float a = std::fabs(x);
    if (a <= kKnee) return x;
    // The curve's slope is 1 at the knee, so the two parts join without a corner. An input of 1.0
    // gives 0.75 + 0.25 * tanh(1), about 0.94.
    float bent = kKnee + (1.0f - kKnee) * std::tanh((a - kKnee) / (1.0f - kKnee));
    return std::copysign(bent, x);
}

}  // namespace

// Walks the chunks from byte 12, after the RIFF header, and skips those it doesn't know. The
// samples are converted only after the walk, so the format and data chunks may come in either
// order.
std::optional<Pcm> decodeWav(std::span<const std::uint8_t> bytes, std::string* error) {
    if (bytes.size() < 12 || !tagIs(bytes.data(), "RIFF") || !tagIs(bytes.data() + 8, "WAVE"))
        return fail(error, "not a RIFF WAVE file");
    bool haveFormat = false;
    int channels = 0, rate = 0;
    std::span<const std::uint8_t> data;
    bool haveData = false;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::uint8_t* chunk = bytes.data() + at;
        const std::size_t size = readU32(chunk + 4);
        const std::size_t body = at + 8;
        // The loop condition guarantees body <= bytes.size(), so this subtraction cannot wrap,
        // whereas adding size to body first could where std::size_t is 32 bits wide.
        if (size > bytes.size() - body) return fail(error, "chunk runs past the end of the file");
        if (tagIs(chunk, "fmt ")) {
            if (size < 16) return fail(error, "format chunk too short");
            const std::uint8_t* f = chunk + 8;
            std::uint16_t format = readU16(f);
            // The sub-format's first two bytes sit at offset 24, hence the need for 26 bytes. A
            // shorter extensible chunk keeps 0xFFFE and is refused below.
            if (format == 0xFFFE && size >= 26) format = readU16(f + 24);  // extensible: its sub-format
            channels = readU16(f + 2);
            rate = static_cast<int>(readU32(f + 4));
            const int blockAlign = readU16(f + 12), bits = readU16(f + 14);
            if (format != 1) return fail(error, "not PCM (format " + std::to_string(format) + ")");
            if (bits != 16) return fail(error, std::to_string(bits) + "-bit samples; only 16-bit is supported");
            if (channels != 1 && channels != 2)
                return fail(error, std::to_string(channels) + " channels; only mono and stereo are supported");
            // A stored rate above the range of int turns negative in the cast and is refused here
            // too.
            if (rate <= 0) return fail(error, "bad sample rate");
            if (blockAlign != channels * 2) return fail(error, "bad block alignment");
            haveFormat = true;
        } else if (tagIs(chunk, "data")) {
            data = bytes.subspan(body, size);
            haveData = true;
        }
        at = body + size + (size & 1);  // chunks are padded to even sizes
    }
    if (!haveFormat) return fail(error, "no format chunk");
    if (!haveData) return fail(error, "no data chunk");
    Pcm pcm;
    pcm.sampleRate = rate;
    pcm.channels = channels;
    // Rounds down to whole frames: 10 data bytes in stereo give 2 frames, and the last 2 bytes are
    // ignored.
    const std::size_t frames = data.size() / (2 * static_cast<std::size_t>(channels));
    pcm.samples.resize(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < pcm.samples.size(); ++i)
        pcm.samples[i] = static_cast<std::int16_t>(readU16(data.data() + 2 * i));
    return pcm;
}

std::optional<Pcm> readWavFile(const std::string& path, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return fail(error, path + ": cannot open");
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::string why;
    std::optional<Pcm> pcm = decodeWav(bytes, &why);
    if (!pcm) return fail(error, path + ": " + why);
    return pcm;
}

// Any channel count but 1 becomes stereo, and there is at least one voice, which startVoice()
// relies on. scratch_ is sized from channels_, which is declared, and so initialised, before it.
Mixer::Mixer(int sampleRate, int channels, int maxVoices)
    : sampleRate_(std::max(1, sampleRate)),
      channels_(channels == 1 ? 1 : 2),
      voices_(static_cast<std::size_t>(std::max(1, maxVoices))),
      scratch_(static_cast<std::size_t>(kBlockFrames * channels_)) {}

bool Mixer::loadWav(const std::string& name, const std::string& path) {
    std::optional<Pcm> pcm = readWavFile(path, &error_);
    return pcm && load(name, *pcm);
}

bool Mixer::load(const std::string& name, const Pcm& pcm) {
    if (pcm.sampleRate <= 0 || (pcm.channels != 1 && pcm.channels != 2)) {
        error_ = name + ": unsupported sample layout";
        return false;
    }
    const std::size_t inFrames = pcm.samples.size() / static_cast<std::size_t>(pcm.channels);
    // One input frame, in the output's channel layout.
    auto frameAt = [&](std::size_t i, float* out) {
        const std::int16_t* s = pcm.samples.data() + i * static_cast<std::size_t>(pcm.channels);
        // Dividing by 32768 maps samples to -1 up to just under 1; mix() multiplies by the same
        // factor on the way out.
        float l = s[0] / 32768.0f, r = pcm.channels == 2 ? s[1] / 32768.0f : l;
        if (channels_ == 1) {
            out[0] = pcm.channels == 2 ? 0.5f * (l + r) : l;
        } else {
            out[0] = l;
            out[1] = r;
        }
    };
    auto clip = std::make_unique<Clip>();
    if (inFrames > 0) {
        // Linear resampling that keeps the first and last frames where they are.
        const double ratio = static_cast<double>(sampleRate_) / pcm.sampleRate;
        // Three frames at 22050 Hz played at 44100 Hz give floor(2 * 2) + 1 = 5 frames. Output
        // frame 3 then reads position 1.5, halfway between input frames 1 and 2.
        clip->frames = pcm.sampleRate == sampleRate_
                           ? inFrames
                           : static_cast<std::size_t>(std::floor(static_cast<double>(inFrames - 1) * ratio)) + 1;
        clip->samples.resize(clip->frames * static_cast<std::size_t>(channels_));
        float a[2], b[2];
        for (std::size_t j = 0; j < clip->frames; ++j) {
            float* out = clip->samples.data() + j * static_cast<std::size_t>(channels_);
            const double pos = static_cast<double>(j) / ratio;
            const std::size_t i = std::min(static_cast<std::size_t>(pos), inFrames - 1);
            const float frac = static_cast<float>(pos - static_cast<double>(i));
            frameAt(i, a);
            // On an exact hit or at the last input frame there is nothing to blend with, and
            // reading frame i + 1 could run past the input.
            if (frac <= 0 || i + 1 >= inFrames) {
                std::copy(a, a + channels_, out);
                continue;
            }
            frameAt(i + 1, b);
            for (int c = 0; c < channels_; ++c) out[c] = a[c] + (b[c] - a[c]) * frac;
        }
    }
    // Only the name moves to the new clip. A replaced one stays in clips_, because a voice or a
    // queued request may still point to it.
    byName_[name] = clip.get();
    clips_.push_back(std::move(clip));
    return true;
}

bool Mixer::has(const std::string& name) const { return byName_.contains(name); }

void Mixer::play(const std::string& name) {
    auto it = byName_.find(name);
    // An empty clip is dropped here so that it cannot push out a sounding voice for nothing.
    if (it == byName_.end() || it->second->frames == 0) return;
    const std::size_t head = head_.load(std::memory_order_relaxed);
    // A full queue means mix() has not run for a long while; the request is dropped.
    if (head - tail_.load(std::memory_order_acquire) >= kQueueSize) return;
    queue_[head % kQueueSize] = it->second;
    // The release store publishes the slot written just before; mix() loads head_ with acquire, so
    // it sees the pointer whenever it sees the new count.
    head_.store(head + 1, std::memory_order_release);
}

void Mixer::startVoice(const Clip* clip) {
    Voice* slot = nullptr;
    for (Voice& v : voices_) {
        if (!v.clip) {
            slot = &v;
            break;
        }
        // Remembers the earliest started voice so far, used only if the loop meets no free one.
        // With starts 7, 4 and 9 all busy, the voice started as 4 is overwritten.
        if (!slot || v.started < slot->started) slot = &v;
    }
    *slot = Voice{clip, 0, nextStart_++};
}

void Mixer::mix(std::int16_t* out, int frames) {
    std::size_t tail = tail_.load(std::memory_order_relaxed);
    const std::size_t head = head_.load(std::memory_order_acquire);
    for (; tail != head; ++tail) startVoice(queue_[tail % kQueueSize]);
    // Stored only after the slots have been read, since play() may reuse them as soon as it sees
    // the new tail.
    tail_.store(tail, std::memory_order_release);

    const std::size_t ch = static_cast<std::size_t>(channels_);
    for (int done = 0; done < frames;) {
        const std::size_t block = static_cast<std::size_t>(std::min(kBlockFrames, frames - done));
        std::fill(scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(block * ch), 0.0f);
        for (Voice& v : voices_) {
            if (!v.clip) continue;
            // A voice with a clip always has position < frames, as empty clips are never queued
            // and finished ones are cleared below, so the subtraction cannot wrap.
            const std::size_t n = std::min(block, v.clip->frames - v.position);
            const float* src = v.clip->samples.data() + v.position * ch;
            for (std::size_t i = 0; i < n * ch; ++i) scratch_[i] += src[i];
            v.position += n;
            if (v.position >= v.clip->frames) v.clip = nullptr;
        }
        std::int16_t* dst = out + static_cast<std::size_t>(done) * ch;
        // The clamp is still needed after softClip(): a very loud sum can round to 1.0, which
        // scales to 32768, one more than the type holds.
        for (std::size_t i = 0; i < block * ch; ++i)
            dst[i] = static_cast<std::int16_t>(std::clamp(std::lround(softClip(scratch_[i]) * 32768.0f), -32768L, 32767L));
        done += static_cast<int>(block);
    }
}

std::vector<std::string> MixerAudio::loadAll(const engine::AssetLibrary& assets, const std::string& root) {
    std::vector<std::string> problems;
    const std::filesystem::path base = root.empty() ? assets.root : root;
    for (const auto& [name, clip] : assets.sounds()) {
        if (clip->file.empty()) continue;
        // Clips are stored under the library's key, so play() finds one only if its clip.name
        // equals that key. A failed load is noted and the rest still load.
        if (!mixer_.loadWav(name, (base / clip->file).string())) problems.push_back(mixer_.lastError());
    }
    return problems;
}

void MixerAudio::play(const engine::SoundClip& clip) { mixer_.play(clip.name); }

}  // namespace desktop
