/*
 * Synthesises the game's sound effects in code and turns them into 16-bit PCM or WAV bytes. A
 * recipe is a list of layers; each layer runs through oscillator, envelope, tremolo, filters and
 * its own gain, and renderFloat then adds the layers up, echoes some of them, removes DC, fades
 * the ends and sets the final peak. Randomness comes from generators seeded by fixed numbers in
 * the recipes, so a recipe gives the same noise and jitter on each render. The recipe table in the
 * second half is built once, on first use, and is looked up by name.
 */
#include "sound/sfx.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

namespace sfx {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// xorshift32: tiny, and the same sequence on every platform.
class Rng {
public:
    // Scrambles the seed so that neighbouring seeds such as 21 and 22 start far apart. State 0 has
    // to be replaced, because xorshift maps 0 to 0 and the generator would repeat it for ever.
    explicit Rng(std::uint32_t seed) : state_(seed * 0x9E3779B9u ^ 0x85EBCA6Bu) {
        if (state_ == 0) state_ = 1;
    }
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Uniform in [-1, 1].
    float bipolar() { return static_cast<float>(next() >> 8) / 8388607.5f - 1.0f; }

private:
    std::uint32_t state_;
};

// Rounds to the nearest frame; a negative time gives 0, so callers can use the result as a size or
// a loop bound.
int framesFor(float seconds) { return std::max(0, static_cast<int>(std::lround(seconds * kSampleRate))); }

// Exponential sweep from a to b (b <= 0: no sweep), at fraction x of the way.
double sweep(double a, double b, double x) {
    // A geometric sweep needs both ends positive; otherwise the start value holds throughout. This
    // is how an end frequency of 0 means a constant pitch.
    if (b <= 0 || a <= 0 || a == b) return a;
    // Equal steps of x give equal musical intervals: from 2400 to 1500 the midpoint is the
    // geometric mean, about 1897, not 1950.
    return a * std::pow(b / a, x);
}

// Removes the step discontinuity of a naive saw or square edge (polyBLEP), so that
// high notes do not alias into a buzz.
double polyBlep(double phase, double step) {
    // A wave that does not advance has no edge to smooth, and the divisions below need a positive
    // step.
    if (step <= 0) return 0;
    // Just after the edge the correction climbs from -1 to 0 over one sample step, as -(1 - t)^2.
    if (phase < step) {
        double t = phase / step;
        return t + t - t * t - 1.0;
    }
    // Just before the wrap it climbs from 0 to 1, as (1 + t)^2 with t running from -1 to 0. The
    // jump from 1 to -1 at the wrap is what cancels the wave's own jump.
    if (phase > 1.0 - step) {
        double t = (phase - 1.0) / step;
        return t * t + t + t + 1.0;
    }
    return 0;
}

// A smooth ramp from 0 at x = 0 to 1 at x = 1, which falls back to 0 at x = 2. The fades use the
// first half; the tremolo runs through the whole period of 2.
float raisedCosine(float x) { return 0.5f - 0.5f * static_cast<float>(std::cos(std::numbers::pi * x)); }

// Works backwards from the end: i = 0 is the last sample and is multiplied by 0, so the sound ends
// exactly at zero. More frames than samples fades the whole span; 0 frames changes nothing and
// never reaches the division.
void fadeOutTail(std::span<float> s, int frames) {
    frames = std::min<int>(frames, static_cast<int>(s.size()));
    for (int i = 0; i < frames; ++i) s[s.size() - 1 - i] *= raisedCosine(static_cast<float>(i) / frames);
}

void normalise(std::span<float> s, float peak) {
    float top = 0;
    for (float v : s) top = std::max(top, std::fabs(v));
    // Silence, or an empty span, has no peak to scale from and is left as it is.
    if (top <= 0) return;
    float k = peak / top;
    for (float& v : s) v *= k;
}

// Thuds swept low and uneven pulse waves leave a DC offset that would click at the end.
void blockDc(std::span<float> s) {
    // The pole sits just inside 1, which puts the corner of this high pass near 15 Hz: a constant
    // offset dies away while audible bass passes almost unchanged.
    const double r = 1.0 - kTwoPi * 15.0 / kSampleRate;
    double x1 = 0, y1 = 0;
    for (float& v : s) {
        double y = v - x1 + r * y1;
        // Keeps the input sample, not the result, for the next difference; v is overwritten two
        // lines down.
        x1 = v;
        y1 = y;
        v = static_cast<float>(y);
    }
}

}  // namespace

