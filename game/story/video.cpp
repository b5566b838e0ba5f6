/*
 * Runs two clips through one video player, with the clip it holds deciding what happens at the
 * end. While startPlay is true, update watches the frame counter; near the end, or on Skip, the
 * introductory clip leads to handOverToPlay and the ending clip to EnableStartCanvas.
 * DisableCanvas loads the ending clip in between, and obj_donateBox later sets startPlay again and
 * calls PlayEndVideo.
 */
#include "game/story/video.h"

#include <cstdint>

#include "engine/fields.h"
#include "game/core/game_manager.h"
#include "game/core/parking_and_fades.h"
#include "game/room/wall_turning.h"

using namespace engine;

void PlayVideo::describe(ClassBuilder<PlayVideo>& c) {
    c.state("VP", &PlayVideo::VP)
        .sceneSet("EndVideo", &PlayVideo::EndVideo)
        .find("nagivage", "NavigateScript", &PlayVideo::NavigateScript, byTag("right"))
        .single<::GameManager>("GameManager", "GameManagerScript")
        .sceneSet("CamBlocker", &PlayVideo::CamBlocker)
        .sceneSet("blackScreen", &PlayVideo::blackScreen)
        .sceneSet("BlackCanvas", &PlayVideo::BlackCanvas)
        .find("ItemPress", &PlayVideo::ItemPress, byTag("ItemPress"))
        .state("startPlay", &PlayVideo::startPlay)
        .method<&PlayVideo::PlayEndVideo>("PlayEndVideo")
        .method<&PlayVideo::Skip>("Skip")
        .method<&PlayVideo::FadeFromBlack>("FadeFromBlack")
        .check([](const PlayVideo& p, Validator& v) {
            if (!p.owner().videoPlayer()) v.problem("VP", "the object carrying PlayVideo has no video player");
            else if (!p.owner().videoPlayer()->clip()) v.problem("VP", "the video player must hold the introductory clip");
        });
}

void PlayVideo::awake() { startPlay = true; }

void PlayVideo::start() {
    VP = owner().videoPlayer();
    VP->play();
}

void PlayVideo::update() {
    if (!startPlay) return;
    // The end tests subtract in unsigned 64-bit arithmetic, as the player's counters are:
    // a clip shorter than the margin wraps round and never ends by itself.
    std::int64_t frame = VP->frame();
    std::uint64_t count = VP->frameCount();
    std::uint64_t asUnsigned = static_cast<std::uint64_t>(frame);
    // A clip of 300 frames hands over at frame 240, and the ending clip below at 270. The test for
    // frame 1 or later matters because a negative frame turns into a huge unsigned number and
    // would pass as the end.
    if (VP->clip() != EndVideo && asUnsigned >= count - 60 && frame >= 1) {
        handOverToPlay();
        return;
    }
    if (VP->clip() == EndVideo && asUnsigned >= count - 30 && frame >= 1) {
        startPlay = false;
        EnableStartCanvas();
    }
}

void PlayVideo::handOverToPlay() {
    // The introductory clip stays loaded for another 0.3 s, so without this update would hand over
    // again on each frame of that wait.
    startPlay = false;
    DisableCanvas();
    // The turn starts while the video canvas is still up, and makes no click.
    NavigateScript->MoveRight();
    CamBlocker->setActive(false);
}

void PlayVideo::PlayEndVideo() { VP->play(); }

void PlayVideo::Skip() {
    if (VP->clip() != EndVideo) {
        handOverToPlay();
    } else {
        // Stops update from starting a second EnableStartCanvas if the clip reaches its last
        // thirty frames during the wait.
        startPlay = false;
        EnableStartCanvas();
    }
}

Routine PlayVideo::DisableCanvas() {
    co_await wait(0.3f);
    ItemPress->setPosition(game::kFarParking);
    VP->releaseTexture();
    // From here on update and Skip take the ending's path, and PlayEndVideo plays this clip.
    VP->setClip(EndVideo);
    the<::GameManager>().VideoCanvas->owner().setActive(false);
}

Routine PlayVideo::EnableStartCanvas() {
    // The waits add up: the title appears under the black canvas at 2 s, that canvas goes at 3 s,
    // and the video canvas at 3.1 s.
    co_await wait(2);
    BlackCanvas->owner().setActive(true);
    FadeFromBlack();
    the<::GameManager>().StartCanvas->owner().setActive(true);
    co_await wait(1);
    BlackCanvas->owner().setActive(false);
    VP->releaseTexture();
    co_await wait(0.1f);
    the<::GameManager>().VideoCanvas->owner().setActive(false);
}

void PlayVideo::FadeFromBlack() { game::fadeFromBlack(*blackScreen, 0.7f); }
