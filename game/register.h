// Registers every script class of the game with the engine, by its name in the scene file.
#pragma once

#include "engine/script.h"

namespace game {
void registerScripts(engine::ScriptRegistry& registry);
// A registry holding every script of the game.
const engine::ScriptRegistry& scripts();
}  // namespace game