// Gives the raw wave at full level, before any envelope or filter. Phase counts cycles in [0, 1)
// and is accumulated frame by frame, so sweeps, vibrato and jitter change the pitch without a jump
// in the wave.
std::vector<float> oscillator(const Layer& layer, int frames) {
    std::vector<float> out(static_cast<std::size_t>(std::max(0, frames)));
    Rng rng(layer.seed);
    // Triangle starts a quarter in so that it, like the others, starts at zero.
    double phase = layer.wave == Wave::Triangle ? 0.25 : 0.0;
    // This draw and the one for heldTo happen for each wave, even with no jitter. Adding, removing
    // or reordering draws changes the sound of the noise and jittered layers for the same seed.
    double cycleFactor = 1.0 + layer.jitter * rng.bipolar();
    float heldFrom = 0, heldTo = rng.bipolar();
    for (int i = 0; i < frames; ++i) {
        // The sweep reaches its end on the last frame exactly; a single frame would otherwise
        // divide 0 by 0.
        double x = frames > 1 ? static_cast<double>(i) / (frames - 1) : 0.0;
        double t = static_cast<double>(i) / kSampleRate;
        double f = sweep(layer.freq, layer.freqEnd, x) * cycleFactor;
        // Vibrato is measured in semitones, so it multiplies the frequency: a depth of 0.3 swings
        // it by a factor of 2^(0.3/12), about 1.7 percent up and down.
        if (layer.vibratoHz > 0)
            f *= std::exp2(layer.vibratoSemitones / 12.0 * std::sin(kTwoPi * layer.vibratoHz * t));
        // At most half a cycle per frame, the Nyquist limit. It also keeps phase below 1.5 after
        // the addition, so subtracting 1 once is enough to wrap it.
        double step = std::clamp(f / kSampleRate, 0.0, 0.5);
        double v = 0;
        switch (layer.wave) {
        case Wave::Sine:
            v = std::sin(kTwoPi * phase);
            break;
        case Wave::Saw:
            // The saw drops at the wrap, so the correction is subtracted. At phase 0 this gives -1
            // + 1 = 0, the middle of the drop.
            v = 2.0 * phase - 1.0 - polyBlep(phase, step);
            break;
        case Wave::Square: {
            double duty = std::clamp<double>(layer.duty, 0.01, 0.99);
            // Two edges, two corrections: the rise at phase 0 is added and the fall at `duty` is
            // subtracted. The fmod measures phase from the fall: with duty 0.25, phase 0.25
            // becomes 0.
            v = (phase < duty ? 1.0 : -1.0) + polyBlep(phase, step) - polyBlep(std::fmod(phase + 1.0 - duty, 1.0), step);
            break;
        }
        case Wave::Triangle:
            v = 4.0 * std::fabs(phase - 0.5) - 1.0;
            break;
        case Wave::Noise:
            // With no frequency, each frame gets a fresh random value: white noise. With one, the
            // value moves in a straight line between random points, one new point per cycle, which
            // gives a duller noise that starts at zero.
            v = layer.freq <= 0 ? rng.bipolar() : heldFrom + (heldTo - heldFrom) * phase;
            break;
        }
        out[static_cast<std::size_t>(i)] = static_cast<float>(v);
        phase += step;
        if (phase >= 1.0) {
            // The fraction left over is kept, so the pitch does not drift from rounding cycles to
            // whole frames. Jitter and the noise's target change only here, once per cycle.
            phase -= 1.0;
            if (layer.jitter > 0) cycleFactor = 1.0 + layer.jitter * rng.bipolar();
            if (layer.wave == Wave::Noise && layer.freq > 0) {
                heldFrom = heldTo;
                heldTo = rng.bipolar();
            }
        }
    }
    return out;
}

// Attack is linear, decay exponential to the sustain level, and release a squared fall laid over
// whatever the other stages give at that point.
std::vector<float> envelope(const Envelope& env, int frames) {
    std::vector<float> out(static_cast<std::size_t>(std::max(0, frames)));
    const float n = static_cast<float>(frames);
    // Release is fitted in first and attack gets what is left, so in a layer too short for both it
    // is the attack that shrinks. Decay is not cut: it may run on into the release.
    const float release = std::clamp(env.release * kSampleRate, 0.0f, n);
    const float attack = std::clamp(env.attack * kSampleRate, 0.0f, n - release);
    const float decay = std::max(0.0f, env.decay * kSampleRate);
    const float sustain = std::clamp(env.sustain, 0.0f, 1.0f);
    constexpr float kCurve = 4.0f;
    // What the exponential still has left at the end of the decay. Taking it out below makes the
    // curve start at exactly 1 and land exactly on sustain; halfway through, about 12 percent of
    // the drop remains.
    const float floor = std::exp(-kCurve);
    for (int i = 0; i < frames; ++i) {
        float fi = static_cast<float>(i);
        float g;
        // With no attack or no decay the matching branch is never entered, so neither division
        // sees a zero.
        if (fi < attack) {
            g = fi / attack;
        } else if (fi - attack < decay) {
            float x = (fi - attack) / decay;
            g = sustain + (1.0f - sustain) * (std::exp(-kCurve * x) - floor) / (1.0f - floor);
        } else {
            g = sustain;
        }
        if (release > 0 && fi >= n - release) {
            float x = (fi - (n - release)) / release;
            // Multiplying the current level, rather than replacing it, avoids a step when the
            // release begins during the decay.
            g *= (1.0f - x) * (1.0f - x);
        }
        out[static_cast<std::size_t>(i)] = g;
    }
    return out;
}

