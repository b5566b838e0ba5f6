#include "engine/routine.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "engine/scene.h"

namespace engine {

namespace {
// Game time is a sum of frame times; a wait that is due in exact arithmetic must not
// miss its frame by a rounding error of that sum.
constexpr double kTimeSlack = 1e-7;
}  // namespace

RoutineRunner& Routine::runnerOf(const Script& self) { return self.owner().scene().routines_; }

RoutineRunner::~RoutineRunner() {
    if (!running_.empty()) {
        std::fputs("fatal: a scene's routines were ended by one of them while it ran\n", stderr);
        std::abort();
    }
    // A frame's locals may start waiting in their destructors: free until none is left.
    while (!waiting_.empty()) {
        std::vector<Waiting> ending = std::move(waiting_);
        waiting_.clear();
        for (Waiting& w : ending) w.handle.destroy();
    }
}

void RoutineRunner::adopt(coro::coroutine_handle<> h) { running_.push_back(h); }

// Only the innermost running routine can wait or end: the one last started or resumed.
void RoutineRunner::addWait(coro::coroutine_handle<> h, double seconds) {
    assert(!running_.empty() && running_.back() == h);
    running_.pop_back();
    waiting_.push_back({h, now_, seconds, frame_, false});
}

void RoutineRunner::addNextFrame(coro::coroutine_handle<> h) {
    assert(!running_.empty() && running_.back() == h);
    running_.pop_back();
    waiting_.push_back({h, now_, 0, frame_, true});
}

void RoutineRunner::finish(coro::coroutine_handle<> h) {
    assert(!running_.empty() && running_.back() == h);
    running_.pop_back();
    h.destroy();
}

void RoutineRunner::run(coro::coroutine_handle<> h) {
    // Runs to its next wait (addWait/addNextFrame take it off the running list) or to its
    // end (finish frees it); either way the handle is not ours to touch after.
    running_.push_back(h);
    h.resume();
}

void RoutineRunner::resumeDue() {
    const double t = now_;
    const std::uint64_t f = frame_;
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
    for (const Waiting& w : due_) run(w.handle);
    due_.clear();
}

}  // namespace engine
