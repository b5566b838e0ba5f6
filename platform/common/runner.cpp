/*
 * Drives the game one frame at a time, feeding recorded touches before each frame while the replay
 * lasts, and gives native fingers their game ids.
 */
#include "platform/common/runner.h"

#include <utility>

namespace platform {

// The clock's limit comes from the player, so player_ must stay declared before clock_.
Runner::Runner(Program& program, engine::Platform services, engine::TraceSink* trace, InputScreen inputScreen)
    : engine_(startGame(program, services, trace)),
      player_(std::move(program.input), program.inputName),
      clock_(player_.lastFrame()) {
    if (inputScreen == InputScreen::Reference)
        player_.setInputScreen(engine::Viewport::kReferenceWidth, engine::Viewport::kReferenceHeight);
}

void Runner::turn(float seconds) {
    if (replaying()) player_.feed(*engine_);
    engine_->frame(seconds);
}

const engine::DrawList& Runner::drawList() {
    engine::buildDrawList(engine_->scene(), list_);
    return list_;
}

// Natives 7 and 9 going down get 1 and 2; if 7 lifts and returns, it gets 3.
std::optional<int> FingerIds::take(engine::TouchEventKind kind, std::int64_t native) {
    auto it = ids_.find(native);
    if (it == ids_.end()) {
        if (kind != engine::TouchEventKind::Down) return std::nullopt;
        it = ids_.emplace(native, next_++).first;
    }
    const int id = it->second;
    if (kind == engine::TouchEventKind::Up || kind == engine::TouchEventKind::Cancel) ids_.erase(it);
    return id;
}

}  // namespace platform