// Filters in place, starting from silence. The cutoff is worked out again for each sample, so it
// can sweep over the length of the span.
void applyFilter(std::span<float> s, const Filter& filter) {
    const std::size_t n = s.size();
    auto freqAt = [&](std::size_t i) {
        double x = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0;
        // The upper limit stays below Nyquist (half the sample rate), which keeps sin(w) and so
        // alpha positive; the band pass needs that to stay stable.
        return std::clamp(sweep(filter.freq, filter.freqEnd, x), 1.0, 0.45 * kSampleRate);
    };
    if (filter.kind == Filter::Kind::BandPass) {
        // Biquad band pass with 0 dB at the centre; coefficients follow the sweep.
        const double q = std::max(0.1f, filter.q);
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (std::size_t i = 0; i < n; ++i) {
            double w = kTwoPi * freqAt(i) / kSampleRate;
            double alpha = std::sin(w) / (2.0 * q);
            double a0 = 1.0 + alpha;
            double b0 = alpha / a0, b2 = -alpha / a0;
            double a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;
            double x = s[i];
            // There is no x1 term because that coefficient is zero in this band pass; x1 is kept
            // only to become x2.
            double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            s[i] = static_cast<float>(y);
        }
        return;
    }
    double low = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // One pole, so a gentle slope of about 6 dB per octave; recipes list the same low pass
        // twice where they want it steeper. The high pass is the input minus this low pass.
        double a = 1.0 - std::exp(-kTwoPi * freqAt(i) / kSampleRate);
        low += a * (s[i] - low);
        s[i] = static_cast<float>(filter.kind == Filter::Kind::LowPass ? low : s[i] - low);
    }
}

// Adds a train of echoes to the dry signal. With 0.12 s, feedback 0.3 and mix 0.25 they come at
// 0.12, 0.24 and 0.36 s with levels 0.25, 0.075 and 0.0225. The span does not grow, so echoes past
// its end are lost.
void applyDelay(std::span<float> s, const Delay& delay) {
    const int d = framesFor(delay.seconds);
    // A delay of 0 would make wet[i] depend on itself, and one as long as the span has no room for
    // an echo.
    if (d <= 0 || delay.mix == 0 || static_cast<std::size_t>(d) >= s.size()) return;
    std::vector<float> wet(s.size(), 0.0f);
    for (std::size_t i = static_cast<std::size_t>(d); i < s.size(); ++i)
        wet[i] = s[i - d] + delay.feedback * wet[i - d];
    for (std::size_t i = 0; i < s.size(); ++i) s[i] += delay.mix * wet[i];
}

void applyFades(std::span<float> s, float fadeInSeconds, float fadeOutSeconds) {
    const int n = static_cast<int>(s.size());
    const int in = std::min(framesFor(fadeInSeconds), n);
    for (int i = 0; i < in; ++i) s[static_cast<std::size_t>(i)] *= raisedCosine(static_cast<float>(i) / in);
    fadeOutTail(s, framesFor(fadeOutSeconds));
}

// The envelope goes on before the filters, so a narrow filter can ring on after a short burst has
// died, as far as the layer's length allows.
std::vector<float> renderLayer(const Layer& layer) {
    const int frames = framesFor(layer.length);
    std::vector<float> out = oscillator(layer, frames);
    const std::vector<float> env = envelope(layer.env, frames);
    for (int i = 0; i < frames; ++i) {
        float g = env[static_cast<std::size_t>(i)];
        if (layer.tremoloHz > 0) {
            double t = static_cast<double>(i) / kSampleRate;
            // The gain starts at 1 and dips to 1 - depth halfway through each cycle: a depth of
            // 0.35 swings between 1 and 0.65.
            g *= 1.0f - layer.tremoloDepth * raisedCosine(static_cast<float>(2.0 * layer.tremoloHz * t));
        }
        out[static_cast<std::size_t>(i)] *= g;
    }
    for (const Filter& f : layer.filters) applyFilter(out, f);
    // Each layer's gain is its own peak, whatever its filters did to its level, so that
    // recipes balance layers by ear rather than by filter arithmetic.
    normalise(out, layer.gain);
    // A filter still ringing when the layer ends must not stop dead.
    fadeOutTail(out, std::min(framesFor(0.005f), frames / 4));
    return out;
}

