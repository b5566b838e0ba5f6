#include "engine/input.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace engine {

void Input::clear() {
    touches_.clear();
    pending_.clear();
    beganThisFrame_.clear();
}

void Input::beginFrame() {
    std::erase_if(touches_, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (Touch& t : touches_) t.phase = TouchPhase::Stationary;
    beganThisFrame_.clear();

    if (pending_.empty()) return;
    // Where each live touch is, and the touches begun in this frame, looked up by id: many
    // fingers at once cost no more per event than one.
    std::unordered_map<int, std::size_t> at;
    at.reserve(touches_.size());
    for (std::size_t i = 0; i < touches_.size(); ++i) at.emplace(touches_[i].id, i);
    std::unordered_set<int> begun;
    auto find = [&](int id) {
        auto f = at.find(id);
        return f == at.end() ? touches_.end() : touches_.begin() + static_cast<std::ptrdiff_t>(f->second);
    };
    auto begunNow = [&](int id) { return begun.contains(id); };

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
                at.emplace(e.id, touches_.size());
                touches_.push_back({e.id, e.x, e.y, TouchPhase::Began});
                beganThisFrame_.push_back(e.id);
                begun.insert(e.id);
            }
            break;
        case TouchEventKind::Move:
            if (it != touches_.end()) {
                if (it->phase == TouchPhase::Ended || it->phase == TouchPhase::Canceled) return;
                it->x = e.x;
                it->y = e.y;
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
