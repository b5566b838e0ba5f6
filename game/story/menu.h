// The in-game menu (menuScript: close, privacy policy, other games), the mute button's
// label at start (muteButton) and the room's exit, which only answers (ExitScript).
#pragma once

#include "engine/field_types.h"

class menuScript : public engine::Script {
public:

    // Drops the touch blocker 0.1 s later and hides the menu at once.
    void ReturnMenu();
    void PrivacyPolicy();
    void OtherGames();

    static void describe(engine::ClassBuilder<menuScript>& c);
};

class muteButton : public engine::Script {
public:
    engine::UIText* text = nullptr;

    void start() override;
    static void describe(engine::ClassBuilder<muteButton>& c);
};

class ExitScript : public engine::Script {
public:

    static void describe(engine::ClassBuilder<ExitScript>& c);

private:
    void OnTouchUp();
};
