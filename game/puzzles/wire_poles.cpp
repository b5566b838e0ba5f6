/*
 * Runs the wire-and-poles puzzle. Hanging the wire with item 7 puts all four poles at their upper
 * sprites and spends the item; from then on a touch on a pole moves it one step through its three
 * positions. Both kinds of touch only raise unlockCheck on the shelf box, whose update then
 * compares the shown sprites with the solution. The sprites themselves are the puzzle's state: no
 * separate record of pole positions or of the hung wire is kept, so sprite names and sprite
 * identity both matter.
 */
#include "game/puzzles/wire_poles.h"

#include "engine/fields.h"
#include "game/core/game_manager.h"
#include "game/core/sound_script.h"
#include "game/inventory/item_bar.h"
#include "game/puzzles/keys.h"

using namespace engine;

namespace {
// This sprite name is the sole sign that the wire is hung: pole touches and the solution check
// both test it.
constexpr const char* kHungWire = "Wooden_Shelf[Wire]";
const char* const kPoleNames[] = {"pole1", "pole2", "pole3", "pole4"};
// Listed in pole order, so index i here goes with kPoleNames[i] and with row i of a pole's sprite
// table.
const char* const kSolution[] = {"Wooden_Shelf[Rod01_Middle]", "Wooden_Shelf[Rod02_Bottom]",
                                 "Wooden_Shelf[Rod03_Upper]", "Wooden_Shelf[Rod04_Middle]"};

// Compares by name, not by pointer, and an object with no sprite counts as not showing it. The
// object itself must not be null.
bool shows(const SceneObject* o, const char* name) { return o->sprite() && o->sprite()->name == name; }
}  // namespace

// ---- Wire ----

void Wire::describe(ClassBuilder<Wire>& c) {
    c.sceneSet("wire", &Wire::wire)
        .sceneSet("pole1u", &Wire::pole1u)
        .sceneSet("pole2u", &Wire::pole2u)
        .sceneSet("pole3u", &Wire::pole3u)
        .sceneSet("pole4u", &Wire::pole4u)
        .single<::ItemsMain>("ItemsMain", "ItemsMainScript")
        .shows("ShelfBox", byPath("../box"))
        .findEach("Pole#", &Wire::Pole, byPath("../pole/pole#"), 1)
        .find("ShelfBoxScript", &Wire::ShelfBoxScript, byPath("../box"))
        .single<::GameManager>("GameManager", "GameManagerScript")
        .single<::SoundScript>("Sound", "SoundScript")
        .handler<&Wire::OnTouchUp>("OnTouchUp")
        .check([](const Wire& w, Validator& v) {
            // A hung sprite under another name would leave the poles dead and the box unsolvable,
            // since both look for this name.
            if (w.wire && w.wire->name != kHungWire) v.problem("wire", std::string("must be named \"") + kHungWire + "\"");
            const Sprite* start = w.owner().sprite();
            // Starting hung would let the poles turn without the wire item being used.
            if (start && start->name == kHungWire) v.problem("", "the wire must not start hung");
            // Every pole carries all twelve sprites; the wire's four must be the poles' own.
            for (const char* field : {"Pole1", "Pole2", "Pole3", "Pole4"}) {
                const SceneObject* p = w.lookedUp(field);
                const ::Pole* pole = p ? p->script<::Pole>() : nullptr;
                if (!pole) continue;
                // Pole::OnTouchUp finds the current position by comparing pointers. If the wire
                // put a different upper sprite on a pole, it would match none of that pole's
                // three, and the pole would stay stuck.
                const Sprite* mine[] = {w.pole1u, w.pole2u, w.pole3u, w.pole4u};
                const Sprite* theirs[] = {pole->pole1u, pole->pole2u, pole->pole3u, pole->pole4u};
                for (int i = 0; i < 4; ++i)
                    if (mine[i] != theirs[i])
                        v.problem(std::string("pole") + char('1' + i) + "u",
                                  std::string("is ") + (mine[i] ? "\"" + mine[i]->name + "\"" : "null") + ", but " +
                                      p->path() + " takes " + (theirs[i] ? "\"" + theirs[i]->name + "\"" : "null"));
            }
        });
}

void Wire::OnTouchUp() {
    // Touches with any other selection do nothing. Once item 7 is taken the wire stays up, as no
    // code here takes it down.
    if (the<::ItemsMain>().selectedItem() != 7) return;
    the<::SoundScript>().PlaySound(&::SoundScript::pole);
    const engine::Sprite* const upper[] = {pole1u, pole2u, pole3u, pole4u};
    // Every pole starts from upper, which is not the solution: poles 1 and 4 then need two touches
    // (upper, bottom, middle), pole 2 needs one and pole 3 none.
    for (std::size_t i = 0; i < Pole.size(); ++i) Pole[i]->setSprite(upper[i]);
    owner().setSprite(wire);
    the<::ItemsMain>().take(7);
    ShelfBoxScript->unlockCheck = true;
    the<::GameManager>().say("*?!");
}

// ---- Pole ----

