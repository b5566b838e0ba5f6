// What many of the game's scripts share: the places where objects wait out of sight, and
// the fades of a black screen image.
#pragma once

#include "engine/components.h"
#include "engine/math.h"

namespace game {

// Where close-ups, finds and the lock's parts wait while they are not shown.
inline constexpr engine::Vec3 kParking{999, 999, 999};
// Where the item bar's highlight and the inspection views wait, farther out.
inline constexpr engine::Vec3 kFarParking{9999, 9999, 9999};

// The fades of a turn and of the walk through the wall door: quick to black, quicker back.
inline constexpr float kTurnFadeToBlack = 0.2f, kTurnFadeFromBlack = 0.1f;

// The image made black, then from clear to opaque over `seconds`.
void fadeToBlack(engine::UIImage& screen, float seconds);
// The image made black, then from opaque to clear over `seconds`.
void fadeFromBlack(engine::UIImage& screen, float seconds);

}  // namespace game
