// The golden coin's box (obj_donateBox), in its close-up: the weird key unlocks it, two
// more taps open it, and the tap on the open box wins the game: the screen fades to black
// and the ending clip plays 3 s later.
#pragma once

#include "engine/field_types.h"
#include "engine/routine.h"

class PlayVideo;

class obj_donateBox : public engine::Script {
public:
    engine::SceneObject* PlayVideo = nullptr;
    ::PlayVideo* PlayVideoScript = nullptr;
    engine::UIImage* blackScreen = nullptr;
    engine::UICanvas* BlackCanvas = nullptr;
    const engine::Sprite* locked = nullptr;
    const engine::Sprite* unlocked1 = nullptr;
    const engine::Sprite* unlocked2 = nullptr;
    const engine::Sprite* open = nullptr;
    engine::SceneObject* CamBlocker = nullptr;

    void start() override;
    void FadeToBlack();
    engine::Routine PlayEndVideo();

    static void describe(engine::ClassBuilder<obj_donateBox>& c);

private:
    void OnTouchUp();
    // Shows a picture on the box and on its copy in the room.
    void show(const engine::Sprite* s);
    engine::SceneObject* copy_ = nullptr;  // the box as the room shows it
};
