/*
 * Turns the names used in class descriptions and scene data into ids, descriptions and live
 * objects. Message names are interned in one program-wide table, and a class's methods are then
 * found by id through an index built on demand. A declared lookup resolves by tag or by walking a
 * path; fillLookups hands the result to the member's setter or, for a lookup without a member,
 * keeps it in the script's own list, which reached later reads. So fillLookups must run before
 * reached. Faults in a description or in that order print a message and abort.
 */
#include "engine/script.h"

#include <algorithm>
#include <cxxabi.h>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <map>

#include "engine/object.h"
#include "engine/scene.h"

namespace engine {

namespace {
struct MessageTable {
    // The transparent comparator lets find take a string_view without building a string.
    std::map<std::string, MessageId, std::less<>> ids;
    // A name's position is its id. A deque keeps references to its elements valid when it grows at
    // the end, so what messageName returned stays good after later interning.
    std::deque<std::string> names;
};
MessageTable& messages() {
    static MessageTable t;
    return t;
}
}  // namespace

MessageId messageId(std::string_view name) {
    MessageTable& t = messages();
    auto it = t.ids.find(name);
    if (it != t.ids.end()) return it->second;
    MessageId id = static_cast<MessageId>(t.names.size());
    t.names.emplace_back(name);
    t.ids.emplace(std::string(name), id);
    return id;
}

// An id never handed out, such as the default -1, throws std::out_of_range, since the cast makes a
// negative id huge.
const std::string& messageName(MessageId id) { return messages().names.at(static_cast<std::size_t>(id)); }

const FieldInfo* ClassInfo::field(std::string_view n) const {
    for (const FieldInfo& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const MethodInfo* ClassInfo::method(std::string_view n) const {
    for (const MethodInfo& m : methods)
        if (m.name == n) return &m;
    return nullptr;
}

// The index is sparse: methods with ids 3 and 7 give eight slots, six of them null. Checking the
// data address as well as the size matters for a copied class, whose copied index still points
// into the original's methods.
const MethodInfo* ClassInfo::method(MessageId id) const {
    if (byIdFor_ != methods.size() || byIdOf_ != methods.data()) {
        byId_.clear();
        for (const MethodInfo& m : methods) {
            if (m.id < 0) continue;
            const auto at = static_cast<std::size_t>(m.id);
            if (at >= byId_.size()) byId_.resize(at + 1, nullptr);
            if (!byId_[at]) byId_[at] = &m;
        }
        byIdFor_ = methods.size();
        byIdOf_ = methods.data();
    }
    // An id interned for another class may lie past the end, which also means no such method.
    return id >= 0 && static_cast<std::size_t>(id) < byId_.size() ? byId_[static_cast<std::size_t>(id)] : nullptr;
}

const ClassInfo* ScriptRegistry::find(std::string_view name) const {
    for (auto& c : classes_)
        if (c->name == name) return c.get();
    return nullptr;
}

// Lookups kept out of the dump have empty names, so an empty query must be refused or it would
// match one of them.
const LookupInfo* ClassInfo::lookup(std::string_view fieldName) const {
    for (const LookupInfo& l : lookups)
        if (!fieldName.empty() && (l.field == fieldName || l.alsoField == fieldName)) return &l;
    return nullptr;
}

std::string ScriptRegistry::nameOf(const std::type_info& type) const {
    auto it = names_.find(std::type_index(type));
    return it == names_.end() ? type.name() : it->second;
}

void ScriptRegistry::startProgram() const {
    for (auto& c : classes_)
        for (auto fn : c->programStart) fn();
}


void describeFaultOf(const std::string& className, const char* what, const char* problem) {
    std::cerr << "escape-room: the description of " << className << ": " << what << ": " << problem << "\n";
    std::abort();
}

// Only the first run of '#' is replaced, and the width is a minimum: "s##" gives "s01" for 1 and
// "s123" for 123. Without a '#' the number is appended.
std::string numberedKey(std::string_view pattern, int n) {
    const std::size_t from = pattern.find('#');
    if (from == std::string_view::npos) return std::string(pattern) + std::to_string(n);
    std::size_t to = from;
    while (to < pattern.size() && pattern[to] == '#') ++to;
    std::string number = std::to_string(n);
    if (number.size() < to - from) number.insert(0, to - from - number.size(), '0');
    return std::string(pattern.substr(0, from)) + number + std::string(pattern.substr(to));
}

float Script::deltaTime() const { return scene().host().deltaTime; }

// For "../pole/pole1" this goes to the parent, its child pole, then that one's child pole1. An
// empty path gives the starting object, and a step that finds nothing ends the walk with null.
SceneObject* resolveRelative(SceneObject* from, std::string_view path) {
    SceneObject* o = from;
    while (o && !path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Empty parts are skipped, so a leading or doubled slash changes nothing and the path
        // stays relative.
        if (part.empty() || part == ".") continue;
        o = part == ".." ? o->parent() : o->child(part);
    }
    return o;
}

SceneObject* findLookup(const Script& s, const Lookup& how) {
    SceneObject& own = s.owner();
    if (how.by == Lookup::By::Path) return resolveRelative(&own, how.key);
    SceneObject* tagged = own.scene().findWithTag(how.key);
    return how.path.empty() || !tagged ? tagged : resolveRelative(tagged, how.path);
}

// Searches afresh on each call instead of reading found_, so it works before any filling.
SceneObject* Script::lookedUp(std::string_view fieldName) const {
    const LookupInfo* l = info_->lookup(fieldName);
    if (!l) {
        std::cerr << "escape-room: " << info_->name << " asks for \"" << fieldName
                  << "\", which its class description does not declare as a lookup\n";
        std::abort();
    }
    return findLookup(*this, l->how);
}

void Script::fillLookups(bool atStart) {
    const std::vector<LookupInfo>& lookups = info_->lookups;
    for (std::size_t i = 0; i < lookups.size(); ++i) {
        const LookupInfo& l = lookups[i];
        if (l.atStart != atStart) continue;
        SceneObject* o = findLookup(*this, l.how);
        if (l.fill) {
            // Called even when the object is null, so the setter decides what a missing object
            // leaves in the member.
            l.fill(*this, o);
            continue;
        }
        // Sized for all lookups at once because slots share the index of info_->lookups, which the
        // dump functions captured; slots of lookups with a member stay empty.
        if (found_.size() < lookups.size()) found_.resize(lookups.size());
        found_[i] = {o, l.takeScript ? l.takeScript(o) : nullptr};
    }
}

namespace {
// A C++ type's name as written (the compiler's own name where it cannot be read back).
std::string readableName(const std::type_info& type) {
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string readable = status == 0 && name ? name : type.name();
    // The demangled name is allocated with malloc, so it is freed here, after being copied.
    std::free(name);
    return readable;
}
}  // namespace

Script& Script::reached(const std::type_info& script) const {
    const std::vector<LookupInfo>& lookups = info_->lookups;
    for (std::size_t i = 0; i < lookups.size(); ++i) {
        // The type must match exactly: asking for a base class does not find a lookup declared for
        // a derived one. The first matching declaration decides.
        if (lookups[i].fill || !lookups[i].script || *lookups[i].script != script) continue;
        // A lookup that was filled but found no script also falls through to the abort.
        if (i < found_.size() && found_[i].script) return *found_[i].script;
        std::cerr << "escape-room: " << info_->name << " reaches its " << readableName(script)
                  << " before the engine has filled its lookups (before its start)\n";
        std::abort();
    }
    std::cerr << "escape-room: " << info_->name << " reaches a " << readableName(script)
              << " script, which its class description does not declare (reaches or single)\n";
    std::abort();
}

}  // namespace engine
