/*
 * Decides whether a draw list differs from the one last remembered, and if so remembers it
 * instead. The view is compared first, then the items in order, up to the first difference. Words
 * and video frame numbers are kept in two side lists, because items reach them through pointers
 * and their contents can change behind the same pointer.
 */
#include "render/frame_memo.h"

#include <algorithm>
#include <cstring>

#include "engine/components.h"

namespace render {

namespace {

// Floats are compared exactly, so the smallest movement counts as a change. Words and video frames
// are left to changed().
bool sameItem(const engine::DrawItem& a, const engine::DrawItem& b) {
    if (a.kind != b.kind || a.sprite != b.sprite || a.font != b.font || a.fontSize != b.fontSize ||
        a.align != b.align || a.video != b.video || a.object != b.object)
        return false;
    if (!(a.color == b.color)) return false;
    for (int i = 0; i < 4; ++i)
        if (a.corners[i].x != b.corners[i].x || a.corners[i].y != b.corners[i].y || a.corners[i].z != b.corners[i].z ||
            a.rect[i] != b.rect[i])
            return false;
    return true;
}

bool sameView(const engine::DrawList& a, const engine::DrawList& b) {
    if (a.hasCamera != b.hasCamera || a.screenWidth != b.screenWidth || a.screenHeight != b.screenHeight ||
        a.fieldOfViewDegrees != b.fieldOfViewDegrees || a.nearPlane != b.nearPlane || a.farPlane != b.farPlane)
        return false;
    if (std::memcmp(a.viewport, b.viewport, sizeof a.viewport) != 0) return false;
    // Without a camera the pose is left out of the comparison.
    if (!a.hasCamera) return true;
    const engine::Vec3 &p = a.cameraPosition, &q = b.cameraPosition;
    if (p.x != q.x || p.y != q.y || p.z != q.z) return false;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (a.cameraRotation.m[r][c] != b.cameraRotation.m[r][c]) return false;
    return true;
}

}  // namespace

bool FrameMemo::changed(const engine::DrawList& list) {
    bool same = valid_ && sameView(list, last_) && list.items.size() == last_.items.size();
    std::size_t text = 0, video = 0;
    for (std::size_t i = 0; same && i < list.items.size(); ++i) {
        const engine::DrawItem& item = list.items[i];
        same = sameItem(item, last_.items[i]);
        // The counter advances once per text item: for sprite, text, text the words meet
        // texts_[0], then texts_[1]. A text item without a string never matches, so its list
        // always counts as changed.
        if (same && item.kind == engine::DrawItem::Kind::Text)
            same = item.text && text < texts_.size() && *item.text == texts_[text++];
        if (same && item.kind == engine::DrawItem::Kind::Video)
            same = item.video && video < videoFrames_.size() && item.video->frame() == videoFrames_[video++];
    }
    if (same) return false;

    // Remember this one.
    valid_ = true;
    last_.items = list.items;
    last_.cameraPosition = list.cameraPosition;
    last_.cameraRotation = list.cameraRotation;
    last_.fieldOfViewDegrees = list.fieldOfViewDegrees;
    last_.nearPlane = list.nearPlane;
    last_.farPlane = list.farPlane;
    last_.hasCamera = list.hasCamera;
    std::copy(std::begin(list.viewport), std::end(list.viewport), std::begin(last_.viewport));
    last_.screenWidth = list.screenWidth;
    last_.screenHeight = list.screenHeight;
    texts_.clear();
    videoFrames_.clear();
    // An item without words or video still gets an entry, empty or -1, which keeps the positions
    // in step with the items.
    for (const engine::DrawItem& item : list.items) {
        if (item.kind == engine::DrawItem::Kind::Text) texts_.push_back(item.text ? *item.text : std::string());
        if (item.kind == engine::DrawItem::Kind::Video) videoFrames_.push_back(item.video ? item.video->frame() : -1);
    }
    return true;
}

}  // namespace render
