/*
 * Keeps an object's local state and works out its inherited state, the world transform and the
 * effective active flag, only when asked. Transform setters store the local value and call
 * markDirty, which invalidates the subtree and notifies the scene; the next read goes through
 * world() and recomputes from the parent down. The active flag is cached against an epoch counter
 * held by the scene instead, so a toggle need not walk the children. The caches are mutable and
 * filled by const getters, so even reads write to the object.
 */
#include "engine/object.h"

#include <cstring>

#include "engine/scene.h"

namespace engine {

namespace {

// The same value to the bit (0 and -0 differ, a NaN equals itself): setting it again
// changes nothing, so the world caches below need not be worked out again.
bool sameBits(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof(Vec3)) == 0; }

}  // namespace

SceneObject::SceneObject(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)) {}

SceneObject::~SceneObject() = default;

bool SceneObject::activeInHierarchy() const {
    unsigned epoch = scene_->activeEpoch();
    if (activeEpoch_ != epoch) {
        // The recursion refreshes the ancestors' caches on the way, but stops at the first object
        // that is itself inactive.
        activeCached_ = active_ && (!parent_ || parent_->activeInHierarchy());
        activeEpoch_ = epoch;
    }
    return activeCached_;
}

void SceneObject::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    // Makes cached flags stale by changing the epoch they are compared with. Any other code that
    // writes active_ after a read needs the same bump.
    scene_->bumpActiveEpoch();
    if (scene_->tracing()) scene_->trace("active", path_ + (active ? " 1" : " 0"));
}

SceneObject* SceneObject::child(std::string_view name) const {
    for (SceneObject* c : children_)
        if (c->name_ == name) return c;
    return nullptr;
}

Script* SceneObject::script(std::string_view className) const {
    // Matches the exact class name, whereas the template overload also accepts scripts derived
    // from T.
    for (auto& s : scripts_)
        if (s->classInfo().name == className) return s.get();
    return nullptr;
}

UICanvas* SceneObject::enclosingCanvas() const {
    for (const SceneObject* o = this; o; o = o->parent_)
        if (o->canvas_) return o->canvas_.get();
    return nullptr;
}

// ---- transform ----

void SceneObject::markDirty() {
    // Computing a world transform through the parent validates the parent first, so nothing
    // derived from an invalid object can still be valid. This also means the scene is notified
    // only for the first change after a read.
    if (!world_.valid) return;  // its subtree is already dirty
    world_.valid = false;
    for (SceneObject* c : children_) c->markDirty();
    if (camera_) scene_->cameraMoved(*this);
    scene_->objectMoved(*this);
}

const SceneObject::WorldCache& SceneObject::computeWorld() const {
    // Built in a fresh value and copied over the cache at the end, which also resets eulerKnown
    // and so discards the old world angles.
    WorldCache w;
    if (canvas_ && canvas_->mode == CanvasMode::Camera) {
        // In this mode the scene supplies the whole transform; the parent and the local values are
        // not used.
        scene_->cameraCanvasTransform(*this, w.position, w.rotation, w.scale, w.yawOnly, w.yaw);
        w.rotated = !w.rotation.isIdentity();
    } else {
        bool ownRotation = !(localEuler_ == Vec3{});
        bool ownYawOnly = localEuler_.x == 0 && localEuler_.z == 0;
        Mat3 local = ownRotation ? rotationFromEuler(localEuler_) : Mat3::identity();
        if (parent_) {
            const WorldCache& p = parent_->world();
            // The offset is scaled, then rotated, then moved. With a parent at x 10, scale 2 and
            // yaw 90, local (0, 0, 1) becomes (0, 0, 2), then (2, 0, 0), and ends at (12, 0, 0).
            w.position = p.position + (p.rotated ? p.rotation * mul(p.scale, localPosition_)
                                                 : mul(p.scale, localPosition_));
            w.rotation = p.rotated ? (ownRotation ? p.rotation * local : p.rotation) : local;
            w.scale = mul(p.scale, localScale_);
            w.rotated = p.rotated || ownRotation;
            w.yawOnly = p.yawOnly && ownYawOnly;
            // The sum is left unwrapped; worldEuler normalises it when it is read.
            w.yaw = p.yaw + localEuler_.y;
        } else {
            w.position = localPosition_;
            w.rotation = local;
            w.scale = localScale_;
            w.rotated = ownRotation;
            w.yawOnly = ownYawOnly;
            w.yaw = localEuler_.y;
        }
    }
    w.valid = true;
    world_ = w;
    return world_;
}

