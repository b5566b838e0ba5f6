/*
 * Pulses the title's text and leads from the title to the introductory video. The fading flag
 * links update with the two fade routines: update starts a fade only while it is false, and each
 * routine holds it true until its end. A press goes through Starting, which begins the fade to
 * black and leaves the change of canvases to DisableLayer.
 */
#include "game/story/title.h"

#include "engine/fields.h"
#include "game/core/game_manager.h"
#include "game/core/sound_script.h"
#include "game/core/parking_and_fades.h"

using namespace engine;

void startButton::describe(ClassBuilder<startButton>& c) {
    c.sceneSet("text", &startButton::text)
        .sceneSet("bg", &startButton::bg)
        .sceneSet("BlackCanvas", &startButton::BlackCanvas)
        .sceneSet("StartCanvas", &startButton::StartCanvas)
        .sceneSet("VideoCanvas", &startButton::VideoCanvas)
        .single<::GameManager>("GameManager", "GameManagerScript")
        .state("fading", &startButton::fading)
        .state("isPressed", &startButton::isPressed)
        .single<::SoundScript>("Sound", "SoundScript")
        .method<&startButton::Starting>("Starting")
        .method<&startButton::FadeToBlack>("FadeToBlack");
}

void startButton::update() {
    if (the<::GameManager>().isWin) text->setText("Give us a 5 stars review?");
    if (fading) return;
    // A finished fade leaves the alpha at or past 0 or 1, which picks the opposite fade next. A
    // text that begins at 0.5 takes the second branch and jumps to 1 first.
    if (static_cast<double>(text->color().a) <= 0.01)
        FadeTextToFullAlpha(2, text);
    else
        FadeTextToZeroAlpha(2, text);
}

// The alpha is never clamped: a fade may end a little past 0 or 1, and the next one
// starts again from exactly 0 or 1.
Routine startButton::FadeTextToFullAlpha(float t, UIText* i) {
    fading = true;
    Color c = i->color();
    i->setColor({c.r, c.g, c.b, 0});
    while (i->color().a < 1.0f) {
        Color now = i->color();
        // With t at 2, a frame of 0.02 s adds 0.01, so the fade takes about 100 frames, or 2 s.
        i->setColor({now.r, now.g, now.b, now.a + deltaTime() / t});
        co_await nextFrame();
    }
    fading = false;
}

Routine startButton::FadeTextToZeroAlpha(float t, UIText* i) {
    fading = true;
    Color c = i->color();
    i->setColor({c.r, c.g, c.b, 1});
    while (i->color().a > 0.0f) {
        Color now = i->color();
        i->setColor({now.r, now.g, now.b, now.a - deltaTime() / t});
        co_await nextFrame();
    }
    fading = false;
}

void startButton::Starting() {
    // Presses during the 2 s before the video are dropped, or each would start another
    // DisableLayer.
    if (isPressed) return;
    if (the<::GameManager>().isWin) {
        scene().openUrl(scene().settings().get("store_url"));
        scene().loadScene(scene().name());
        return;
    }
    FadeToBlack();
    DisableLayer();
    isPressed = true;
    the<::SoundScript>().PlaySound(&::SoundScript::Click);
}

void startButton::FadeToBlack() { game::fadeToBlack(*bg, 0.5f); }

Routine startButton::DisableLayer() {
    co_await wait(2);
    Color c = bg->color();
    // The alpha is set outright, so the background is opaque however far the fade has come.
    bg->setColor({c.r, c.g, c.b, 1});
    BlackCanvas->owner().setActive(false);
    VideoCanvas->owner().setActive(true);
    // If hiding the canvas stops a fade midway, a flag left true would keep update from starting
    // another when the title returns.
    fading = false;
    isPressed = false;
    StartCanvas->owner().setActive(false);
}
