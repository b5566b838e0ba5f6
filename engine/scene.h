// The running scene: its objects and scripts, the frame loop in the engine's fixed order,
// game time, timed routines, UI presses, camera rays and the nearest-hit ray query, the
// trace of observable events, and the request to load a scene at the end of the frame.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ads.h"
#include "engine/assets.h"
#include "engine/input.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "engine/services.h"
#include "engine/settings.h"

namespace engine {

// Receives one trace line per observable event: "F sound CLIP", "F comment \"TEXT\"", ...
class TraceSink {
public:
    virtual ~TraceSink() = default;
    virtual void line(const std::string& text) = 0;
};

struct RaycastHit {
    SceneObject* object = nullptr;
    Vec3 point;
    float distance = 0;
};

// Screen geometry: the 9:16 viewport letterboxed into the screen, in pixels.
struct Viewport {
    float screenWidth = 1080, screenHeight = 1920;
    float x = 0, y = 0, width = 1080, height = 1920;
    static constexpr float kReferenceWidth = 1080, kReferenceHeight = 1920;
    static Viewport forScreen(float width, float height);
    // Screen pixels per reference-screen pixel.
    float scale() const { return width / kReferenceWidth; }
};

// What the scene shares with the engine that runs it (outlives scene reloads).
struct SceneHost {
    Platform platform;
    const Settings* settings = nullptr;
    TraceSink* trace = nullptr;
    Input* input = nullptr;
    std::uint64_t frame = 0;   // number of the frame being run, from 1
    double time = 0;           // game time in seconds at the current frame
    float deltaTime = 0;       // seconds the current frame advanced
    Viewport viewport;
    std::string pendingLoad;   // scene name to load at the end of the frame
    ads::BannerState banner;   // the banner the scene asked for
};

class Scene {
public:
    Scene(SceneHost& host, std::shared_ptr<const AssetLibrary> assets);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    SceneHost& host() const { return *host_; }
    // The sprite the built-in advertising layer shows as its banner, if the scene has one.
    const Sprite* houseBanner() const { return houseBanner_; }
    const AssetLibrary& assets() const { return *assets_; }

    // ---- objects ----
    const std::vector<SceneObject*>& objects() const { return order_; }  // tree pre-order
    const std::vector<SceneObject*>& roots() const { return roots_; }
    SceneObject* findWithTag(std::string_view tag) const;
    SceneObject* findPath(std::string_view path) const;  // "/Root/Child"
    const std::vector<Script*>& scripts() const { return scripts_; }
    // The camera the room is seen through: the first camera active in the hierarchy.
    SceneObject* viewCamera() const;

    // ---- lifecycle ----
    // Runs every awake step, then the creation step of every script on an active object.
    void startScene();
    // One frame after the input snapshot: newly active scripts start, UI presses,
    // updates, routines, tweens and video. The caller takes the snapshot before and
    // carries out a pending load after.
    void runFrame();

    // ---- services for scripts ----
    RoutineRunner& routines() { return routines_; }
    // Requests `name` to be loaded at the end of the current frame.
    void loadScene(std::string name);
    // Opens an http or https address; anything else is refused with a warning.
    void openUrl(const std::string& address);
    const Settings& settings() const { return *host_->settings; }

    // ---- rays and screen points ----
    Ray screenPointToRay(const SceneObject& cameraObject, float sx, float sy) const;
    // Screen point of a world point through the camera, or nothing when behind it or
    // outside the viewport.
    std::optional<Vec3> worldToScreen(const SceneObject& cameraObject, Vec3 world) const;
    // Nearest box collider of an active object on a layer in `layerMask`, if any.
    std::optional<RaycastHit> raycast(const Ray& ray, std::uint32_t layerMask) const;
    // Where a tap on the object lands: its collider's centre, or its UI rect's centre.
    std::optional<Vec3> tapPoint(const SceneObject& o) const;
    // The topmost UI element taking touches under a screen point.
    SceneObject* uiElementAt(float sx, float sy) const;

    // ---- messages ----
    // Delivers a message to every script on the object that has a method of that name.
    void sendMessage(SceneObject& target, MessageId message, Vec3 point);

    // ---- trace ----
    bool tracing() const { return host_->trace != nullptr; }
    void trace(std::string_view kind, std::string_view rest);

    // ---- for the loader, the engine and the UI model ----
    void addFading(UIImage* image);
    void advanceTweensAndVideo();
    unsigned activeEpoch() const { return activeEpoch_; }
    void bumpActiveEpoch() { ++activeEpoch_; }
    // Camera canvases follow their cameras: a moved camera moves them.
    void cameraMoved(const SceneObject& camera);
    // World transform of a camera canvas from its camera.
    void cameraCanvasTransform(const SceneObject& canvasObject, Vec3& pos, Mat3& rot, Vec3& scale, bool& yawOnly,
                               float& yaw) const;
    // Screen rectangle (x, y, width, height in pixels) of a UI element.
    bool uiScreenRect(const SceneObject& element, float& x, float& y, float& w, float& h) const;

private:
    friend class SceneBuilder;
    void startPending();
    void deliverUiPresses();

    SceneHost* host_;
    std::shared_ptr<const AssetLibrary> assets_;
    std::string name_;
    const Sprite* houseBanner_ = nullptr;
    std::vector<std::unique_ptr<SceneObject>> owned_;
    std::vector<SceneObject*> order_;
    std::vector<SceneObject*> roots_;
    std::vector<SceneObject*> colliders_;
    std::vector<SceneObject*> cameraCanvases_;
    std::vector<SceneObject*> uiTouchTargets_;  // in draw order
    std::vector<SceneObject*> videoPlayers_;
    std::map<std::string, SceneObject*, std::less<>> tags_;
    std::map<std::string, SceneObject*, std::less<>> paths_;
    std::vector<Script*> scripts_;
    std::vector<Script*> unstarted_;
    unsigned unstartedEpoch_ = ~0u;
    std::vector<UIImage*> fading_;
    std::map<int, SceneObject*> uiPressed_;  // touch id -> element it went down on
    RoutineRunner routines_;
    unsigned activeEpoch_ = 1;
    bool started_ = false;
};

// The scene being run: set by the engine around everything it runs.
Scene*& currentScene();

}  // namespace engine
