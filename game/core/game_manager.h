// GameManager: the state the whole game shares: the comment line, the touch blocker, the
// in-game menu, the sound-on flag (one value for the whole program run), the win flag,
// and the video and title canvases.
#pragma once

#include <string>

#include "engine/field_types.h"
#include "engine/routine.h"

class GameManager : public engine::Script {
public:
    // The scene's one game manager: the object tagged "GameManager".
    static engine::Lookup where() { return engine::byTag("GameManager"); }

    engine::SceneObject* CamBlocker = nullptr;
    engine::UICanvas* MenuCanvas = nullptr;
    engine::UICanvas* VideoCanvas = nullptr;
    engine::UICanvas* StartCanvas = nullptr;
    static bool isNotMute;
    bool isWin = false;
    engine::UIText* comment = nullptr;
    engine::UIText* muteText = nullptr;

    void start() override;

    // Menu button: raises the touch blocker, then shows the menu.
    void OpenMenu();
    // Drops the touch blocker 0.1 s from now; returns at once.
    void DisableBlocker();
    // Mute button: toggles the sound-on flag; the label names what the next press does.
    void Mute();
    // Writes text on the comment line.
    void say(const std::string& text);

    static void describe(engine::ClassBuilder<GameManager>& c);

private:
    engine::Routine DisableBlockerAfterDelay();
    // How often the menu was opened: a drop that waited across an opening is not made.
    unsigned menuOpenings_ = 0;
};
