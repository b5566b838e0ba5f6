// The window's memory of its last picture: a frame that shows the same is not drawn again,
// and every kind of change on screen is one.
#include <gtest/gtest.h>

#include "engine/draw_list.h"
#include "render/frame_memo.h"
#include "tests/story/story_fixture.h"

namespace {

using story_test::Story;

TEST(FrameMemo, ASameFrameIsNotDrawnAgainAndEachChangeOnScreenIs) {
    Story g;
    g.enterPlay();  // facing a wall, nothing moving
    engine::DrawList list;
    render::FrameMemo memo;
    auto next = [&] {
        g.run();
        engine::buildDrawList(g.scene(), list);
        return memo.changed(list);
    };
    EXPECT_TRUE(next()) << "the first frame is always drawn";
    EXPECT_FALSE(next()) << "a still wall is drawn once";
    EXPECT_FALSE(next());

    // Words on the comment line, with the same text object.
    g.manager().comment->setText("*Something else.");
    EXPECT_TRUE(next());
    EXPECT_FALSE(next());
    // A colour.
    engine::UIImage& black = g.image("/FadeCanvas/Black");
    black.setDisplayAlpha(0.5f);
    EXPECT_TRUE(next());
    black.setDisplayAlpha(0.0f);
    EXPECT_TRUE(next());
    EXPECT_FALSE(next());
    // The view: a turn moves the camera every frame.
    g.tap(story_test::kRight);
    EXPECT_TRUE(next());
    EXPECT_TRUE(next());
    // Another screen size.
    g.runUntil([&] { return !g.turning(); });
    engine::buildDrawList(g.scene(), list);
    memo.changed(list);
    EXPECT_FALSE(next());
    g.engine.setScreen(1080, 2400);
    EXPECT_TRUE(next());
    // A new context has nothing on it.
    memo.forget();
    EXPECT_TRUE(next());
}

}  // namespace
