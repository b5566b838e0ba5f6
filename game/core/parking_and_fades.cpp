/*
 * Both fades set their own starting alpha before crossFadeAlpha runs, so neither depends on what
 * an earlier fade left behind.
 */
#include "game/core/parking_and_fades.h"

namespace game {

void fadeToBlack(engine::UIImage& screen, float seconds) {
    screen.setColor({0, 0, 0, 1});
    screen.setDisplayAlpha(0);
    screen.crossFadeAlpha(1, seconds);
}

void fadeFromBlack(engine::UIImage& screen, float seconds) {
    screen.setColor({0, 0, 0, 1});
    screen.setDisplayAlpha(1);
    screen.crossFadeAlpha(0, seconds);
}

}  // namespace game
