/*
 * Carries out fades, text changes, one-shot sounds and video playback for components, which reach
 * the scene's clock, trace and platform backends through their owner. crossFadeAlpha and play only
 * set up the state; advanceFade and advance then work out the current alpha or frame from the time
 * passed in, measured from a stored start, so uneven frames add up no error.
 */
#include "engine/components.h"

#include <cmath>

#include "engine/object.h"
#include "engine/scene.h"

namespace engine {

// ---- UIImage ----

void UIImage::setDisplayAlpha(float alpha) {
    displayAlpha_ = alpha;
    // Ends a running fade, which would otherwise overwrite this alpha at its next step.
    fading_ = false;
}

void UIImage::crossFadeAlpha(float target, float seconds) {
    Scene& scene = owner_->scene();
    // Starting from the alpha on display lets a new fade take over a running one without a jump.
    fadeFrom_ = displayAlpha_;
    fadeTo_ = target;
    fadeStart_ = scene.host().time;
    fadeSeconds_ = seconds;
    // Finishing at once here also keeps advanceFade from dividing by zero.
    if (seconds <= 0) {
        displayAlpha_ = target;
        fading_ = false;
        return;
    }
    // An image already fading is not added to the scene again.
    if (!fading_) scene.addFading(this);
    fading_ = true;
}

void UIImage::advanceFade(double now) {
    if (!fading_) return;
    double k = (now - fadeStart_) / fadeSeconds_;
    // The small tolerance ends a fade whose time falls short by rounding. Before that the alpha is
    // linear: from 0.2 to 1.0 over 2 s, 0.5 s in gives 0.4.
    if (k >= 1.0 - 1e-9) {
        displayAlpha_ = fadeTo_;
        fading_ = false;
    } else if (k > 0) {
        displayAlpha_ = static_cast<float>(fadeFrom_ + (fadeTo_ - fadeFrom_) * k);
    }
}

// ---- UIText ----

void UIText::setText(std::string text) {
    text_ = std::move(text);
    Scene& scene = owner_->scene();
    if (traced && scene.tracing()) {
        std::string quoted = "\"";
        for (char c : text_) {
            if (c == '"' || c == '\\') quoted += '\\';
            // A line break is written as two characters, keeping the traced text on one line.
            if (c == '\n') { quoted += "\\n"; continue; }
            quoted += c;
        }
        quoted += '"';
        scene.trace("comment", quoted);
    }
}

// ---- SoundSource ----

void SoundSource::playOneShot(const SoundClip* clip) {
    if (!clip) return;
    Scene& scene = owner_->scene();
    if (scene.tracing()) scene.trace("sound", clip->name);
    // The sound is traced even when the platform has no audio.
    if (auto* audio = scene.host().platform.audio) audio->play(*clip);
}

// ---- VideoPlayer ----

VideoPlayer::VideoPlayer(SceneObject* owner) : owner_(owner) {}
VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::setClip(const VideoClip* clip) {
    clip_ = clip;
    playing_ = false;
    started_ = false;
    frame_ = -1;
    if (decoder_) decoder_->release();
    decoder_.reset();
}

void VideoPlayer::play() {
    if (!clip_) return;
    Scene& scene = owner_->scene();
    if (scene.tracing()) scene.trace("video", "play " + clip_->name);
    playing_ = true;
    started_ = false;
    frame_ = -1;
    textureReleased_ = false;
    decoder_.reset();
    if (auto* backend = scene.host().platform.video) {
        decoder_ = backend->createDecoder();
        // A decoder that cannot open the clip is dropped, and advance then runs on the clock
        // alone.
        if (decoder_ && !decoder_->open(*clip_)) decoder_.reset();
    }
}

void VideoPlayer::releaseTexture() {
    textureReleased_ = true;
    if (decoder_) decoder_->release();
}

void VideoPlayer::advance(double now) {
    if (!playing_ || !clip_) return;
    if (!started_) {
        // The first frame is ready in the first video phase after play().
        started_ = true;
        startTime_ = now;
    }
    double elapsed = now - startTime_;
    std::int64_t last = clip_->frameCount > 0 ? static_cast<std::int64_t>(clip_->frameCount) - 1 : 0;
    std::int64_t f;
    // A failed decoder ends playback on the last frame.
    if (decoder_ && decoder_->failed()) {
        frame_ = last;
        playing_ = false;
        return;
    }
    if (decoder_) {
        f = decoder_->seek(elapsed);
    } else {
        // The small addition keeps a product just under a whole number from showing the frame
        // before.
        f = static_cast<std::int64_t>(std::floor(elapsed * clip_->framesPerSecond + 1e-6));
    }
    // With 90 frames at 30 per second, frame 89 is reached at about 2.97 s and playback ends at 3
    // s. A clip with no frame count ends on frame 0 straight away.
    if (f >= last) {
        f = last;
        // Playback ends once the last frame has had its time on screen.
        if (elapsed * clip_->framesPerSecond + 1e-6 >= static_cast<double>(clip_->frameCount)) playing_ = false;
    }
    frame_ = f;
}

}  // namespace engine
