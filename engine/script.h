// Scripts: the game's classes attached to scene objects, and the one description of
// each class (its fields, the methods UI buttons and touch messages reach, the tags and
// relative paths it looks up) that drives loading, validation and the state dump.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json_fwd.hpp>  // the full library where values are read or written

#include "engine/math.h"

namespace engine {

class Scene;
class SceneObject;
class Script;
class LoadContext;
class Validator;

using Json = nlohmann::ordered_json;  // keeps the order of the scene file

enum class FieldKind {
    SceneSet,  // set by the scene file
    State,     // the script's own state, or what it finds at creation
    Shared,    // class-wide (static): one value for the whole program
};

struct FieldInfo {
    std::string name;
    FieldKind kind = FieldKind::State;
    std::string type;  // as named in messages ("sprite", "bool", ...)
    std::function<Json(const Script&)> dump;
    // Scene-set fields only: reads the value; on a problem returns false with `error` set.
    std::function<bool(Script&, const Json&, LoadContext&, std::string& error)> load;
};

// Interned name of a message or method; comparing ids is comparing names.
using MessageId = int;
MessageId messageId(std::string_view name);
const std::string& messageName(MessageId id);

struct MethodInfo {
    std::string name;
    MessageId id = -1;
    bool bindable = false;  // public: a UI button may call it
    // Calls the class's member function on a script of the class (one such function is
    // made for each member function described, which it names as a template argument).
    void (*call)(Script&, Vec3 point) = nullptr;
    void invoke(Script& s, Vec3 point) const { call(s, point); }
};

struct ClassInfo {
    std::string name;
    std::function<std::unique_ptr<Script>()> create;
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;
    std::vector<std::string> tags;   // looked up by tag at creation or later
    std::vector<std::string> paths;  // looked up relative to the own object: "../box"
    std::vector<std::function<void(const Script&, Validator&)>> checks;
    std::vector<void (*)()> programStart;  // resets class-wide state for a new program run

    const FieldInfo* field(std::string_view n) const;
    const MethodInfo* method(std::string_view n) const;
    const MethodInfo* method(MessageId id) const;

private:
    // method(id) by id, made again whenever methods has changed size or place since (a
    // copy of the class, a method added); the first of a name wins, as in a walk over them.
    mutable std::vector<const MethodInfo*> byId_;
    mutable std::size_t byIdFor_ = ~std::size_t(0);
    mutable const MethodInfo* byIdOf_ = nullptr;
};

// The base of every game script.
class Script {
public:
    virtual ~Script() = default;

    // The step taken when created, before any creation step of any script.
    virtual void awake() {}
    // The creation step: after every object exists; on inactive objects, on the first frame
    // the object is active, before the first update.
    virtual void start() {}
    // Once a frame while the object is active in the hierarchy.
    virtual void update() {}

    SceneObject& owner() const { return *object_; }
    const ClassInfo& classInfo() const { return *info_; }
    bool started() const { return started_; }

protected:
    inline Scene& scene() const;  // defined in object.h, which every script includes
    // The one object carrying the tag. The tag must be declared in the class description.
    SceneObject* findWithTag(std::string_view tag) const;
    // A path relative to the own object: ".." is the parent, other parts child names.
    SceneObject* findRelative(std::string_view path) const;
    // Seconds of game time the current frame advanced.
    float deltaTime() const;

private:
    friend class Scene;
    friend class SceneBuilder;
    SceneObject* object_ = nullptr;
    const ClassInfo* info_ = nullptr;
    bool started_ = false;
};

// Dump and scene-file reading of each field type the game uses.
template <class F, class Enable = void>
struct FieldTraits;  // specialised in fields.h

template <class T>
class ClassBuilder {
public:
    explicit ClassBuilder(ClassInfo& info) : info_(info) {}

