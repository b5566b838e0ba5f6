// The story videos (PlayVideo): plays the introductory clip when first active, hands
// over to play sixty frames before its end (or on skip) with a turn to the right, and
// after the win plays the ending clip, handing back to the title thirty frames before
// its end (or on skip).
#pragma once

#include "engine/field_types.h"
#include "engine/routine.h"

class Navigate;

class PlayVideo : public engine::Script {
public:
    engine::VideoPlayer* VP = nullptr;
    const engine::VideoClip* EndVideo = nullptr;
    ::Navigate* NavigateScript = nullptr;
    engine::SceneObject* CamBlocker = nullptr;
    engine::UIImage* blackScreen = nullptr;
    engine::UICanvas* BlackCanvas = nullptr;
    engine::SceneObject* ItemPress = nullptr;
    bool startPlay = false;

    void awake() override;
    void start() override;
    void update() override;

    // Plays the player's current clip (the ending clip, by then).
    void PlayEndVideo();
    // The skip control: ends the current clip at once with its hand-over.
    void Skip();
    engine::Routine DisableCanvas();
    engine::Routine EnableStartCanvas();
    void FadeFromBlack();

    static void describe(engine::ClassBuilder<PlayVideo>& c);

private:
    void handOverToPlay();
};
