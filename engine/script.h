// Scripts: the game's classes attached to scene objects, and the one description of
// each class (its fields, the methods UI buttons and touch messages reach, the objects it
// finds by tag or relative path) that drives loading, validation, filling and the dump.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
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

// How a declared reference is found: by the tag its object carries (and then, if `path` is
// set, the path from that object), or by a path from the script's own object (".." is the
// parent, other parts child names: "../pole/pole1").
struct Lookup {
    enum class By { Tag, Path };
    By by = By::Tag;
    std::string key;
    std::string path;  // by tag: from the tagged object to the object meant
    bool operator==(const Lookup&) const = default;
};
inline Lookup byTag(const char* tag) { return {Lookup::By::Tag, tag, {}}; }
inline Lookup byTag(const char* tag, const char* pathUnder) { return {Lookup::By::Tag, tag, pathUnder}; }
inline Lookup byPath(const char* relativePath) { return {Lookup::By::Path, relativePath, {}}; }

// A reference a class declares once: found by `how`, checked at load (the scene has the
// object, and the object carries what the member takes), filled by the engine.
struct LookupInfo {
    Lookup how;
    std::string field;    // the described field it fills, dumped under this name; empty if kept out of the dump
    bool atStart = true;  // filled just before the script's start(); otherwise when the scene is built
    // What the member takes from the object: the object itself (both null), a script
    // of a class (`script`), or a component (`component`, as named in messages).
    const std::type_info* script = nullptr;
    const char* component = nullptr;
    bool (*carries)(const SceneObject&) = nullptr;  // null: the object itself is all it takes
    std::function<void(Script&, SceneObject*)> fill;
};

struct ClassInfo {
    std::string name;
    std::function<std::unique_ptr<Script>()> create;
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;
    std::vector<LookupInfo> lookups;
    std::vector<std::function<void(const Script&, Validator&)>> checks;
    std::vector<void (*)()> programStart;  // resets class-wide state for a new program run

    const FieldInfo* field(std::string_view n) const;
    const MethodInfo* method(std::string_view n) const;
    const MethodInfo* method(MessageId id) const;
    const LookupInfo* lookup(std::string_view fieldName) const;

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

    // The object a declared lookup of the class names, found now (for checks at load,
    // before the engine fills the member). A name the class did not declare stops the
    // program with a message.
    SceneObject* lookedUp(std::string_view fieldName) const;
    // Fills the class's lookups filled just before start() (atStart) or at build. The
    // engine calls it; a tool that calls a script's methods without running frames may too.
    void fillLookups(bool atStart);

protected:
    inline Scene& scene() const;  // defined in object.h, which every script includes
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
    // A reference found by tag or relative path, declared once: the member (an object, a
    // script of a class, or a UI text or image) is filled by the engine just before the
    // script's start(), dumped under `name`, and the loader checks that the scene has the
    // object and that it carries what the member takes.
    template <class F, class C>
    ClassBuilder& find(const char* name, F C::*member, Lookup how);
    // An object and a script of it (or a component) found by one lookup, dumped as two
    // fields: find("Sound", &T::Sound, "SoundScript", &T::SoundScript, byTag("Sound")).
    template <class F, class C, class G, class D>
    ClassBuilder& find(const char* name, F C::*member, const char* alsoName, G D::*alsoMember, Lookup how) {
        find(name, member, how);
        return find(alsoName, alsoMember, std::move(how));
    }
    // The same for a reference kept out of the dump: filled when the scene is built.
    template <class F, class C>
    ClassBuilder& uses(F C::*member, Lookup how);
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
    template <class F, class C>
    ClassBuilder& addLookup(const char* name, F C::*member, Lookup how, bool atStart);
    ClassInfo& info_;
};

class ScriptRegistry {
public:
    // Registers T, described by T's static `describe(ClassBuilder<T>&)`.
    template <class T>
    void add(const char* name);
    const ClassInfo* find(std::string_view name) const;
    const std::vector<std::unique_ptr<ClassInfo>>& classes() const { return classes_; }
    // The registered name of the class a script type is (for messages), or its C++ name.
    std::string nameOf(const std::type_info& type) const;
    // Runs every class's program-start hook (class-wide values back to their defaults).
    void startProgram() const;

private:
    std::vector<std::unique_ptr<ClassInfo>> classes_;
    std::map<std::type_index, std::string> names_;
};

// What a declared lookup's member takes from the object found (see ClassBuilder::find).
template <class F, class Enable = void>
struct LookupTarget;
template <>
struct LookupTarget<SceneObject*> {
    static SceneObject* take(SceneObject* o) { return o; }
    static void describe(LookupInfo&) {}
};
template <class S>
struct LookupTarget<S*, std::enable_if_t<std::is_base_of_v<Script, S>>> {
    static S* take(SceneObject* o);  // defined in object.h
    static void describe(LookupInfo& l);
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
template <class F, class C>
ClassBuilder<T>& ClassBuilder<T>::find(const char* name, F C::*member, Lookup how) {
    state(name, member);
    return addLookup(name, member, std::move(how), true);
}

template <class T>
template <class F, class C>
ClassBuilder<T>& ClassBuilder<T>::uses(F C::*member, Lookup how) {
    return addLookup("", member, std::move(how), false);
}

template <class T>
template <class F, class C>
ClassBuilder<T>& ClassBuilder<T>::addLookup(const char* name, F C::*member, Lookup how, bool atStart) {
    static_assert(std::is_base_of_v<C, T>, "a field of the class or of its base");
    LookupInfo l;
    l.how = std::move(how);
    l.field = name;
    l.atStart = atStart;
    LookupTarget<F>::describe(l);
    l.fill = [member](Script& s, SceneObject* o) { static_cast<T&>(s).*member = LookupTarget<F>::take(o); };
    info_.lookups.push_back(std::move(l));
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
    names_[std::type_index(typeid(T))] = name;
    ClassBuilder<T> b(*info);
    T::describe(b);
    classes_.push_back(std::move(info));
}

}  // namespace engine

