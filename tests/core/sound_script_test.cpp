// SoundScript on the bundled room: every clip plays once per call while sound is on and
// not at all while it is off; the flag is read at each call.
//
// The tests call PlaySound themselves, so that they know every call that is made; the
// room is shielded so that nothing in it plays a sound of its own, and the mute button is
// pressed through the menu as a player would.
#include <gtest/gtest.h>

#include "game/core/game_manager.h"
#include "game/core/sound_script.h"
#include "tests/core/fixture.h"

using core_test::Game;
using testsupport::Lines;

namespace {

using Clip = const engine::SoundClip* SoundScript::*;
const Clip kClips[] = {
    &SoundScript::Click,          &SoundScript::UnlockDoor,  &SoundScript::pwcode,     &SoundScript::shelfdooropen,
    &SoundScript::shelfdoorclose, &SoundScript::pole,        &SoundScript::unlockbox,  &SoundScript::getitem,
    &SoundScript::unlockfinal,    &SoundScript::screw,       &SoundScript::unlockscrew, &SoundScript::pwboxopen,
    &SoundScript::pwboxclose,     &SoundScript::key,         &SoundScript::pwboxnumber, &SoundScript::pwboxbutton,
};

class SoundEffects : public ::testing::Test {
protected:
    SoundEffects() : game(core_test::shieldedRoom()) {
        game.run();
        game.tap("/HUD/MenuButton");
    }
    SoundScript& sound() { return game.script<SoundScript>("/Sound"); }
    void pressMute() { game.tap("/MenuCanvas/Panel/MuteButton"); }
    Lines soundsNow() { return game.trace.in(game.frame(), "sound"); }

    Game game;
};

TEST_F(SoundEffects, EveryClipPlaysWhileSoundIsOn) {
    Lines expected;
    for (Clip c : kClips) {
        ASSERT_NE(sound().*c, nullptr);
        sound().PlaySound(sound().*c);
        expected.push_back((sound().*c)->name);
    }
    EXPECT_EQ(soundsNow(), expected);
}

TEST_F(SoundEffects, NothingPlaysWhileSoundIsOffAndTheNextCallAfterUnmutePlays) {
    pressMute();
    ASSERT_FALSE(GameManager::isNotMute);
    std::size_t before = game.trace.lines().size();
    for (Clip c : kClips) sound().PlaySound(sound().*c);
    game.run();
    for (Clip c : kClips) sound().PlaySound(sound().*c);
    pressMute();
    ASSERT_TRUE(GameManager::isNotMute);
    sound().PlaySound(sound().getitem);

    Lines sounds;
    for (std::size_t i = before; i < game.trace.lines().size(); ++i)
        if (game.trace.lines()[i].find(" sound ") != std::string::npos) sounds.push_back(game.trace.lines()[i]);
    EXPECT_EQ(sounds, (Lines{std::to_string(game.frame()) + " sound getitem"}));
}

TEST_F(SoundEffects, TwoCallsInOneFramePlayBoth) {
    game.run();
    sound().PlaySound(sound().pole);
    sound().PlaySound(sound().pole);
    sound().PlaySound(sound().Click);
    EXPECT_EQ(soundsNow(), (Lines{"pole", "pole", "Click"}));
    game.run();
    EXPECT_TRUE(soundsNow().empty());
}

}  // namespace
