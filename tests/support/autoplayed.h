// The game's harness with the autoplayer at its controls, for the tests that play the
// bundled room by the puzzle chain (the hints', the soft-lock hunt's).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "engine/engine.h"
#include "tests/support/game_harness.h"
#include "tools/autoplay/autoplay.h"

namespace testsupport {

class AutoPlayed : public GameHarness {
public:
    AutoPlayed(engine::SceneDocument doc, autoplay::AutoPlayer::Options options)
        : GameHarness(std::move(doc)), player(engine, options) {}

    autoplay::AutoPlayer player;
};

// A fresh game taken from the title straight into play by the autoplayer, the clips
// skipped; its moves follow the hints when asked to.
inline std::unique_ptr<AutoPlayed> autoPlayedInPlay(const engine::SceneDocument& doc, bool followHints = false) {
    autoplay::AutoPlayer::Options options;
    options.skipVideos = true;
    options.followHints = followHints;
    auto g = std::make_unique<AutoPlayed>(doc, options);
    EXPECT_EQ(g->player.enterPlay(), autoplay::AutoPlayer::Status::Playing) << g->player.message();
    return g;
}

}  // namespace testsupport
