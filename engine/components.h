// The components a scene object can carry besides its scripts: box collider, camera,
// UI canvas, UI rect, image, text and button, sound source and video player.
// Each component belongs to one object for the life of the scene.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/assets.h"
#include "engine/math.h"

namespace engine {

class SceneObject;
class Script;
struct MethodInfo;
class VideoDecoder;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
};

// An axis-aligned box in the object's local space (local units; pixels on a canvas).
struct BoxCollider {
    Vec3 center;
    Vec3 size{1, 1, 1};
};

// A perspective camera looking along its object's local +z, up +y.
struct Camera {
    explicit Camera(SceneObject* owner) : owner_(owner) {}
    SceneObject& owner() const { return *owner_; }
    float fieldOfViewDegrees = 60;  // vertical
    float nearPlane = 0.01f;
    float farPlane = 1000;

private:
    SceneObject* owner_;
};

enum class CanvasMode { Overlay, Camera };

// A UI canvas. Its children are laid out in canvas pixels of the 1080x1920 reference
// screen, origin at the canvas centre, +x right, +y up. An overlay canvas maps straight
// to the (letterboxed) screen; a camera canvas stands planeDistance world units in front
// of its camera, facing it, scaled so that 1920 pixels fill the camera's view height.
struct UICanvas {
    explicit UICanvas(SceneObject* owner) : owner_(owner) {}
    SceneObject& owner() const { return *owner_; }
    CanvasMode mode = CanvasMode::Overlay;
    float planeDistance = 100;
    int sortOrder = 0;             // higher draws later (on top); then hierarchy order
    SceneObject* camera = nullptr;  // camera mode; null means the view camera

private:
    SceneObject* owner_;
};

// Size of a UI element in canvas pixels; its centre is the object's local position.
struct RectSize {
    float width = 100, height = 100;
};

// A UI image: the object's sprite (or a plain colour block without one), a colour and a
// separate display alpha that a cross-fade animates.
class UIImage {
public:
    explicit UIImage(SceneObject* owner) : owner_(owner) {}
    SceneObject& owner() const { return *owner_; }

    Color color() const { return color_; }
    void setColor(Color c) { color_ = c; }
    float displayAlpha() const { return displayAlpha_; }
    // Sets the display alpha at once and ends a running cross-fade.
    void setDisplayAlpha(float alpha);
    // Fades the display alpha from its current value to `target` over `seconds` of game
    // time; replaces a cross-fade still running on this image.
    void crossFadeAlpha(float target, float seconds);
    bool fading() const { return fading_; }
    // Advances a running cross-fade to game time `now` (seconds); called by the scene.
    void advanceFade(double now);

    bool blocksTouches = false;  // takes touches like a button (full-screen backgrounds)

private:
    SceneObject* owner_;
    Color color_;
    float displayAlpha_ = 1;
    bool fading_ = false;
    float fadeFrom_ = 1, fadeTo_ = 1;
    double fadeStart_ = 0, fadeSeconds_ = 0;
};

enum class TextAlign { Left, Center, Right };

class UIText {
public:
    explicit UIText(SceneObject* owner) : owner_(owner) {}
    SceneObject& owner() const { return *owner_; }

    const std::string& text() const { return text_; }
    // Replaces the whole string; traced as a comment when `traced` is set.
    void setText(std::string text);
    Color color() const { return color_; }
    void setColor(Color c) { color_ = c; }

    const Font* font = nullptr;
    float fontSize = 48;  // pixels of the reference screen
    TextAlign align = TextAlign::Center;
    bool blocksTouches = false;
    bool traced = false;  // setText writes a `comment` trace line

    // Only the scene loader sets the initial string without tracing it.
    void initText(std::string text) { text_ = std::move(text); }

private:
    SceneObject* owner_;
    std::string text_;
    Color color_;
};

// A UI button: a touch that goes down and comes up on it calls the bound script method.
struct UIButton {
    explicit UIButton(SceneObject* owner) : owner_(owner) {}
    SceneObject& owner() const { return *owner_; }
    Script* target = nullptr;          // script whose method is bound
    const MethodInfo* method = nullptr;
    std::string binding;               // "Class.Method", for the dump
    bool interactable = true;

private:
    SceneObject* owner_;
};

// One-shot sound playback; clips overlap.
class SoundSource {
public:
    explicit SoundSource(SceneObject* owner) : owner_(owner) {}
    SceneObject& owner() const { return *owner_; }
    void playOneShot(const SoundClip* clip);

private:
    SceneObject* owner_;
};

// The video player model: a clip, play, the index of the frame shown (-1 until the first
// frame of the clip is ready), the clip's frame count, and a render texture that can be
// released. A backend decoder advances it; without one it advances by the clip's
// metadata (frame rate and frame count). A clip whose decoder fails ends at once on its
// last frame.
class VideoPlayer {
public:
    explicit VideoPlayer(SceneObject* owner);
    ~VideoPlayer();

    const VideoClip* clip() const { return clip_; }
    // Changing the clip stops playback and resets the frame index to -1.
    void setClip(const VideoClip* clip);
    void play();
    bool isPlaying() const { return playing_; }
    std::int64_t frame() const { return frame_; }
    std::uint64_t frameCount() const { return clip_ ? clip_->frameCount : 0; }
    void releaseTexture();
    bool textureReleased() const { return textureReleased_; }

    // Called by the scene once a frame with the game time in seconds.
    void advance(double now);
    VideoDecoder* decoder() const { return decoder_.get(); }
    SceneObject& owner() const { return *owner_; }

private:
    SceneObject* owner_;
    const VideoClip* clip_ = nullptr;
    bool playing_ = false;
    bool started_ = false;
    double startTime_ = 0;
    std::int64_t frame_ = -1;
    bool textureReleased_ = true;
    std::unique_ptr<VideoDecoder> decoder_;
};

}  // namespace engine
