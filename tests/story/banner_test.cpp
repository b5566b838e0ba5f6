// The banner advert: requested at the top of the screen in the first frame of every scene
// start, the reload after a win included, with the identifiers from the settings.
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ads.h"
#include "platform/headless/replay.h"
#include "tests/story/story_fixture.h"
#include "tests/support/temp_dir.h"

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
    RecordingNetwork network;
    engine::Platform platform;
    platform.ads = &network;
    Story g(core_test::roomDocument(), testsupport::kFrameSeconds, engine::Settings{}, platform);
    g.winAndReturnToTitle();
    const std::uint64_t reload = g.pressStart();
    g.run(60);
    const std::string unit = std::string(kBannerUnit) + " top";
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
    Story g(core_test::roomDocument(), testsupport::kFrameSeconds, engine::Settings{}, platform);
    g.enterPlay();
    EXPECT_FALSE(g.engine.host().banner.shown);
    EXPECT_EQ(g.trace.count("ad"), 1u);
    EXPECT_EQ(g.yaw(), 0.0f);
    EXPECT_EQ(g.comment(), kOpening);
}

TEST(Banner, IdentifiersComeFromTheSettings) {
    // In-process, where the application identifier can be seen.
    RecordingNetwork network;
    engine::Platform platform;
    platform.ads = &network;
    Story g(core_test::roomDocument(), testsupport::kFrameSeconds,
            engine::Settings::fromText("ad_app_id = app-under-test\nad_banner_unit = unit-under-test\n", "test"),
            platform);
    g.run(2);
    EXPECT_EQ(network.calls, (Lines{"initialize app-under-test", "load unit-under-test banner"}));
    EXPECT_EQ(g.trace.lines("ad"), (Lines{"1 ad banner unit-under-test top"}));
}

// A finger on the banner (1080x1920 screen, the banner across its top 170 pixels): what it
// opens. The house banner answers a tap as a banner does, with the maker's other games;
// a finger that leaves it before lifting, or lifts on it after going down elsewhere, opens
// nothing, and with no banner shown the band is room like the rest.
struct BannerTouch {
    const char* name;
    engine::Vec3 down, up;
    bool bannerLoads;
    bool opens;
};

void PrintTo(const BannerTouch& c, std::ostream* os) { *os << c.name; }

class BannerTouchTest : public ::testing::TestWithParam<BannerTouch> {};

TEST_P(BannerTouchTest, OpensTheMakersOtherGamesOnATapOnIt) {
    const BannerTouch& c = GetParam();
    RecordingNetwork network;
    network.answer = c.bannerLoads;
    engine::Platform platform;
    platform.ads = &network;
    Story g(core_test::roomDocument(), testsupport::kFrameSeconds,
            engine::Settings::fromText("other_games_url = https://more.example.org/games\n", "test"), platform);
    g.enterPlay();
    const std::uint64_t from = g.engine.host().frame + 1;
    g.down(3, c.down);
    g.run();
    g.up(3, c.up);
    g.run(3);
    EXPECT_EQ(g.trace.lines("url", from),
              c.opens ? Lines{std::to_string(from + 1) + " url https://more.example.org/games"} : Lines{});
    EXPECT_EQ(g.trace.lines("press", from), Lines{});
    EXPECT_EQ(g.yaw(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Fingers, BannerTouchTest,
    ::testing::Values(BannerTouch{"a tap on the banner", {540, 1850, 0}, {540, 1850, 0}, true, true},
                      BannerTouch{"a tap at its lower edge", {60, 1752, 0}, {60, 1752, 0}, true, true},
                      BannerTouch{"down on it, up below it", {540, 1850, 0}, {540, 1500, 0}, true, false},
                      BannerTouch{"down below it, up on it", {540, 1500, 0}, {540, 1850, 0}, true, false},
                      BannerTouch{"a tap just below it", {540, 1745, 0}, {540, 1745, 0}, true, false},
                      BannerTouch{"a tap where no banner loaded", {540, 1850, 0}, {540, 1850, 0}, false, false}),
    [](const auto& info) {
        std::string n;
        for (char ch : std::string(info.param.name)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return n;
    });

TEST(Banner, UnitFromASettingsFileThroughTheReplayRunner) {
    const testsupport::TempDir dir;
    const std::string settings =
        dir.write("settings.txt", "# the banner of a test build\nad_banner_unit = test-banner-7\n");
    std::ostringstream out, err;
    const int status = headless::run({"--headless", "--settings", settings, "--frames", "3", "--trace", "-"}, out, err);
    ASSERT_EQ(status, 0) << err.str();
    Lines ads;
    std::istringstream in(out.str());
    for (std::string l; std::getline(in, l);)
        if (l.find(" ad ") != std::string::npos) ads.push_back(l);
    EXPECT_EQ(ads, (Lines{"1 ad banner test-banner-7 top"}));
}

}  // namespace
}  // namespace story_test
