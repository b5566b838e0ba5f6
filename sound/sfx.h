// The sound-effect synthesiser: every clip of the game is a short recipe of layered
// oscillators, envelopes, pitch sweeps, filters and a delay, rendered to 16-bit mono PCM
// at 44100 Hz. Everything here is a pure function of its arguments: noise comes from
// seeded generators, so the same recipe always gives the same samples.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sfx {

inline constexpr int kSampleRate = 44100;
// Peak level every clip is normalised to: -3 dBFS.
inline constexpr float kPeak = 0.70794578f;

enum class Wave { Sine, Square, Saw, Triangle, Noise };

// Attack rises linearly to 1, decay falls (exponentially shaped) to the sustain level,
// release falls to 0 at the end of the layer. Times in seconds.
struct Envelope {
    float attack = 0.002f;
    float decay = 0.0f;
    float sustain = 1.0f;
    float release = 0.01f;
};

struct Filter {
    enum class Kind { LowPass, HighPass, BandPass };
    Kind kind = Kind::LowPass;
    float freq = 1000;    // cutoff, or centre of the band pass
    float freqEnd = 0;    // swept exponentially to this over the layer; 0: no sweep
    float q = 0.707f;     // band pass only: higher rings longer and narrower
};

struct Layer {
    Wave wave = Wave::Sine;
    float start = 0;       // seconds from the start of the clip
    float length = 0.1f;   // seconds
    float freq = 440;      // Hz; for noise, 0 is white, otherwise smooth noise changing at that rate
    float freqEnd = 0;     // swept exponentially to this over the layer; 0: no sweep
    float gain = 1;        // the layer's peak, whatever its filters do to its level
    float duty = 0.5f;     // square only
    float jitter = 0;      // random change of frequency per cycle, as a fraction
    float vibratoHz = 0, vibratoSemitones = 0;
    float tremoloHz = 0, tremoloDepth = 0;  // depth 1 reaches silence
    Envelope env{};
    std::vector<Filter> filters{};  // applied in order, after the envelope, so they ring on
    std::uint32_t seed = 1;
    bool echo = false;  // sent through the recipe's delay
};

// A feedback echo on the layers that ask for it.
struct Delay {
    float seconds = 0;  // 0: none
    float feedback = 0;
    float mix = 0;
};

struct Recipe {
    std::string name;
    float seconds = 0.1f;  // length of the rendered clip
    std::vector<Layer> layers{};
    Delay delay{};
    float fadeIn = 0.001f, fadeOut = 0.004f;  // raised-cosine edges, against clicks
};

// -- Building blocks (all at kSampleRate) --------------------------------------------

// A raw waveform of `frames` samples in [-1, 1], sweeping from layer.freq to freqEnd,
// with the layer's jitter and vibrato; no envelope, no gain.
std::vector<float> oscillator(const Layer& layer, int frames);
// The envelope's gain at each of `frames` samples.
std::vector<float> envelope(const Envelope& env, int frames);
// One-pole low pass, one-pole high pass or resonant band pass, in place.
void applyFilter(std::span<float> samples, const Filter& filter);
void applyDelay(std::span<float> samples, const Delay& delay);
// Raised-cosine fades over the first and last stretch, in place.
void applyFades(std::span<float> samples, float fadeInSeconds, float fadeOutSeconds);
// One layer, layer.length long: oscillator, envelope and tremolo, filters, then scaled
// so that its peak is layer.gain.
std::vector<float> renderLayer(const Layer& layer);

// The whole clip as floats, peak at kPeak (silence stays silence).
std::vector<float> renderFloat(const Recipe& recipe);
// The whole clip as 16-bit PCM.
std::vector<std::int16_t> render(const Recipe& recipe);
std::vector<std::int16_t> toPcm16(std::span<const float> samples);

// -- WAV files ----------------------------------------------------------------------

// A canonical RIFF WAVE file: 44-byte header, 16-bit PCM, interleaved channels.
std::vector<std::uint8_t> encodeWav(std::span<const std::int16_t> samples, int sampleRate, int channels);
// False when the file cannot be written.
bool writeWav(const std::string& path, std::span<const std::int16_t> samples, int sampleRate, int channels);

// -- The game's clips ---------------------------------------------------------------

// The sixteen clips, in the order the scene lists them.
const std::vector<Recipe>& recipes();
// Null when there is no clip of that name.
const Recipe* recipe(const std::string& name);

}  // namespace sfx