void Pole::describe(ClassBuilder<Pole>& c) {
    c.sceneSet("pole1b", &Pole::pole1b)
        .sceneSet("pole1m", &Pole::pole1m)
        .sceneSet("pole1u", &Pole::pole1u)
        .sceneSet("pole2b", &Pole::pole2b)
        .sceneSet("pole2m", &Pole::pole2m)
        .sceneSet("pole2u", &Pole::pole2u)
        .sceneSet("pole3b", &Pole::pole3b)
        .sceneSet("pole3m", &Pole::pole3m)
        .sceneSet("pole3u", &Pole::pole3u)
        .sceneSet("pole4b", &Pole::pole4b)
        .sceneSet("pole4m", &Pole::pole4m)
        .sceneSet("pole4u", &Pole::pole4u)
        .shows("ShelfBox", byPath("../../box"))
        .find("Wire", &Pole::Wire, byPath("../../wire"))
        .find("ShelfBoxScript", &Pole::ShelfBoxScript, byPath("../../box"))
        .single<::SoundScript>("Sound", "SoundScript")
        .handler<&Pole::OnTouchUp>("OnTouchUp")
        .check([](const Pole& p, Validator& v) {
            // Only the solution sprites carry their pole's solution name.
            const Sprite* all[4][3] = {{p.pole1b, p.pole1m, p.pole1u},
                                       {p.pole2b, p.pole2m, p.pole2u},
                                       {p.pole3b, p.pole3m, p.pole3u},
                                       {p.pole4b, p.pole4m, p.pole4u}};
            // Column indexes into each row of all, where 0 is bottom, 1 middle and 2 upper.
            const int solution[4] = {1, 0, 2, 1};  // middle, bottom, upper, middle
            for (int i = 0; i < 4; ++i)
                for (int k = 0; k < 3; ++k) {
                    // Checked both ways: the solution sprite must carry the name and the other two
                    // must not, or a wrong position would pass as solved. For pole 2 (i = 1), only
                    // k = 0, the field pole2b, may be named so.
                    bool named = all[i][k] && all[i][k]->name == kSolution[i];
                    if (named != (k == solution[i]))
                        v.problem(std::string("pole") + char('1' + i) + "bmu"[k],
                                  std::string(k == solution[i] ? "must" : "must not") + " be named \"" + kSolution[i] + "\"");
                }
        });
}

// The same script serves all four poles; the owner's name picks which row of sprites it cycles.
void Pole::OnTouchUp() {
    // Until the wire is hung, a touch is ignored without a sound.
    if (!shows(Wire, kHungWire)) return;
    the<::SoundScript>().PlaySound(&::SoundScript::pole);
    const Sprite* sets[4][3] = {{pole1b, pole1m, pole1u},
                                {pole2b, pole2m, pole2u},
                                {pole3b, pole3m, pole3u},
                                {pole4b, pole4m, pole4u}};
    for (int i = 0; i < 4; ++i) {
        if (owner().name() != kPoleNames[i]) continue;
        // Read once before any change, so a touch moves the pole exactly one step. A sprite
        // outside the row leaves the pole as it is.
        const Sprite* shown = owner().sprite();
        const Sprite *b = sets[i][0], *m = sets[i][1], *u = sets[i][2];
        if (shown == b)
            owner().setSprite(m);
        else if (shown == m)
            owner().setSprite(u);
        else if (shown == u)
            owner().setSprite(b);
    }
    ShelfBoxScript->unlockCheck = true;
}

// ---- ShelfBox ----

void ShelfBox::describe(ClassBuilder<ShelfBox>& c) {
    c.sceneSet("box", &ShelfBox::box)
        .sceneSet("empty", &ShelfBox::empty)
        .find("Wire", &ShelfBox::Wire, byPath("../wire"))
        .findEach("pole#", &ShelfBox::pole, byPath("../pole/pole#"), 1)
        .state("unlockCheck", &ShelfBox::unlockCheck)
        .find("Key1Shelf", "Key1ShelfScript", &ShelfBox::Key1ShelfScript, byPath("../key1"))
        .single<::SoundScript>("Sound", "SoundScript");
}

// Does its work only after a touch has asked for it, and judges the whole puzzle afresh each time.
// Nothing latches the result: turning a pole away from the solution puts the box back to empty,
// and coming back to it plays the unlock sound again.
void ShelfBox::update() {
    if (!unlockCheck) return;
    // Lowered before the check, so one request gives one check rather than one every frame.
    unlockCheck = false;
    bool solved = shows(Wire, kHungWire);
    // One wrong pole, or a wire that is not hung, makes the whole result false.
    for (std::size_t i = 0; i < pole.size(); ++i) solved = solved && shows(pole[i], kSolution[i]);
    if (solved) {
        owner().setSprite(box);
        // Raised in both branches, so the key's script is told after each check and not just after
        // a solved one.
        Key1ShelfScript->CheckShow = true;
        the<::SoundScript>().PlaySound(&::SoundScript::unlockbox);
    } else {
        owner().setSprite(empty);
        Key1ShelfScript->CheckShow = true;
    }
}
