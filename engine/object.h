// A scene object: name, tag, layer, active flag, parent and named children, a transform
// (local position, Euler angles in degrees and scale under the parent, with derived world
// values), a displayed sprite, its components and its scripts. Objects are created by
// the scene loader and live as long as the scene.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets.h"
#include "engine/components.h"
#include "engine/math.h"
#include "engine/script.h"

namespace engine {

class Scene;

class SceneObject {
public:
    SceneObject(Scene& scene, std::string name);
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;
    ~SceneObject();

    Scene& scene() const { return *scene_; }
    const std::string& name() const { return name_; }
    const std::string& tag() const { return tag_; }
    int layer() const { return layer_; }
    // "/Root/Child/Name": unique in the scene.
    const std::string& path() const { return path_; }

    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    void setActive(bool active);

    SceneObject* parent() const { return parent_; }
    const std::vector<SceneObject*>& children() const { return children_; }
    // The direct child of that name, or null.
    SceneObject* child(std::string_view name) const;

    // ---- transform ----
    Vec3 localPosition() const { return localPosition_; }
    void setLocalPosition(Vec3 p);
    Vec3 position() const { return world().position; }  // world
    void setPosition(Vec3 world);
    // Local Euler angles in degrees, read back normalised (normalizeAngle).
    Vec3 localEulerAngles() const { return normalizeEuler(localEuler_); }
    void setLocalEulerAngles(Vec3 degrees);
    // World Euler angles, read back normalised; exactly the stored local angles when no
    // ancestor is rotated.
    Vec3 eulerAngles() const;
    void setEulerAngles(Vec3 degrees);
    Vec3 localScale() const { return localScale_; }
    void setLocalScale(Vec3 s);
    Vec3 lossyScale() const { return world().scale; }
    const Mat3& worldRotation() const { return world().rotation; }
    // World point of a point given in this object's local space.
    Vec3 transformPoint(Vec3 local) const {
        const WorldCache& w = world();
        Vec3 scaled = mul(w.scale, local);
        return w.position + (w.rotated ? w.rotation * scaled : scaled);
    }
    // This object's local space point of a world point.
    Vec3 inverseTransformPoint(Vec3 world) const;

    // ---- sprite (of the sprite renderer, or of the UI image) ----
    const Sprite* sprite() const { return sprite_; }
    // Traced as `sprite PATH NAME` when it changes.
    void setSprite(const Sprite* s);

    // ---- components (null when absent) ----
    // Fixed once loaded: the scene keeps each box's world bounds for its rays.
    const BoxCollider* collider() const { return collider_.get(); }
    Camera* camera() const { return camera_.get(); }
    UICanvas* canvas() const { return canvas_.get(); }
    RectSize* rect() const { return rect_.get(); }
    UIImage* image() const { return image_.get(); }
    UIText* text() const { return text_.get(); }
    UIButton* button() const { return button_.get(); }
    SoundSource* soundSource() const { return sound_.get(); }
    VideoPlayer* videoPlayer() const { return video_.get(); }
    // The canvas this UI element is laid out on (the nearest canvas at or above it).
    UICanvas* enclosingCanvas() const;

    const std::vector<std::unique_ptr<Script>>& scripts() const { return scripts_; }
    // The first script of class T on this object, or null.
    template <class T>
    T* script() const {
        for (auto& s : scripts_)
            if (auto* t = dynamic_cast<T*>(s.get())) return t;
        return nullptr;
    }
    Script* script(std::string_view className) const;

    bool spriteRenderer = false;  // draws its sprite in the room (not a UI image)
    bool visible = true;          // drawn at all (a sprite renderer's enabled flag)
    int sortingOrder = 0;         // draw order among room sprites at equal depth

private:
    friend class Scene;
    friend class SceneBuilder;

    struct WorldCache {
        bool valid = false;
        bool rotated = false;  // this object or an ancestor has a rotation
        // Every rotation up the chain is a pure yaw: the world yaw is then their sum,
        // so world angles read and write without a matrix round trip.
        bool yawOnly = true;
        bool eulerKnown = false;  // euler below holds eulerAngles()
        float yaw = 0;
        Vec3 position;
        Mat3 rotation;
        Vec3 scale{1, 1, 1};
        Vec3 euler;
    };
    const WorldCache& world() const { return world_.valid ? world_ : computeWorld(); }
    const WorldCache& computeWorld() const;
    Vec3 worldEuler() const;  // eulerAngles() worked out
    void markDirty();

    // What every frame reads of an object (the active flag and its cache, the parent,
    // the sprite, the world transform) comes first, beside the public flags above, so that
    // a pass over many objects touches few cache lines of each.
    Scene* scene_;
    bool active_ = true;
    mutable bool activeCached_ = true;
    mutable unsigned activeEpoch_ = 0;
    SceneObject* parent_ = nullptr;
    const Sprite* sprite_ = nullptr;
    mutable WorldCache world_;

    std::string name_, tag_, path_;
    int layer_ = 0;
    std::vector<SceneObject*> children_;

    Vec3 localPosition_;
    Vec3 localEuler_;
    Vec3 localScale_{1, 1, 1};

    std::uint32_t index_ = 0;  // place in the scene's objects()
    std::unique_ptr<BoxCollider> collider_;
    int colliderIndex_ = -1;  // in the scene's list of colliders
    std::unique_ptr<Camera> camera_;
    std::unique_ptr<UICanvas> canvas_;
    std::unique_ptr<RectSize> rect_;
    std::unique_ptr<UIImage> image_;
    std::unique_ptr<UIText> text_;
    std::unique_ptr<UIButton> button_;
    std::unique_ptr<SoundSource> sound_;
    std::unique_ptr<VideoPlayer> video_;

    std::vector<std::unique_ptr<Script>> scripts_;
};

// Follows a path relative to an object: ".." is the parent, other parts are child names.
// Null when a step is missing.
SceneObject* resolveRelative(SceneObject* from, std::string_view path);
// The object a declared lookup names, seen from a script.
SceneObject* findLookup(const Script& s, const Lookup& how);

// Script's, here where the object it belongs to is complete: every frame's scripts ask it.
inline Scene& Script::scene() const { return object_->scene(); }

template <class S>
S* LookupTarget<S*, std::enable_if_t<std::is_base_of_v<Script, S>>>::take(SceneObject* o) {
    return o ? o->script<S>() : nullptr;
}

template <class S>
void LookupTarget<S*, std::enable_if_t<std::is_base_of_v<Script, S>>>::describe(LookupInfo& l) {
    l.script = &typeid(S);
    l.carries = [](const SceneObject& o) { return o.script<S>() != nullptr; };
    l.takeScript = [](SceneObject* o) -> Script* { return o ? const_cast<Script*>(static_cast<const Script*>(o->script<S>())) : nullptr; };
}

template <class S>
S& Script::the() const {
    return static_cast<S&>(reached(typeid(S)));
}

}  // namespace engine
