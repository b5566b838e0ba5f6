/*
 * Plays sound effects through the sound source on the script's own object. start() fetches that
 * source, so it must run before the first PlaySound, which uses it without a null test. The sound
 * flag belongs to GameManager and is read at every call, so muting takes effect from the next clip
 * on.
 */
#include "game/core/sound_script.h"

#include "engine/fields.h"
#include "game/core/game_manager.h"

using namespace engine;

void SoundScript::describe(ClassBuilder<SoundScript>& c) {
    c.state("AS", &SoundScript::AS)
        .sceneSet("Click", &SoundScript::Click)
        .sceneSet("UnlockDoor", &SoundScript::UnlockDoor)
        .sceneSet("pwcode", &SoundScript::pwcode)
        .sceneSet("shelfdooropen", &SoundScript::shelfdooropen)
        .sceneSet("shelfdoorclose", &SoundScript::shelfdoorclose)
        .sceneSet("pole", &SoundScript::pole)
        .sceneSet("unlockbox", &SoundScript::unlockbox)
        .sceneSet("getitem", &SoundScript::getitem)
        .sceneSet("unlockfinal", &SoundScript::unlockfinal)
        .sceneSet("screw", &SoundScript::screw)
        .sceneSet("unlockscrew", &SoundScript::unlockscrew)
        .sceneSet("pwboxopen", &SoundScript::pwboxopen)
        .sceneSet("pwboxclose", &SoundScript::pwboxclose)
        .sceneSet("key", &SoundScript::key)
        .sceneSet("pwboxnumber", &SoundScript::pwboxnumber)
        .sceneSet("pwboxbutton", &SoundScript::pwboxbutton)
        .check([](const SoundScript& s, Validator& v) {
            if (!s.owner().soundSource()) v.problem("AS", "the object carrying SoundScript has no sound source");
            // Walking the registered fields covers a new clip as soon as it is registered with
            // sceneSet; AS is registered as state, so the test above deals with it.
            for (const FieldInfo& f : s.classInfo().fields)
                if (f.kind == FieldKind::SceneSet && f.dump(s).is_null())
                    v.problem(f.name, "every sound clip must be set");
        });
}

void SoundScript::start() { AS = owner().soundSource(); }

void SoundScript::PlaySound(const SoundClip* AC) {
    if (GameManager::isNotMute) AS->playOneShot(AC);
}
