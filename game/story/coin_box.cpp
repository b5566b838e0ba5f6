/*
 * Steps a box from locked to open, one stage a tap, and starts the ending once it is open. The
 * sprite on the box is the only record of its stage: OnTouchUp compares it with the four known
 * sprites and show replaces it. The last tap sets isWin, which the title's button reads later, and
 * PlayEndVideo then passes control to the PlayVideo script.
 */
#include "game/story/coin_box.h"

#include "engine/fields.h"
#include "game/core/game_manager.h"
#include "game/core/sound_script.h"
#include "game/core/parking_and_fades.h"
#include "game/inventory/item_bar.h"
#include "game/story/video.h"

using namespace engine;

void obj_donateBox::describe(ClassBuilder<obj_donateBox>& c) {
    c.single<::ItemsMain>("ItemsMain", "ItemsMainScript")
        .single<::GameManager>("GameManager", "GameManagerScript")
        .sceneSet("PlayVideo", &obj_donateBox::PlayVideo)
        .state("PlayVideoScript", &obj_donateBox::PlayVideoScript)
        .sceneSet("blackScreen", &obj_donateBox::blackScreen)
        .sceneSet("BlackCanvas", &obj_donateBox::BlackCanvas)
        .single<::SoundScript>("Sound", "SoundScript")
        .sceneSet("locked", &obj_donateBox::locked)
        .sceneSet("unlocked1", &obj_donateBox::unlocked1)
        .sceneSet("unlocked2", &obj_donateBox::unlocked2)
        .sceneSet("open", &obj_donateBox::open)
        .sceneSet("CamBlocker", &obj_donateBox::CamBlocker)
        .handler<&obj_donateBox::OnTouchUp>("OnTouchUp")
        .method<&obj_donateBox::FadeToBlack>("FadeToBlack")
        .uses(&obj_donateBox::copy_, byTag("donateBox"))
        .check([](const obj_donateBox& b, Validator& v) {
            if (b.PlayVideo && !b.PlayVideo->script<::PlayVideo>())
                v.problem("PlayVideo", b.PlayVideo->path() + " has no PlayVideo script");
            // Any other starting sprite would either skip stages or match none of them, leaving
            // the box deaf to taps.
            if (b.owner().sprite() != b.locked) v.problem("locked", "the box must start on its locked sprite");
        });
}

void obj_donateBox::start() {
    PlayVideoScript = PlayVideo->script<::PlayVideo>();
}

void obj_donateBox::show(const Sprite* s) {
    // This sprite is the state the next tap reads; the copy's sprite is never read back.
    owner().setSprite(s);
    copy_->setSprite(s);
}

void obj_donateBox::OnTouchUp() {
    // Read once before the chain, so a tap moves the box by a single stage even though show
    // changes the sprite.
    const Sprite* shown = owner().sprite();
    if (shown == locked) {
        if (the<::ItemsMain>().selectedItem() != 10) return;
        show(unlocked1);
        the<::SoundScript>().PlaySound(&::SoundScript::unlockfinal);
    } else if (shown == unlocked1) {
        show(unlocked2);
    } else if (shown == unlocked2) {
        show(open);
    } else if (shown == open) {
        // The canvas goes up before the fade starts, so that the image is on show while it
        // darkens.
        BlackCanvas->owner().setActive(true);
        FadeToBlack();
        the<::GameManager>().isWin = true;
        CamBlocker->setActive(true);
        PlayEndVideo();
    }
}

void obj_donateBox::FadeToBlack() { game::fadeToBlack(*blackScreen, 0.5f); }

Routine obj_donateBox::PlayEndVideo() {
    co_await wait(3);
    Color c = blackScreen->color();
    blackScreen->setColor({c.r, c.g, c.b, 0});
    BlackCanvas->owner().setActive(false);
    the<::GameManager>().VideoCanvas->owner().setActive(true);
    // The hand-over after the introductory clip left startPlay false, and PlayVideo's update does
    // nothing while it is. Without this line the ending clip would play but not return to the
    // title by itself.
    PlayVideoScript->startPlay = true;
    PlayVideoScript->PlayEndVideo();
}
