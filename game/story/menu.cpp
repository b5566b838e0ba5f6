/*
 * Answers the menu's buttons and the exit through the shared GameManager, and takes the web
 * addresses it opens from the settings.
 */
#include "game/story/menu.h"

#include "engine/fields.h"
#include "game/core/game_manager.h"

using namespace engine;

void menuScript::describe(ClassBuilder<menuScript>& c) {
    c.single<::GameManager>("GameManager", "GameManagerScript")
        .method<&menuScript::ReturnMenu>("ReturnMenu")
        .method<&menuScript::PrivacyPolicy>("PrivacyPolicy")
        .method<&menuScript::OtherGames>("OtherGames");
}

void menuScript::ReturnMenu() {
    the<::GameManager>().DisableBlocker();
    the<::GameManager>().MenuCanvas->owner().setActive(false);
}

void menuScript::PrivacyPolicy() { scene().openUrl(scene().settings().get("privacy_url")); }

void menuScript::OtherGames() { scene().openUrl(scene().settings().get("other_games_url")); }

void muteButton::describe(ClassBuilder<muteButton>& c) { c.sceneSet("text", &muteButton::text); }

// The label names what a press would do, not the present state: with sound on it reads Mute. It is
// set only here, at start, so a later change of isNotMute does not reach it through this class.
void muteButton::start() { text->setText(GameManager::isNotMute ? "Mute" : "Unmute"); }

void ExitScript::describe(ClassBuilder<ExitScript>& c) {
    c.single<::GameManager>("GameManager", "GameManagerScript")
        .handler<&ExitScript::OnTouchUp>("OnTouchUp");
}

void ExitScript::OnTouchUp() { the<::GameManager>().say("*Tavo is not leaving without the golden coin."); }
