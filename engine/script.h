// Scripts: the game's classes attached to scene objects, and the one description of
// each class (its fields, the methods UI buttons and touch messages reach, the objects it
// finds by tag or relative path) that drives loading, validation, filling and the dump.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include <nlohmann/json_fwd.hpp>  // the full library where values are read or written

#include "engine/callable.h"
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
    Callable<Json(const Script&)> dump;
    // Scene-set fields only: reads the value; on a problem returns false with `error` set.
    Callable<bool(Script&, const Json&, LoadContext&, std::string& error)> load;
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
    std::string alsoField;  // a second dumped name of the same reference (its script's), or empty
    bool atStart = true;  // filled just before the script's start(); otherwise when the scene is built
    // What the member takes from the object: the object itself (both null), a script
    // of a class (`script`), or a component (`component`, as named in messages).
    const std::type_info* script = nullptr;
    const char* component = nullptr;
    bool (*carries)(const SceneObject&) = nullptr;  // null: the object itself is all it takes
    Script* (*takeScript)(SceneObject*) = nullptr;   // set when it takes a script
    // Sets the member; null for a reference the class keeps no member for (ClassBuilder::shows
    // and reaches), which the script keeps among what it found.
    Callable<void(Script&, SceneObject*)> fill;
};

struct ClassInfo {
    std::string name;
    Callable<std::unique_ptr<Script>()> create;
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;
    std::vector<LookupInfo> lookups;
    std::vector<Callable<void(const Script&, Validator&)>> checks;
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
    // The script of class S that a lookup of the class declared without a member reaches
    // (ClassBuilder::reaches or single: the scene's sound, game manager, item bar). A class
    // that declares none, or a call before the lookup is filled, stops the program with a
    // message.
    template <class S>
    S& the() const;
    // Seconds of game time the current frame advanced.
    float deltaTime() const;

private:
    friend class Scene;
    friend class SceneBuilder;
    template <class>
    friend class ClassBuilder;
    struct Found {
        SceneObject* object = nullptr;
        Script* script = nullptr;
    };
    // What the lookups of the class without a member found, by the lookup's place in
    // ClassInfo::lookups; empty entries until filled.
    const Found* found(std::size_t lookup) const { return lookup < found_.size() ? &found_[lookup] : nullptr; }
    Script& reached(const std::type_info& script) const;

    SceneObject* object_ = nullptr;
    const ClassInfo* info_ = nullptr;
    bool started_ = false;
    std::vector<Found> found_;
};

