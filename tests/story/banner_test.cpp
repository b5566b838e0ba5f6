// The banner advert: requested at the top of the screen in the first frame of every scene
// start, the reload after a win included, with the identifiers from the settings.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ads.h"
#include "platform/headless/replay.h"
#include "tests/story/story_fixture.h"

namespace story_test {
namespace {

// An advertising network standing in for the platform's: it records what it was asked.
class RecordingNetwork : public engine::ads::AdNetwork {
public:
    void initialize(const std::string& applicationId) override { calls.push_back("initialize " + applicationId); }
    // The size is logged as a word, so a request for anything but the standard banner shows up as
    // a mismatch in the expected calls. The request argument is not recorded.
    bool loadBanner(const std::string& unit, engine::ads::AdSize size, const engine::ads::AdRequest&) override {
        calls.push_back("load " + unit + (size == engine::ads::AdSize::Banner ? " banner" : " other"));
        return answer;
    }
    Lines calls;
    // What loadBanner reports; a test sets it to false before the story starts to act out a failed
    // load.
    bool answer = true;
};

TEST(Banner, IsRequestedAtTheTopInTheFirstFrameOnly) {
    Story g;
    g.run(120);
    // The lines are taken from the whole run, so equality with one entry also proves that none of
    // the other 119 frames asked again.
    EXPECT_EQ(g.trace.lines("ad"), (Lines{std::string("1 ad banner ") + kBannerUnit + " top"}));
    const engine::ads::BannerState& b = g.engine.host().banner;
    EXPECT_TRUE(b.requested);
    EXPECT_TRUE(b.shown);  // the house banner
    EXPECT_EQ(b.unit, kBannerUnit);
    EXPECT_EQ(b.position, engine::ads::AdPosition::Top);
}

TEST(Banner, IsRequestedAgainAfterTheReloadThatFollowsAWin) {
    // Declared before the story because the platform holds only a pointer to it: locals are
    // destroyed in reverse order, so the network outlives the engine that calls it.
    RecordingNetwork network;
    engine::Platform platform;
    platform.ads = &network;
    Story g(frame_test::roomDocument(), 1.0f / 60, engine::Settings{}, platform);
    g.winAndReturnToTitle();
    const std::uint64_t reload = g.pressStart();
    g.run(60);
    const std::string unit = std::string(kBannerUnit) + " top";
    // The press that starts the reload falls in frame `reload`, and the new scene's first frame is
    // the one after it, hence the + 1. The trace numbers frames through the reload rather than
    // from 1 again.
    EXPECT_EQ(g.trace.lines("ad"), (Lines{"1 ad banner " + unit, std::to_string(reload + 1) + " ad banner " + unit}));
    // The network is initialised anew before each request.
    EXPECT_EQ(network.calls, (Lines{"initialize house-app-0001", std::string("load ") + kBannerUnit + " banner",
                                    "initialize house-app-0001", std::string("load ") + kBannerUnit + " banner"}));
}

TEST(Banner, PlayGoesOnWhenNoBannerLoads) {
    RecordingNetwork network;
    network.answer = false;
    engine::Platform platform;
    platform.ads = &network;
    Story g(frame_test::roomDocument(), 1.0f / 60, engine::Settings{}, platform);
    g.enterPlay();
    EXPECT_FALSE(g.engine.host().banner.shown);
    // A refused load is not retried: the single request of the first frame is still the only one
    // once play has been reached.
    EXPECT_EQ(g.trace.count("ad"), 1u);
    EXPECT_EQ(g.yaw(), 0.0f);
    EXPECT_EQ(g.comment(), kOpening);
}

TEST(Banner, IdentifiersComeFromTheSettings) {
    // In-process, where the application identifier can be seen.
    RecordingNetwork network;
    engine::Platform platform;
    platform.ads = &network;
    // Both identifiers differ from the defaults, so a value that bypassed the settings would show
    // in the recorded calls. Only the unit appears in the trace, so the application identifier has
    // to be checked through the network.
    Story g(frame_test::roomDocument(), 1.0f / 60,
            engine::Settings::fromText("ad_app_id = app-under-test\nad_banner_unit = unit-under-test\n", "test"),
            platform);
    g.run(2);
    EXPECT_EQ(network.calls, (Lines{"initialize app-under-test", "load unit-under-test banner"}));
    EXPECT_EQ(g.trace.lines("ad"), (Lines{"1 ad banner unit-under-test top"}));
}

TEST(Banner, UnitFromASettingsFileThroughTheReplayRunner) {
    // The process id keeps test processes running at the same time from sharing, and deleting,
    // each other's directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("escape-room-story-banner-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string settings = (dir / "settings.txt").string();
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the runner opens the file.
    std::ofstream(settings) << "# the banner of a test build\nad_banner_unit = test-banner-7\n";
    std::ostringstream out, err;
    const int status = headless::run({"--headless", "--settings", settings, "--frames", "3", "--trace", "-"}, out, err);
    // Removed before the status is asserted, because a failing ASSERT returns from the test at
    // once and would leave the directory behind.
    std::filesystem::remove_all(dir);
    ASSERT_EQ(status, 0) << err.str();
    Lines ads;
    std::istringstream in(out.str());
    // The trace arrives mixed with the run's other output; the spaces around "ad" keep words that
    // merely contain those letters from matching.
    for (std::string l; std::getline(in, l);)
        if (l.find(" ad ") != std::string::npos) ads.push_back(l);
    EXPECT_EQ(ads, (Lines{"1 ad banner test-banner-7 top"}));
}

}  // namespace
}  // namespace story_test