void SceneObject::setLocalPosition(Vec3 p) {
    if (sameBits(localPosition_, p)) return;
    localPosition_ = p;
    markDirty();
}

void SceneObject::setPosition(Vec3 p) {
    if (!parent_) {
        setLocalPosition(p);
        return;
    }
    setLocalPosition(parent_->inverseTransformPoint(p));
}

Vec3 SceneObject::inverseTransformPoint(Vec3 p) const {
    const WorldCache& w = world();
    // Undoes transformPoint in reverse order; the transpose of a rotation is its inverse. An axis
    // with zero scale gives 0 instead of a division by zero.
    Vec3 d = p - w.position;
    if (w.rotated) d = w.rotation.transposed() * d;
    auto div = [](float a, float s) { return s != 0 ? a / s : 0.0f; };
    return {div(d.x, w.scale.x), div(d.y, w.scale.y), div(d.z, w.scale.z)};
}

void SceneObject::setLocalEulerAngles(Vec3 e) {
    if (sameBits(localEuler_, e)) return;
    localEuler_ = e;
    markDirty();
}

Vec3 SceneObject::eulerAngles() const {
    const WorldCache& w = world();
    if (!w.eulerKnown) {
        world_.euler = worldEuler();
        world_.eulerKnown = true;
    }
    return world_.euler;
}

Vec3 SceneObject::worldEuler() const {
    const WorldCache& w = world();
    if (canvas_ && canvas_->mode == CanvasMode::Camera)
        return w.yawOnly ? normalizeEuler({0, w.yaw, 0}) : normalizeEuler(eulerFromRotation(w.rotation));
    if (!parent_ || !parent_->world().rotated) return normalizeEuler(localEuler_);
    const WorldCache& p = parent_->world();
    // Yaw is the outermost rotation, so a parent's pure yaw simply adds to it: parent yaw 90 with
    // local (10, 20, 0) gives (10, 110, 0).
    if (p.yawOnly) return normalizeEuler({localEuler_.x, p.yaw + localEuler_.y, localEuler_.z});
    return normalizeEuler(eulerFromRotation(w.rotation));
}

void SceneObject::setEulerAngles(Vec3 e) {
    if (!parent_ || !parent_->world().rotated) {
        setLocalEulerAngles(e);
        return;
    }
    const WorldCache& p = parent_->world();
    if (p.yawOnly) {
        // The reverse of the sum in worldEuler: world yaw 30 under a parent yaw of 90 is stored as
        // -60.
        setLocalEulerAngles({e.x, e.y - p.yaw, e.z});
        return;
    }
    Mat3 local = p.rotation.transposed() * rotationFromEuler(e);
    setLocalEulerAngles(eulerFromRotation(local));
}

void SceneObject::setLocalScale(Vec3 s) {
    if (sameBits(localScale_, s)) return;
    localScale_ = s;
    markDirty();
}

// ---- sprite ----

void SceneObject::setSprite(const Sprite* s) {
    if (sprite_ == s) return;
    sprite_ = s;
    // Called after sprite_ is assigned, so the scene sees the new sprite, which may be null.
    scene_->spriteChanged(*this);
    if (scene_->tracing()) scene_->trace("sprite", path_ + " " + (s ? s->name : std::string("none")));
}

}  // namespace engine
