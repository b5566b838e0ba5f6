// The frame loop every backend shares. A backend gives the Runner its services (sound,
// video, web addresses; none for the headless one) and, each frame, the touches of its
// native events (through FingerIds), then calls turn(), then presents drawList() when it
// shows anything new. The Runner owns the rest: the game started from the program, the
// recorded input and the frame clock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "engine/draw_list.h"
#include "engine/engine.h"
#include "platform/common/program.h"
#include "platform/common/replay_input.h"

namespace platform {

class Runner {
public:
    // The game started (startGame: ProgramError for a scene that does not build); the
    // recorded input plays from the first frame. A backend with a screen of its own (the
    // window, the page) plays it as written for the reference screen, mapped onto its own;
    // the headless one on its screen as it is.
    enum class InputScreen { Reference, Engine };
    Runner(Program& program, engine::Platform services, engine::TraceSink* trace, InputScreen inputScreen);

    engine::Engine& engine() { return *engine_; }
    const engine::Engine& engine() const { return *engine_; }
    // Frames run so far.
    std::uint64_t frame() const { return engine_->host().frame; }
    // Whether the next frame still belongs to the recorded input.
    bool replaying() const { return clock_.replaying(frame()); }
    // The last frame the recorded input touches (0 without one).
    std::uint64_t inputEnd() const { return player_.lastFrame(); }
    // Seconds the next frame advances for a backend with a real clock: exactly the replay
    // step while the input lasts, then the real seconds since the last frame, capped.
    float frameSeconds(double realSeconds) const { return clock_.frameSeconds(frame(), realSeconds); }
    // One frame of `seconds`: the recorded input's touches due at it, then the frame. A bad
    // input (a tap on an object that is not there) throws before the frame runs.
    void turn(float seconds);
    // What the frame shows, for a backend that draws (built anew each call).
    const engine::DrawList& drawList();

private:
    std::unique_ptr<engine::Engine> engine_;
    InputPlayer player_;
    FrameClock clock_;
    engine::DrawList list_;
};

// The game's touch ids: the mouse is touch 0, each finger a number of its own from 1 in the
// order fingers came down, kept while it is down (a native id the platform hands out again
// later gets a new number).
class FingerIds {
public:
    static constexpr int kMouse = 0;
    // The game's id of native finger `native` for an event of `kind`: a new one when it goes
    // down, its own while it moves and when it goes up or is cancelled (then forgotten);
    // nothing for a finger that is not down.
    std::optional<int> take(engine::TouchEventKind kind, std::int64_t native);
    bool anyDown() const { return !ids_.empty(); }

private:
    std::map<std::int64_t, int> ids_;
    int next_ = 1;
};

}  // namespace platform
