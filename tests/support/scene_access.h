// Lookups every test fixture that runs an engine shares (the engine tests' TestEngine and
// the game's fixtures): the scene's objects and scripts by path, the frame number, and
// where a tap on an object lands. Mixed into a fixture that has an `engine::Engine engine`
// member (the fixture derives from SceneAccess<Fixture>).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/engine.h"

namespace testsupport {

template <class Fixture>
class SceneAccess {
public:
    engine::Scene& scene() { return self().engine.scene(); }
    // The latest frame run (0 before the first).
    std::uint64_t frame() { return self().engine.host().frame; }

    // The object at a path; throws (failing the test) when the scene has none.
    engine::SceneObject& object(std::string_view path) {
        engine::SceneObject* o = scene().findPath(path);
        if (!o) throw std::runtime_error("no object at " + std::string(path));
        return *o;
    }
    template <class T>
    T& script(std::string_view path) {
        T* s = object(path).template script<T>();
        if (!s) throw std::runtime_error("no such script on " + std::string(path));
        return *s;
    }
    // Where a tap on the object lands (collider centre or UI rect centre).
    engine::Vec3 screenOf(std::string_view path) {
        auto p = scene().tapPoint(object(path));
        if (!p) throw std::runtime_error(std::string(path) + " is not on screen");
        return *p;
    }

private:
    Fixture& self() { return static_cast<Fixture&>(*this); }
};

}  // namespace testsupport
