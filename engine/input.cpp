/*
 * Turns queued raw touch events into one list of touches per frame. beginFrame first ages the
 * touches left from the previous call, then applies events from the front of pending_ and stops at
 * the first one that has to wait. That event stays at the front and holds back those behind it,
 * whatever their id, so events are applied in the order they were pushed.
 */
#include "engine/input.h"

#include <algorithm>

namespace engine {

void Input::clear() {
    touches_.clear();
    pending_.clear();
    beganThisFrame_.clear();
}

void Input::beginFrame() {
    // Ended and cancelled touches stay listed until this next call. Erasing them frees the id, so
    // a waiting Down with the same id can now begin a new touch.
    std::erase_if(touches_, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (Touch& t : touches_) t.phase = TouchPhase::Stationary;
    beganThisFrame_.clear();

    auto find = [this](int id) {
        return std::find_if(touches_.begin(), touches_.end(), [id](const Touch& t) { return t.id == id; });
    };
    auto begunNow = [this](int id) {
        return std::find(beganThisFrame_.begin(), beganThisFrame_.end(), id) != beganThisFrame_.end();
    };

    while (!pending_.empty()) {
        const TouchEvent& e = pending_.front();
        auto it = find(e.id);
        switch (e.kind) {
        case TouchEventKind::Down:
            if (it != touches_.end()) {
                // A second down for a live touch: it can only be a new touch once the old
                // one has ended, which is a later frame.
                if (it->phase == TouchPhase::Ended || it->phase == TouchPhase::Canceled || begunNow(e.id))
                    return;
                it->x = e.x;
                it->y = e.y;
                it->phase = TouchPhase::Moved;
            } else {
                touches_.push_back({e.id, e.x, e.y, TouchPhase::Began});
                beganThisFrame_.push_back(e.id);
            }
            break;
        case TouchEventKind::Move:
            // A move without a live touch is dropped: it falls through to the pop below.
            if (it != touches_.end()) {
                if (it->phase == TouchPhase::Ended || it->phase == TouchPhase::Canceled) return;
                it->x = e.x;
                it->y = e.y;
                // A touch new in this snapshot stays Began while its position follows: Down at x
                // 10, then Move to 15, shows as Began at 15.
                if (it->phase != TouchPhase::Began) it->phase = TouchPhase::Moved;
            }
            break;
        case TouchEventKind::Up:
        case TouchEventKind::Cancel:
            if (it != touches_.end()) {
                if (it->phase == TouchPhase::Began || it->phase == TouchPhase::Ended ||
                    it->phase == TouchPhase::Canceled)
                    return;  // wait: the touch must be seen down for a frame first
                if (e.kind == TouchEventKind::Up) {
                    it->x = e.x;
                    it->y = e.y;
                    it->phase = TouchPhase::Ended;
                } else {
                    it->phase = TouchPhase::Canceled;
                }
            }
            break;
        }
        pending_.pop_front();
    }
}

}  // namespace engine
