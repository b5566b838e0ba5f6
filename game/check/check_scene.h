// The scene checker: everything the loader checks, plus what the game relies on that the
// loader cannot see on its own: the tags that must each name one object, the sprites and
// objects that two scripts must share, touchable objects that touches can reach, and an
// item bar that no room or close-up collider covers at any wall.
#pragma once

#include <string>
#include <vector>

#include "engine/scene_file.h"
#include "engine/script.h"

namespace scenecheck {

// Every problem of the scene, one line each: "file: /object/path: message". Empty when
// the scene is fine. When the scene does not build, the loader's problems and those found
// in the file itself.
std::vector<std::string> checkScene(const engine::SceneDocument& doc, const engine::ScriptRegistry& registry);

}  // namespace scenecheck
