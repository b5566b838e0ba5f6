#include "engine/scene.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

namespace engine {

Scene*& currentScene() {
    static Scene* scene = nullptr;
    return scene;
}

bool isWebAddress(std::string_view a) {
    std::string_view rest;
    if (a.starts_with("https://"))
        rest = a.substr(8);
    else if (a.starts_with("http://"))
        rest = a.substr(7);
    else
        return false;
    std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    if (auto colon = host.rfind(':'); colon != std::string_view::npos && host.find(']') == std::string_view::npos)
        host = host.substr(0, colon);
    if (host.empty() || host[0] == '.') return false;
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
        v.height = h;
        v.width = h * kReferenceWidth / kReferenceHeight;
    } else {
        v.width = w;
        v.height = w * kReferenceHeight / kReferenceWidth;
    }
    v.x = (w - v.width) / 2;
    v.y = (h - v.height) / 2;
    return v;
}

Scene::Scene(SceneHost& host, std::shared_ptr<const AssetLibrary> assets)
    : host_(&host), assets_(std::move(assets)) {}

Scene::~Scene() {
    RoutineRunner*& cur = RoutineRunner::current();
    if (cur == &routines_) cur = nullptr;
    routines_.clear();
}

SceneObject* Scene::findWithTag(std::string_view tag) const {
    auto it = tags_.find(tag);
    return it == tags_.end() ? nullptr : it->second;
}

SceneObject* Scene::findPath(std::string_view path) const {
    auto it = paths_.find(path);
    return it == paths_.end() ? nullptr : it->second;
}

SceneObject* Scene::viewCamera() const {
    for (SceneObject* o : order_)
        if (o->camera() && o->activeInHierarchy()) return o;
    return nullptr;
}

void Scene::trace(std::string_view kind, std::string_view rest) {
    if (!host_->trace) return;
    std::string l = std::to_string(host_->frame);
    l += ' ';
    l += kind;
    l += ' ';
    l += rest;
    host_->trace->line(l);
}

// ---- lifecycle ----

void Scene::startScene() {
    RoutineRunner::current() = &routines_;
    routines_.now = host_->time;
    routines_.frame = host_->frame;
    for (Script* s : scripts_) s->awake();
    for (Script* s : scripts_)
        if (!s->started_ && s->owner().activeInHierarchy()) {
            s->started_ = true;
            s->start();
        }
    unstarted_.clear();
    for (Script* s : scripts_)
        if (!s->started_) unstarted_.push_back(s);
    unstartedEpoch_ = activeEpoch_;
    started_ = true;
}

void Scene::startPending() {
    if (unstarted_.empty() || unstartedEpoch_ == activeEpoch_) return;
    // Starting a script may activate more objects: go round until nothing changes.
    while (unstartedEpoch_ != activeEpoch_) {
        unstartedEpoch_ = activeEpoch_;
        for (Script* s : unstarted_)
            if (!s->started_ && s->owner().activeInHierarchy()) {
                s->started_ = true;
                s->start();
            }
    }
    std::erase_if(unstarted_, [](Script* s) { return s->started_; });
}

void Scene::runFrame() {
    RoutineRunner::current() = &routines_;
    routines_.now = host_->time;
    routines_.frame = host_->frame;
    if (!started_) startScene();
    startPending();
    deliverUiPresses();
    for (Script* s : scripts_) {
        if (!s->owner().activeInHierarchy()) continue;
        if (!s->started_) {
            s->started_ = true;
            s->start();
        }
        s->update();
    }
    routines_.resumeDue(host_->time, host_->frame);
    advanceTweensAndVideo();
}

void Scene::addFading(UIImage* image) { fading_.push_back(image); }

void Scene::advanceTweensAndVideo() {
    double now = host_->time;
    for (UIImage* img : fading_) img->advanceFade(now);
    std::erase_if(fading_, [](UIImage* img) { return !img->fading(); });
    for (SceneObject* o : videoPlayers_) o->videoPlayer()->advance(now);
}

void Scene::loadScene(std::string name) {
    if (tracing()) trace("scene", "load " + name);
    host_->pendingLoad = std::move(name);
}

void Scene::openUrl(const std::string& address) {
    if (!isWebAddress(address)) {
        std::cerr << "warning: refused to open \"" << address << "\": only http and https addresses are opened\n";
        return;
    }
    if (tracing()) trace("url", address);
    if (host_->platform.urls) host_->platform.urls->open(address);
}

// ---- messages ----

void Scene::sendMessage(SceneObject& target, MessageId message, Vec3 point) {
    if (tracing()) trace("message", target.path() + " " + messageName(message));
    // Handlers may change the object but never its list of scripts.
    for (auto& s : target.scripts_)
        if (const MethodInfo* m = s->classInfo().method(message)) m->invoke(*s, point);
}

// ---- camera, rays ----

void Scene::cameraMoved(const SceneObject& camera) {
    for (SceneObject* c : cameraCanvases_) {
        SceneObject* cam = c->canvas()->camera;
        if (!cam || cam == &camera) c->markDirty();
    }
}

void Scene::cameraCanvasTransform(const SceneObject& canvasObject, Vec3& pos, Mat3& rot, Vec3& scale, bool& yawOnly,
                                  float& yaw) const {
    const UICanvas& canvas = *canvasObject.canvas();
    const SceneObject* cam = canvas.camera ? canvas.camera : viewCamera();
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
    float halfFov = cam->camera()->fieldOfViewDegrees * 0.5f;
    float k = 2.0f * canvas.planeDistance * std::tan(halfFov * 3.14159265358979f / 180.0f) /
              Viewport::kReferenceHeight;
    scale = {k, k, k};
}

