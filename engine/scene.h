// The running scene: its objects and scripts, the frame loop in the engine's fixed order,
// game time, timed routines, UI presses, camera rays and the nearest-hit ray query, the
// trace of observable events, and the request to load a scene at the end of the frame.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <set>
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
    // The scene's routines, to look at (their count): they are started by calling them and
    // ended by loading a scene, nothing else.
    const RoutineRunner& routines() const { return routines_; }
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
    // The banner the advertising layer shows, in screen pixels (origin bottom-left): across
    // the view's top or bottom, as high as the house banner's picture is for the view's
    // width. False while no banner is shown or the scene has no house banner.
    bool bannerScreenRect(float& x, float& y, float& w, float& h) const;

    // ---- for the draw list (the tree is fixed once loaded) ----
    // By place in objects(): 1 for an object under no canvas that is active in the
    // hierarchy, else 0; kept until the active flags change.
    const std::vector<unsigned char>& activeRoomObjects() const;
    // Canvases that lie inside no other canvas, in tree order.
    const std::vector<SceneObject*>& outerCanvases() const;
    // Each object's world position and a radius around it that holds its sprite's quad
    // (0 without a sprite), by place in objects(), one array per value. Kept between
    // frames: only objects moved or given another sprite since are worked out again.
    struct SpriteBounds {
        std::vector<float> x, y, z, radius;
        std::vector<unsigned char> stale;
    };
    const SpriteBounds& spriteBounds() const;

private:
    friend class SceneBuilder;
    friend class SceneObject;
    friend class Routine;  // a routine's frame is handed to routines_ as it is made
    void startPending();
    void startScript(Script& s);
    void deliverUiPresses();
    // The tangent of half a vertical field of view in degrees, kept for the last one asked.
    float tanHalfFov(float fovDegrees) const;
    // An object's world transform or sprite changed: the bounds kept of it are stale.
    void objectMoved(const SceneObject& o);
    void spriteChanged(const SceneObject& o);
    // Each box collider's world bounding sphere and layer bit, kept beside colliders_
    // (same index, one array per value so that a ray runs through them in a few vector
    // steps) so that a ray passes most boxes without touching their objects. A moved
    // object marks its bounds stale (objectMoved); a ray brings stale ones up to date.
    struct ColliderBounds {
        std::vector<float> x, y, z, radius;
        std::vector<std::uint32_t> layerBit;
        std::vector<unsigned char> stale;
    };
    const ColliderBounds& colliderBounds() const;
    std::optional<RaycastHit> castRay(const Ray& ray, std::uint32_t layerMask) const;
    Ray castScreenRay(const SceneObject& camObj, float sx, float sy) const;
    // The last few screen points' rays, good while no camera moved (cameraMoves_): keyed
    // by the camera, the point, the viewport and the field of view.
    struct ScreenRay {
        const SceneObject* camera = nullptr;
        float key[8] = {};
        Ray ray;
    };
    mutable std::array<ScreenRay, 4> screenRays_;
    mutable std::size_t screenRayCount_ = 0, screenRayNext_ = 0;
    mutable std::uint64_t screenRayMoves_ = 0;
    std::uint64_t cameraMoves_ = 0;
    // The last few rays cast and what they hit, good while no box moved (colliderMoves_)
    // and no active flag changed (activeEpoch_).
    struct RayMemo {
        Ray ray;
        std::uint32_t mask = 0;
        std::optional<RaycastHit> hit;
    };
    mutable std::array<RayMemo, 4> rayMemo_;
    mutable std::size_t rayMemoCount_ = 0, rayMemoNext_ = 0;
    mutable unsigned rayMemoEpoch_ = 0;
    mutable std::uint64_t rayMemoMoves_ = 0;
    std::uint64_t colliderMoves_ = 0;

    SceneHost* host_;
    std::shared_ptr<const AssetLibrary> assets_;
    std::string name_;
    const Sprite* houseBanner_ = nullptr;
    std::vector<std::unique_ptr<SceneObject>> owned_;
    std::vector<SceneObject*> order_;
    std::vector<SceneObject*> roots_;
    std::vector<SceneObject*> colliders_;
    // Kept between frames and rays (see above); the tree they describe never changes.
    mutable ColliderBounds colliderBounds_;
    mutable std::vector<std::size_t> staleColliders_;
    mutable SpriteBounds spriteBounds_;
    mutable std::vector<std::uint32_t> staleSprites_;
    mutable std::vector<unsigned char> activeRoomObjects_;
    mutable unsigned activeRoomObjectsEpoch_ = 0;
    mutable std::vector<SceneObject*> outerCanvases_;
    mutable bool outerCanvasesFound_ = false;
    mutable float tanFov_ = std::numeric_limits<float>::quiet_NaN(), tanHalfFov_ = 0;
    std::vector<SceneObject*> cameraCanvases_;
    std::vector<SceneObject*> uiTouchTargets_;  // in draw order
    std::vector<SceneObject*> videoPlayers_;
    std::map<std::string, SceneObject*, std::less<>> tags_;
    std::map<std::string, SceneObject*, std::less<>> paths_;
    std::vector<Script*> scripts_;
    std::vector<Script*> unstarted_;
    unsigned unstartedEpoch_ = ~0u;
    std::vector<unsigned char> scriptsActive_;  // by place in scripts_, as of scriptsActiveEpoch_
    unsigned scriptsActiveEpoch_ = 0;
    std::vector<UIImage*> fading_;
    std::map<int, SceneObject*> uiPressed_;  // touch id -> element it went down on
    std::set<int> bannerPressed_;            // touches that went down on the banner
    // After everything a routine may point at, so that its frames are freed first.
    RoutineRunner routines_;
    unsigned activeEpoch_ = 1;
    bool started_ = false;
};

// The whole state as the replay runner's --dump-at prints it (see Engine::dump).
Json dumpState(const Scene& scene);

}  // namespace engine
