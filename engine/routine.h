// Timed routines: C++20 coroutines owned by the running scene.
//
//   Routine Swing() { step(); co_await wait(0.03f); step(); co_await nextFrame(); ... }
//
// A routine is a member function of a script. Calling one starts it at once and runs it
// up to its first wait. `wait(s)` resumes in the first routine phase of a frame at which
// at least s seconds of game time have passed since the wait began; `nextFrame()` in the
// next frame's routine phase. A routine runs to its end whatever becomes of its object;
// loading a scene ends every routine.
#pragma once

#include <cstdint>
#include <exception>
#include <vector>

#include "engine/coroutine_compat.h"

namespace engine {

class RoutineRunner;
class Script;

// What calling a routine gives back: nothing to keep. The frame belongs to the runner of
// the script's scene from the moment it is made, before the body runs.
class Routine {
public:
    struct promise_type {
        // The script whose member the routine is (the language passes it first); a routine
        // that is no script's member does not compile. (Self, not `const Script&`: GCC 12
        // gives the object argument a type that does not convert to its base here.)
        template <class Self, class... Args>
        explicit promise_type(Self& self, const Args&...) : runner(&runnerOf(self)) {}

        Routine get_return_object();
        coro::suspend_never initial_suspend() noexcept { return {}; }
        // Hands the finished frame back to the runner, which frees it.
        struct Finish {
            bool await_ready() const noexcept { return false; }
            void await_suspend(coro::coroutine_handle<promise_type> h) const noexcept;
            void await_resume() const noexcept {}
        };
        Finish final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }

        RoutineRunner* runner;
    };

private:
    Routine() = default;
    static RoutineRunner& runnerOf(const Script& self);
};

// The scheduler of one scene's routines. It owns every frame of them: the ones running
// (a routine being started or resumed, and any it starts in turn) and the waiting ones.
class RoutineRunner {
public:
    // Waits count from the game time and frame number read here (the scene's host's, which
    // outlive the runner), so a routine started between frames counts from the last frame.
    RoutineRunner(const double& now, const std::uint64_t& frame) : now_(now), frame_(frame) {}
    RoutineRunner(const RoutineRunner&) = delete;
    RoutineRunner& operator=(const RoutineRunner&) = delete;
    // Ends (frees) every waiting routine. A routine still running here would be freed
    // under its own feet: that is a fault of the caller and stops the program.
    ~RoutineRunner();

    // Resumes every routine whose wait is over at the current game time and frame, in the
    // order they began waiting. Routines that start waiting during this call wait for a
    // later phase.
    void resumeDue();
    std::size_t waiting() const { return waiting_.size(); }

private:
    friend class Routine;
    friend struct WaitSeconds;
    friend struct WaitFrame;

    void adopt(coro::coroutine_handle<> h);
    void addWait(coro::coroutine_handle<> h, double seconds);
    void addNextFrame(coro::coroutine_handle<> h);
    void finish(coro::coroutine_handle<> h);
    void run(coro::coroutine_handle<> h);

    struct Waiting {
        coro::coroutine_handle<> handle;
        double start;
        double seconds;
        std::uint64_t frame;  // nextFrame: resume in a frame after this one
        bool byFrame;
    };
    const double& now_;
    const std::uint64_t& frame_;
    std::vector<coro::coroutine_handle<>> running_;  // innermost last
    std::vector<Waiting> waiting_;
    std::vector<Waiting> due_;
};

struct WaitSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(coro::coroutine_handle<Routine::promise_type> h) const {
        h.promise().runner->addWait(h, seconds);
    }
    void await_resume() const noexcept {}
};

struct WaitFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(coro::coroutine_handle<Routine::promise_type> h) const { h.promise().runner->addNextFrame(h); }
    void await_resume() const noexcept {}
};

// co_await wait(0.1f): seconds of game time.
inline WaitSeconds wait(float seconds) { return {seconds}; }
// co_await nextFrame(): one frame.
inline WaitFrame nextFrame() { return {}; }

inline Routine Routine::promise_type::get_return_object() {
    runner->adopt(coro::coroutine_handle<promise_type>::from_promise(*this));
    return Routine();
}

inline void Routine::promise_type::Finish::await_suspend(coro::coroutine_handle<promise_type> h) const noexcept {
    h.promise().runner->finish(h);  // frees the frame, this awaiter with it
}

}  // namespace engine
