// The title screen: its text pulses between invisible and fully visible; the start
// button (startButton) fades the background to black and, 2 s later, hands over to the
// introductory video; after a win it opens the store page and loads the scene anew.
#pragma once

#include "engine/field_types.h"
#include "engine/routine.h"

class startButton : public engine::Script {
public:
    engine::UIText* text = nullptr;
    engine::UIImage* bg = nullptr;
    engine::UICanvas* BlackCanvas = nullptr;
    engine::UICanvas* StartCanvas = nullptr;
    engine::UICanvas* VideoCanvas = nullptr;
    bool fading = false;
    bool isPressed = false;

    void update() override;

    // The start button's press.
    void Starting();
    engine::Routine FadeTextToFullAlpha(float t, engine::UIText* i);
    engine::Routine FadeTextToZeroAlpha(float t, engine::UIText* i);
    void FadeToBlack();
    engine::Routine DisableLayer();

    static void describe(engine::ClassBuilder<startButton>& c);
};
