// Title, story and ending behaviour tests: the real game scripts on the bundled room (or a
// small variant of it), a recorded trace, fingers that tap room objects and UI buttons
// where a player would, and the roads that take a game from the title into play and on
// to the ending.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/scene_file.h"
#include "game/frame/game_manager.h"
#include "game/frame/staging.h"
#include "game/inventory/item_bar.h"
#include "game/register.h"
#include "game/room/wall_turning.h"
#include "game/story/title.h"
#include "game/story/video.h"
#include "tests/frame/fixture.h"
#include "tests/support/scene_access.h"
#include "tests/support/trace.h"
#include "tests/support/vec.h"

namespace story_test {

using testsupport::Lines;

inline constexpr const char* kStartCanvas = "/StartCanvas";
inline constexpr const char* kBackground = "/StartCanvas/Background";
inline constexpr const char* kTitle = "/StartCanvas/TitleText";
inline constexpr const char* kStart = "/StartCanvas/StartButton";
inline constexpr const char* kVideoCanvas = "/VideoCanvas";
inline constexpr const char* kVideo = "/VideoCanvas/Video";
inline constexpr const char* kSkip = "/VideoCanvas/Skip";
inline constexpr const char* kBlackCanvas = "/BlackCanvas";
inline constexpr const char* kBlackScreen = "/BlackCanvas/BlackScreen";
inline constexpr const char* kBlocker = frame_test::kBlocker;
inline constexpr const char* kRig = "/CamObj";
inline constexpr const char* kLeft = "/HUD/Left";
inline constexpr const char* kRight = "/HUD/Right";
inline constexpr const char* kMenuButton = "/HUD/MenuButton";
inline constexpr const char* kMenuCanvas = "/MenuCanvas";
inline constexpr const char* kClose = "/MenuCanvas/Panel/Close";
inline constexpr const char* kMute = "/MenuCanvas/Panel/MuteButton";
inline constexpr const char* kMuteLabel = "/MenuCanvas/Panel/MuteButton/Label";
inline constexpr const char* kPrivacy = "/MenuCanvas/Panel/Privacy";
inline constexpr const char* kOtherGames = "/MenuCanvas/Panel/OtherGames";
inline constexpr const char* kBar = "/ItemBar/ItemsMain";
inline constexpr const char* kHighlight = "/ItemBar/itemPress";
inline constexpr const char* kBoxView = "/CloseUps/DonateBoxView";
inline constexpr const char* kBox = "/CloseUps/DonateBoxView/Box";
inline constexpr const char* kRoomBox = "/Room/Donatebox";
inline constexpr const char* kExit = "/Room/Exit";

inline constexpr const char* kOpening = "*Get back the golden coin.";
inline constexpr const char* kReview = "Give us a 5 stars review?";
inline constexpr const char* kSceneTitle = "Escape the Room";
inline constexpr const char* kExitRemark = "*Tavo is not leaving without the golden coin.";
// The built-in settings (engine/settings.cpp).
inline constexpr const char* kStoreUrl = "https://games.example.com/escape-room";
inline constexpr const char* kPrivacyUrl = "https://games.example.com/privacy";
inline constexpr const char* kOtherGamesUrl = "https://games.example.com/";
inline constexpr const char* kBannerUnit = "house-banner-top";

using testsupport::isNear;

// "/ItemBar/ItemsMain/01" for 1.
inline std::string slot(int n) { return std::string(kBar) + "/" + (n < 10 ? "0" : "") + std::to_string(n); }

// ---- scene variants ----

// The scene-file object at a path ("/StartCanvas/TitleText") of a scene's JSON.
inline engine::Json& objectAt(engine::Json& scene, std::string_view path) {
    engine::Json* list = &scene["objects"];
    engine::Json* found = nullptr;
    std::size_t at = 1;
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        found = &frame_test::childNamed(*list, path.substr(at, end - at));
        at = end + 1;
        if (at <= path.size()) list = &(*found)["children"];
    }
    if (!found) throw std::runtime_error("bad path " + std::string(path));
    return *found;
}

