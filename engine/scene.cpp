/*
 * Runs one loaded scene frame by frame and answers questions about rays, screen points and UI
 * rectangles. A frame starts newly active scripts, delivers presses, updates scripts, resumes
 * routines, then advances fades and video. Script starts, active flags and ray memos hold a copy
 * of activeEpoch_ and are redone when it differs, so a change of an active flag must bump it.
 * Moves arrive through objectMoved(), spriteChanged() and cameraMoved(), which count or mark what
 * went stale, and the next query works it out again. Loading a scene is only requested here,
 * through the host.
 */
#include "engine/scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>

#include "engine/mark_scan.h"
#include "engine/text_file.h"

namespace engine {

namespace {

// Whether two runs of N bytes (a multiple of 8) are equal, a word at a time: the memos
// below compare a few floats every frame, bit for bit.
template <std::size_t N>
bool sameBytes(const void* a, const void* b) {
    static_assert(N % 8 == 0);
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    // Comparing bits rather than float values lets a key holding NaN match itself, while 0 and -0
    // differ, which costs no more than working the answer out again.
    std::uint64_t diff = 0;
    for (std::size_t i = 0; i < N; i += 8) {
        std::uint64_t u, v;
        std::memcpy(&u, x + i, 8);
        std::memcpy(&v, y + i, 8);
        diff |= u ^ v;
    }
    return diff == 0;
}

}  // namespace

bool isWebAddress(std::string_view a) {
    std::string_view rest;
    if (a.starts_with("https://"))
        rest = a.substr(8);
    else if (a.starts_with("http://"))
        rest = a.substr(7);
    else
        return false;
    // With no '/', '?' or '#' the search gives npos, and substr then takes all of the rest as the
    // host.
    std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    // A ']' means a bracketed IPv6 host, whose own colons must not be taken for the start of a
    // port; such a host stays whole.
    if (auto colon = host.rfind(':'); colon != std::string_view::npos && host.find(']') == std::string_view::npos)
        host = host.substr(0, colon);
    if (host.empty() || host[0] == '.') return false;
    // The bytes are read as unsigned so that those from 0x80 up are not negative, which would make
    // them count as control characters here.
    for (unsigned char c : a)
        if (c <= 0x20 || c == 0x7f || c == '"' || c == '\'' || c == '\\' || c == '`') return false;
    return true;
}

Viewport Viewport::forScreen(float w, float h) {
    Viewport v;
    v.screenWidth = w;
    v.screenHeight = h;
    // The largest 9:16 rectangle centred on the screen.
    if (w * kReferenceHeight > h * kReferenceWidth) {
        // Screen wider than 9:16: the full height is used and bars stand at the sides. A 1920x1080
        // screen gives a view 607.5 wide, starting at x = 656.25.
        v.height = h;
        v.width = h * kReferenceWidth / kReferenceHeight;
    } else {
        // Screen as narrow as 9:16 or narrower: the full width is used. A 1080x2400 screen gives a
        // view 1920 high, starting at y = 240.
        v.width = w;
        v.height = w * kReferenceHeight / kReferenceWidth;
    }
    v.x = (w - v.width) / 2;
    v.y = (h - v.height) / 2;
    return v;
}

// The scene keeps a pointer to the host, so the host must outlive it.
Scene::Scene(SceneHost& host, std::shared_ptr<const AssetLibrary> assets)
    : host_(&host), assets_(std::move(assets)), routines_(host.time, host.frame) {}

Scene::~Scene() = default;

SceneObject* Scene::findWithTag(std::string_view tag) const {
    auto it = tags_.find(tag);
    return it == tags_.end() ? nullptr : it->second;
}

SceneObject* Scene::findPath(std::string_view path) const {
    auto it = paths_.find(path);
    return it == paths_.end() ? nullptr : it->second;
}

// Searches afresh on each call, so switching a camera's object on or off takes effect at once;
// among several active cameras the first in tree order wins.
SceneObject* Scene::viewCamera() const {
    for (SceneObject* o : order_)
        if (o->camera() && o->activeInHierarchy()) return o;
    return nullptr;
}

void Scene::trace(std::string_view kind, std::string_view rest) {
    if (!host_->trace) return;
    // A line reads frame, kind, rest: kind "scene" with rest "load menu" in frame 12 gives "12
    // scene load menu".
    std::string l = std::to_string(host_->frame);
    l += ' ';
    l += kind;
    l += ' ';
    // One event, one line: whatever text the event carries (paths, names, addresses) has
    // its control characters escaped, so not even a name the loader let through can split it.
    appendOneLine(l, rest);
    host_->trace->line(l);
}

// ---- lifecycle ----

void Scene::startScript(Script& s) {
    // Set before start() runs, so the script already counts as started during its own creation
    // step.
    s.started_ = true;
    // The declared references, found where start() used to find them.
    s.fillLookups(true);
    s.start();
}

// All awake steps run first, on inactive objects too, so a start() can count on every script
// having been awakened.
void Scene::startScene() {
    for (Script* s : scripts_) s->awake();
    for (Script* s : scripts_)
        if (!s->started_ && s->owner().activeInHierarchy()) {
            startScript(*s);
        }
    // What is left waits for its object to become active. A script whose object was activated
    // after the loop had passed it also lands here, but with the epoch already current;
    // startPending() then skips it and the update loop in runFrame() starts it.
    unstarted_.clear();
    for (Script* s : scripts_)
        if (!s->started_) unstarted_.push_back(s);
    unstartedEpoch_ = activeEpoch_;
    started_ = true;
}

// While the epoch stands still no object can have become active, so most frames leave at the first
// test.
void Scene::startPending() {
    if (unstarted_.empty() || unstartedEpoch_ == activeEpoch_) return;
    // Starting a script may activate more objects: go round until nothing changes.
    while (unstartedEpoch_ != activeEpoch_) {
        // Noted before the pass, so that a start() which changes an active flag makes the two
        // differ again and brings another pass.
        unstartedEpoch_ = activeEpoch_;
        for (Script* s : unstarted_)
            if (!s->started_ && s->owner().activeInHierarchy()) {
                startScript(*s);
            }
    }
    // Removed only after the passes, since erasing inside them would upset the loop over the list.
    // Scripts that runFrame() started itself are dropped here as well.
    std::erase_if(unstarted_, [](Script* s) { return s->started_; });
}

void Scene::runFrame() {
    if (!started_) startScene();
    startPending();
    deliverUiPresses();
    // Whether each script's object is active, kept until the active flags change: the
    // loop then reads a byte a script instead of visiting every object. An update that
    // changes the flags sends the rest of the loop back to asking the objects.
    if (scriptsActiveEpoch_ != activeEpoch_) {
        // scriptsActiveEpoch_ starts at 0 and activeEpoch_ at 1, so the first frame always fills
        // the list.
        scriptsActive_.resize(scripts_.size());
        for (std::size_t i = 0; i < scripts_.size(); ++i) scriptsActive_[i] = scripts_[i]->owner().activeInHierarchy();
        scriptsActiveEpoch_ = activeEpoch_;
    }
    for (std::size_t i = 0; i < scripts_.size(); ++i) {
        Script* s = scripts_[i];
        if (scriptsActiveEpoch_ == activeEpoch_ ? !scriptsActive_[i] : !s->owner().activeInHierarchy()) continue;
        // Reached when an earlier script in this loop activated the object: the script is started
        // and gets its first update in the same frame.
        if (!s->started_) {
            startScript(*s);
        }
        s->update();
    }
    // Routines resume after all updates, so they see what the scripts did in this frame.
    routines_.resumeDue();
    advanceTweensAndVideo();
}

void Scene::addFading(UIImage* image) { fading_.push_back(image); }

void Scene::advanceTweensAndVideo() {
    double now = host_->time;
    // Fades advance before the finished ones are dropped, so the last step of a fade is still
    // applied.
    for (UIImage* img : fading_) img->advanceFade(now);
    std::erase_if(fading_, [](UIImage* img) { return !img->fading(); });
    for (SceneObject* o : videoPlayers_) o->videoPlayer()->advance(now);
}

void Scene::loadScene(std::string name) {
    // Traced before the move below, which leaves name without its text.
    if (tracing()) trace("scene", "load " + name);
    // A second request in the same frame replaces the first.
    host_->pendingLoad = std::move(name);
}

void Scene::openUrl(const std::string& address) {
    if (!isWebAddress(address)) {
        std::cerr << "warning: refused to open \"" << address << "\": only http and https addresses are opened\n";
        return;
    }
    // An accepted address is traced even when the platform has nothing to open it with; a refused
    // one is not traced.
    if (tracing()) trace("url", address);
    if (host_->platform.urls) host_->platform.urls->open(address);
}

// ---- messages ----

void Scene::sendMessage(SceneObject& target, MessageId message, Vec3 point) {
    // Traced once per message, whether or not a script on the object has a handler for it.
    if (tracing()) trace("message", target.path() + " " + messageName(message));
    // Handlers may change the object but never its list of scripts.
    for (auto& s : target.scripts_)
        if (const MethodInfo* m = s->classInfo().method(message)) m->invoke(*s, point);
}

// ---- camera, rays ----

void Scene::cameraMoved(const SceneObject& camera) {
    // A new count makes screenPointToRay() drop its kept rays.
    ++cameraMoves_;
    for (SceneObject* c : cameraCanvases_) {
        // A canvas without a camera of its own follows viewCamera(), which may be any camera, so
        // any camera's move marks it dirty.
        SceneObject* cam = c->canvas()->camera;
        if (!cam || cam == &camera) c->markDirty();
    }
}

void Scene::cameraCanvasTransform(const SceneObject& canvasObject, Vec3& pos, Mat3& rot, Vec3& scale, bool& yawOnly,
                                  float& yaw) const {
    const UICanvas& canvas = *canvasObject.canvas();
    const SceneObject* cam = canvas.camera ? canvas.camera : viewCamera();
    // With no camera to follow, the canvas stands unrotated at the origin at scale 1.
    if (!cam) {
        pos = {};
        rot = Mat3::identity();
        scale = {1, 1, 1};
        yawOnly = true;
        yaw = 0;
        return;
    }
    rot = cam->worldRotation();
    yawOnly = cam->world().yawOnly;
    yaw = cam->world().yaw;
    Vec3 forward = rot * Vec3{0, 0, 1};
    pos = cam->position() + forward * canvas.planeDistance;
    // World units per reference pixel at the canvas plane: the height seen at that distance,
    // shared among 1920 pixels. At distance 10 with a 90 degree view the tangent is 1, so k = 20 /
    // 1920, about 0.0104.
    float k = 2.0f * canvas.planeDistance * tanHalfFov(cam->camera()->fieldOfViewDegrees) / Viewport::kReferenceHeight;
    scale = {k, k, k};
}

float Scene::tanHalfFov(float fovDegrees) const {
    // tanFov_ starts as NaN, which equals nothing, so the first call always computes the tangent.
    if (!(fovDegrees == tanFov_)) {
        tanFov_ = fovDegrees;
        tanHalfFov_ = engine::tanHalfFov(fovDegrees);
    }
    return tanHalfFov_;
}

Ray Scene::screenPointToRay(const SceneObject& camObj, float sx, float sy) const {
    const Viewport& vp = host_->viewport;
    const Camera& cam = *camObj.camera();
    // A point asked again while no camera moved, through the same view (a touch held
    // still, asked every frame): the ray it had.
    const float key[8] = {sx, sy, vp.x, vp.y, vp.width, vp.height, cam.fieldOfViewDegrees, 0};
    if (screenRayMoves_ != cameraMoves_) {
        screenRayCount_ = 0;
        screenRayMoves_ = cameraMoves_;
    }
    for (std::size_t i = 0; i < screenRayCount_; ++i)
        if (screenRays_[i].camera == &camObj && sameBytes<sizeof key>(screenRays_[i].key, key)) return screenRays_[i].ray;
    // Free slots are filled first; once all four are taken they are overwritten in turn.
    ScreenRay& memo = screenRays_[screenRayCount_ < screenRays_.size() ? screenRayCount_++
                                                                       : (screenRayNext_++ % screenRays_.size())];
    memo.camera = &camObj;
    std::memcpy(memo.key, key, sizeof key);
    memo.ray = castScreenRay(camObj, sx, sy);
    return memo.ray;
}

// Padding bytes could differ between equal rays and make the memo miss them; six plain floats give
// 24 bytes, three whole words.
static_assert(sizeof(Ray) == 6 * sizeof(float), "rays are compared byte for byte");

Ray Scene::castScreenRay(const SceneObject& camObj, float sx, float sy) const {
    const Viewport& vp = host_->viewport;
    const Camera& cam = *camObj.camera();
    // Maps the view to -1..1 on both axes: in a 1080x1920 view at 0,0 the point (540, 960) gives
    // (0, 0), straight ahead, and (1080, 1920) gives (1, 1).
    float nx = (sx - vp.x) / vp.width * 2 - 1;
    float ny = (sy - vp.y) / vp.height * 2 - 1;
    float t = tanHalfFov(cam.fieldOfViewDegrees);
    float aspect = vp.width / vp.height;
    // A point on the plane one unit ahead of the camera. The field of view is vertical, so only x
    // is scaled by the aspect.
    Vec3 local{nx * t * aspect, ny * t, 1};
    Ray r;
    r.origin = camObj.position();
    // Unit length makes the distances raycast() reports for this ray world units.
    r.direction = normalize(camObj.worldRotation() * local);
    return r;
}

std::optional<Vec3> Scene::worldToScreen(const SceneObject& camObj, Vec3 world) const {
    const Viewport& vp = host_->viewport;
    const Camera& cam = *camObj.camera();
    // The transpose of a rotation is its inverse, so this turns the world offset into camera
    // space.
    Vec3 v = camObj.worldRotation().transposed() * (world - camObj.position());
    // Tested before the divisions by v.z below, which mean nothing for a point behind the camera.
    if (v.z <= cam.nearPlane) return std::nullopt;
    float t = tanHalfFov(cam.fieldOfViewDegrees);
    float aspect = vp.width / vp.height;
    float nx = v.x / (v.z * t * aspect);
    float ny = v.y / (v.z * t);
    if (nx < -1 || nx > 1 || ny < -1 || ny > 1) return std::nullopt;
    // The third component carries the depth in front of the camera, not a screen coordinate.
    return Vec3{vp.x + (nx + 1) / 2 * vp.width, vp.y + (ny + 1) / 2 * vp.height, v.z};
}

void Scene::objectMoved(const SceneObject& o) {
    spriteChanged(o);
    ColliderBounds& b = colliderBounds_;
    // A negative index marks an object that has no place in colliders_.
    if (o.colliderIndex_ < 0) return;
    ++colliderMoves_;
    const auto i = static_cast<std::size_t>(o.colliderIndex_);
    // Until the bounds are first built the stale list is empty, and building them marks everything
    // stale anyway. The flag keeps an index from being queued twice.
    if (i >= b.stale.size() || b.stale[i]) return;
    b.stale[i] = 1;
    staleColliders_.push_back(i);
}

void Scene::spriteChanged(const SceneObject& o) {
    SpriteBounds& b = spriteBounds_;
    if (o.index_ >= b.stale.size() || b.stale[o.index_]) return;
    b.stale[o.index_] = 1;
    staleSprites_.push_back(o.index_);
}

const Scene::ColliderBounds& Scene::colliderBounds() const {
    ColliderBounds& b = colliderBounds_;
    const std::size_t n = colliders_.size();
    // The sizes differ on first use: all boxes are then queued and worked out below.
    if (b.stale.size() != n) {
        for (auto* v : {&b.x, &b.y, &b.z, &b.radius}) v->assign(n, 0.0f);
        b.layerBit.assign(n, 0);
        b.stale.assign(n, 1);
        staleColliders_.clear();
        for (std::size_t i = 0; i < n; ++i) staleColliders_.push_back(i);
    }
    for (std::size_t i : staleColliders_) {
        const SceneObject& o = *colliders_[i];
        const auto& w = o.world();
        const BoxCollider& box = *o.collider();
        const Vec3 sc = mul(w.scale, box.center);
        // The box centre is scaled, then turned, then moved, the same order castRay() undoes.
        const Vec3 c = w.position + (w.rotated ? w.rotation * sc : sc);
        const Vec3 half = mul(w.scale, box.size) * 0.5f;
        b.x[i] = c.x;
        b.y[i] = c.y;
        b.z[i] = c.z;
        // Half the box's diagonal: a box of 2x4x4 at scale 1 has halves (1, 2, 2) and radius 3.
        // Squaring makes the sign of a negative scale harmless.
        b.radius[i] = std::sqrt(dot(half, half));
        // The layer must lie in 0..31 for the shift. It is read only when the bounds are
        // refreshed.
        b.layerBit[i] = 1u << o.layer();
        b.stale[i] = 0;
    }
    staleColliders_.clear();
    return b;
}

std::optional<RaycastHit> Scene::raycast(const Ray& ray, std::uint32_t layerMask) const {
    // A ray asked again while no box has moved and no active flag changed (a touch held
    // still, asked every frame) has the answer it had.
    if (rayMemoEpoch_ != activeEpoch_ || rayMemoMoves_ != colliderMoves_) {
        rayMemoCount_ = 0;
        rayMemoEpoch_ = activeEpoch_;
        rayMemoMoves_ = colliderMoves_;
    }
    auto same = [&](const RayMemo& m) { return m.mask == layerMask && sameBytes<sizeof(Ray)>(&m.ray, &ray); };
    for (std::size_t i = 0; i < rayMemoCount_; ++i)
        if (same(rayMemo_[i])) return rayMemo_[i].hit;
    RayMemo& memo = rayMemo_[rayMemoCount_ < rayMemo_.size() ? rayMemoCount_++ : (rayMemoNext_++ % rayMemo_.size())];
    memo.ray = ray;
    memo.mask = layerMask;
    // A miss is kept too, as an empty hit, so asking again for a ray that meets nothing costs no
    // new search.
    memo.hit = castRay(ray, layerMask);
    return memo.hit;
}

std::optional<RaycastHit> Scene::castRay(const Ray& ray, std::uint32_t layerMask) const {
    RaycastHit best;
    float bestT = std::numeric_limits<float>::infinity();
    // Most boxes are nowhere near the ray (parked views, other walls): a ray that misses a
    // box's bounding sphere, or meets it only behind its origin, misses the box. A first
    // pass without branches marks the boxes whose sphere the ray may meet, a chunk at a
    // time; the exact test below decides each of them, in order, as it always did. The
    // sphere is widened well past rounding, and NaN anywhere keeps the box.
    const Vec3 u = ray.direction * (1.0f / std::sqrt(dot(ray.direction, ray.direction)));
    const Vec3 from = ray.origin;
    const ColliderBounds& b = colliderBounds();
    constexpr std::size_t kChunk = 64;
    alignas(8) unsigned char keep[kChunk];
    for (std::size_t first = 0; first < colliders_.size(); first += kChunk) {
        // 150 colliders are taken as chunks of 64, 64 and 22.
        const std::size_t len = std::min(colliders_.size() - first, kChunk);
        const float *X = b.x.data() + first, *Y = b.y.data() + first, *Z = b.z.data() + first;
        const float* R = b.radius.data() + first;
        const std::uint32_t* L = b.layerBit.data() + first;
        for (std::size_t k = 0; k < len; ++k) {
            const float ox = X[k] - from.x, oy = Y[k] - from.y, oz = Z[k] - from.z;
            const float along = ox * u.x + oy * u.y + oz * u.z;
            // What is left of the centre's offset after taking away the part along the ray, so its
            // length is the ray line's distance from the centre. From the origin along z, a centre
            // at (3, 0, 10) leaves (3, 0, 0); with radius 2 the test is 9 against about 4, and the
            // box is dropped.
            const float px = ox - u.x * along, py = oy - u.y * along, pz = oz - u.z * along;
            const float r = R[k];
            const float bound = r + 1e-4f * (r + std::abs(ox) + std::abs(oy) + std::abs(oz)) + 1e-6f;
            // The tests are phrased as "not greater" and "not less" because comparisons with NaN
            // are false, which keeps the box. Plain & avoids the branches of &&.
            keep[k] = ((L[k] & layerMask) != 0) & !(px * px + py * py + pz * pz > bound * bound) &
                      !(along + bound < 0);
        }
        forEachMarked(keep, len, [&](std::size_t k) {
            SceneObject* o = colliders_[first + k];
            // Asked here because a change of active flags does not mark the bounds stale. The
            // return only moves on to the next marked box.
            if (!o->activeInHierarchy()) return;
            const auto& w = o->world();
            const BoxCollider& box = *o->collider();
            // The ray in the box's local space; the parameter t stays in world units.
            Vec3 d0 = ray.origin - w.position;
            Vec3 lo = d0, ld = ray.direction;
            if (w.rotated) {
                const Mat3 back = w.rotation.transposed();
                lo = back * d0;
                ld = back * ray.direction;
            }
            // Starting tFar at the best hit so far rules out boxes that begin beyond it.
            float tNear = 0, tFar = bestT;
            bool miss = false;
            for (int i = 0; i < 3 && !miss; ++i) {
                float s = w.scale[i];
                // A box flattened to nothing on an axis counts as missed, which also avoids
                // dividing by zero.
                if (s == 0) { miss = true; break; }
                // Origin and direction are divided by the same scale, so t keeps its meaning.
                float o_ = lo[i] / s, d_ = ld[i] / s;
                float half = std::abs(box.size[i]) * 0.5f;
                float minB = box.center[i] - half, maxB = box.center[i] + half;
                // The ray runs parallel to these two faces, so it either stays between them for
                // its whole length or never gets there.
                if (d_ == 0) {
                    if (o_ < minB || o_ > maxB) miss = true;
                    continue;
                }
                // Where the ray crosses the two faces: from 0 with direction 1, a box of size 2
                // centred at 10 gives 9 and 11. The box is hit if the spans of all three axes
                // overlap.
                float t1 = (minB - o_) / d_, t2 = (maxB - o_) / d_;
                if (t1 > t2) std::swap(t1, t2);
                if (t1 > tNear) tNear = t1;
                if (t2 < tFar) tFar = t2;
                if (tNear > tFar) miss = true;
            }
            if (miss) return;
            // A ray that starts inside a box does not hit it.
            if (tNear <= 0) return;
            // Strictly nearer, so of two boxes at the same distance the earlier one in colliders_
            // stays.
            if (tNear < bestT) {
                bestT = tNear;
                best.object = o;
                best.distance = tNear;
            }
        });
    }
    if (!best.object) return std::nullopt;
    best.point = ray.origin + ray.direction * best.distance;
    return best;
}

const std::vector<unsigned char>& Scene::activeRoomObjects() const {
    if (activeRoomObjectsEpoch_ != activeEpoch_) {
        activeRoomObjects_.resize(order_.size());
        for (std::size_t i = 0; i < order_.size(); ++i)
            activeRoomObjects_[i] = !order_[i]->enclosingCanvas() && order_[i]->activeInHierarchy();
        // Taken after the refill; until activeEpoch_ moves on, callers get the same list back.
        activeRoomObjectsEpoch_ = activeEpoch_;
    }
    return activeRoomObjects_;
}

const Scene::SpriteBounds& Scene::spriteBounds() const {
    SpriteBounds& b = spriteBounds_;
    const std::size_t n = order_.size();
    if (b.stale.size() != n) {
        for (auto* v : {&b.x, &b.y, &b.z, &b.radius}) v->assign(n, 0.0f);
        b.stale.assign(n, 1);
        staleSprites_.clear();
        for (std::uint32_t i = 0; i < n; ++i) staleSprites_.push_back(i);
    }
    for (std::uint32_t i : staleSprites_) {
        const SceneObject& o = *order_[i];
        const auto& w = o.world();
        b.x[i] = w.position.x;
        b.y[i] = w.position.y;
        b.z[i] = w.position.z;
        // An object without a sprite keeps radius 0. Pixels over pixels per unit give the unscaled
        // size: 200 pixels at 100 per unit make 2 units.
        float r = 0;
        if (const Sprite* s = o.sprite())
            r = quadReach(w.scale, s->widthPixels / s->pixelsPerUnit, s->heightPixels / s->pixelsPerUnit);
        b.radius[i] = r;
        b.stale[i] = 0;
    }
    staleSprites_.clear();
    return b;
}

const std::vector<SceneObject*>& Scene::outerCanvases() const {
    if (!outerCanvasesFound_) {
        for (SceneObject* o : order_)
            if (o->canvas() && (!o->parent() || !o->parent()->enclosingCanvas())) outerCanvases_.push_back(o);
        // A flag rather than a test for an empty list, so a scene without canvases is searched
        // only once.
        outerCanvasesFound_ = true;
    }
    return outerCanvases_;
}

// The outputs are written only when it returns true.
bool Scene::uiScreenRect(const SceneObject& e, float& x, float& y, float& w, float& h) const {
    const RectSize* r = e.rect();
    const UICanvas* canvas = e.enclosingCanvas();
    if (!r || !canvas) return false;
    Vec3 s = e.lossyScale();
    if (canvas->mode == CanvasMode::Overlay) {
        const Viewport& vp = host_->viewport;
        // An overlay element's position counts in reference pixels from the middle of the view. In
        // a 540x960 view at 0,0 the scale k is 0.5, so a 200x100 element at the middle becomes
        // 100x50 at (220, 455).
        Vec3 c = e.position();
        float k = vp.scale();
        w = r->width * std::abs(s.x) * k;
        h = r->height * std::abs(s.y) * k;
        x = vp.x + (c.x + Viewport::kReferenceWidth / 2) * k - w / 2;
        y = vp.y + (c.y + Viewport::kReferenceHeight / 2) * k - h / 2;
        return true;
    }
    const SceneObject* cam = canvas->camera ? canvas->camera : viewCamera();
    if (!cam) return false;
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (int i = 0; i < 4; ++i) {
        // The two low bits of i pick the corner: 0 is left bottom, 1 right bottom, 2 left top, 3
        // right top.
        Vec3 corner{(i & 1 ? 0.5f : -0.5f) * r->width, (i & 2 ? 0.5f : -0.5f) * r->height, 0};
        Vec3 world = e.transformPoint(corner);
        Vec3 v = cam->worldRotation().transposed() * (world - cam->position());
        // One corner at or behind the near plane is enough to give up, since it has no usable
        // projection.
        if (v.z <= cam->camera()->nearPlane) return false;
        const Viewport& vp = host_->viewport;
        float t = tanHalfFov(cam->camera()->fieldOfViewDegrees);
        float aspect = vp.width / vp.height;
        float sx = vp.x + (v.x / (v.z * t * aspect) + 1) / 2 * vp.width;
        float sy = vp.y + (v.y / (v.z * t) + 1) / 2 * vp.height;
        minX = std::min(minX, sx);
        maxX = std::max(maxX, sx);
        minY = std::min(minY, sy);
        maxY = std::max(maxY, sy);
    }
    // The upright box around the four corners, so for a tilted element it is larger than the
    // element itself.
    x = minX;
    y = minY;
    w = maxX - minX;
    h = maxY - minY;
    return true;
}

std::optional<Vec3> Scene::tapPoint(const SceneObject& o) const {
    // A collider takes precedence: if its centre is out of view there is no answer, even if the
    // object also has a UI rect.
    if (o.collider()) {
        SceneObject* cam = viewCamera();
        if (!cam) return std::nullopt;
        return worldToScreen(*cam, o.transformPoint(o.collider()->center));
    }
    float x, y, w, h;
    if (uiScreenRect(o, x, y, w, h)) {
        Vec3 c{x + w / 2, y + h / 2, 0};
        const Viewport& vp = host_->viewport;
        if (c.x < vp.x || c.x > vp.x + vp.width || c.y < vp.y || c.y > vp.y + vp.height) return std::nullopt;
        return c;
    }
    return std::nullopt;
}

SceneObject* Scene::uiElementAt(float sx, float sy) const {
    // uiTouchTargets_ is in draw order: the last hit is the topmost.
    for (auto it = uiTouchTargets_.rbegin(); it != uiTouchTargets_.rend(); ++it) {
        SceneObject* e = *it;
        if (!e->activeInHierarchy()) continue;
        float x, y, w, h;
        if (!uiScreenRect(*e, x, y, w, h)) continue;
        // Edges count as inside. An element hides those beneath it from the touch whether or not
        // it has a button.
        if (sx >= x && sx <= x + w && sy >= y && sy <= y + h) return e;
    }
    return nullptr;
}

bool Scene::bannerScreenRect(float& x, float& y, float& w, float& h) const {
    const ads::BannerState& banner = host_->banner;
    if (!banner.shown || !houseBanner_) return false;
    const Viewport& vp = host_->viewport;
    w = vp.width;
    // Keeps the picture's proportions: 320x50 in a view 1080 wide becomes 168.75 high. The lower
    // limit of 1 prevents division by a zero width.
    h = vp.width * houseBanner_->heightPixels / std::max(1.0f, houseBanner_->widthPixels);
    x = vp.x;
    // y grows upwards, so the top banner's lower edge lies its own height below the view's top.
    y = banner.position == ads::AdPosition::Top ? vp.y + vp.height - h : vp.y;
    return true;
}

// A press needs a touch to go down and come up on the same element, so the element is remembered
// by touch id in between, across frames.
void Scene::deliverUiPresses() {
    if (!host_->input) return;
    // The house banner stands over everything and answers a tap as a banner does: it opens
    // the maker's other games. A touch that goes down on it reaches no UI element beneath.
    auto onBanner = [&](const Touch& t) {
        float x, y, w, h;
        return bannerScreenRect(x, y, w, h) && t.x >= x && t.x <= x + w && t.y >= y && t.y <= y + h;
    };
    for (const Touch& t : host_->input->touches()) {
        switch (t.phase) {
        case TouchPhase::Began:
            if (onBanner(t))
                bannerPressed_.insert(t.id);
            else if (SceneObject* e = uiElementAt(t.x, t.y))
                uiPressed_[t.id] = e;
            break;
        case TouchPhase::Ended: {
            // erase() returns 1 if the touch went down on the banner. That touch ends here even
            // when it is released elsewhere, and presses nothing.
            if (bannerPressed_.erase(t.id)) {
                if (onBanner(t) && host_->settings) openUrl(settings().get("other_games_url"));
                break;
            }
            auto it = uiPressed_.find(t.id);
            if (it == uiPressed_.end()) break;
            // Copied out before the erase, which invalidates the iterator.
            SceneObject* down = it->second;
            uiPressed_.erase(it);
            SceneObject* up = uiElementAt(t.x, t.y);
            // `down` is never null, so equality also proves `up` is an element. One switched off
            // during the touch is no longer found and gets no press.
            if (up == down && up->button()) {
                UIButton& b = *up->button();
                if (b.interactable && b.target && b.method) {
                    if (tracing()) trace("press", up->path() + " " + b.binding);
                    b.method->invoke(*b.target, {});
                }
            }
            break;
        }
        case TouchPhase::Canceled:
            // A cancelled touch is forgotten without a press.
            uiPressed_.erase(t.id);
            bannerPressed_.erase(t.id);
            break;
        // Movement in between is ignored, so a finger that slides off and back before lifting
        // still presses.
        default:
            break;
        }
    }
}

}  // namespace engine
