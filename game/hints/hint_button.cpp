/*
 * Answers a press of the hint button with a text for the next goal of the puzzle chain. Hint()
 * dumps the scene, lets the chain pick the goal from that dump, and writes the chosen text on the
 * comment line. The last goal and stage are kept between presses, so asking again about the same
 * goal moves on through its three texts.
 */
#include "game/hints/hint_button.h"

#include <algorithm>

#include "engine/fields.h"
#include "engine/scene.h"
#include "game/core/game_manager.h"
#include "game/hints/puzzle_chain.h"
#include "game/story/menu.h"

using namespace engine;

void HintButton::describe(ClassBuilder<HintButton>& c) {
    c.sceneSet("hints", &HintButton::hints)
        .state("goal", &HintButton::goal)
        .state("stage", &HintButton::stage)
        .uses(&HintButton::menu_, byPath(".."))
        .uses(&HintButton::gameManager_, byTag("GameManager"))
        .method<&HintButton::Hint>("Hint")
        .check([](const HintButton& h, Validator& v) {
            // Everything further down reads through hints, so the check ends here when it is null.
            if (!h.hints) {
                v.problem("hints", "the hint file must be set");
                return;
            }
            if (!h.hints->read) return;  // what kept it from being read is reported already
            // Every goal of the chain has its three staged texts; nothing else is there.
            for (const std::string& id : game::goalIds()) {
                const std::vector<std::string>& t = h.hints->texts(id);
                if (t.size() != 3)
                    v.problem("hints", h.hints->file + ": goal \"" + id + "\" needs three hints (where to look, what to do, "
                                                                          "the answer), not " + std::to_string(t.size()));
                for (const std::string& text : t)
                    if (text.empty()) v.problem("hints", h.hints->file + ": goal \"" + id + "\" has an empty hint");
            }
            for (const auto& [id, texts] : h.hints->entries)
                if (std::find(game::goalIds().begin(), game::goalIds().end(), id) == game::goalIds().end())
                    v.problem("hints", h.hints->file + ": \"" + id + "\" is no goal of the room");
        });
}

void HintButton::Hint() {
    // The goal is read from the game as the player left it; hints change nothing else.
    std::optional<game::Goal> next = game::nextGoal(game::GameState(dumpState(scene())));
    menu_->ReturnMenu();
    // When the chain gives no goal, the menu has been left already, and goal and stage keep their
    // values.
    if (!next) return;
    // Repeated presses on one goal give stages 1, 2, 3, 3; a new goal starts at 1. The comparison
    // needs the old goal, so goal is overwritten only afterwards.
    stage = next->id == goal ? std::min(stage + 1, 3) : 1;
    goal = next->id;
    if (scene().tracing()) scene().trace("hint", goal + " " + std::to_string(stage));
    // Stages 1 to 3 become indexes 0 to 2, which relies on the check's demand for exactly three
    // texts per goal.
    gameManager_->comment->setText(hints->texts(goal)[static_cast<std::size_t>(stage - 1)]);
}
