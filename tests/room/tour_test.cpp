// The room tour (tests/room/tour.txt) through the replay runner: every close-up view
// opened and returned, four left turns; the trace and the dumps show what happened.
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/core/fixture.h"
#include "tests/room/room_fixture.h"
#include "tests/support/paths.h"
#include "tests/support/replay_run.h"
#include "tests/support/vec.h"

namespace room_test {
namespace {

const std::string kTour = testsupport::testFile("room/tour.txt");

using testsupport::dumpedObject;
using testsupport::Replay;
using testsupport::vec3;

// Runs the tour once from its start and hands back the trace, plus a dump for the frames in
// `dumpAt`; an empty list asks for the trace alone. Each test makes its own run, so neither
// depends on the other's result.
Replay runTour(const std::vector<std::uint64_t>& dumpAt) {
    // The tour starts in play, on a scene without the title screen and story clip.
    std::vector<std::string> args = testsupport::dumpsAt(dumpAt);
    args.insert(args.begin(), {"--scene", core_test::playRoomFile()});
    Replay r = testsupport::replay(kTour, args);
    // A failed run is reported here with its error output, but the check is not fatal: the caller
    // still gets the Replay and goes on to its own checks.
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
}

TEST(RoomTour, TraceShowsTheClicksAndCommentsInOrder) {
    const Replay r = runTour({});
    // The whole list is compared, so one extra click or comment fails as surely as a missing one.
    // A left turn leaves two lines in its frame, the emptied comment before the click, as at 51.
    // The returns at 21, 41, 101, 121 and 221 have no line here, so closing a view must neither
    // click nor change the comment.
    EXPECT_EQ(r.trace.linesOf({"sound", "comment"}), (std::vector<std::string>{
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
    // Taps on room objects and view controls are traced as "message", those on the turning button
    // as "press"; both kinds are needed to get the full tour in order. The filter keeps only the
    // releases.
    for (const std::string& l : r.trace.linesOf({"message", "press"}))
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
    // The frames are those in which the opening taps are released, so a view has to be in place in
    // that very frame: 11 is both the Keyholder's OnTouchUp and the dump that must show its view.
    const std::vector<Open> opens{{11, "/CloseUps/KeyholderView", {-3.103f, 5.33f, 0}},
                                  {31, "/CloseUps/PWBoxView", {-3.11f, 5.33f, 0}},
                                  {91, "/CloseUps/PwlockView", {-0.02f, 5.06f, -3.42f}},
                                  {111, "/CloseUps/PlantView", {0.04f, 5.19f, -3.33f}},
                                  {211, "/CloseUps/DonateBoxView", {-0.02f, 5.57f, 4.59f}}};
    // Yaw by frame, a left turn taking off 90 degrees. Frame 45 comes before the first turn and
    // shows the starting wall, 270; the turn pressed at 51 must read 180 by 85, and the last,
    // pressed at 231, goes from 0 round to 270 by 265. The frames after turns lie 34 past the
    // press, and those with a tap still to come lie 6 before it.
    const std::map<std::uint64_t, float> walls{{45, 270}, {85, 180}, {165, 90}, {205, 0}, {265, 270}};
    std::vector<std::uint64_t> dumpAt;
    for (const Open& o : opens) dumpAt.push_back(o.frame);
    for (const auto& [frame, yaw] : walls) dumpAt.push_back(frame);
    const Replay r = runTour(dumpAt);
    // Fatal, because the loops below read a dump for each requested frame. The ten frames are all
    // different, so the counts must match.
    ASSERT_EQ(r.dumps.size(), dumpAt.size());

    for (const Open& o : opens) {
        const nlohmann::json& view = dumpedObject(r.dumpAt(o.frame), o.view);
        EXPECT_TRUE(isAt(vec3(view["position"]), o.at)) << o.view;
        EXPECT_TRUE(view.contains("screen")) << o.view << " is not on screen";
    }
    for (const auto& [frame, yaw] : walls) {
        const nlohmann::json& dump = r.dumpAt(frame);
        // Compared exactly, so a turn has to end on the wall's own angle and not merely close to
        // it.
        EXPECT_EQ(dumpedObject(dump, kRig)["euler"][1].get<float>(), yaw) << "frame " << frame;
        EXPECT_FALSE(dumpedObject(dump, kRig)["scripts"]["CamObj"]["isMoveLeft"].get<bool>());
        // All five views are checked at each wall, including those not opened yet, so a view left
        // open or moved by another's tap is caught.
        for (const Open& o : opens)
            EXPECT_TRUE(isAt(vec3(dumpedObject(dump, o.view)["position"]), game::kParking)) << o.view << " at frame " << frame;
    }
}

}  // namespace
}  // namespace room_test