// A class description that cannot be right (a programming fault, found as the program
// starts): the message, then the program stops.
[[noreturn]] void describeFaultOf(const std::string& className, const char* what, const char* problem);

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
    // Scene-set fields kept in one array member, each under a numbered key of its own:
    // `pattern` with its run of '#' replaced by the number (zero-padded to as many digits
    // as there are '#'), for each number in `numbers`, which is also the order of the
    // dump; the smallest number is element 0:
    // sceneSetEach("nd#", &T::nd, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0}) binds nd[0] to "nd0".
    template <class F, std::size_t N, class C>
    ClassBuilder& sceneSetEach(const char* pattern, std::array<F, N> C::*member, std::initializer_list<int> numbers);
    // The same numbered from `first` up: sceneSetEach("s##", &T::s, 1) for "s01" to "s12".
    template <class F, std::size_t N, class C>
    ClassBuilder& sceneSetEach(const char* pattern, std::array<F, N> C::*member, int first);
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
    // A reference to a script (or a component) kept in one member and dumped as two
    // fields, its object's path under `name` and the script's (the same path) under
    // `scriptName`: find("Key2Box", "Key2BoxScript", &T::Key2BoxScript, byPath("../key2")).
    template <class S, class C>
    ClassBuilder& find(const char* name, const char* scriptName, S* C::*member, Lookup how);
    // An object the class keeps no member for, found, checked and dumped (its path, null
    // until filled just before start()) like find()'s: what the dump alone shows.
    template <class O = SceneObject*>
    ClassBuilder& shows(const char* name, Lookup how);
    // A script of class S the class keeps no member for, reached by the<S>(): found,
    // checked and dumped like find()'s, its object's path under `name` and the script's
    // under `scriptName` (either null to leave that field out of the dump).
    template <class S>
    ClassBuilder& reaches(const char* name, const char* scriptName, Lookup how);
    // The scene's one S (the sound, the game manager, the item bar), found as S::where()
    // says: reaches<S>(name, scriptName, S::where()).
    template <class S>
    ClassBuilder& single(const char* name, const char* scriptName) {
        return reaches<S>(name, scriptName, S::where());
    }
    // The same for a reference kept out of the dump: filled when the scene is built.
    template <class F, class C>
    ClassBuilder& uses(F C::*member, Lookup how);
    // References kept in one array member, numbered from `first` up: element i is found as
    // `how` says with the '#' run of its tag or path numbered first + i, and dumped under
    // `pattern` numbered so: findEach("Pole#", &T::Pole, byPath("../pole/pole#"), 1).
    template <class F, std::size_t N, class C>
    ClassBuilder& findEach(const char* pattern, std::array<F, N> C::*member, Lookup how, int first);
    // The same kept out of the dump, filled when the scene is built.
    template <class F, std::size_t N, class C>
    ClassBuilder& usesEach(std::array<F, N> C::*member, Lookup how, int first);
    ClassBuilder& check(Callable<void(const T&, Validator&)> fn);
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
    template <class F, std::size_t N, class C>
    ClassBuilder& lookUpEach(const char* pattern, std::array<F, N> C::*member, const Lookup& how, int first, bool atStart);
    template <class F, std::size_t N, class C>
    ClassBuilder& bindEach(const char* pattern, std::array<F, N> C::*member, const int* numbers, std::size_t count);
    // A class description that cannot be right: stops the program with a message.
    [[noreturn]] void describeFault(const char* what, const char* problem) const {
        describeFaultOf(info_.name, what, problem);
    }
    template <class F, class C>
    ClassBuilder& addLookup(const char* name, F C::*member, Lookup how, bool atStart);
    // A lookup without a member, dumped under `name` (if not null) from what it found;
    // F is the type a member would have had.
    template <class F>
    void addMemberless(const char* name, const char* alsoName, Lookup how);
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

