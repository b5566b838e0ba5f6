// What the last presented frame showed, so that a frame showing the same is neither drawn
// nor presented: a still close-up, an open menu or a paused wall cost no GPU work and no
// buffer swap (on a phone, no battery). Compares the draw list item by item: kinds,
// sprites, corners, colours, rects, the texts' words and each video's current picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/draw_list.h"

namespace render {

class FrameMemo {
public:
    // Whether `list` shows anything other than the frame last remembered; remembers it.
    bool changed(const engine::DrawList& list);
    // The next frame counts as changed (a new GL context, a lost back buffer).
    void forget() { valid_ = false; }

private:
    bool valid_ = false;
    engine::DrawList last_;
    std::vector<std::string> texts_;          // each text item's words, in item order
    std::vector<std::int64_t> videoFrames_;   // each video item's picture, in item order
};

}  // namespace render
