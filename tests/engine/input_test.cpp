/*
 * Feeds touch events to Input and checks the touches it shows frame by frame. The events of a
 * frame are pushed first, then beginFrame turns them into the snapshot, which the table test
 * compares in a short text form. Events that cannot take effect yet stay queued for later frames.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input.h"

using namespace engine;

namespace {

char phaseLetter(TouchPhase p) {
    switch (p) {
    case TouchPhase::Began: return 'B';
    case TouchPhase::Moved: return 'M';
    case TouchPhase::Stationary: return 'S';
    case TouchPhase::Ended: return 'E';
    case TouchPhase::Canceled: return 'C';
    }
    return '?';
}

// The snapshot as "ID PHASE" words in snapshot order, e.g. "1S 0B".
std::string snapshot(const Input& in) {
    std::string s;
    for (const Touch& t : in.touches()) {
        if (!s.empty()) s += ' ';
        s += std::to_string(t.id);
        s += phaseLetter(t.phase);
    }
    return s;
}

TouchEvent down(int id, float x = 0, float y = 0) { return {TouchEventKind::Down, id, x, y}; }
TouchEvent move(int id, float x = 0, float y = 0) { return {TouchEventKind::Move, id, x, y}; }
TouchEvent up(int id, float x = 0, float y = 0) { return {TouchEventKind::Up, id, x, y}; }
TouchEvent cancel(int id) { return {TouchEventKind::Cancel, id}; }

// One row of the table. The number of snapshots sets how many frames run, so pushed must not be
// the longer list, or its last events would not be sent.
struct PhaseCase {
    const char* name;
    // Events pushed before each frame's snapshot (frames beyond the list push nothing).
    std::vector<std::vector<TouchEvent>> pushed;
    std::vector<std::string> snapshots;  // expected, one per frame
};

}  // namespace

TEST(TouchPhases, FollowTheEventsAndNeverBeginAndEndInOneFrame) {
    // An up pushed in the frame its touch began is held for the next frame, and later events keep
    // their place behind it. So down 0, up 0, down 1 pushed together give 0B, then 0E 1B, then 1S.
    const PhaseCase cases[] = {
        {"quick tap pushed at once", {{down(0), up(0)}}, {"0B", "0E", ""}},
        {"held, moved, still, lifted", {{down(0)}, {move(0)}, {}, {up(0)}}, {"0B", "0M", "0S", "0E", ""}},
        {"a move in the frame it began keeps it began", {{down(0), move(0)}, {}}, {"0B", "0S"}},
        {"cancelled", {{down(0)}, {cancel(0)}}, {"0B", "0C", "", ""}},
        {"cancel pushed with its down", {{down(0), cancel(0)}}, {"0B", "0C", ""}},
        {"events behind a held-back up wait with it", {{down(0), up(0), down(1)}}, {"0B", "0E 1B", "1S"}},
        {"double tap of one id pushed at once", {{down(0), up(0), down(0), up(0)}}, {"0B", "0E", "0B", "0E", ""}},
        {"moved and lifted in one frame ends", {{down(0)}, {move(0), up(0)}}, {"0B", "0E", ""}},
        {"two touches keep the order they began in",
         {{down(1)}, {down(0)}, {up(1)}, {}, {down(1)}},
         {"1B", "1S 0B", "1E 0S", "0S", "0S 1B"}},
        {"touches begun together keep their push order", {{down(2), down(0), down(1)}, {up(0)}}, {"2B 0B 1B", "2S 0E 1S", "2S 1S"}},
    };
    for (const PhaseCase& c : cases) {
        SCOPED_TRACE(c.name);
        Input in;
        for (std::size_t f = 0; f < c.snapshots.size(); ++f) {
            if (f < c.pushed.size())
                for (const TouchEvent& e : c.pushed[f]) in.push(e);
            in.beginFrame();
            EXPECT_EQ(snapshot(in), c.snapshots[f]) << "frame " << f + 1;
        }
        // The queue must be drained by the last listed frame; two taps pushed at once need four
        // frames for that.
        EXPECT_FALSE(in.hasPending());
    }
}

TEST(TouchPhases, PositionsFollowTheLatestEvent) {
    Input in;
    in.push(down(3, 10, 20));
    in.push(move(3, 11, 21));  // still began: only the position changes
    // Held back because the touch begins in this same frame. Its position waits too: the first
    // snapshot shows 11, 21 from the move, the second 50, 60.
    in.push(up(3, 50, 60));
    in.beginFrame();
    ASSERT_EQ(in.touchCount(), 1u);
    EXPECT_EQ(in.touches()[0].phase, TouchPhase::Began);
    EXPECT_EQ(in.touches()[0].x, 11);
    EXPECT_EQ(in.touches()[0].y, 21);

    in.beginFrame();
    ASSERT_EQ(in.touchCount(), 1u);
    EXPECT_EQ(in.touches()[0].phase, TouchPhase::Ended);
    EXPECT_EQ(in.touches()[0].x, 50);
    EXPECT_EQ(in.touches()[0].y, 60);
    EXPECT_EQ(in.touches()[0].id, 3);
}
