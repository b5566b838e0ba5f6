// The types a script's fields are declared with: scene objects and their components,
// assets, layer masks and touch hits, with only the declarations of the JSON library.
// A script's header includes this; its source includes engine/fields.h, which reads and
// dumps them.
#pragma once

#include <cstdint>

#include "engine/object.h"
#include "engine/scene.h"
#include "engine/script.h"

namespace engine {

// A set of layers (bit n selects layer n). In the scene file: a number (the bits) or an
// array of layer numbers.
struct LayerMask {
    std::uint32_t bits = 0;
};

// Result of the latest touch ray: the object hit and the hit point.
struct HitRecord {
    SceneObject* object = nullptr;
    Vec3 point;
};

}  // namespace engine
