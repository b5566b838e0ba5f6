// Title, story and ending behaviour tests: the game's harness on the bundled room (or a
// small variant of it) from its title screen, the readers of the title, the clips and the
// menu, and the roads that take a game from the title into play and on to the ending.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "engine/engine.h"
#include "engine/scene_file.h"
#include "game/core/game_manager.h"
#include "game/core/parking_and_fades.h"
#include "game/hints/puzzle_chain.h"
#include "game/register.h"
#include "game/story/title.h"
#include "game/story/video.h"
#include "tests/core/fixture.h"
#include "tests/support/game_harness.h"
#include "tests/support/trace.h"
#include "tests/support/vec.h"

namespace story_test {

using namespace testsupport::places;
using testsupport::Lines;

// The title screen; the story clips' canvas; the black screen that ends play.
inline constexpr const char *kStartCanvas = "/StartCanvas", *kBackground = "/StartCanvas/Background",
                            *kTitle = "/StartCanvas/TitleText", *kStart = "/StartCanvas/StartButton";
inline constexpr const char *kVideoCanvas = "/VideoCanvas", *kVideo = "/VideoCanvas/Video", *kSkip = "/VideoCanvas/Skip";
inline constexpr const char *kBlackCanvas = "/BlackCanvas", *kBlackScreen = "/BlackCanvas/BlackScreen";
// The menu, its button on the HUD and its own buttons.
inline constexpr const char *kMenuButton = "/HUD/MenuButton", *kMenuCanvas = "/MenuCanvas",
                            *kClose = "/MenuCanvas/Panel/Close", *kMute = "/MenuCanvas/Panel/MuteButton",
                            *kMuteLabel = "/MenuCanvas/Panel/MuteButton/Label";
inline constexpr const char *kPrivacy = "/MenuCanvas/Panel/Privacy", *kOtherGames = "/MenuCanvas/Panel/OtherGames";
// The coin box: its close-up, the box in it and the room's; the room's way out.
inline constexpr const char *kBoxView = game::room::kDonateView, *kBox = "/CloseUps/DonateBoxView/Box",
                            *kRoomBox = "/Room/Donatebox", *kExit = "/Room/Exit";

// What the game writes on the comment line and the title.
inline constexpr const char *kOpening = "*Get back the golden coin.", *kReview = "Give us a 5 stars review?",
                            *kSceneTitle = "Escape the Room",
                            *kExitRemark = "*Tavo is not leaving without the golden coin.";
// The built-in settings (engine/settings.cpp).
inline constexpr const char *kStoreUrl = "https://games.example.com/escape-room",
                            *kPrivacyUrl = "https://games.example.com/privacy",
                            *kOtherGamesUrl = "https://games.example.com/", *kBannerUnit = "house-banner-top";

using testsupport::isNear;

// ---- scene variants ----

// The scene-file object at a path ("/StartCanvas/TitleText") of a scene's JSON.
inline engine::Json& objectAt(engine::Json& scene, std::string_view path) {
    engine::Json* list = &scene["objects"];
    engine::Json* found = nullptr;
    std::size_t at = 1;
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        found = &core_test::childNamed(*list, path.substr(at, end - at));
        at = end + 1;
        if (at <= path.size()) list = &(*found)["children"];
    }
    if (!found) throw std::runtime_error("bad path " + std::string(path));
    return *found;
}

// The bundled room with the title text starting at another alpha.
inline engine::Json roomWithTitleAlpha(float alpha) {
    engine::Json room = core_test::roomJson();
    engine::Json& text = objectAt(room, kTitle)["text"];
    engine::Json color = text["color"];
    color[3] = alpha;
    text["color"] = color;
    return room;
}

// The bundled room with a clip ("Intro" or "Ending") of another length.
inline engine::Json roomWithClipFrames(const std::string& clip, std::uint64_t frames) {
    engine::Json room = core_test::roomJson();
    room["assets"]["videos"][clip]["frames"] = frames;
    return room;
}

inline engine::SceneDocument variant(const engine::Json& room) { return core_test::document(room, "room.json"); }

// ---- the game ----

// One program run on one scene document; the trace is recorded from the first frame on.
class Story : public testsupport::GameHarness {
public:
    explicit Story(engine::SceneDocument doc = core_test::roomDocument(),
                   float frameSeconds = testsupport::kFrameSeconds, engine::Settings settings = {},
                   engine::Platform platform = {})
        : GameHarness(std::move(doc), game::scripts(), frameSeconds, std::move(settings), std::move(platform)) {}

    // ---- what the tests read ----
    bool blockerUp() { return active(kBlocker); }
    engine::UIText& titleText() { return *object(kTitle).text(); }
    float titleAlpha() { return titleText().color().a; }
    engine::UIImage& image(std::string_view path) { return *object(path).image(); }
    engine::VideoPlayer& player() { return *object(kVideo).videoPlayer(); }
    std::string clip() { return player().clip() ? player().clip()->name : ""; }
    startButton& title() { return script<startButton>(kStart); }
    PlayVideo& video() { return script<PlayVideo>(kVideo); }
    GameManager& manager() { return script<GameManager>(kGameManager); }

    // "F active PATH 0|1" lines of one object.
    Lines activeLines(std::string_view path, std::uint64_t from = 0) {
        Lines out;
        for (const std::string& l : trace.lines("active", from))
            if (l.find(" active " + std::string(path) + " ") != std::string::npos) out.push_back(l);
        return out;
    }

    // ---- roads ----

    // Presses the title's start button; returns the frame of the press.
    std::uint64_t pressStart() { return tap(kStart); }

    // The title's start, the 2 s hand-over and the introductory clip skipped at once; waits
    // until the turn that follows has ended and the video canvas is gone. Play has begun
    // facing the coin box's wall (yaw 0).
    void enterPlay() {
        pressStart();
        if (!runUntil([&] { return active(kVideoCanvas); }, 200)) throw std::runtime_error("no video canvas");
        tap(kSkip);
        if (!runUntil([&] { return !turning() && !active(kVideoCanvas); }, 200))
            throw std::runtime_error("play did not begin");
        if (yaw() != 0) throw std::runtime_error("play began facing yaw " + std::to_string(yaw()));
    }

    // From play at the coin box's wall: the box's close-up opened from the room.
    void openCoinBoxView() { tap(kRoomBox); }

    // From play at the coin box's wall: the weird key given by the harness and selected in
    // slot 1, the close-up opened and the box tapped open (three taps).
    void openCoinBox() {
        giveForTest({10});
        select(1);
        openCoinBoxView();
        for (int i = 0; i < 3; ++i) tap(kBox);
        if (sprite(kBox) != "DonateBox[Open]") throw std::runtime_error("the box did not open");
    }

    // From play at the coin box's wall: the box opened and the winning tap; returns its frame.
    std::uint64_t win() {
        openCoinBox();
        return tap(kBox);
    }

    // From the winning tap: waits for the ending clip to start.
    void waitForEnding() {
        if (!runUntil([&] { return active(kVideoCanvas) && player().isPlaying(); }, 400))
            throw std::runtime_error("the ending clip did not start");
    }

    // From the ending clip: waits until the title screen shows again, the video canvas gone.
    void waitForTitle() {
        if (!runUntil([&] { return active(kStartCanvas) && !active(kVideoCanvas); }, 1200))
            throw std::runtime_error("the title did not come back");
    }

    // Title to title: play entered, won, the ending clip skipped, the title shown again.
    void winAndReturnToTitle() {
        enterPlay();
        win();
        waitForEnding();
        tap(kSkip);
        waitForTitle();
    }
};

}  // namespace story_test
