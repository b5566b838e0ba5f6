// How each field type of the game's scripts is dumped and read from the scene file: the
// whole JSON library. Include this in a script's source, where its describe() is defined;
// a script's header takes engine/field_types.h, which has only the JSON declarations.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/field_types.h"
#include "engine/json_read.h"
#include "engine/scene_file.h"

namespace engine {

// Converts script fields to and from JSON, with the field's declared type choosing the FieldTraits
// specialisation at compile time. A dump turns the value into JSON. A load checks the JSON's form,
// writes the field and returns true, or puts a message in `e` and returns false. Assets are stored
// by name and looked up through the load context's assets; objects and components are stored by
// object path and looked up in its scene, with ComponentAccess going between an object and its
// component. Null pointers dump as JSON null, which the asset, object and component loads accept
// back.
inline Json pathOrNull(const SceneObject* o) { return o ? Json(o->path()) : Json(nullptr); }

template <>
struct FieldTraits<bool> {
    static const char* typeName() { return "bool"; }
    static Json dump(bool v) { return v; }
    static bool load(bool& v, const Json& j, LoadContext&, std::string& e) {
        // Strict: the numbers 0 and 1 are refused, not converted.
        if (!j.is_boolean()) { e = "expected true or false"; return false; }
        v = j.get<bool>();
        return true;
    }
};

template <>
struct FieldTraits<int> {
    static const char* typeName() { return "int"; }
    static Json dump(int v) { return v; }
    static bool load(int& v, const Json& j, LoadContext&, std::string& e) {
        if (!jsonread::toInt(j, -1000000000, 1000000000, v)) {
            e = "expected a whole number from -1000000000 to 1000000000";
            return false;
        }
        return true;
    }
};

template <>
struct FieldTraits<float> {
    static const char* typeName() { return "float"; }
    static Json dump(float v) { return v; }
    static bool load(float& v, const Json& j, LoadContext&, std::string& e) {
        // The range test reads `v` after toFloat has filled it, so a number such as 2e9 is already
        // in the field when load returns false.
        if (!jsonread::toFloat(j, v) || std::fabs(v) > 1e9f) { e = "expected a number from -1e9 to 1e9"; return false; }
        return true;
    }
};

template <>
struct FieldTraits<std::string> {
    static const char* typeName() { return "string"; }
    static Json dump(const std::string& v) { return v; }
    static bool load(std::string& v, const Json& j, LoadContext&, std::string& e) {
        if (!j.is_string()) { e = "expected a string"; return false; }
        v = j.get<std::string>();
        return true;
    }
};

template <>
struct FieldTraits<Vec3> {
    static const char* typeName() { return "vector"; }
    static Json dump(Vec3 v) { return Json::array({v.x, v.y, v.z}); }
};

template <>
struct FieldTraits<LayerMask> {
    static const char* typeName() { return "layer mask"; }
    // Dumps as the number even if the mask was loaded from an array: [0, 3] comes back as 9, which
    // load also accepts.
    static Json dump(LayerMask m) { return m.bits; }
    static bool load(LayerMask& m, const Json& j, LoadContext&, std::string& e) {
        // A bare number is the bit set itself, not a layer number: 5 selects layers 0 and 2, while
        // [5] selects layer 5 (bits 32).
        if (j.is_number_integer()) {
            // The bounds are unsigned 32-bit because the upper one, 4294967295, does not fit in an
            // int.
            if (jsonread::toInt(j, std::uint32_t{0}, std::numeric_limits<std::uint32_t>::max(), m.bits)) return true;
            e = "expected a layer mask from 0 to 4294967295";
            return false;
        }
        if (j.is_array()) {
            // The layers are ORed in below, so the field's earlier bits must go first. An empty
            // array therefore gives a mask that selects nothing.
            m.bits = 0;
            for (const Json& l : j) {
                int layer;
                // The limit of 31 keeps the shift below within 32 bits; a negative or larger count
                // would be undefined behaviour.
                if (!jsonread::toInt(l, 0, 31, layer)) {
                    e = "expected layer numbers 0 to 31";
                    return false;
                }
                // [0, 3, 3] gives 1 | 8 = 9, so a repeated layer changes nothing. The unsigned 1
                // lets layer 31 reach the top bit.
                m.bits |= 1u << layer;
            }
            return true;
        }
        e = "expected a layer mask (a number, or an array of layer numbers)";
        return false;
    }
};

template <>
struct FieldTraits<HitRecord> {
    static const char* typeName() { return "hit"; }
    static Json dump(const HitRecord& h) {
        Json j;
        // Null when no object is held; the point is dumped either way.
        j["object"] = pathOrNull(h.object);
        j["point"] = FieldTraits<Vec3>::dump(h.point);
        return j;
    }
};

template <>
struct FieldTraits<std::vector<int>> {
    static const char* typeName() { return "list of int"; }
    static Json dump(const std::vector<int>& v) { return v; }
    static bool load(std::vector<int>& v, const Json& j, LoadContext&, std::string& e) {
        if (!j.is_array()) { e = "expected an array of whole numbers"; return false; }
        // The loaded list replaces the field's earlier contents instead of adding to them. If an
        // entry is refused, the entries before it stay in the vector.
        v.clear();
        for (const Json& x : j) {
            int n;
            if (!jsonread::toInt(x, -1000000000, 1000000000, n)) {
                e = "expected an array of whole numbers from -1000000000 to 1000000000";
                return false;
            }
            v.push_back(n);
        }
        return true;
    }
};

template <>
struct FieldTraits<std::vector<SceneObject*>> {
    static const char* typeName() { return "list of objects"; }
    static Json dump(const std::vector<SceneObject*>& v) {
        // Made an array explicitly so that an empty list dumps as [] and not as null.
        Json a = Json::array();
        // A null entry keeps its place as JSON null, so positions in the dump match indexes in the
        // vector.
        for (auto* o : v) a.push_back(pathOrNull(o));
        return a;
    }
};

// Assets, by name.
template <class A>
struct AssetTraits {
    static Json dump(const A* a) { return a ? Json(a->name) : Json(nullptr); }
    // The shared load for assets: `find` maps a name to an asset pointer, null if there is none,
    // and `what` is the noun used in the messages.
    template <class Find>
    static bool loadWith(const A*& v, const Json& j, std::string& e, const char* what, Find find) {
        // Null is a valid value that clears the reference, unlike an unknown name, which is an
        // error.
        if (j.is_null()) { v = nullptr; return true; }
        if (!j.is_string()) { e = std::string("expected the name of a ") + what; return false; }
        v = find(j.get<std::string>());
        // The field has already been set to null here, so a failed lookup does not keep the
        // previous asset.
        if (!v) { e = std::string("no ") + what + " named \"" + j.get<std::string>() + "\""; return false; }
        return true;
    }
};

template <>
struct FieldTraits<const Sprite*> : AssetTraits<Sprite> {
    static const char* typeName() { return "sprite"; }
    static bool load(const Sprite*& v, const Json& j, LoadContext& c, std::string& e) {
        return loadWith(v, j, e, "sprite", [&](const std::string& n) { return c.assets().sprite(n); });
    }
};

template <>
struct FieldTraits<const SoundClip*> : AssetTraits<SoundClip> {
    static const char* typeName() { return "sound clip"; }
    static bool load(const SoundClip*& v, const Json& j, LoadContext& c, std::string& e) {
        return loadWith(v, j, e, "sound clip", [&](const std::string& n) { return c.assets().sound(n); });
    }
};

template <>
struct FieldTraits<const VideoClip*> : AssetTraits<VideoClip> {
    static const char* typeName() { return "video clip"; }
    static bool load(const VideoClip*& v, const Json& j, LoadContext& c, std::string& e) {
        return loadWith(v, j, e, "video clip", [&](const std::string& n) { return c.assets().video(n); });
    }
};

template <>
struct FieldTraits<const TextTable*> : AssetTraits<TextTable> {
    static const char* typeName() { return "text table"; }
    static bool load(const TextTable*& v, const Json& j, LoadContext& c, std::string& e) {
        return loadWith(v, j, e, "text table", [&](const std::string& n) { return c.assets().texts(n); });
    }
};

// Objects and their components, by object path.
template <class C>
struct ComponentAccess;
template <> struct ComponentAccess<SceneObject> {
    static constexpr const char* what = "scene object";
    static SceneObject* get(SceneObject* o) { return o; }
    // The cast gives this the same return type as the component versions, whose owner() hands out
    // a non-const object from a const component.
    static SceneObject* owner(const SceneObject* c) { return const_cast<SceneObject*>(c); }
};
template <> struct ComponentAccess<UIText> {
    static constexpr const char* what = "UI text";
    static UIText* get(SceneObject* o) { return o->text(); }
    // Dereferences the component, so callers must rule out null first, as the dump of component
    // pointers does.
    static SceneObject* owner(const UIText* c) { return &c->owner(); }
};
template <> struct ComponentAccess<UIImage> {
    static constexpr const char* what = "UI image";
    static UIImage* get(SceneObject* o) { return o->image(); }
    static SceneObject* owner(const UIImage* c) { return &c->owner(); }
};
template <> struct ComponentAccess<UIButton> {
    static constexpr const char* what = "UI button";
    static UIButton* get(SceneObject* o) { return o->button(); }
    static SceneObject* owner(const UIButton* c) { return &c->owner(); }
};
template <> struct ComponentAccess<UICanvas> {
    static constexpr const char* what = "UI canvas";
    static UICanvas* get(SceneObject* o) { return o->canvas(); }
    static SceneObject* owner(const UICanvas* c) { return &c->owner(); }
};
template <> struct ComponentAccess<Camera> {
    static constexpr const char* what = "camera";
    static Camera* get(SceneObject* o) { return o->camera(); }
    static SceneObject* owner(const Camera* c) { return &c->owner(); }
};
template <> struct ComponentAccess<SoundSource> {
    static constexpr const char* what = "sound source";
    static SoundSource* get(SceneObject* o) { return o->soundSource(); }
    static SceneObject* owner(const SoundSource* c) { return &c->owner(); }
};
template <> struct ComponentAccess<VideoPlayer> {
    static constexpr const char* what = "video player";
    static VideoPlayer* get(SceneObject* o) { return o->videoPlayer(); }
    static SceneObject* owner(const VideoPlayer* c) { return &c->owner(); }
};

// Matches only pointers whose ComponentAccess is defined above. For another type, such as a script
// class, `what` cannot be named and this specialisation drops out, leaving the script one at the
// end.
template <class C>
struct FieldTraits<C*, std::void_t<decltype(ComponentAccess<C>::what)>> {
    static const char* typeName() { return ComponentAccess<C>::what; }
    // Only the object's path is written, so a text and an image on one object dump alike; the
    // field's type tells load which component to take.
    static Json dump(const C* c) { return c ? pathOrNull(ComponentAccess<C>::owner(c)) : Json(nullptr); }
    static bool load(C*& v, const Json& j, LoadContext& ctx, std::string& e) {
        if (j.is_null()) { v = nullptr; return true; }
        if (!j.is_string()) { e = std::string("expected the path of a ") + typeName(); return false; }
        // The path is resolved at once, so the object and its component must be in the scene
        // before this runs.
        SceneObject* o = ctx.scene().findPath(j.get<std::string>());
        if (!o) { e = "no object at \"" + j.get<std::string>() + "\""; return false; }
        v = ComponentAccess<C>::get(o);
        // An object without the component is an error, and the field is left null.
        if (!v) { e = "\"" + j.get<std::string>() + "\" has no " + typeName(); return false; }
        return true;
    }
};

// A declared lookup's member that takes a component of the object found.
template <class C>
struct LookupTarget<C*, std::void_t<decltype(ComponentAccess<C>::what), std::enable_if_t<!std::is_same_v<C, SceneObject>>>> {
    // Null means either that no object was found or that it lacks the component. Plain SceneObject
    // pointers are excluded from this template, although they have a ComponentAccess.
    static C* take(SceneObject* o) { return o ? ComponentAccess<C>::get(o) : nullptr; }
    static void describe(LookupInfo& l) {
        l.component = ComponentAccess<C>::what;
        // Lets a lookup be checked against an object without the member's type being known. The
        // cast is needed because get takes a non-const object; here the result is only compared
        // with null.
        l.carries = [](const SceneObject& o) { return ComponentAccess<C>::get(const_cast<SceneObject*>(&o)) != nullptr; };
    }
};

// References to scripts, by the path of their object.
template <class S>
struct FieldTraits<S*, std::enable_if_t<std::is_base_of_v<Script, S>>> {
    static const char* typeName() { return "script reference"; }
    // Writes the path of the object the script sits on, not the script's class. S must be a
    // complete type here, since the base-class test needs its definition.
    static Json dump(const S* s) { return s ? Json(s->owner().path()) : Json(nullptr); }
};

}  // namespace engine
