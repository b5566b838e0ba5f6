#include "engine/routine.h"

namespace engine {

namespace {
// Game time is a sum of frame times; a wait that is due in exact arithmetic must not
// miss its frame by a rounding error of that sum.
constexpr double kTimeSlack = 1e-7;
}  // namespace

Routine::~Routine() {
    if (handle_ && handle_.done()) handle_.destroy();
}

RoutineRunner*& RoutineRunner::current() {
    static RoutineRunner* runner = nullptr;
    return runner;
}

void RoutineRunner::addWait(coro::coroutine_handle<> h, double seconds) {
    waiting_.push_back({h, now, seconds, frame, false});
}

void RoutineRunner::addNextFrame(coro::coroutine_handle<> h) {
    waiting_.push_back({h, now, 0, frame, true});
}

void RoutineRunner::resumeDue(double t, std::uint64_t f) {
    due_.clear();
    std::size_t keep = 0;
    for (std::size_t i = 0; i < waiting_.size(); ++i) {
        const Waiting& w = waiting_[i];
        bool ready = w.byFrame ? f > w.frame : (t - w.start) >= w.seconds - kTimeSlack;
        if (ready)
            due_.push_back(w);
        else
            waiting_[keep++] = w;
    }
    waiting_.resize(keep);
    // Handles by value: older libc++ has no const resume() or destroy().
    for (Waiting& w : due_) {
        w.handle.resume();
        if (w.handle.done()) w.handle.destroy();
    }
    due_.clear();
}

void RoutineRunner::clear() {
    for (Waiting& w : waiting_) w.handle.destroy();
    waiting_.clear();
}

}  // namespace engine
