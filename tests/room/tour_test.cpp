// The room tour (tests/room/tour.txt) through the replay runner: every close-up view
// opened and returned, four left turns; the trace and the dumps show what happened.
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/headless/replay.h"
#include "tests/frame/fixture.h"
#include "tests/room/room_fixture.h"

namespace room_test {
namespace {

const std::string kTour = std::string(ESCAPE_ROOM_ASSET_DIR) + "/../tests/room/tour.txt";

struct Replay {
    std::vector<std::string> trace;
    std::map<std::uint64_t, nlohmann::json> dumps;  // by frame
};

Replay runTour(const std::vector<std::uint64_t>& dumpAt) {
    // The tour starts in play, on a scene without the title screen and story clip.
    std::vector<std::string> args{"--headless", "--scene", frame_test::playRoomFile(), "--input", kTour, "--trace", "-"};
    for (std::uint64_t f : dumpAt) {
        args.push_back("--dump-at");
        args.push_back(std::to_string(f));
    }
    std::ostringstream out, err;
    int status = headless::run(args, out, err);
    EXPECT_EQ(status, 0) << err.str();
    Replay r;
    std::istringstream in(out.str());
    for (std::string l; std::getline(in, l);) {
        if (l.starts_with("{")) {
            nlohmann::json j = nlohmann::json::parse(l);
            r.dumps[j["frame"].get<std::uint64_t>()] = j;
        } else {
            r.trace.push_back(l);
        }
    }
    return r;
}

std::vector<std::string> ofKinds(const std::vector<std::string>& trace, std::vector<std::string> kinds) {
    std::vector<std::string> out;
    for (const std::string& l : trace) {
        std::size_t a = l.find(' ');
        std::string kind = l.substr(a + 1, l.find(' ', a + 1) - a - 1);
        for (const std::string& k : kinds)
            if (kind == k) out.push_back(l);
    }
    return out;
}

const nlohmann::json& objectAt(const nlohmann::json& dump, const std::string& path) {
    for (const nlohmann::json& o : dump["objects"])
        if (o["path"] == path) return o;
    throw std::runtime_error("the dump has no " + path);
}

engine::Vec3 vec(const nlohmann::json& a) { return {a[0].get<float>(), a[1].get<float>(), a[2].get<float>()}; }

TEST(RoomTour, TraceShowsTheClicksAndCommentsInOrder) {
    const Replay r = runTour({});
    EXPECT_EQ(ofKinds(r.trace, {"sound", "comment"}), (std::vector<std::string>{
                                                          "1 comment \"*Get back the golden coin.\"",
                                                          "11 comment \"*A keyholder.\"",
                                                          "31 comment \"*How to open the box?\"",
                                                          "51 comment \"\"",
                                                          "51 sound Click",
                                                          "91 comment \"*What is the password?\"",
                                                          "111 comment \"*A plant.\"",
                                                          "131 comment \"\"",
                                                          "131 sound Click",
                                                          "171 comment \"\"",
                                                          "171 sound Click",
                                                          "211 comment \"*The golden coin!!!\"",
                                                          "231 comment \"\"",
                                                          "231 sound Click",
                                                      }));
    // Each tap reached what it aimed at, return controls included.
    std::vector<std::string> ups;
    for (const std::string& l : ofKinds(r.trace, {"message", "press"}))
        if (l.ends_with("OnTouchUp")) ups.push_back(l);
    EXPECT_EQ(ups, (std::vector<std::string>{
                       "11 message /Room/Keyholder OnTouchUp",
                       "21 message /CloseUps/KeyholderView/Return OnTouchUp",
                       "31 message /Room/PWBox OnTouchUp",
                       "41 message /CloseUps/PWBoxView/Return OnTouchUp",
                       "51 press /HUD/Left Navigate.OnTouchUp",
                       "91 message /Room/Pwlock OnTouchUp",
                       "101 message /CloseUps/PwlockView/Return OnTouchUp",
                       "111 message /Room/Plant OnTouchUp",
                       "121 message /CloseUps/PlantView/Return OnTouchUp",
                       "131 press /HUD/Left Navigate.OnTouchUp",
                       "171 press /HUD/Left Navigate.OnTouchUp",
                       "211 message /Room/Donatebox OnTouchUp",
                       "221 message /CloseUps/DonateBoxView/Return OnTouchUp",
                       "231 press /HUD/Left Navigate.OnTouchUp",
                   }));
}

TEST(RoomTour, DumpsShowEachViewOpenAndEachWallFaced) {
    struct Open {
        std::uint64_t frame;
        const char* view;
        engine::Vec3 at;
    };
    const std::vector<Open> opens{{11, "/CloseUps/KeyholderView", {-3.103f, 5.33f, 0}},
                                  {31, "/CloseUps/PWBoxView", {-3.11f, 5.33f, 0}},
                                  {91, "/CloseUps/PwlockView", {-0.02f, 5.06f, -3.42f}},
                                  {111, "/CloseUps/PlantView", {0.04f, 5.19f, -3.33f}},
                                  {211, "/CloseUps/DonateBoxView", {-0.02f, 5.57f, 4.59f}}};
    const std::map<std::uint64_t, float> walls{{45, 270}, {85, 180}, {165, 90}, {205, 0}, {265, 270}};
    std::vector<std::uint64_t> dumpAt;
    for (const Open& o : opens) dumpAt.push_back(o.frame);
    for (const auto& [frame, yaw] : walls) dumpAt.push_back(frame);
    const Replay r = runTour(dumpAt);
    ASSERT_EQ(r.dumps.size(), dumpAt.size());

    for (const Open& o : opens) {
        const nlohmann::json& view = objectAt(r.dumps.at(o.frame), o.view);
        EXPECT_TRUE(isAt(vec(view["position"]), o.at)) << o.view;
        EXPECT_TRUE(view.contains("screen")) << o.view << " is not on screen";
    }
    for (const auto& [frame, yaw] : walls) {
        const nlohmann::json& dump = r.dumps.at(frame);
        EXPECT_EQ(objectAt(dump, kRig)["euler"][1].get<float>(), yaw) << "frame " << frame;
        EXPECT_FALSE(objectAt(dump, kRig)["scripts"]["CamObj"]["isMoveLeft"].get<bool>());
        for (const Open& o : opens)
            EXPECT_TRUE(isAt(vec(objectAt(dump, o.view)["position"]), kParked)) << o.view << " at frame " << frame;
    }
}

}  // namespace
}  // namespace room_test