// Layer gains only set the balance between layers, since the final normalise scales the whole mix
// to kPeak.
std::vector<float> renderFloat(const Recipe& recipe) {
    const int frames = framesFor(recipe.seconds);
    std::vector<float> mix(static_cast<std::size_t>(frames), 0.0f), send(mix.size(), 0.0f);
    for (const Layer& layer : recipe.layers) {
        const std::size_t start = static_cast<std::size_t>(framesFor(layer.start));
        const std::vector<float> part = renderLayer(layer);
        std::vector<float>& bus = layer.echo ? send : mix;
        // Whatever a layer has beyond the recipe's length is cut off, so `seconds` must cover the
        // latest start plus length.
        for (std::size_t i = 0; i < part.size() && start + i < bus.size(); ++i) bus[start + i] += part[i];
    }
    applyDelay(send, recipe.delay);
    // After applyDelay the send bus holds the dry layers as well as their echoes, so this one
    // addition brings in both.
    for (std::size_t i = 0; i < mix.size(); ++i) mix[i] += send[i];
    // The order matters: the DC filter can leave a non-zero end, which the fades then bring to
    // zero, and both change the peak, so normalising comes last.
    blockDc(mix);
    applyFades(mix, recipe.fadeIn, recipe.fadeOut);
    normalise(mix, kPeak);
    return mix;
}

// Scaling by 32767 on both sides keeps the range symmetric: 1 gives 32767 and -1 gives -32767.
// Anything beyond is clamped instead of wrapping round.
std::vector<std::int16_t> toPcm16(std::span<const float> samples) {
    std::vector<std::int16_t> out(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        out[i] = static_cast<std::int16_t>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    return out;
}

std::vector<std::int16_t> render(const Recipe& recipe) { return toPcm16(renderFloat(recipe)); }

// Writes a 44-byte header and then the samples, byte by byte in little-endian order whatever the
// host's own. `samples` counts the values of all channels together, interleaved.
std::vector<std::uint8_t> encodeWav(std::span<const std::int16_t> samples, int sampleRate, int channels) {
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(t[i]));
    };
    auto u16 = [&](std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    tag("RIFF");
    // The RIFF size leaves out the first 8 bytes, hence 44 - 8 = 36 plus the data: 10 samples make
    // 20 data bytes, a size field of 56 and a file of 64 bytes.
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);  // PCM
    u16(static_cast<std::uint32_t>(channels));
    u32(static_cast<std::uint32_t>(sampleRate));
    u32(static_cast<std::uint32_t>(sampleRate * channels * 2));
    u16(static_cast<std::uint32_t>(channels * 2));
    u16(16);
    tag("data");
    u32(dataBytes);
    // The cast keeps the two's complement bits, so -1 is written as FF FF.
    for (std::int16_t s : samples) u16(static_cast<std::uint16_t>(s));
    return out;
}