    // A field the scene file sets.
    template <class F, class C>
    ClassBuilder& sceneSet(const char* name, F C::*member);
    // State or a reference found at creation: dumped, never read from the scene file.
    template <class F, class C>
    ClassBuilder& state(const char* name, F C::*member);
    // A class-wide value, one for the whole program.
    template <class F>
    ClassBuilder& shared(const char* name, F* variable);
    // A handler reached by a touch message of this name (private in the class):
    // handler<&T::OnTouchUp>("OnTouchUp").
    template <auto Fn>
    ClassBuilder& handler(const char* name) {
        return addMethod(name, &callMember<Fn>, false);
    }
    // A public method that a UI button may be bound to (and that messages also reach).
    template <auto Fn>
    ClassBuilder& method(const char* name) {
        return addMethod(name, &callMember<Fn>, true);
    }
    ClassBuilder& tags(std::initializer_list<const char*> names);
    ClassBuilder& paths(std::initializer_list<const char*> relativePaths);
    ClassBuilder& check(std::function<void(const T&, Validator&)> fn);
    ClassBuilder& onProgramStart(void (*fn)());

private:
    // Fn: a member function of the class (or of a base) taking nothing.
    template <auto Fn>
    static void callMember(Script& s, Vec3) {
        static_assert(std::is_member_function_pointer_v<decltype(Fn)> && std::is_invocable_v<decltype(Fn), T&>,
                      "a member function of the class that takes nothing");
        (static_cast<T&>(s).*Fn)();
    }
    ClassBuilder& addMethod(const char* name, void (*call)(Script&, Vec3), bool bindable);
    ClassInfo& info_;
};

class ScriptRegistry {
public:
    // Registers T, described by T's static `describe(ClassBuilder<T>&)`.
    template <class T>
    void add(const char* name);
    const ClassInfo* find(std::string_view name) const;
    const std::vector<std::unique_ptr<ClassInfo>>& classes() const { return classes_; }
    // Runs every class's program-start hook (class-wide values back to their defaults).
    void startProgram() const;
    // What the scripts take from the object that a tag or relative path names: a script
    // class, or "image" / "text" for its UI image or text. The loader checks it wherever a
    // class declares that lookup, so that a scene lacking it fails to load instead of the
    // game failing on it later.
    void requireOnLookup(const std::string& lookup, const std::string& what) { required_[lookup].push_back(what); }
    const std::vector<std::string>& requiredOnLookup(std::string_view lookup) const;

private:
    std::vector<std::unique_ptr<ClassInfo>> classes_;
    std::map<std::string, std::vector<std::string>, std::less<>> required_;
};

// ---- implementation of the templates -------------------------------------------------

template <class T>
template <class F, class C>
ClassBuilder<T>& ClassBuilder<T>::sceneSet(const char* name, F C::*member) {
    // A scene-set field is a described field that the loader also reads.
    state(name, member);
    FieldInfo& f = info_.fields.back();
    f.kind = FieldKind::SceneSet;
    f.load = [member](Script& s, const Json& j, LoadContext& ctx, std::string& error) {
        return FieldTraits<F>::load(static_cast<T&>(s).*member, j, ctx, error);
    };
    return *this;
}

template <class T>
template <class F, class C>
ClassBuilder<T>& ClassBuilder<T>::state(const char* name, F C::*member) {
    static_assert(std::is_base_of_v<C, T>, "a field of the class or of its base");
    FieldInfo f;
    f.name = name;
    f.kind = FieldKind::State;
    f.type = FieldTraits<F>::typeName();
    f.dump = [member](const Script& s) { return FieldTraits<F>::dump(static_cast<const T&>(s).*member); };
    info_.fields.push_back(std::move(f));
    return *this;
}

template <class T>
template <class F>
ClassBuilder<T>& ClassBuilder<T>::shared(const char* name, F* variable) {
    FieldInfo f;
    f.name = name;
    f.kind = FieldKind::Shared;
    f.type = FieldTraits<F>::typeName();
    f.dump = [variable](const Script&) { return FieldTraits<F>::dump(*variable); };
    info_.fields.push_back(std::move(f));
    return *this;
}

template <class T>
ClassBuilder<T>& ClassBuilder<T>::addMethod(const char* name, void (*call)(Script&, Vec3), bool bindable) {
    MethodInfo m;
    m.name = name;
    m.id = messageId(name);
    m.bindable = bindable;
    m.call = call;
    info_.methods.push_back(m);
    return *this;
}

template <class T>
ClassBuilder<T>& ClassBuilder<T>::tags(std::initializer_list<const char*> names) {
    for (const char* n : names) info_.tags.emplace_back(n);
    return *this;
}

template <class T>
ClassBuilder<T>& ClassBuilder<T>::paths(std::initializer_list<const char*> relativePaths) {
    for (const char* p : relativePaths) info_.paths.emplace_back(p);
    return *this;
}

template <class T>
ClassBuilder<T>& ClassBuilder<T>::check(std::function<void(const T&, Validator&)> fn) {
    info_.checks.push_back([fn = std::move(fn)](const Script& s, Validator& v) {
        fn(static_cast<const T&>(s), v);
    });
    return *this;
}

template <class T>
ClassBuilder<T>& ClassBuilder<T>::onProgramStart(void (*fn)()) {
    info_.programStart.push_back(fn);
    return *this;
}

template <class T>
void ScriptRegistry::add(const char* name) {
    auto info = std::make_unique<ClassInfo>();
    info->name = name;
    info->create = [] { return std::unique_ptr<Script>(new T()); };
    ClassBuilder<T> b(*info);
    T::describe(b);
    classes_.push_back(std::move(info));
}

}  // namespace engine