// The bundled room with the title text starting at another alpha.
inline engine::Json roomWithTitleAlpha(float alpha) {
    engine::Json room = frame_test::roomJson();
    engine::Json& text = objectAt(room, kTitle)["text"];
    engine::Json color = text["color"];
    color[3] = alpha;
    text["color"] = color;
    return room;
}

// The bundled room with a clip ("Intro" or "Ending") of another length.
inline engine::Json roomWithClipFrames(const std::string& clip, std::uint64_t frames) {
    engine::Json room = frame_test::roomJson();
    room["assets"]["videos"][clip]["frames"] = frames;
    return room;
}

inline engine::SceneDocument variant(const engine::Json& room) { return frame_test::document(room, "room.json"); }

// ---- the game ----

// One program run on one scene document; the trace is recorded from the first frame on.
class Story : public testsupport::SceneAccess<Story> {
public:
    explicit Story(engine::SceneDocument doc = frame_test::roomDocument(), float frameSeconds = 1.0f / 60.0f,
                   engine::Settings settings = {}, engine::Platform platform = {})
        : engine(game::scripts(), platform, std::move(settings)), dt(frameSeconds) {
        engine.setTrace(&trace);
        engine.load(std::move(doc));
    }

    testsupport::Trace trace;
    engine::Engine engine;
    float dt;

    void run(int frames = 1) {
        for (int i = 0; i < frames; ++i) engine.frame(dt);
    }
    // Runs frames until `done` holds, at most `limit`; whether it came to hold.
    bool runUntil(const std::function<bool()>& done, int limit = 2000) {
        for (int i = 0; i < limit && !done(); ++i) run();
        return done();
    }


    // ---- fingers ----
    void down(int id, engine::Vec3 p) { engine.input().push({engine::TouchEventKind::Down, id, p.x, p.y}); }
    void up(int id, engine::Vec3 p) { engine.input().push({engine::TouchEventKind::Up, id, p.x, p.y}); }
    // Down on the object in the next frame, up in the one after, aimed afresh for the lift
    // (the view may be turning). A UI press and a touch-up both land in frame() after it.
    std::uint64_t tap(std::string_view path, int id = 0) {
        down(id, screenOf(path));
        run();
        up(id, screenOf(path));
        run();
        return frame();
    }

    // ---- what the tests read ----
    bool active(std::string_view path) { return object(path).activeSelf(); }
    bool blockerUp() { return active(kBlocker); }
    engine::UIText& titleText() { return *object(kTitle).text(); }
    float titleAlpha() { return titleText().color().a; }
    engine::UIImage& image(std::string_view path) { return *object(path).image(); }
    engine::VideoPlayer& player() { return *object(kVideo).videoPlayer(); }
    std::string clip() { return player().clip() ? player().clip()->name : ""; }
    startButton& title() { return script<startButton>(kStart); }
    PlayVideo& video() { return script<PlayVideo>(kVideo); }
    GameManager& manager() { return script<GameManager>("/GameManager"); }
    ItemsMain& bar() { return script<ItemsMain>(kBar); }
    float yaw() { return object(kRig).eulerAngles().y; }
    bool turning() {
        auto& rig = script<::CamObj>(kRig);
        return rig.isMoveLeft || rig.isMoveRight;
    }
    std::string comment() { return scene().findWithTag("comment")->text()->text(); }
    std::string sprite(std::string_view path) {
        const engine::Sprite* s = object(path).sprite();
        return s ? s->name : "";
    }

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

    // Puts items into the list as every giver does (appended, redraw requested): winning by
    // play takes the whole puzzle chain. The redraw runs in the next frame.
    void giveForTest(std::initializer_list<int> ids) {
        for (int id : ids) bar().items.push_back(id);
        bar().renewItems = true;
        run();
    }
    void select(int n) { tap(slot(n)); }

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