// Replaces an existing file. If the path cannot be opened the stream is already failed, the write
// does nothing and the result is false.
bool writeWav(const std::string& path, std::span<const std::int16_t> samples, int sampleRate, int channels) {
    const std::vector<std::uint8_t> bytes = encodeWav(samples, sampleRate, channels);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

// -- The recipes ----------------------------------------------------------------------

namespace {

using Kind = Filter::Kind;

Filter lp(float f) { return {Kind::LowPass, f}; }
Filter hp(float f) { return {Kind::HighPass, f}; }
// The arguments are not in the order of Filter's fields: the end frequency comes before q there.
// An fEnd of 0 keeps the band still.
Filter bp(float f, float q, float fEnd = 0) { return {Kind::BandPass, f, fEnd, q}; }

// A struck, decaying envelope.
Envelope hit(float decay) { return {.attack = 0.0005f, .decay = decay, .sustain = 0, .release = 0.004f}; }
// Rises, holds, lets go.
Envelope held(float attack, float release) { return {.attack = attack, .decay = 0, .sustain = 1, .release = release}; }

Layer sine(float start, float length, float freq, float freqEnd, float gain, Envelope env) {
    return {.wave = Wave::Sine, .start = start, .length = length, .freq = freq, .freqEnd = freqEnd, .gain = gain, .env = env};
}

// A frequency of 0 selects the oscillator's white noise; the filters then give it its colour.
Layer noise(float start, float length, float gain, Envelope env, std::vector<Filter> filters, std::uint32_t seed) {
    return {.wave = Wave::Noise, .start = start, .length = length, .freq = 0, .gain = gain, .env = env,
            .filters = std::move(filters), .seed = seed};
}

// A ringing metal part: a few inharmonic partials, the higher dying sooner.
void ring(Recipe& r, float start, float base, std::initializer_list<float> ratios, float gain, float decay) {
    float g = gain, d = decay;
    for (float ratio : ratios) {
        // The layer outlasts the decay by 20 ms, so the partial has died before the tail fade.
        // With base 1320, ratio 2.31 and gain 0.25, the second partial is 3049 Hz at gain 0.15.
        r.layers.push_back(sine(start, d + 0.02f, base * ratio, 0, g, hit(d)));
        g *= 0.6f;
        d *= 0.6f;
    }
}

// A bell-like note: fundamental with a few overtones.
void chime(Recipe& r, float start, float freq, float gain, float decay) {
    r.layers.push_back(sine(start, decay + 0.03f, freq, 0, gain, {.attack = 0.002f, .decay = decay, .sustain = 0, .release = 0.02f}));
    r.layers.push_back(sine(start, decay * 0.6f, freq * 2.0f, 0, gain * 0.3f, hit(decay * 0.55f)));
    r.layers.push_back(sine(start, decay * 0.4f, freq * 3.01f, 0, gain * 0.15f, hit(decay * 0.35f)));
    // Marks the three layers just pushed for the echo bus. The 3 must match the number of
    // push_back calls above.
    for (auto it = r.layers.end() - 3; it != r.layers.end(); ++it) it->echo = true;
}

// Stick-slip friction: an uneven saw train heard through resonances of the body, one
// layer per resonance, all driven by the same saw (same seed).
void creak(Recipe& r, float start, float length, float from, float to, float jitter, Envelope env, float tremoloHz,
           std::initializer_list<std::pair<Filter, float>> resonances, std::uint32_t seed) {
    for (const auto& [filter, gain] : resonances) {
        // Each resonance is normalised to its own gain after filtering, so the gains in the list
        // set how loud each is against the others.
        r.layers.push_back({.wave = Wave::Saw, .start = start, .length = length, .freq = from, .freqEnd = to, .gain = gain,
                            .jitter = jitter, .tremoloHz = tremoloHz, .tremoloDepth = 0.35f, .env = env,
                            .filters = {filter, lp(5000)}, .seed = seed});
    }
}

std::vector<Recipe> makeRecipes() {
    std::vector<Recipe> all;
    auto add = [&](std::string name, float seconds) -> Recipe& {
        // The reference returned is into `all` and the next push_back may move the elements, so
        // each block below must finish with its recipe before the next add.
        all.push_back({.name = std::move(name), .seconds = seconds});
        return all.back();
    };

    {  // A soft UI tick.
        Recipe& r = add("Click", 0.06f);
        r.layers.push_back(sine(0, 0.035f, 2400, 1500, 0.8f, hit(0.018f)));
        r.layers.push_back(noise(0, 0.01f, 0.35f, hit(0.005f), {bp(3500, 1.2f), lp(5000), lp(5000)}, 11));
    }
    {  // A heavy latch, then a rising unlock chime.
        Recipe& r = add("UnlockDoor", 1.15f);
        r.layers.push_back(sine(0, 0.22f, 150, 55, 0.9f, hit(0.18f)));
        r.layers.push_back(noise(0, 0.05f, 0.55f, hit(0.03f), {lp(3000), lp(3000)}, 21));
        // The burst decays in 10 ms, but the band is only about 2200 / 25 = 88 Hz wide and rings
        // on a little; the longer layer leaves room for that.
        r.layers.push_back(noise(0, 0.15f, 0.35f, hit(0.01f), {bp(2200, 25)}, 22));
        ring(r, 0, 1320, {1.0f, 2.31f}, 0.25f, 0.08f);
        r.layers.push_back(sine(0.1f, 0.12f, 95, 60, 0.45f, hit(0.08f)));
        r.layers.push_back(noise(0.1f, 0.05f, 0.45f, hit(0.015f), {bp(1500, 3)}, 23));
        const float notes[] = {1046.5f, 1318.5f, 1568.0f, 2093.0f};
        // The notes start 80 ms apart, at 0.28 to 0.52 s. The last lasts 0.58 + 0.03 s and ends at
        // 1.13 s, just within the recipe's 1.15 s.
        for (int i = 0; i < 4; ++i) chime(r, 0.28f + 0.08f * i, notes[i], 0.5f, i == 3 ? 0.58f : 0.45f);
        r.delay = {.seconds = 0.12f, .feedback = 0.3f, .mix = 0.25f};
    }
    {  // A keypad beep.
        Recipe& r = add("pwcode", 0.14f);
        // Bright at the press, then settling: a flat tone this loud would stand out.
        const Envelope env{.attack = 0.002f, .decay = 0.04f, .sustain = 0.45f, .release = 0.03f};
        r.layers.push_back({.wave = Wave::Square, .length = 0.12f, .freq = 1480, .gain = 0.35f, .env = env,
                            .filters = {lp(3500)}});
        r.layers.push_back(sine(0, 0.12f, 1480, 0, 0.6f, env));
    }
    {  // A short wooden creak, rising.
        Recipe& r = add("shelfdooropen", 0.6f);
        creak(r, 0.02f, 0.5f, 60, 150, 0.3f, held(0.06f, 0.12f), 9,
              {{bp(650, 4, 900), 0.9f}, {bp(1500, 6, 1900), 0.45f}, {bp(320, 3), 0.5f}}, 31);
        // The scrape under the creak: noise with a new random point 3000 times a second, sharing
        // the creak's start, length and envelope.
        r.layers.push_back({.wave = Wave::Noise, .start = 0.02f, .length = 0.5f, .freq = 3000, .gain = 0.1f,
                            .env = held(0.06f, 0.12f), .filters = {bp(1000, 1)}, .seed = 32});
    }
    {  // A creak falling, then the door settles with a soft thud.
        Recipe& r = add("shelfdoorclose", 0.75f);
        creak(r, 0, 0.4f, 140, 55, 0.3f, held(0.04f, 0.1f), 7,
              {{bp(900, 4, 650), 0.75f}, {bp(1700, 6, 1400), 0.35f}, {bp(300, 3), 0.4f}}, 41);
        // The thud waits until 0.42 s, just after the creak has ended at 0.4 s.
        r.layers.push_back(sine(0.42f, 0.28f, 95, 48, 1.0f, {.attack = 0.002f, .decay = 0.22f, .sustain = 0, .release = 0.03f}));
        r.layers.push_back(noise(0.42f, 0.08f, 0.45f, hit(0.05f), {lp(500), lp(500)}, 42));
        r.layers.push_back(noise(0.42f, 0.1f, 0.35f, hit(0.015f), {bp(260, 5), lp(1500)}, 43));
    }
    {  // A metallic clink with a short slide along the rod.
        Recipe& r = add("pole", 0.55f);
        ring(r, 0, 1700, {1.0f, 2.756f, 5.404f}, 0.7f, 0.4f);
        // Lies 12 Hz above the ring's lowest partial, so the two beat 12 times a second while they
        // die away.
        r.layers.push_back(sine(0, 0.37f, 1712, 0, 0.3f, hit(0.35f)));
        r.layers.push_back(noise(0, 0.012f, 0.4f, hit(0.004f), {hp(2000)}, 51));
        r.layers.push_back(noise(0, 0.3f, 0.3f, {.attack = 0.001f, .decay = 0.25f, .sustain = 0, .release = 0.02f},
                                 {bp(3100, 40)}, 52));
        r.layers.push_back({.wave = Wave::Noise, .start = 0.06f, .length = 0.3f, .freq = 0, .gain = 0.22f,
                            .tremoloHz = 30, .tremoloDepth = 0.4f, .env = held(0.05f, 0.15f),
                            .filters = {bp(3500, 8, 5500)}, .seed = 53});
    }
    {  // A small mechanism clicks and a bright chime rings.
        Recipe& r = add("unlockbox", 0.95f);
        r.layers.push_back(noise(0, 0.02f, 0.6f, hit(0.006f), {bp(3800, 4)}, 61));
        r.layers.push_back(sine(0, 0.02f, 2900, 0, 0.3f, hit(0.01f)));
        r.layers.push_back(noise(0.045f, 0.02f, 0.5f, hit(0.006f), {bp(2600, 4)}, 62));
        chime(r, 0.11f, 1568.0f, 0.6f, 0.75f);
        // Pushed between the two chime calls, so it is not among the three layers that either of
        // them marks for echo.
        r.layers.push_back(sine(0.11f, 0.2f, 1568.0f * 4.2f, 0, 0.08f, hit(0.18f)));
        chime(r, 0.19f, 2349.3f, 0.4f, 0.65f);
        r.delay = {.seconds = 0.09f, .feedback = 0.25f, .mix = 0.2f};
    }
    {  // A cheerful rising two-note pickup.
        Recipe& r = add("getitem", 0.42f);
        const Envelope first{.attack = 0.003f, .decay = 0.06f, .sustain = 0.5f, .release = 0.02f};
        const Envelope second{.attack = 0.003f, .decay = 0.25f, .sustain = 0, .release = 0.04f};
        const float notes[] = {987.77f, 1318.5f};
        // The second note starts at 0.085 s, 5 ms before the first ends, so there is no gap
        // between them.
        const float starts[] = {0, 0.085f}, lengths[] = {0.09f, 0.3f};
        const Envelope envs[] = {first, second};
        for (int i = 0; i < 2; ++i) {
            r.layers.push_back({.wave = Wave::Triangle, .start = starts[i], .length = lengths[i], .freq = notes[i],
                                .gain = 0.7f + 0.1f * i, .env = envs[i]});
            r.layers.push_back(sine(starts[i], lengths[i], notes[i] * 2, 0, 0.2f + 0.05f * i, envs[i]));
            r.layers.push_back({.wave = Wave::Square, .start = starts[i], .length = lengths[i], .freq = notes[i],
                                .gain = 0.15f, .duty = 0.25f, .env = envs[i], .filters = {lp(5000)}});
        }
        // Has to follow the loop, as it marks the layers that exist by then.
        for (Layer& l : r.layers) l.echo = true;
        r.delay = {.seconds = 0.07f, .feedback = 0.25f, .mix = 0.2f};
    }
    {  // A key turning in a lock: click, clack.
        Recipe& r = add("unlockfinal", 0.36f);
        r.layers.push_back({.wave = Wave::Noise, .length = 0.1f, .freq = 0, .gain = 0.12f, .tremoloHz = 40,
                            .tremoloDepth = 0.5f, .env = held(0.02f, 0.03f), .filters = {bp(2500, 2)}, .seed = 71});
        r.layers.push_back(noise(0.03f, 0.03f, 0.7f, hit(0.008f), {bp(3200, 5)}, 72));
        r.layers.push_back(sine(0.03f, 0.03f, 2400, 0, 0.3f, hit(0.012f)));
        r.layers.push_back(noise(0.03f, 0.05f, 0.25f, hit(0.003f), {bp(4700, 30)}, 73));
        r.layers.push_back(noise(0.16f, 0.06f, 0.8f, hit(0.018f), {bp(1300, 3)}, 74));
        r.layers.push_back(sine(0.16f, 0.08f, 320, 180, 0.5f, hit(0.05f)));
        r.layers.push_back(noise(0.16f, 0.1f, 0.35f, hit(0.004f), {bp(2100, 25)}, 75));
    }
    {  // A screw squeaks as it turns, short and rising.
        Recipe& r = add("screw", 0.32f);
        const Envelope env = held(0.03f, 0.07f);
        // All three layers start together with the same 22 Hz tremolo, so they swell and dip in
        // step; saw and sine also share the sweep and vibrato.
        r.layers.push_back({.wave = Wave::Saw, .start = 0.01f, .length = 0.28f, .freq = 900, .freqEnd = 1500, .gain = 0.7f,
                            .jitter = 0.02f, .vibratoHz = 14, .vibratoSemitones = 0.3f, .tremoloHz = 22,
                            .tremoloDepth = 0.5f, .env = env, .filters = {bp(2200, 1.5f), lp(6000)}, .seed = 81});
        r.layers.push_back({.wave = Wave::Sine, .start = 0.01f, .length = 0.28f, .freq = 900, .freqEnd = 1500, .gain = 0.5f,
                            .vibratoHz = 14, .vibratoSemitones = 0.3f, .tremoloHz = 22, .tremoloDepth = 0.5f, .env = env});
        r.layers.push_back({.wave = Wave::Noise, .start = 0.01f, .length = 0.28f, .freq = 0, .gain = 0.1f, .tremoloHz = 22,
                            .tremoloDepth = 0.7f, .env = env, .filters = {bp(3000, 2)}, .seed = 82});
    }
    {  // A plate comes loose with a clunk, and settles.
        Recipe& r = add("unlockscrew", 0.45f);
        r.layers.push_back(sine(0, 0.2f, 160, 75, 1.0f, hit(0.15f)));
        r.layers.push_back(noise(0, 0.04f, 0.6f, hit(0.02f), {lp(2500), lp(2500)}, 91));
        ring(r, 0, 620, {1.0f, 2.24f, 3.66f}, 0.35f, 0.18f);
        r.layers.push_back(noise(0, 0.15f, 0.3f, hit(0.01f), {bp(850, 8)}, 92));
        r.layers.push_back(sine(0.13f, 0.12f, 120, 80, 0.45f, hit(0.08f)));
        r.layers.push_back(noise(0.13f, 0.03f, 0.3f, hit(0.012f), {bp(1100, 3)}, 93));
        r.layers.push_back(sine(0.13f, 0.1f, 640, 0, 0.15f, hit(0.08f)));
    }
    {  // A metal lid creaks open on its hinge.
        Recipe& r = add("pwboxopen", 0.8f);
        r.layers.push_back(noise(0, 0.02f, 0.4f, hit(0.006f), {bp(2500, 4)}, 101));
        creak(r, 0.02f, 0.65f, 100, 240, 0.12f, held(0.08f, 0.15f), 6,
              {{bp(1250, 12, 1500), 0.7f}, {bp(2900, 16, 3300), 0.5f}, {bp(520, 5), 0.35f}}, 102);
        r.layers.push_back({.wave = Wave::Sine, .start = 0.15f, .length = 0.4f, .freq = 1150, .freqEnd = 1450, .gain = 0.3f,
                            .vibratoHz = 7, .vibratoSemitones = 0.25f, .env = held(0.1f, 0.12f)});
    }
    {  // A lid claps shut.
        Recipe& r = add("pwboxclose", 0.38f);
        r.layers.push_back(noise(0, 0.03f, 1.0f, {.attack = 0.0003f, .decay = 0.015f, .sustain = 0, .release = 0.004f},
                                 {bp(1700, 1.2f)}, 111));
        r.layers.push_back(sine(0, 0.12f, 130, 70, 0.7f, hit(0.09f)));
        ring(r, 0, 840, {1.0f, 2.63f, 4.32f}, 0.3f, 0.25f);
        r.layers.push_back(noise(0, 0.3f, 0.25f, hit(0.003f), {bp(1200, 30)}, 112));
        r.layers.push_back(noise(0.045f, 0.02f, 0.35f, hit(0.008f), {bp(2000, 2)}, 113));
    }
    {  // Keys jingling on a ring: small bright clinks at uneven times.
        Recipe& r = add("key", 0.75f);
        // A fixed seed makes the same jingle each time. The draws run in order, one for the level
        // and then two per partial, so changing the partial count alters the clinks that follow.
        Rng rng(121);
        const float times[] = {0.0f, 0.04f, 0.09f, 0.13f, 0.2f, 0.26f, 0.33f, 0.41f, 0.5f};
        for (std::size_t i = 0; i < std::size(times); ++i) {
            float t = times[i];
            // Later clinks are quieter on average. Even the last, i = 8, has a level of at least
            // 0.55 - 0.25 - 0.24 = 0.06, so it stays positive.
            float level = 0.55f + 0.25f * rng.bipolar() - 0.03f * i;
            for (int p = 0; p < 3; ++p) {
                float f = 5150 + 2350 * rng.bipolar();
                float d = 0.1f + 0.05f * rng.bipolar();
                r.layers.push_back(sine(t, d + 0.02f, f, 0, level * (p == 0 ? 1.0f : 0.6f), hit(d)));
            }
            // Seeds 122 to 130, one per clink, so that no two clinks share the same noise.
            r.layers.push_back(noise(t, 0.008f, level * 0.5f, hit(0.004f), {bp(6000, 3)}, 122 + static_cast<std::uint32_t>(i)));
        }
    }
    {  // A small number wheel ticks over.
        Recipe& r = add("pwboxnumber", 0.06f);
        r.layers.push_back(noise(0, 0.014f, 0.8f, {.attack = 0.0003f, .decay = 0.004f, .sustain = 0, .release = 0.003f},
                                 {bp(4200, 3)}, 131));
        r.layers.push_back(sine(0, 0.02f, 2700, 0, 0.35f, hit(0.01f)));
        r.layers.push_back(sine(0, 0.02f, 1400, 0, 0.2f, hit(0.008f)));
    }
    {  // A button pressed home: thunk.
        Recipe& r = add("pwboxbutton", 0.2f);
        r.layers.push_back(sine(0, 0.12f, 190, 85, 1.0f, hit(0.08f)));
        r.layers.push_back(noise(0, 0.03f, 0.45f, hit(0.015f), {lp(900), lp(900)}, 141));
        r.layers.push_back(noise(0, 0.01f, 0.3f, hit(0.003f), {bp(2200, 2), lp(6000)}, 142));
    }
    return all;
}

}  // namespace

// The table is made on the first call and never changed after it, so references and pointers into
// it stay valid while the program runs.
const std::vector<Recipe>& recipes() {
    static const std::vector<Recipe> all = makeRecipes();
    return all;
}

// Compares the whole name, case included: "Click" is found, "click" is not and gives null. The
// caller does not own the result.
const Recipe* recipe(const std::string& name) {
    for (const Recipe& r : recipes())
        if (r.name == name) return &r;
    return nullptr;
}

}  // namespace sfx