Ray Scene::screenPointToRay(const SceneObject& camObj, float sx, float sy) const {
    const Viewport& vp = host_->viewport;
    const Camera& cam = *camObj.camera();
    float nx = (sx - vp.x) / vp.width * 2 - 1;
    float ny = (sy - vp.y) / vp.height * 2 - 1;
    float t = std::tan(cam.fieldOfViewDegrees * 0.5f * 3.14159265358979f / 180.0f);
    float aspect = vp.width / vp.height;
    Vec3 local{nx * t * aspect, ny * t, 1};
    Ray r;
    r.origin = camObj.position();
    r.direction = normalize(camObj.worldRotation() * local);
    return r;
}

std::optional<Vec3> Scene::worldToScreen(const SceneObject& camObj, Vec3 world) const {
    const Viewport& vp = host_->viewport;
    const Camera& cam = *camObj.camera();
    Vec3 v = camObj.worldRotation().transposed() * (world - camObj.position());
    if (v.z <= cam.nearPlane) return std::nullopt;
    float t = std::tan(cam.fieldOfViewDegrees * 0.5f * 3.14159265358979f / 180.0f);
    float aspect = vp.width / vp.height;
    float nx = v.x / (v.z * t * aspect);
    float ny = v.y / (v.z * t);
    if (nx < -1 || nx > 1 || ny < -1 || ny > 1) return std::nullopt;
    return Vec3{vp.x + (nx + 1) / 2 * vp.width, vp.y + (ny + 1) / 2 * vp.height, v.z};
}

std::optional<RaycastHit> Scene::raycast(const Ray& ray, std::uint32_t layerMask) const {
    RaycastHit best;
    float bestT = std::numeric_limits<float>::infinity();
    for (SceneObject* o : colliders_) {
        if (!(layerMask & (1u << o->layer()))) continue;
        if (!o->activeInHierarchy()) continue;
        const auto& w = o->world();
        const BoxCollider& box = *o->collider();
        // The ray in the box's local space; the parameter t stays in world units.
        Vec3 d0 = ray.origin - w.position;
        Vec3 lo = w.rotated ? w.rotation.transposed() * d0 : d0;
        Vec3 ld = w.rotated ? w.rotation.transposed() * ray.direction : ray.direction;
        float tNear = 0, tFar = bestT;
        bool miss = false;
        for (int i = 0; i < 3 && !miss; ++i) {
            float s = w.scale[i];
            if (s == 0) { miss = true; break; }
            float o_ = lo[i] / s, d_ = ld[i] / s;
            float half = std::abs(box.size[i]) * 0.5f;
            float minB = box.center[i] - half, maxB = box.center[i] + half;
            if (d_ == 0) {
                if (o_ < minB || o_ > maxB) miss = true;
                continue;
            }
            float t1 = (minB - o_) / d_, t2 = (maxB - o_) / d_;
            if (t1 > t2) std::swap(t1, t2);
            if (t1 > tNear) tNear = t1;
            if (t2 < tFar) tFar = t2;
            if (tNear > tFar) miss = true;
        }
        if (miss) continue;
        // A ray that starts inside a box does not hit it.
        if (tNear <= 0) continue;
        if (tNear < bestT) {
            bestT = tNear;
            best.object = o;
            best.distance = tNear;
        }
    }
    if (!best.object) return std::nullopt;
    best.point = ray.origin + ray.direction * best.distance;
    return best;
}

bool Scene::uiScreenRect(const SceneObject& e, float& x, float& y, float& w, float& h) const {
    const RectSize* r = e.rect();
    const UICanvas* canvas = e.enclosingCanvas();
    if (!r || !canvas) return false;
    Vec3 s = e.lossyScale();
    if (canvas->mode == CanvasMode::Overlay) {
        const Viewport& vp = host_->viewport;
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
        Vec3 corner{(i & 1 ? 0.5f : -0.5f) * r->width, (i & 2 ? 0.5f : -0.5f) * r->height, 0};
        Vec3 world = e.transformPoint(corner);
        Vec3 v = cam->worldRotation().transposed() * (world - cam->position());
        if (v.z <= cam->camera()->nearPlane) return false;
        const Viewport& vp = host_->viewport;
        float t = std::tan(cam->camera()->fieldOfViewDegrees * 0.5f * 3.14159265358979f / 180.0f);
        float aspect = vp.width / vp.height;
        float sx = vp.x + (v.x / (v.z * t * aspect) + 1) / 2 * vp.width;
        float sy = vp.y + (v.y / (v.z * t) + 1) / 2 * vp.height;
        minX = std::min(minX, sx);
        maxX = std::max(maxX, sx);
        minY = std::min(minY, sy);
        maxY = std::max(maxY, sy);
    }
    x = minX;
    y = minY;
    w = maxX - minX;
    h = maxY - minY;
    return true;
}

std::optional<Vec3> Scene::tapPoint(const SceneObject& o) const {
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
        if (sx >= x && sx <= x + w && sy >= y && sy <= y + h) return e;
    }
    return nullptr;
}

void Scene::deliverUiPresses() {
    if (uiTouchTargets_.empty() || !host_->input) return;
    for (const Touch& t : host_->input->touches()) {
        switch (t.phase) {
        case TouchPhase::Began:
            if (SceneObject* e = uiElementAt(t.x, t.y)) uiPressed_[t.id] = e;
            break;
        case TouchPhase::Ended: {
            auto it = uiPressed_.find(t.id);
            if (it == uiPressed_.end()) break;
            SceneObject* down = it->second;
            uiPressed_.erase(it);
            SceneObject* up = uiElementAt(t.x, t.y);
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
            uiPressed_.erase(t.id);
            break;
        default:
            break;
        }
    }
}

}  // namespace engine
