// Timed routines: C++20 coroutines owned by the running scene.
//
//   Routine Swing() { step(); co_await wait(0.03f); step(); co_await nextFrame(); ... }
//
// Calling a routine starts it at once and runs it up to its first wait. `wait(s)` resumes
// in the first routine phase of a frame at which at least s seconds of game time have
// passed since the wait began; `nextFrame()` in the next frame's routine phase. A routine
// runs to its end whatever becomes of its object; loading a scene ends every routine.
#pragma once

#include <cstdint>
#include <exception>
#include <vector>

#include "engine/coroutine_compat.h"

namespace engine {

class RoutineRunner;

class Routine {
public:
    struct promise_type {
        Routine get_return_object() {
            return Routine(coro::coroutine_handle<promise_type>::from_promise(*this));
        }
        coro::suspend_never initial_suspend() noexcept { return {}; }
        coro::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };

    Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
    Routine& operator=(Routine&&) = delete;
    // A routine that finished without waiting is freed here; one that waits is owned by
    // the runner from its first wait.
    ~Routine();

private:
    explicit Routine(coro::coroutine_handle<promise_type> h) : handle_(h) {}
    coro::coroutine_handle<promise_type> handle_;
};

// The scheduler of one scene's routines.
class RoutineRunner {
public:
    ~RoutineRunner() { clear(); }

    // Resumes every routine whose wait is over at game time `now` in frame `frame`.
    // Routines that start waiting during this call wait for a later phase.
    void resumeDue(double now, std::uint64_t frame);
    // Ends (frees) every waiting routine.
    void clear();
    std::size_t waiting() const { return waiting_.size(); }

    // Used by the awaitables.
    void addWait(coro::coroutine_handle<> h, double seconds);
    void addNextFrame(coro::coroutine_handle<> h);

    // The runner of the scene being run (one thread, one scene at a time).
    static RoutineRunner*& current();

    // Game time and frame that new waits count from; set by the scene each frame.
    double now = 0;
    std::uint64_t frame = 0;

private:
    struct Waiting {
        coro::coroutine_handle<> handle;
        double start;
        double seconds;
        std::uint64_t frame;  // nextFrame: resume in a frame after this one
        bool byFrame;
    };
    std::vector<Waiting> waiting_;
    std::vector<Waiting> due_;
};

struct WaitSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(coro::coroutine_handle<> h) const { RoutineRunner::current()->addWait(h, seconds); }
    void await_resume() const noexcept {}
};

struct WaitFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(coro::coroutine_handle<> h) const { RoutineRunner::current()->addNextFrame(h); }
    void await_resume() const noexcept {}
};

// co_await wait(0.1f): seconds of game time.
inline WaitSeconds wait(float seconds) { return {seconds}; }
// co_await nextFrame(): one frame.
inline WaitFrame nextFrame() { return {}; }

}  // namespace engine
