/*
 * Runs the game-wide switches: the in-game menu with its touch blocker, the sound flag with its
 * label, and the comment line. Opening the menu raises the blocker at once, while dropping it goes
 * through a routine that waits first. A counter of openings links the two, so a late drop cannot
 * uncover a menu that was opened again.
 */
#include "game/core/game_manager.h"

#include "engine/fields.h"
#include "game/inventory/item_bar.h"

using namespace engine;

bool GameManager::isNotMute = true;

void GameManager::describe(ClassBuilder<GameManager>& c) {
    c.shows("ItemsMain", ::ItemsMain::where())
        .sceneSet("CamBlocker", &GameManager::CamBlocker)
        .single<::ItemsMain>(nullptr, "ItemsMainScript")
        .sceneSet("MenuCanvas", &GameManager::MenuCanvas)
        .sceneSet("VideoCanvas", &GameManager::VideoCanvas)
        .sceneSet("StartCanvas", &GameManager::StartCanvas)
        .shared("isNotMute", &GameManager::isNotMute)
        .state("isWin", &GameManager::isWin)
        .find("comment", &GameManager::comment, byTag("comment"))
        .sceneSet("muteText", &GameManager::muteText)
        .method<&GameManager::OpenMenu>("OpenMenu")
        .method<&GameManager::DisableBlocker>("DisableBlocker")
        .method<&GameManager::Mute>("Mute")
        .onProgramStart([] { isNotMute = true; })
        .check([](const GameManager& g, Validator& v) {
            // OpenMenu and the delayed drop use this pointer without a null test, so an unset one
            // has to be reported here.
            if (!g.CamBlocker) v.problem("CamBlocker", "the touch blocker must be set");
            if (!g.MenuCanvas) v.problem("MenuCanvas", "the menu canvas must be set");
            if (!g.muteText) v.problem("muteText", "the mute label must be set");
        });
}

void GameManager::start() {
    comment->setText("*Get back the golden coin.");
    the<::ItemsMain>().renewItems = true;
}

void GameManager::OpenMenu() {
    ++menuOpenings_;
    CamBlocker->setActive(true);
    MenuCanvas->owner().setActive(true);
}

void GameManager::DisableBlocker() { DisableBlockerAfterDelay(); }

Routine GameManager::DisableBlockerAfterDelay() {
    // The count is taken before the wait: with 2 openings noted and a third during the 0.1 s, 2
    // and 3 differ and the blocker stays up.
    const unsigned openings = menuOpenings_;
    co_await wait(0.1f);
    // Opened again meanwhile, the menu keeps its blocker.
    if (menuOpenings_ == openings) CamBlocker->setActive(false);
}

void GameManager::Mute() {
    if (isNotMute) {
        isNotMute = false;
        muteText->setText("Unmute");
    } else {
        isNotMute = true;
        muteText->setText("Mute");
    }
}

void GameManager::say(const std::string& text) { comment->setText(text); }
