// The wall code lock on the bundled room (solution 7 2 4): typing on the keypad, the
// display's six places, the E key, enter and return, and how long a key shows pressed.
#include <string>
#include <vector>

#include "game/puzzles/code_lock.h"
#include "tests/puzzles/puzzle_fixture.h"

namespace puzzle_test {
namespace {

constexpr const char* kView = "/CloseUps/PwlockView";
constexpr const char* kDisplay = "/CloseUps/PwlockView/numDisplay";
constexpr const char* kDoor = "/Room/WallDoor";

std::string key(char c) { return std::string(kView) + (c == 'E' ? "/nE" : std::string("/no") + c); }

// Taps the keys of `keys` ('0' to '9', 'E') one after another.
void type(Play& p, const std::string& keys) {
    for (char c : keys) p.tap(key(c));
}

NumDisplay& display(Play& p) { return p.script<NumDisplay>(kDisplay); }

// The display's six places as digits, '-' for a blank place.
std::string shown(Play& p) {
    std::string out;
    for (int i = 1; i <= 6; ++i) {
        std::string s = p.sprite(std::string(kDisplay) + "/nd" + std::to_string(i));
        out += s == "Pwlock[Digit_Empty]" ? '-' : s.at(std::string("Pwlock[Digit").size());
    }
    return out;
}
std::vector<int> digits(const std::string& s) {
    std::vector<int> out;
    for (char c : s) out.push_back(c - '0');
    return out;
}

// Before the code lock's close-up, which is open.
void atLock(Play& p) {
    p.reach("/Room/Pwlock");
    ASSERT_FALSE(isAt(p.pos(kView), game::kParking));
}

TEST(CodeLockKeys, ShowTheTypedDigitsInTheFirstSixPlaces) {
    struct Case {
        const char* typed;
        const char* display;
    };
    const Case cases[] = {{"7", "7-----"},       {"724", "724---"},       {"0915", "0915--"},
                          {"123456", "123456"},  {"1234567", "123456"}, {"88888888", "888888"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Play p;
        atLock(p);
        type(p, c.typed);
        p.run();
        EXPECT_EQ(display(p).code, digits(c.typed)) << "every digit is held, shown or not";
        EXPECT_EQ(shown(p), c.display);
    }
}

TEST(CodeLockKeys, EWipesAnyCodeButTheSolution) {
    struct Case {
        const char* typed;
        const char* left;
    };
    const Case cases[] = {{"E", ""},       {"72E", ""},       {"724E", "724"},    {"7245E", ""},
                          {"427E", ""},    {"1234567E", ""},  {"724E5", "7245"}, {"724E5E", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Play p;
        atLock(p);
        type(p, c.typed);
        p.run();
        EXPECT_EQ(display(p).code, digits(c.left));
        EXPECT_EQ(shown(p), (std::string(c.left) + "------").substr(0, 6));
    }
}

TEST(CodeLockEnter, TheSolutionOpensTheWallDoor) {
    for (const char* typed : {"724", "724E"}) {
        SCOPED_TRACE(typed);
        Play p;
        atLock(p);
        type(p, typed);
        ASSERT_EQ(p.sprite(kDoor), "WallDoor[Locked]");
        std::uint64_t mark = p.frame();
        p.tap(std::string(kView) + "/enter");
        p.run();
        EXPECT_EQ(p.sprite(kDoor), "WallDoor[Open]");
        EXPECT_EQ(display(p).code, std::vector<int>{});
        EXPECT_EQ(shown(p), "------");
        EXPECT_TRUE(isAt(p.pos(kView), game::kParking));
        EXPECT_EQ(p.soundsSince(mark), Lines{"UnlockDoor"});
    }
}

// At the lock, `typed` and then enter: the door stays locked, the code stays as typed, the
// close-up stays where it is, and nothing sounds or is said.
void expectEnterChangesNothing(Play& p, const std::string& typed) {
    atLock(p);
    type(p, typed);
    const engine::Vec3 at = p.pos(kView);
    std::uint64_t mark = p.frame();
    p.tap(std::string(kView) + "/enter");
    p.run();
    EXPECT_EQ(p.sprite(kDoor), "WallDoor[Locked]");
    EXPECT_EQ(display(p).code, digits(typed));
    EXPECT_TRUE(isAt(p.pos(kView), at));
    EXPECT_EQ(p.soundsSince(mark), Lines{});
    EXPECT_EQ(p.trace.rests("comment", mark + 1), Lines{});
}

TEST(CodeLockEnter, AnyOtherCodeDoesNothing) {
    for (const char* typed : {"", "7", "72", "7245", "427", "247", "1234567"}) {
        SCOPED_TRACE(std::string("\"") + typed + "\"");
        Play p;
        expectEnterChangesNothing(p, typed);
    }
}

// Three digits, one or two of them in the solution's places: every place is compared, the
// last as much as the first. Enter leaves such a code standing and the door shut; the E key
// wipes it as any wrong code.
TEST(CodeLock, ThreeDigitNearMissesStayWrongWhicheverPlaceIsOff) {
    const char* const nearMisses[] = {
        "720", "723", "725", "729",  // only the third digit off
        "704", "714", "794",         // only the second
        "124", "624", "824",         // only the first
        "744", "274", "227",         // two off
        "742", "472",                // the right digits in the wrong order
    };
    for (const char* typed : nearMisses) {
        SCOPED_TRACE(typed);
        {
            Play p;
            expectEnterChangesNothing(p, typed);
            EXPECT_EQ(shown(p), std::string(typed) + "---");
        }
        {
            Play p;
            atLock(p);
            type(p, std::string(typed) + "E");
            p.run();
            EXPECT_EQ(display(p).code, std::vector<int>{});
            EXPECT_EQ(shown(p), "------");
            p.tap(std::string(kView) + "/enter");
            p.run();
            EXPECT_EQ(p.sprite(kDoor), "WallDoor[Locked]");
        }
    }
}

// Leaving by the return control wipes the code; being put away by a turn or by the plant
// keeps it for the next visit, where it shows again and can be finished.
TEST(CodeLockReturn, ClearsTheCodeWhileOtherWaysAwayKeepIt) {
    struct Case {
        const char* away;
        void (*putAway)(Play&);
        bool kept;
    };
    const Case cases[] = {
        {"return control", [](Play& p) { p.tap(std::string(kView) + "/Return"); }, false},
        {"a turn and back", [](Play& p) {
             p.turn(kRight);
             p.turn(kLeft);
         },
         true},
        {"the plant", [](Play& p) {
             p.tap("/Room/Plant");
             p.tap("/CloseUps/PlantView/Return");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.away);
        Play p;
        atLock(p);
        type(p, "72");
        c.putAway(p);
        p.run();
        ASSERT_TRUE(isAt(p.pos(kView), game::kParking));
        EXPECT_EQ(display(p).code, c.kept ? digits("72") : std::vector<int>{});

        p.reach("/Room/Pwlock");
        EXPECT_EQ(shown(p), c.kept ? "72----" : "------");
        type(p, "4");
        p.tap(std::string(kView) + "/enter");
        EXPECT_EQ(p.sprite(kDoor), c.kept ? "WallDoor[Open]" : "WallDoor[Locked]");
    }
}

// A key held for half a second: pressed for 0.1 s after it goes down, at rest while still
// held, pressed again for 0.1 s after the lift; the digit goes in once.
TEST(CodeLockKeys, AHeldKeyShowsPressedForATenthOfASecondAfterDownAndAfterLift) {
    Play p;
    atLock(p);
    const std::string seven = key('7');
    const engine::Vec3 at = p.screenOf(seven);
    std::uint64_t mark = p.frame();

    // The sprite each frame, with the game time of that frame.
    struct Sample {
        double time;
        std::string sprite;
    };
    std::vector<Sample> samples;
    auto sample = [&] { samples.push_back({p.engine.host().time, p.sprite(seven)}); };
    p.down(0, at);
    p.run();
    sample();
    const double downAt = p.engine.host().time;
    while (p.engine.host().time < downAt + 0.5) {
        p.run();
        sample();
    }
    p.up(0, at);
    p.run();
    sample();
    const double upAt = p.engine.host().time;
    for (int i = 0; i < 20; ++i) {
        p.run();
        sample();
    }

    // When the key first rests after `from`.
    auto restsAt = [&](double from) {
        for (const Sample& s : samples)
            if (s.time > from && s.sprite == "Pwlock[Key_None]") return s.time;
        return -1.0;
    };
    const double frame = p.dt + 1e-6;
    for (const Sample& s : samples) {
        bool pressed = (s.time >= downAt && s.time < downAt + 0.1 - 1e-6) || (s.time >= upAt && s.time < upAt + 0.1 - 1e-6);
        bool resting = (s.time >= downAt + 0.1 + frame && s.time < upAt) || s.time >= upAt + 0.1 + frame;
        if (pressed) {
            EXPECT_EQ(s.sprite, "Pwlock[Key7_Pressed]") << "at " << s.time;
        }
        if (resting) {
            EXPECT_EQ(s.sprite, "Pwlock[Key_None]") << "at " << s.time;
        }
    }
    EXPECT_GE(restsAt(downAt), downAt + 0.1 - 1e-6);
    EXPECT_LE(restsAt(downAt), downAt + 0.1 + frame);
    EXPECT_GE(restsAt(upAt), upAt + 0.1 - 1e-6);
    EXPECT_LE(restsAt(upAt), upAt + 0.1 + frame);
    EXPECT_EQ(display(p).code, std::vector<int>{7});
    EXPECT_EQ(p.soundsSince(mark), Lines{"pwcode"}) << "the sound comes with the press only";
}

TEST(CodeLockKeys, EveryKeySoundsAsItGoesDown) {
    Play p;
    atLock(p);
    for (char c : std::string("1234567890E")) {
        SCOPED_TRACE(key(c));
        p.touchDown(key(c));
        EXPECT_EQ(p.trace.in(p.frame(), "sound"), Lines{"pwcode"});
        p.touchUp(key(c));
        EXPECT_EQ(p.trace.in(p.frame(), "sound"), Lines{});
    }
    // The E key shows pressed like the others.
    EXPECT_NE(p.trace.indexOf(std::to_string(p.frame() - 1) + " sprite " + key('E') + " Pwlock[KeyE_Pressed]"), -1);
}

}  // namespace
}  // namespace puzzle_test
