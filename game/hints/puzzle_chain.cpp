/*
 * Works out one next step for the player from a snapshot of the game. nextGoal runs a fixed series
 * of tests and returns at the first that applies, so the order of its blocks is the priority: what
 * can be taken at once, then the shelf doors, the password box, the plant, the wire and poles, the
 * wall door, the hand and the coin box. It changes nothing in the state and remembers nothing
 * between calls. The kFinds table feeds both the taking and the door goals, and goalIds has to be
 * kept in step by hand with the ids nextGoal can return.
 */
#include "game/hints/puzzle_chain.h"

#include <algorithm>
#include <iterator>

namespace game {

using namespace room;

namespace {

// One thing to find on the shelf. A row supplies the taking goal, its id in goalIds and the reason
// to open its door.
struct Find {
    const char* name;   // child of the shelf
    const char* taken;  // DoorMain flag
    int door;
    const char* what;
    const char* goal;
};
// Row order counts: finds are offered in this order, and the first untaken one names its door's
// open goal. Door 4 has two rows, so it is opened "for the wire" while the wire is untaken.
const Find kFinds[] = {
    {"pwpaper", "pwpaperGet", 1, "the password paper", "shelf-pwpaper"},
    {"book", "bookGet", 2, "the book", "shelf-book"},
    {"flashlight", "flashlightGet", 3, "the torch", "shelf-torch"},
    {"line", "wireGet", 4, "the wire", "shelf-wire"},
    {"pwpaper2", "pwpaper2Get", 4, "the second password paper", "shelf-pwpaper2"},
};

// The defaults describe something tapped directly: from any wall, with no close-up to open and no
// item to select (0).
Goal goal(std::string id, std::string what, std::string path, int wall = kAnyWall, std::string view = {},
          std::string opener = {}, int item = 0) {
    // The values are positional, so they must follow the member order of Goal.
    return {std::move(id), std::move(what), std::move(path), wall, std::move(view), std::move(opener), item};
}

// doorGoal(2, "open") gives "door2-open"; nextGoal and goalIds both build the door ids here, so
// the spelling cannot drift apart.
std::string doorGoal(int n, const char* step) { return "door" + std::to_string(n) + "-" + step; }

}  // namespace

const std::vector<std::string>& goalIds() {
    // Built on the first call and then shared, so the returned reference stays valid for later
    // use.
    static const std::vector<std::string> ids = [] {
        std::vector<std::string> v = {"hook1", "hook2", "hook3", "hook4"};
        for (const Find& f : kFinds) v.emplace_back(f.goal);
        for (const char* g : {"shelf-box-key", "pwbox-key", "screwdriver"}) v.emplace_back(g);
        // The step is the outer loop: the four unlock ids come first, then the four open ids, then
        // the four reopen ids.
        for (const char* step : {"unlock", "open", "reopen"})
            for (int n = 1; n <= 4; ++n) v.push_back(doorGoal(n, step));
        for (const char* g : {"pwbox-screws", "pwbox-open-up", "pwbox-unlock", "pwbox-lid", "pwbox-lid-again",
                              "pwbox-button", "plant-key", "hang-wire", "poles", "poles-again", "code-lock", "hand-key",
                              "coin-box-unlock", "coin-box-open"})
            v.emplace_back(g);
        return v;
    }();
    return ids;
}

std::optional<Goal> nextGoal(const GameState& s) {
    std::string inspection[12];
    // Item ids start at 1, so entry 0 stays an empty string and is not used.
    for (int id = 1; id <= 11; ++id) inspection[id] = s.field<std::string>(kItemsMain, "ItemsMain", kInspectionFields[id]);
    const Json& doors = s.script(kShelf, "DoorMain");
    // A flag missing from the script's data counts as false, that is, not taken or not unlocked.
    auto doorFlag = [&](const std::string& name) { return doors.value(name, false); };

    // Take what is takeable: keys on the hooks, the finds in open doors, the keys shown in
    // their boxes, the screwdriver in the torch.
    for (int n = 1; n <= 4; ++n) {
        std::string hook = std::string(kKeyholderView) + "/key" + std::to_string(n);
        // Any picture but the empty hook counts as a key still hanging there.
        if (s.sprite(hook) != "Keyholder[Hook_Empty]")
            return goal("hook" + std::to_string(n), "take the key on hook " + std::to_string(n), hook, kKeyholderWall,
                        kKeyholderView, "/Room/Keyholder");
    }
    for (const Find& f : kFinds) {
        std::string path = std::string(kShelf) + "/" + f.name;
        // An untaken find that is parked is skipped here; the door block below deals with it by
        // opening or reopening its door.
        if (!doorFlag(f.taken) && !parked(s.x(path)))
            return goal(f.goal, std::string("take ") + f.what + " from the shelf", path, kShelfWall);
    }
    if (!s.field<bool>(kShelfKey, "key1Shelf", "isGet") && s.sprite(kShelfKey) == "Wooden_Shelf[Key1]")
        return goal("shelf-box-key", "take the triangle key from the shelf box", kShelfKey, kShelfWall);
    std::string circleKey = std::string(kPWBoxView) + "/key2";
    if (!s.field<bool>(circleKey, "key2box", "isGet") && s.sprite(circleKey) == "PW_Box[Key2]")
        return goal("pwbox-key", "take the circle key from the password box", circleKey, kKeyholderWall, kPWBoxView,
                    "/Room/PWBox");
    // The sprite test keeps this goal from returning once the torch has been emptied, even if the
    // screwdriver is no longer among the items.
    if (s.has(8) && !s.has(9) && s.sprite(kTorch) != "Torch[Up]") {
        // Both returns share one id, so the goal stays the same while the tap moves from the
        // torch's slot to the torch itself.
        if (s.screen(inspection[8])) return goal("screwdriver", "take the screwdriver out of the torch", kTorch);
        return goal("screwdriver", "look at the torch (its slot, selected, then tapped again)", slotPath(s.slotOf(8)));
    }

    // Open what is openable with what it holds: the shelf doors, in the chain's order.
    for (int n : {3, 2, 4, 1}) {
        std::vector<const Find*> left;
        for (const Find& f : kFinds)
            if (f.door == n && !doorFlag(f.taken)) left.push_back(&f);
        // A door with nothing left behind it needs no goal, whatever state it is in.
        if (left.empty()) continue;
        std::string door = std::string(kShelf) + "/door" + std::to_string(n);
        std::string nn = "0" + std::to_string(n);
        std::string sprite = s.sprite(door);
        std::string name = "shelf door " + std::to_string(n);
        if (!doorFlag("door" + nn + "unlock")) {
            // The key's item id equals the door number, so door 3 needs item 3. Without the key
            // the search goes on to the next door instead of stopping.
            if (!s.has(n)) continue;
            return goal(doorGoal(n, "unlock"), "unlock " + name + " with the " + itemName(n), door, kShelfWall, "", "", n);
        }
        if (sprite == "Wooden_Shelf[Door" + nn + "_Close(Unlock)]")
            return goal(doorGoal(n, "open"), "open " + name + " for " + left.front()->what, door, kShelfWall);
        // The door is open, yet a find behind it is still parked. Had the find been in place, the
        // earlier loop over kFinds would have returned it.
        if (sprite == "Wooden_Shelf[Door" + nn + "_Open]") {
            bool missing = std::any_of(left.begin(), left.end(),
                                       [&](const Find* f) { return parked(s.x(std::string(kShelf) + "/" + f->name)); });
            if (missing)
                return goal(doorGoal(n, "reopen"), "close " + name + " to open it again (a find does not show)", door,
                            kShelfWall);
        }
    }

    // The password box: screws out with the screwdriver, opened up, unlocked, lid open.
    if (s.has(9) && !s.field<bool>(circleKey, "key2box", "isGet")) {
        std::string view = kPWBoxView;
        for (const char* screw : {"upLeft", "upRight", "downLeft", "downRight"}) {
            std::string path = view + "/" + screw;
            if (s.sprite(path) != "PW_Box[Screw_None]")
                return goal("pwbox-screws", std::string("take out the password box's ") + screw + " screw", path,
                            kKeyholderWall, view, "/Room/PWBox", 9);
        }
        std::string skin = s.sprite(view + "/skin");
        // Starts from the tap shared by two of the cases; each branch fills in the id and words,
        // and the lid and button branches also replace the path.
        Goal g = goal("", "", view + "/unlock", kKeyholderWall, view, "/Room/PWBox");
        if (skin == "PW_Box[Alpha]")
            g.id = "pwbox-open-up", g.what = "open the password box up";
        else if (skin == "PW_Box[NoBolt2]")
            g.id = "pwbox-unlock", g.what = "unlock the password box";
        else if (skin == "PW_Box[Unlocked_Closed]")
            g.id = "pwbox-lid", g.what = "open the password box's lid", g.path = view + "/lid";
        else if (skin == "PW_Box[Unlocked_Open]")
            g.id = "pwbox-lid-again", g.what = "close the password box's lid to open it again (the circle key does not show)",
            g.path = view + "/lid";
        else
            g.id = "pwbox-button", g.what = "press the password box's button again (the box shows " + skin + ")",
            g.path = view + "/button";
        return g;
    }

    if (s.sprite(kPlantKeyCopy) == "Plant[Key4]")
        return goal("plant-key", "take the diamond key from the plant", std::string(kPlantView) + "/key4", kDoorWall,
                    kPlantView, "/Room/Plant");

    bool hung = s.sprite(kWire) == "Wooden_Shelf[Wire]";
    if (!hung && s.has(7)) return goal("hang-wire", "hang the wire over the poles", kWire, kShelfWall, "", "", 7);
    // The poles matter only while the wire hangs and the triangle key is still untaken.
    if (hung && !s.field<bool>(kShelfKey, "key1Shelf", "isGet")) {
        for (int n = 1; n <= 4; ++n) {
            std::string pole = "/Room/PoleGroup/pole/pole" + std::to_string(n);
            // Names the first wrong pole only, so the player is led through them from 1 to 4.
            if (s.sprite(pole) != kPoleSolution[n])
                return goal("poles",
                            "set pole " + std::to_string(n) + " to " + kPoleSolution[n] + " (it shows " + s.sprite(pole) + ")",
                            pole, kShelfWall);
        }
        // All four poles are right, but the key does not show, or the shelf box test near the top
        // would have returned.
        return goal("poles-again", "turn pole 1 round once more (the shelf box did not open)",
                    "/Room/PoleGroup/pole/pole1", kShelfWall);
    }

    if (s.sprite(kWallDoor) != kDoorOpenSprite) {
        // The digits typed so far decide the next key: a right beginning is continued, the full
        // code is entered, anything else is wiped with nE.
        std::vector<int> code = s.field<std::vector<int>>(std::string(kPwlockView) + "/numDisplay", "NumDisplay", "code");
        std::string key = "nE", what = "wipe what is typed";
        if (code == std::vector<int>(std::begin(kCode), std::end(kCode))) {
            // The size test comes first, so that neither the comparison nor the index below runs
            // past the code. An empty entry matches trivially and asks for the first digit; with 7
            // typed the next key is no2; with 7 and 4 typed it stays nE.
            key = "enter", what = "enter";
        } else if (code.size() < 3 && std::equal(code.begin(), code.end(), std::begin(kCode))) {
            key = "no" + std::to_string(kCode[code.size()]);
            what = "type " + std::to_string(kCode[code.size()]);
        }
        return goal("code-lock", "open the wall door with the code 7 2 4: " + what, std::string(kPwlockView) + "/" + key,
                    kDoorWall, kPwlockView, "/Room/Pwlock");
    }

    if (s.sprite(kHand) == "Hand[WithKey]")
        return goal("hand-key", "take the weird key from the hand", kHand, kInnerRoom);

    // The weird key has to be selected only while the box is locked; afterwards the item is 0 and
    // a plain tap opens it.
    if (s.has(10)) {
        std::string box = std::string(kDonateView) + "/Box";
        bool locked = s.sprite(box) == "DonateBox[Locked]";
        return goal(locked ? "coin-box-unlock" : "coin-box-open",
                    locked ? "unlock the golden coin's box with the weird key"
                           : "open the golden coin's box (" + s.sprite(box) + ")",
                    box, kCoinWall, kDonateView, "/Room/Donatebox", locked ? 10 : 0);
    }
    // Reached when none of the tests above applied.
    return std::nullopt;
}

}  // namespace game
