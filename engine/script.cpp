/*
 * Gives message names small integer ids and answers the questions the engine asks of class
 * descriptions and their lookups. Ids come from one program-wide table, so a method and a message
 * of the same name meet as equal integers. Lookups resolve against the live object tree: a tag
 * search or the script's own object gives the start, and a relative path leads on from there.
 */
#include "engine/script.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <map>

#include "engine/object.h"
#include "engine/scene.h"

namespace engine {

namespace {
struct MessageTable {
    std::map<std::string, MessageId, std::less<>> ids;
    // A deque, because messageName hands out references and appending must not move the names
    // already stored.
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
    // The id is the name's index in `names`, so both containers must grow together: the first name
    // gets 0, the next 1.
    MessageId id = static_cast<MessageId>(t.names.size());
    t.names.emplace_back(name);
    t.ids.emplace(std::string(name), id);
    return id;
}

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

const MethodInfo* ClassInfo::method(MessageId id) const {
    if (byIdFor_ != methods.size() || byIdOf_ != methods.data()) {
        byId_.clear();
        for (const MethodInfo& m : methods) {
            if (m.id < 0) continue;
            const auto at = static_cast<std::size_t>(m.id);
            // Indexed by the program-wide id, with null for gaps: methods with ids 2 and 7 make
            // eight entries, six of them null.
            if (at >= byId_.size()) byId_.resize(at + 1, nullptr);
            if (!byId_[at]) byId_[at] = &m;
        }
        byIdFor_ = methods.size();
        byIdOf_ = methods.data();
    }
    return id >= 0 && static_cast<std::size_t>(id) < byId_.size() ? byId_[static_cast<std::size_t>(id)] : nullptr;
}

const ClassInfo* ScriptRegistry::find(std::string_view name) const {
    for (auto& c : classes_)
        if (c->name == name) return c.get();
    return nullptr;
}

const LookupInfo* ClassInfo::lookup(std::string_view fieldName) const {
    for (const LookupInfo& l : lookups)
        if (l.field == fieldName) return &l;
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


float Script::deltaTime() const { return scene().host().deltaTime; }

// From an object, "../pole/pole1" goes to its parent, then child "pole", then "pole1". Empty parts
// and "." are skipped, so "a//b" equals "a/b" and an empty path gives `from` itself. A missing
// step ends the walk with null.
SceneObject* resolveRelative(SceneObject* from, std::string_view path) {
    SceneObject* o = from;
    while (o && !path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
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
    // A lookup that finds nothing still runs its fill, with null.
    for (const LookupInfo& l : info_->lookups)
        if (l.atStart == atStart) l.fill(*this, findLookup(*this, l.how));
}

}  // namespace engine
