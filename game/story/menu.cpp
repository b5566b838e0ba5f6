#include "game/story/menu.h"

#include "game/frame/game_manager.h"

using namespace engine;

void menuScript::describe(ClassBuilder<menuScript>& c) {
    c.state("GameManager", &menuScript::GameManager)
        .state("GameManagerScript", &menuScript::GameManagerScript)
        .method<&menuScript::ReturnMenu>("ReturnMenu")
        .method<&menuScript::PrivacyPolicy>("PrivacyPolicy")
        .method<&menuScript::OtherGames>("OtherGames")
        .tags({"GameManager"});
}

void menuScript::start() {
    GameManager = findWithTag("GameManager");
    GameManagerScript = GameManager->script<::GameManager>();
}

void menuScript::ReturnMenu() {
    GameManagerScript->DisableBlocker();
    GameManagerScript->MenuCanvas->owner().setActive(false);
}

void menuScript::PrivacyPolicy() { scene().openUrl(scene().settings().get("privacy_url")); }

void menuScript::OtherGames() { scene().openUrl(scene().settings().get("other_games_url")); }

void muteButton::describe(ClassBuilder<muteButton>& c) { c.sceneSet("text", &muteButton::text); }

void muteButton::start() { text->setText(GameManager::isNotMute ? "Mute" : "Unmute"); }

void ExitScript::describe(ClassBuilder<ExitScript>& c) {
    c.state("GameManager", &ExitScript::GameManager)
        .state("GameManagerScript", &ExitScript::GameManagerScript)
        .handler<&ExitScript::OnTouchUp>("OnTouchUp")
        .tags({"GameManager"});
}

void ExitScript::start() {
    GameManager = findWithTag("GameManager");
    GameManagerScript = GameManager->script<::GameManager>();
}

void ExitScript::OnTouchUp() { GameManagerScript->comment->setText("*Tavo is not leaving without the golden coin."); }