// SceneObject*, named through F so that its field traits are looked up where F's are.
template <class F>
struct ObjectOf {
    using type = SceneObject*;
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

// The key of number n after a pattern such as "s##" (see ClassBuilder::sceneSetEach).
std::string numberedKey(std::string_view pattern, int n);

template <class T>
template <class F, std::size_t N, class C>
ClassBuilder<T>& ClassBuilder<T>::sceneSetEach(const char* pattern, std::array<F, N> C::*member,
                                               std::initializer_list<int> numbers) {
    return bindEach(pattern, member, numbers.begin(), numbers.size());
}

template <class T>
template <class F, std::size_t N, class C>
ClassBuilder<T>& ClassBuilder<T>::bindEach(const char* pattern, std::array<F, N> C::*member, const int* numbers,
                                           std::size_t count) {
    static_assert(std::is_base_of_v<C, T>, "a field of the class or of its base");
    const int first = count ? *std::min_element(numbers, numbers + count) : 0;
    std::array<bool, N> bound{};
    for (const int* it = numbers; it != numbers + count; ++it) {
        const int n = *it;
        const std::size_t at = static_cast<std::size_t>(n - first);
        if (count != N || at >= N || bound[at]) describeFault(pattern, "its numbers must name each element of the array once");
        bound[at] = true;
        FieldInfo f;
        f.name = numberedKey(pattern, n);
        f.kind = FieldKind::SceneSet;
        f.type = FieldTraits<F>::typeName();
        f.dump = [member, at](const Script& s) { return FieldTraits<F>::dump((static_cast<const T&>(s).*member)[at]); };
        f.load = [member, at](Script& s, const Json& j, LoadContext& ctx, std::string& error) {
            return FieldTraits<F>::load((static_cast<T&>(s).*member)[at], j, ctx, error);
        };
        info_.fields.push_back(std::move(f));
    }
    return *this;
}

template <class T>
template <class F, std::size_t N, class C>
ClassBuilder<T>& ClassBuilder<T>::sceneSetEach(const char* pattern, std::array<F, N> C::*member, int first) {
    std::array<int, N> numbers;
    for (std::size_t i = 0; i < N; ++i) numbers[i] = first + static_cast<int>(i);
    return bindEach(pattern, member, numbers.data(), N);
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
template <class F, std::size_t N, class C>
ClassBuilder<T>& ClassBuilder<T>::findEach(const char* pattern, std::array<F, N> C::*member, Lookup how, int first) {
    return lookUpEach(pattern, member, how, first, true);
}

template <class T>
template <class F, std::size_t N, class C>
ClassBuilder<T>& ClassBuilder<T>::usesEach(std::array<F, N> C::*member, Lookup how, int first) {
    return lookUpEach(nullptr, member, how, first, false);
}

template <class T>
template <class F, std::size_t N, class C>
ClassBuilder<T>& ClassBuilder<T>::lookUpEach(const char* pattern, std::array<F, N> C::*member, const Lookup& how, int first,
                                             bool atStart) {
    static_assert(std::is_base_of_v<C, T>, "a field of the class or of its base");
    auto numbered = [](const std::string& text, int n) {
        return text.find('#') == std::string::npos ? text : numberedKey(text, n);
    };
    for (std::size_t i = 0; i < N; ++i) {
        const int n = first + static_cast<int>(i);
        Lookup l = how;
        l.key = numbered(how.key, n);
        l.path = numbered(how.path, n);
        LookupInfo info;
        info.how = std::move(l);
        info.atStart = atStart;
        LookupTarget<F>::describe(info);
        info.fill = [member, i](Script& s, SceneObject* o) { (static_cast<T&>(s).*member)[i] = LookupTarget<F>::take(o); };
        if (pattern) {
            info.field = numberedKey(pattern, n);
            FieldInfo f;
            f.name = info.field;
            f.kind = FieldKind::State;
            f.type = FieldTraits<F>::typeName();
            f.dump = [member, i](const Script& s) { return FieldTraits<F>::dump((static_cast<const T&>(s).*member)[i]); };
            info_.fields.push_back(std::move(f));
        }
        info_.lookups.push_back(std::move(info));
    }
    return *this;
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
template <class S, class C>
ClassBuilder<T>& ClassBuilder<T>::find(const char* name, const char* scriptName, S* C::*member, Lookup how) {
    static_assert(!std::is_same_v<S, SceneObject>, "a script or a component: an object takes one name");
    state(name, member);
    state(scriptName, member);
    addLookup(name, member, std::move(how), true);
    info_.lookups.back().alsoField = scriptName;
    return *this;
}

template <class T>
template <class F>
void ClassBuilder<T>::addMemberless(const char* name, const char* alsoName, Lookup how) {
    const std::size_t at = info_.lookups.size();
    LookupInfo l;
    l.how = std::move(how);
    l.field = name ? name : "";
    l.alsoField = alsoName ? alsoName : "";
    LookupTarget<F>::describe(l);
    info_.lookups.push_back(std::move(l));
    // Both names dump the object's path: a script reference dumps as its object's path.
    using Object = typename ObjectOf<F>::type;
    for (const char* n : {name, alsoName}) {
        if (!n) continue;
        FieldInfo f;
        f.name = n;
        f.kind = FieldKind::State;
        f.type = n == name ? FieldTraits<Object>::typeName() : FieldTraits<F>::typeName();
        f.dump = [at](const Script& s) {
            const Script::Found* got = s.found(at);
            return FieldTraits<Object>::dump(got ? got->object : nullptr);
        };
        info_.fields.push_back(std::move(f));
    }
}

template <class T>
template <class O>
ClassBuilder<T>& ClassBuilder<T>::shows(const char* name, Lookup how) {
    static_assert(std::is_same_v<O, SceneObject*>, "an object");
    addMemberless<O>(name, nullptr, std::move(how));
    return *this;
}

template <class T>
template <class S>
ClassBuilder<T>& ClassBuilder<T>::reaches(const char* name, const char* scriptName, Lookup how) {
    static_assert(std::is_base_of_v<Script, S>, "a script class");
    addMemberless<S*>(name, scriptName, std::move(how));
    return *this;
}

template <class T>
ClassBuilder<T>& ClassBuilder<T>::check(Callable<void(const T&, Validator&)> fn) {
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

