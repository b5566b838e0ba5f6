// The password box on the bundled room: the screws come out with the screwdriver only, the
// unlock control opens the box up and then unlocks it, the wheels turn and their room
// copies follow, the push button writes its pictures onto the skin, the lid opens and
// closes, and the return control closes an open lid. No order of button presses and
// unlock taps leaves the box unopenable.
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/puzzles/puzzle_fixture.h"

namespace puzzle_test {
namespace {

// Plays the password box by taps and checks the sprites, positions, sounds and comment text that
// follow. A test starts a Play, opens the close-up with atBox and then moves the box on:
// takeScrews empties the four corners, openUp adds the first tap on the unlock control, and unlock
// adds the second. The sprite on kSkin tells the stage, from Alpha through NoBolt2 to
// Unlocked_Closed and Unlocked_Open. Sounds are checked by noting p.frame() before an action and
// asking for what came after it. One test goes further and searches the states that mixed actions
// can reach, replaying each path in a new game.
constexpr const char* kReturn = "/CloseUps/PWBoxView/Return";
// Matched by index with kScrewCopies: entry 1 is upRight in the close-up and sur in the room, so
// both lists must keep the same order.
const char* const kScrews[] = {"upLeft", "upRight", "downLeft", "downRight"};
const char* const kScrewCopies[] = {"sul", "sur", "sdl", "sdr"};

std::string part(const std::string& name) { return std::string(kBoxView) + "/" + name; }
std::string wheel(int n) { return part("no/no" + std::to_string(n)); }
std::string wheelCopy(int n) { return "/Room/PWBox/wheels/wheel" + std::to_string(n); }
std::string digit(int d) { return "PW_Box[Digit" + std::to_string(d) + "]"; }

// The book in slot 01 and the screwdriver in slot 02; the screwdriver comes out of the
// torch behind door 3, so both are given by hand. The box's close-up is open.
void atBox(Play& p, int selected = 2) {
    p.giveForTest({6, 9});
    // Slot 0 means that nothing gets selected. The two items given fill slots 1 and 2, so a case
    // can use slot 4 as an empty one.
    if (selected) p.select(selected);
    p.reach(kRoomBox);
    // ASSERT macros return from the function they stand in, so this helper has to be void, and a
    // failure here ends the helper but not the test that called it.
    ASSERT_FALSE(isAt(p.pos(kBoxView), game::kParking));
}
// Takes screws in kScrews order, so a count of 2 removes upLeft and upRight. The count may not
// pass 4, and the screwdriver must be selected for the taps to work.
void takeScrews(Play& p, int count = 4) {
    for (int i = 0; i < count; ++i) p.tap(part(kScrews[i]));
}
// Needs atBox first, with the screwdriver selected. It leaves the box at stage one: screws out,
// wheels in place, not yet unlocked.
void openUp(Play& p) {
    takeScrews(p);
    p.tap(kUnlock);
    ASSERT_EQ(p.sprite(kSkin), "PW_Box[NoBolt2]");
}
// Goes on from openUp with a second tap on the same control, so it must not be called on a box
// that is already opened up.
void unlock(Play& p) {
    openUp(p);
    p.tap(kUnlock);
    ASSERT_EQ(p.sprite(kSkin), "PW_Box[Unlocked_Closed]");
}

TEST(PasswordBoxScrews, ComeOutOnlyWithTheScrewdriverSelected) {
    struct Case {
        const char* selected;
        // Doubles as the expected pressedItem after the taps, where 0 stands for no selection.
        int slot;
        bool out;
    };
    const Case cases[] = {{"nothing", 0, false}, {"an empty slot", 4, false}, {"the book", 1, false},
                          {"the screwdriver", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        Play p;
        atBox(p, c.slot);
        for (int i = 0; i < 4; ++i) {
            // soundsSince starts at the frame after the mark, so each screw is judged by its own
            // tap and not by the sounds of the one before.
            std::uint64_t mark = p.frame();
            p.tap(part(kScrews[i]));
            p.run();
            const char* want = c.out ? "PW_Box[Screw_None]" : "PW_Box[Screw]";
            EXPECT_EQ(p.sprite(part(kScrews[i])), want) << kScrews[i];
            EXPECT_EQ(p.sprite(std::string(kRoomBox) + "/" + kScrewCopies[i]), want) << kScrewCopies[i];
            EXPECT_EQ(p.soundsSince(mark), c.out ? Lines{"screw"} : Lines{});
        }
        // Using the screwdriver does not spend it: both items stay in the inventory after four
        // screws.
        EXPECT_EQ(p.items(), (std::vector<int>{6, 9}));
        EXPECT_EQ(p.bar().pressedItem, c.slot) << "the screwdriver stays selected";
        EXPECT_EQ(p.sprite(kSkin), "PW_Box[Alpha]") << "the screws alone open nothing";
    }
}

TEST(PasswordBoxScrews, AScrewAlreadyOutMakesNoSound) {
    Play p;
    atBox(p);
    p.tap(part("upLeft"));
    // Marked after the first tap, so the sound of the screw coming out is not counted against the
    // second.
    std::uint64_t mark = p.frame();
    p.tap(part("upLeft"));
    EXPECT_EQ(p.soundsSince(mark), Lines{});
}

TEST(PasswordBoxUnlock, OpensUpOnlyOnceAllFourScrewsAreOut) {
    // Stops at 3 because four screws out is the case in which the control works, which the next
    // test covers.
    for (int out = 0; out <= 3; ++out) {
        SCOPED_TRACE(std::to_string(out) + " screws out");
        Play p;
        atBox(p);
        takeScrews(p, out);
        const std::string before = p.comment();
        std::uint64_t mark = p.frame();
        p.tap(kUnlock);
        EXPECT_EQ(p.sprite(kSkin), "PW_Box[Alpha]");
        EXPECT_EQ(p.soundsSince(mark), Lines{});
        EXPECT_EQ(p.comment(), before);
    }
}

TEST(PasswordBoxUnlock, StageOneOpensTheBoxUpAndMovesTheWheelsIntoPlace) {
    Play p;
    atBox(p);
    takeScrews(p);
    std::uint64_t mark = p.frame();
    p.tap(kUnlock);
    p.run();
    EXPECT_EQ(p.sprite(kSkin), "PW_Box[NoBolt2]");
    EXPECT_EQ(p.sprite(kRoomBox), "PW_Box[NoBolt2]") << "the room box shows the skin";
    EXPECT_EQ(p.comment(), "*?!");
    EXPECT_EQ(p.soundsSince(mark), Lines{"unlockscrew"});

    engine::SceneObject& wheels = p.object(part("no"));
    engine::SceneObject& marker = p.object(part("noPos"));
    EXPECT_TRUE(isNear(wheels.position(), marker.position()));
    EXPECT_TRUE(isNear(wheels.eulerAngles(), marker.eulerAngles()));
    EXPECT_TRUE(isAt(wheels.localScale(), marker.localScale()));
    engine::SceneObject& copies = p.object("/Room/PWBox/wheels");
    engine::SceneObject& roomMarker = p.object("/Room/PWBox/wheelsPos");
    EXPECT_TRUE(isNear(copies.position(), roomMarker.position()));
    EXPECT_TRUE(isNear(copies.eulerAngles(), roomMarker.eulerAngles()));
    EXPECT_TRUE(isNear(p.pos("/Room/PWBox/button"), game::kParking, 1e-3f)) << "the room's button goes";
    // A wide tolerance makes this negative check stricter: the button must be more than 1 away
    // from the parking place, not merely a hair off it.
    EXPECT_FALSE(isNear(p.pos(kButton), game::kParking, 1)) << "the close-up's button stays";
    for (int n = 1; n <= 4; ++n) EXPECT_TRUE(p.scene().tapPoint(p.object(wheel(n)))) << wheel(n) << " on screen";
}

TEST(PasswordBoxUnlock, StageTwoUnlocksSilentlyAndPutsButtonAndWheelsAway) {
    Play p;
    atBox(p);
    openUp(p);
    std::uint64_t mark = p.frame();
    p.tap(kUnlock);
    p.run();
    EXPECT_EQ(p.sprite(kSkin), "PW_Box[Unlocked_Closed]");
    EXPECT_EQ(p.sprite(kRoomBox), "PW_Box[Unlocked_Closed]");
    EXPECT_EQ(p.comment(), "*..........");
    EXPECT_EQ(p.soundsSince(mark), Lines{});
    // Nine objects in the end: the close-up's button, four wheels and their four room copies. The
    // room's own button is left out because stage one has already put it away.
    std::vector<std::string> gone = {kButton};
    for (int n = 1; n <= 4; ++n) {
        gone.push_back(wheel(n));
        gone.push_back(wheelCopy(n));
    }
    for (const std::string& o : gone) EXPECT_TRUE(isNear(p.pos(o), game::kParking, 1e-3f)) << o;

    // Unlocked, the control does nothing more.
    mark = p.frame();
    p.tap(kUnlock);
    EXPECT_EQ(p.sprite(kSkin), "PW_Box[Unlocked_Closed]");
    EXPECT_EQ(p.soundsSince(mark), Lines{});
    // Looks for any comment event after the tap. Comparing the text alone would miss the same
    // comment being shown again.
    EXPECT_EQ(p.trace.rests("comment", mark + 1), Lines{});
}

TEST(PasswordBoxWheels, TurnADigitATapAndTheirCopiesFollow) {
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(wheel(n));
        Play p;
        atBox(p);
        openUp(p);
        ASSERT_EQ(p.sprite(wheel(n)), digit(0));
        // Ten taps make a full turn from 0: the digits go 1 to 9 and the tenth tap wraps round to
        // 0.
        for (int d : {1, 2, 3, 4, 5, 6, 7, 8, 9, 0}) {
            std::uint64_t mark = p.frame();
            p.tap(wheel(n));
            EXPECT_EQ(p.sprite(wheel(n)), digit(d));
            EXPECT_EQ(p.sprite(wheelCopy(n)), digit(d));
            EXPECT_EQ(p.soundsSince(mark), Lines{"pwboxnumber"});
        }
        for (int other = 1; other <= 4; ++other)
            if (other != n) {
                EXPECT_EQ(p.sprite(wheelCopy(other)), digit(0)) << "only its own copy follows";
            }
    }
}

TEST(PasswordBoxButton, WritesDownOnTouchDownAndUpOnTouchUpOntoTheSkin) {
    Play p;
    atBox(p);
    p.touchDown(kButton);
    EXPECT_EQ(p.sprite(kSkin), "PW_Box[Button_Down]");
    // Asks for the current frame alone, so the sound has to fall in the very frame of the touch,
    // not some frames later.
    EXPECT_EQ(p.trace.in(p.frame(), "sound"), Lines{"pwboxbutton"});
    p.touchUp(kButton);
    EXPECT_EQ(p.sprite(kSkin), "PW_Box[Alpha]") << "the button's up picture is the closed box itself";
    EXPECT_EQ(p.trace.in(p.frame(), "sound"), Lines{});
    p.run();
    EXPECT_EQ(p.sprite(kRoomBox), "PW_Box[Alpha]");

    // Pressed before the box is opened up, it changed nothing: stage one comes as usual.
    openUp(p);
    // Pressed after, it puts the closed picture back, and the unlock control opens the box
    // up a second time.
    p.tap(kButton);
    ASSERT_EQ(p.sprite(kSkin), "PW_Box[Alpha]");
    std::uint64_t mark = p.frame();
    p.tap(kUnlock);
    EXPECT_EQ(p.sprite(kSkin), "PW_Box[NoBolt2]");
    EXPECT_EQ(p.comment(), "*?!");
    EXPECT_EQ(p.soundsSince(mark), Lines{"unlockscrew"});
    // The screws are still out, so the box needs no more than the two usual taps after the button
    // has put the closed picture back.
    p.tap(kUnlock);
    EXPECT_EQ(p.sprite(kSkin), "PW_Box[Unlocked_Closed]");
}

// Every state that button presses (whole, or slid off the button before the lift), unlock,
// lid and return taps and taking the screws out can reach still leads on to the unlocked box.
TEST(PasswordBoxButton, NoOrderOfPressesAndTapsLeavesTheBoxUnopenable) {
    // kActions must stay last, since it serves as the number of actions in the search loop, and
    // names must list its texts in the same order.
    enum Action { TapButton, SlideOffButton, TapUnlock, TakeTheScrews, TapLid, ReturnAndReopen, kActions };
    const char* const names[] = {"tap button", "slide off button", "tap unlock", "take the screws out", "tap lid",
                                 "return and reopen"};
    // Runs the actions from a fresh game; false when one of them cannot be done.
    auto play = [](Play& p, const std::vector<int>& actions) {
        atBox(p);
        for (int a : actions) {
            // Worked out again before each action, because an earlier unlock tap in the same path
            // may have parked the button. A path that then needs the button is given up.
            const bool buttonThere = !isNear(p.pos(kButton), game::kParking, 1);
            switch (a) {
                case TapButton:
                    if (!buttonThere) return false;
                    p.tap(kButton);
                    break;
                // Without a lift on the button the up picture is not written, so this is the
                // action that leaves Button_Down on the skin.
                case SlideOffButton: {
                    if (!buttonThere) return false;
                    // Lifted on the box's frame, right of the screws: nothing there reacts.
                    engine::SceneObject& view = p.object(kBoxView);
                    engine::Vec3 off = p.screenOfWorld(view.transformPoint({0.87f, 0, 0}));
                    p.touchDown(kButton);
                    p.move(0, off);
                    p.run();
                    p.up(0, off);
                    p.run();
                    break;
                }
                case TapUnlock:
                    p.tap(kUnlock);
                    break;
                case TakeTheScrews:
                    // The search takes the screws all at once, so the first one speaks for all
                    // four.
                    if (p.sprite(part(kScrews[0])) == "PW_Box[Screw_None]") return false;
                    takeScrews(p);
                    break;
                case TapLid:
                    p.tap(kLid);
                    break;
                case ReturnAndReopen:
                    p.tap(kReturn);
                    p.tap(kRoomBox);
                    break;
            }
        }
        p.run();
        return true;
    };
    // Sums up the box as text, such as "PW_Box[NoBolt2] screws out 4 button there". Two paths that
    // give the same text count as one state, so anything a new action changes that matters to
    // later taps must be added here.
    auto stateOf = [](Play& p) {
        int out = 0;
        for (const char* s : kScrews) out += p.sprite(part(s)) == "PW_Box[Screw_None]";
        return p.sprite(kSkin) + " screws out " + std::to_string(out) +
               (isNear(p.pos(kButton), game::kParking, 1) ? " button gone" : " button there");
    };
    auto unlocked = [](const std::string& state) {
        return state.starts_with("PW_Box[Unlocked_Closed]") || state.starts_with("PW_Box[Unlocked_Open]");
    };

    // reachedBy keeps the first action list that led to each state, next holds the states one
    // action away, and open queues the states whose actions are still to be tried.
    std::map<std::string, std::vector<int>> reachedBy;
    std::map<std::string, std::set<std::string>> next;
    std::deque<std::string> open;
    {
        Play p;
        play(p, {});
        std::string s = stateOf(p);
        reachedBy[s] = {};
        open.push_back(s);
    }
    // Breadth-first search. From the starting state, sliding off the button gives a Button_Down
    // state with 0 screws out, and taking the screws gives Alpha with 4 out; both are new and join
    // the queue. Each try replays its whole path in a new game, so nothing carries over from the
    // try before.
    while (!open.empty()) {
        std::string s = open.front();
        open.pop_front();
        for (int a = 0; a < kActions; ++a) {
            std::vector<int> path = reachedBy[s];
            path.push_back(a);
            Play p;
            if (!play(p, path)) continue;
            std::string t = stateOf(p);
            // Recorded even when the state is already known, because the check below walks these
            // links and would miss ways out otherwise.
            next[s].insert(t);
            // emplace leaves a known state's path alone and reports true only for a new one, so
            // each state is queued once.
            if (reachedBy.emplace(t, path).second) open.push_back(t);
        }
        // Stops the search from running on if the state text starts to vary without end.
        ASSERT_LT(reachedBy.size(), 60u) << "the box has more states than expected";
    }

    // The exploration met the dangerous states: a pressed button before and after opening up.
    EXPECT_TRUE(reachedBy.count("PW_Box[Button_Down] screws out 0 button there"));
    EXPECT_TRUE(reachedBy.count("PW_Box[Button_Down] screws out 4 button there"));
    EXPECT_TRUE(reachedBy.count("PW_Box[Alpha] screws out 4 button there"));
    // Walks the recorded links from each state until an unlocked one turns up. The seen set keeps
    // loops, such as Alpha and NoBolt2 with the screws out, from running for ever.
    for (const auto& [state, path] : reachedBy) {
        std::set<std::string> seen{state};
        std::deque<std::string> todo{state};
        bool found = unlocked(state);
        while (!found && !todo.empty()) {
            std::string s = todo.front();
            todo.pop_front();
            for (const std::string& t : next[s]) {
                if (unlocked(t)) found = true;
                if (seen.insert(t).second) todo.push_back(t);
            }
        }
        std::string how;
        for (int a : path) how += std::string(names[a]) + ", ";
        EXPECT_TRUE(found) << "stuck in \"" << state << "\" after: " << how;
    }
}

TEST(PasswordBoxLid, DoesNothingUntilUnlockedThenOpensAndClosesInTurn) {
    Play p;
    atBox(p);
    auto lidDoesNothing = [&] {
        const std::string before = p.sprite(kSkin);
        std::uint64_t mark = p.frame();
        p.tap(kLid);
        EXPECT_EQ(p.sprite(kSkin), before);
        EXPECT_EQ(p.soundsSince(mark), Lines{});
    };
    lidDoesNothing();
    openUp(p);
    lidDoesNothing();
    p.tap(kUnlock);

    struct Tap {
        const char* skin;
        const char* sound;
        const char* key;  // the circle key re-checks on every change
    };
    // Two full rounds show that the lid goes on alternating, and that the key's picture comes and
    // goes with it.
    const Tap taps[] = {{"PW_Box[Unlocked_Open]", "pwboxopen", "PW_Box[Key2]"},
                        {"PW_Box[Unlocked_Closed]", "pwboxclose", "PW_Box[Key2_None]"},
                        {"PW_Box[Unlocked_Open]", "pwboxopen", "PW_Box[Key2]"},
                        {"PW_Box[Unlocked_Closed]", "pwboxclose", "PW_Box[Key2_None]"}};
    for (const Tap& t : taps) {
        SCOPED_TRACE(t.skin);
        std::uint64_t mark = p.frame();
        p.tap(kLid);
        p.run();
        EXPECT_EQ(p.sprite(kSkin), t.skin);
        EXPECT_EQ(p.sprite(kRoomBox), t.skin);
        EXPECT_EQ(p.soundsSince(mark), Lines{t.sound});
        EXPECT_EQ(p.sprite(part("key2")), t.key);
    }
}

TEST(PasswordBoxReturn, ClosesAnOpenLidSilentlyAndPutsTheCloseUpAway) {
    struct Case {
        const char* state;
        // One tap leaves the lid open and two leave it closed again, so both cases should end on
        // the same skin.
        int lidTaps;  // after unlocking
        const char* skinAfter;
    };
    const Case cases[] = {{"lid open", 1, "PW_Box[Unlocked_Closed]"}, {"lid closed", 2, "PW_Box[Unlocked_Closed]"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Play p;
        atBox(p);
        unlock(p);
        for (int i = 0; i < c.lidTaps; ++i) p.tap(kLid);
        p.run();
        // Marked after the lid taps have run, so their open and close sounds stay out of the check
        // that the return control is silent.
        std::uint64_t mark = p.frame();
        p.tap(kReturn);
        p.run();
        EXPECT_TRUE(isAt(p.pos(kBoxView), game::kParking));
        EXPECT_EQ(p.sprite(kSkin), c.skinAfter);
        EXPECT_EQ(p.soundsSince(mark), Lines{});
        EXPECT_EQ(p.sprite(part("key2")), "PW_Box[Key2_None]") << "the key re-checks and hides";
    }
}

}  // namespace
}  // namespace puzzle_test
