// The menu's hint control (HintButton): closes the menu as its "Back to the room" does and
// shows, on the comment line, the hint for the puzzle chain's next goal, one stage further
// each time it is pressed for the same goal (1 where to look, 2 what to do, 3 the answer);
// a new goal starts again at stage 1. The texts come from the scene's hint file.
#pragma once

#include <string>

#include "engine/field_types.h"

class GameManager;
class menuScript;

class HintButton : public engine::Script {
public:
    const engine::TextTable* hints = nullptr;
    std::string goal;  // the goal of the hint shown last ("" before the first)
    int stage = 0;     // its stage, 1 to 3 (0 before the first)

    // The button: the menu closes, the hint shows.
    void Hint();

    static void describe(engine::ClassBuilder<HintButton>& c);

private:
    ::menuScript* menu_ = nullptr;
    ::GameManager* gameManager_ = nullptr;
};
