// SoundScript: plays every sound effect of the game, once per call, on the sound source of
// its own object, unless the sound-on flag is off at the moment of the call.
#pragma once

#include "engine/field_types.h"

class SoundScript : public engine::Script {
public:
    // The scene's one sound player: the object tagged "Sound".
    static engine::Lookup where() { return engine::byTag("Sound"); }

    engine::SoundSource* AS = nullptr;
    const engine::SoundClip* Click = nullptr;
    const engine::SoundClip* UnlockDoor = nullptr;
    const engine::SoundClip* pwcode = nullptr;
    const engine::SoundClip* shelfdooropen = nullptr;
    const engine::SoundClip* shelfdoorclose = nullptr;
    const engine::SoundClip* pole = nullptr;
    const engine::SoundClip* unlockbox = nullptr;
    const engine::SoundClip* getitem = nullptr;
    const engine::SoundClip* unlockfinal = nullptr;
    const engine::SoundClip* screw = nullptr;
    const engine::SoundClip* unlockscrew = nullptr;
    const engine::SoundClip* pwboxopen = nullptr;
    const engine::SoundClip* pwboxclose = nullptr;
    const engine::SoundClip* key = nullptr;
    const engine::SoundClip* pwboxnumber = nullptr;
    const engine::SoundClip* pwboxbutton = nullptr;

    void start() override;
    // Plays AC once if sound is on; clips still sounding go on.
    void PlaySound(const engine::SoundClip* AC);
    // The same for one of the clips above: PlaySound(&SoundScript::pwcode).
    void PlaySound(const engine::SoundClip* SoundScript::*clip) { PlaySound(this->*clip); }

    static void describe(engine::ClassBuilder<SoundScript>& c);
};
