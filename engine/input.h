// Touch input: backends push raw events (down, move, up, cancel, each with a touch id and
// a screen position in pixels, origin bottom-left); once a frame the engine turns them into
// a snapshot of current touches with phases. Events that arrive together are spread over
// frames so that no touch begins and ends in the same frame.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int id = 0;
    float x = 0, y = 0;  // screen pixels, origin bottom-left
    TouchPhase phase = TouchPhase::Began;
};

enum class TouchEventKind { Down, Move, Up, Cancel };

struct TouchEvent {
    TouchEventKind kind;
    int id;
    float x = 0, y = 0;
};

class Input {
public:
    // Queues a raw event; it is seen by the next snapshot that can take it.
    void push(const TouchEvent& e) { pending_.push_back(e); }

    // Builds this frame's snapshot: touches that ended or were cancelled last frame are
    // gone, the others become stationary, then queued events apply in order until one
    // would end a touch that began in this same snapshot (it and all later events wait
    // for the next frame).
    void beginFrame();

    // Current touches in the order they began.
    const std::vector<Touch>& touches() const { return touches_; }
    std::size_t touchCount() const { return touches_.size(); }
    bool hasPending() const { return !pending_.empty(); }
    void clear();

private:
    std::vector<Touch> touches_;
    std::deque<TouchEvent> pending_;
    std::vector<int> beganThisFrame_;
};

}  // namespace engine
