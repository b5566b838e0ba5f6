/*
 * Holds the game-wide switches: the menu with its touch blocker, the sound flag with its label,
 * and the opening comment line. start() looks up its partners by tag and uses them at once without
 * null tests, so the check in describe() reports tagged objects that lack the needed component.
 * OpenMenu and the delayed drop of the blocker are tied by a counter, which keeps a reopened menu
 * covered.
 */
#include "game/frame/game_manager.h"

#include "game/inventory/item_bar.h"

using namespace engine;

bool GameManager::isNotMute = true;

void GameManager::describe(ClassBuilder<GameManager>& c) {
    c.state("ItemsMain", &GameManager::ItemsMain)
        .sceneSet("CamBlocker", &GameManager::CamBlocker)
        .state("ItemsMainScript", &GameManager::ItemsMainScript)
        .sceneSet("MenuCanvas", &GameManager::MenuCanvas)
        .sceneSet("VideoCanvas", &GameManager::VideoCanvas)
        .sceneSet("StartCanvas", &GameManager::StartCanvas)
        .shared("isNotMute", &GameManager::isNotMute)
        .state("isWin", &GameManager::isWin)
        .state("comment", &GameManager::comment)
        .sceneSet("muteText", &GameManager::muteText)
        .method<&GameManager::OpenMenu>("OpenMenu")
        .method<&GameManager::DisableBlocker>("DisableBlocker")
        .method<&GameManager::Mute>("Mute")
        .tags({"comment", "ItemsMain"})
        .onProgramStart([] { isNotMute = true; })
        .check([](const GameManager& g, Validator& v) {
            const Scene& s = g.owner().scene();
            // An object that is not found passes this test; only a found one without the component
            // is reported.
            if (auto* o = s.findWithTag("comment"); o && !o->text())
                v.problem("comment", "the object tagged \"comment\" (" + o->path() + ") has no UI text");
            if (auto* o = s.findWithTag("ItemsMain"); o && !o->script<::ItemsMain>())
                v.problem("ItemsMainScript", "the object tagged \"ItemsMain\" (" + o->path() + ") has no ItemsMain script");
            if (!g.CamBlocker) v.problem("CamBlocker", "the touch blocker must be set");
            if (!g.MenuCanvas) v.problem("MenuCanvas", "the menu canvas must be set");
            if (!g.muteText) v.problem("muteText", "the mute label must be set");
        });
}

void GameManager::start() {
    comment = findWithTag("comment")->text();
    comment->setText("*Get back the golden coin.");
    // The object has to be found first, because the script is fetched from it.
    ItemsMain = findWithTag("ItemsMain");
    ItemsMainScript = ItemsMain->script<::ItemsMain>();
    ItemsMainScript->renewItems = true;
}

void GameManager::OpenMenu() {
    ++menuOpenings_;
    CamBlocker->setActive(true);
    MenuCanvas->owner().setActive(true);
}

void GameManager::DisableBlocker() { DisableBlockerAfterDelay(); }

Routine GameManager::DisableBlockerAfterDelay() {
    // Each pending drop keeps its own copy: if it noted 4 and the menu opens during the wait, the
    // field is 5 and this drop does nothing, while a later one that noted 5 can still lower the
    // blocker.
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
