// The desktop backend's sound: a software mixer of one-shot clips. It knows nothing of
// the audio device; the backend's audio callback pulls samples with mix().
//
// Threads: loadWav(), load() and play() belong to one thread (the frame thread); mix()
// to another (the audio callback). They meet only in a fixed-size lock-free queue of
// play requests, so mix() never waits and never allocates. Loaded clips stay in memory
// as long as the mixer, so a voice can never outlive its samples.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/assets.h"
#include "engine/services.h"

namespace desktop {

// Interleaved 16-bit PCM.
struct Pcm {
    int sampleRate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;
};

// Parses a RIFF WAVE file in memory: 16-bit PCM, one or two channels. On failure returns
// nothing and, when `error` is given, says why.
std::optional<Pcm> decodeWav(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
std::optional<Pcm> readWavFile(const std::string& path, std::string* error = nullptr);

class Mixer {
public:
    static constexpr int kDefaultVoices = 32;

    // channels: 1 (mono) or 2 (interleaved stereo) in the output of mix().
    explicit Mixer(int sampleRate = 44100, int channels = 2, int maxVoices = kDefaultVoices);
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Loads a clip under a name, resampled to the output rate; loading a name again
    // replaces the clip for later plays. False (and lastError()) when the file is bad.
    bool loadWav(const std::string& name, const std::string& path);
    bool load(const std::string& name, const Pcm& pcm);
    bool has(const std::string& name) const;
    const std::string& lastError() const { return error_; }

    // Starts the clip from its beginning at the next mix(); clips already sounding go
    // on. Unknown names are ignored. When every voice is busy the oldest one ends.
    void play(const std::string& name);

    // Writes `frames` frames (frames × channels samples): every voice summed, softly
    // clipped, silence when nothing plays.
    void mix(std::int16_t* out, int frames);

    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    int maxVoices() const { return static_cast<int>(voices_.size()); }

private:
    struct Clip {
        std::vector<float> samples;  // interleaved in the output channel layout
        std::size_t frames = 0;
    };
    struct Voice {
        const Clip* clip = nullptr;
        std::size_t position = 0;  // frame
        std::uint64_t started = 0;  // order of starting, to find the oldest
    };

    void startVoice(const Clip* clip);

    int sampleRate_;
    int channels_;
    std::string error_;
    std::vector<std::unique_ptr<const Clip>> clips_;  // every clip ever loaded
    std::unordered_map<std::string, const Clip*> byName_;

    // Single-producer single-consumer ring of play requests.
    static constexpr std::size_t kQueueSize = 256;
    const Clip* queue_[kQueueSize] = {};
    std::atomic<std::size_t> head_{0};  // written by play()
    std::atomic<std::size_t> tail_{0};  // written by mix()

    // Owned by mix().
    std::vector<Voice> voices_;
    std::uint64_t nextStart_ = 0;
    std::vector<float> scratch_;  // one block of mixed samples
};

// The engine's sound output on a mixer: plays each clip by its name. Clips are loaded up
// front from the asset library, so play() never touches a file.
class MixerAudio : public engine::AudioOutput {
public:
    explicit MixerAudio(Mixer& mixer) : mixer_(mixer) {}

    // Loads every sound of the library that has a file, the file taken relative to
    // `root` (empty: the library's own root). Returns one message per clip that failed.
    std::vector<std::string> loadAll(const engine::AssetLibrary& assets, const std::string& root = {});

    void play(const engine::SoundClip& clip) override;

private:
    Mixer& mixer_;
};

}  // namespace desktop
