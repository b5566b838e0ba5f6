// The scene checker on the bundled room and on small broken variants of it, and the
// escape-room --check-scene command.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "game/register.h"
#include "game/check/check_scene.h"
#include "tests/core/fixture.h"
#include "tests/support/paths.h"

namespace {

using engine::Json;

// Wraps the edited JSON in a document named "room.json" and runs the checker on it with the game's
// own scripts. That name is where the "room.json: " at the start of the expected messages comes
// from, so changing it here breaks every test that goes through this helper.
std::vector<std::string> check(const Json& room) {
    return scenecheck::checkScene(core_test::document(room, "room.json"), game::scripts());
}

// Puts each problem on a line of its own. It serves only the failure messages, so that a failed
// expectation shows the whole list of problems rather than just a count.
std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// The scene-file object at a path such as "/Room/Plant".
Json& object(Json& room, std::string_view path) {
    // `list` is the array the next name is looked up in, and `found` is the object matched last.
    // The path needs at least one "/name" step, because with an empty path the loop never runs and
    // `found` stays null. The result refers into `room` itself, so an edit made through it changes
    // the caller's scene.
    Json* list = &room["objects"];
    Json* found = nullptr;
    while (!path.empty()) {
        // Each round takes off the leading slash and then one name. "/Room/Plant" becomes
        // "Room/Plant", giving the name "Room" and leaving "/Plant"; the next round finds no
        // further slash, takes "Plant" whole and leaves the path empty, which ends the loop.
        path.remove_prefix(1);
        std::size_t slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash);
        found = &core_test::childNamed(*list, name);
        // Goes down a level only while names remain, so the "children" entry of the object asked
        // for is left alone.
        if (!path.empty()) list = &(*found)["children"];
    }
    return *found;
}

// Gives the field values of one script on one object by reference, so that a case can repoint a
// single field by assigning to the result. The script name has to be spelled as in the scene file.
Json& fields(Json& room, std::string_view path, const char* script) { return object(room, path)["scripts"][script]; }

// The baseline for the broken variants below: as the untouched room yields no problem, whatever
// they report comes from their own edit. If this test fails, look here first, since a problem in
// the bundled room would also turn up in those cases.
TEST(CheckScene, TheBundledRoomHasNoProblem) {
    std::vector<std::string> problems = scenecheck::checkScene(core_test::roomDocument(), game::scripts());
    EXPECT_TRUE(problems.empty()) << joined(problems);
}

// One thing broken in the bundled room; every problem found is about `path` ("" for the
// scene as a whole), and one of them says `says`.
struct Broken {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    // Edits the room in place. It receives a copy made for that one test, so nothing has to be
    // restored afterwards.
    std::function<void(Json&)> breakIt;
    const char* path;
    // Looked for anywhere in a message, so a case can quote just the part that tells its problem
    // from others.
    const char* says;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it, a
// failing case would be shown as the raw bytes of the struct.
void PrintTo(const Broken& b, std::ostream* os) { *os << b.name; }

class BrokenRoom : public ::testing::TestWithParam<Broken> {};

// Applies one case's edit to a room of its own, checks the result, and then asks two things: that
// no problem is reported away from the expected object, and that at least one has the expected
// wording.
TEST_P(BrokenRoom, IsReportedAtTheObjectConcerned) {
    const Broken& b = GetParam();
    Json room = core_test::roomJson();
    b.breakIt(room);
    std::vector<std::string> problems = check(room);
    ASSERT_FALSE(problems.empty());
    // With the path "/Room/Exit" this gives "room.json: /Room/Exit: ". The closing colon keeps an
    // object whose path merely starts the same, or a child of the object, from matching. With an
    // empty path it is just "room.json: ", which leaves the object open for problems of the scene
    // as a whole.
    std::string prefix = std::string("room.json: ") + b.path + (*b.path ? ": " : "");
    bool said = false;
    // The prefix must hold for each problem, while the wording may come from any one of them,
    // since one edit can upset several checks on the same object. EXPECT rather than ASSERT lets
    // the loop go on and show all the stray problems in one run.
    for (const std::string& p : problems) {
        EXPECT_TRUE(p.starts_with(prefix)) << p;
        said = said || p.find(b.says) != std::string::npos;
    }
    EXPECT_TRUE(said) << "expected \"" << b.says << "\" in:\n" << joined(problems);
}

// The path in a case is where the checker reports, which need not be the object edited: moving one
// control can be reported at the control it now covers. The numbers in the expected texts, such as
// slot ranges and pixel sizes, follow from the bundled room's layout, so a change of layout can
// call for new ones here.
const Broken kBroken[] = {
    // Tags.
    {"DuplicatedTag", [](Json& r) { object(r, "/CloseUps/PWBoxView/noPos")["tag"] = "noPos"; },
     "/CloseUps/PWBoxView/noPos", "tag \"noPos\" is also carried by /Room/PWBox/wheelsPos"},
    {"MissingTagNoScriptLooksUp", [](Json& r) { object(r, "/HUD/Left").erase("tag"); }, "",
     "tag \"left\" is carried by no object"},
    // Touchable objects.
    {"TouchableWithoutCollider", [](Json& r) { object(r, "/Room/Exit").erase("collider"); }, "/Room/Exit",
     "handles ExitScript.OnTouchUp but has no box collider"},
    {"TouchableOutsideTheMask", [](Json& r) { object(r, "/Room/Plant")["layer"] = 3; }, "/Room/Plant",
     "handles Plant.OnTouchUp but is on layer 3; TouchManager.touchInputMask selects layers 0"},
    {"BlockerOutsideTheMask", [](Json& r) { object(r, "/CamObj/MainCamera/CamBlocker")["layer"] = 2; },
     "/CamObj/MainCamera/CamBlocker", "is the touch blocker (GameManager.CamBlocker) but is on layer 2"},
    {"BlockerTooSmall",
     [](Json& r) { object(r, "/CamObj/MainCamera/CamBlocker")["collider"]["size"] = Json::array({0.05, 0.05, 0.01}); },
     "/CamObj/MainCamera/CamBlocker", "lets touches through at the -x wall, to /Room/PWBox, /Room/Keyholder"},
    // The item bar strip.
    {"RoomColliderInTheStrip", [](Json& r) { object(r, "/Room/Donatebox")["position"] = Json::array({0, 2.45, 4.9}); },
     "/Room/Donatebox", "collider covers the item bar strip at the +z wall (slots 05-08)"},
    {"CloseUpColliderInTheStrip",
     [](Json& r) { object(r, "/CloseUps/PlantView/Return")["position"] = Json::array({0, -1.97, -0.05}); },
     "/CloseUps/PlantView/Return", "covers the item bar strip at the -z wall with /CloseUps/PlantView open (slots 05-07)"},
    {"InnerRoomColliderInTheStrip",
     [](Json& r) { object(r, "/Room/InnerRoom/Hand")["position"] = Json::array({-0.45, 3.3, -13.95}); },
     "/Room/InnerRoom/Hand", "covers the item bar strip in the inner room (slots 07-11)"},
    {"InspectionColliderInTheStrip",
     [](Json& r) { object(r, "/Inspect/Book/Return")["position"] = Json::array({0, -1.56, -0.05}); },
     "/Inspect/Book/Return", "covers the item bar strip at the +x wall with /Inspect/Book shown"},
    {"ShelfFindColliderInTheStrip",
     [](Json& r) { object(r, "/Room/Shelf/book")["collider"]["center"] = Json::array({0, -1.6, 0}); },
     "/Room/Shelf/book", "covers the item bar strip at the +x wall with /Room/Shelf/book shown (slots 06-07)"},
    {"ShownKeyColliderInTheStrip",
     [](Json& r) { object(r, "/CloseUps/PWBoxView/key2")["collider"]["center"] = Json::array({0, -1.0, 0}); },
     "/CloseUps/PWBoxView/key2",
     "at the -x wall with /CloseUps/PWBoxView open and /CloseUps/PWBoxView/key2 shown (slots 09-11)"},
    // What stands above what.
    {"InspectionControlBeneathARoomControl",
     [](Json& r) { object(r, "/Inspect/Paper")["collider"]["center"] = Json::array({0, 0, 1.2}); },
     "/Inspect/Paper", "is beneath /Room/InnerRoom/Hand in the inner room"},
    {"MenuLeavesTheTurningButtonsOpen",
     [](Json& r) {
         // Taken by reference, so the erase reaches the room's own list and not a copy. The case
         // relies on the backdrop being the menu's first child; with another order in the scene
         // file it would remove something else.
         Json& children = object(r, "/MenuCanvas")["children"];
         children.erase(children.begin());  // the backdrop
     },
     "/MenuCanvas", "it leaves 74 of 144 points of the view to what lies beneath: /HUD/Left, /HUD/Right, the room"},
    {"SlotWithoutCollider", [](Json& r) { object(r, "/ItemBar/ItemsMain/03").erase("collider"); },
     "/ItemBar/ItemsMain/03", "no touch ray through the slot reaches it in any view"},
    // Controls on the screen.
    {"ShrunkenCollider",
     [](Json& r) { object(r, "/Room/PoleGroup/pole/pole3")["collider"]["size"] = Json::array({0.12, 0.7, 0.02}); },
     "/Room/PoleGroup/pole/pole3", "takes touches over 42x243 reference pixels at the +x wall"},
    {"ControlsOverlap",
     [](Json& r) { object(r, "/CloseUps/PwlockView/no5")["position"] = Json::array({-0.2, -0.03, -0.03}); },
     "/CloseUps/PwlockView/no4",
     "overlaps /CloseUps/PwlockView/no5 on the screen at the -z wall with /CloseUps/PwlockView open"},
    {"ControlUnderTheBanner",
     [](Json& r) { object(r, "/Room/PoleGroup")["position"] = Json::array({4.85, 6.8, 0.25}); },
     "/Room/PoleGroup/wire", "overlaps the banner on the screen at the +x wall"},
    {"ArrowOverACloseUpControl",
     [](Json& r) {
         // Size and position change together to bring the arrow over a close-up control. The
         // problem is expected at that control, downLeft, and not at the arrow that was edited.
         object(r, "/HUD/Left")["rect"] = Json::array({120, 240});
         object(r, "/HUD/Left")["position"] = Json::array({-470, 100, 0});
     },
     "/CloseUps/PWBoxView/downLeft",
     "lies under the turning arrow /HUD/Left at the -x wall with /CloseUps/PWBoxView open"},
    {"CloseUpWithoutABackdrop",
     [](Json& r) {
         // Here too the backdrop has to be the first child. With it gone, the expected problem
         // belongs to the wall door in the room, which now overlaps the key in the close-up,
         // although only the close-up was edited.
         Json& children = object(r, "/CloseUps/PlantView")["children"];
         children.erase(children.begin());  // the backdrop
     },
     "/Room/WallDoor", "overlaps /CloseUps/PlantView/key4 on the screen at the -z wall with /CloseUps/PlantView open"},
    {"ArrowOverARoomControl", [](Json& r) { object(r, "/Room/Exit")["position"] = Json::array({4.9, 4.46, -1.05}); },
     "/Room/Exit", "lies under the turning arrow /HUD/Right at the +x wall"},
    // Sprites and objects two scripts share.
    {"CodeLockNotOnTheDoorsStartingSprite", [](Json& r) { fields(r, "/Room/Pwlock", "Pwlock")["locked"] = "WallDoor[Open]"; },
     "/Room/Pwlock", "Pwlock.locked: is \"WallDoor[Open]\", but the wall door /Room/WallDoor starts on \"WallDoor[Locked]\""},
    {"WireAndSecondPoleDisagree",
     [](Json& r) { fields(r, "/Room/PoleGroup/pole/pole2", "Pole")["pole2u"] = "Wooden_Shelf[Rod02_Middle]"; },
     "/Room/PoleGroup/wire", "Wire.pole2u: is \"Wooden_Shelf[Rod02_Upper]\""},
    {"PoleStartsOffItsRow", [](Json& r) { object(r, "/Room/PoleGroup/pole/pole4")["sprite"] = "Wooden_Shelf[Rod01_Bottom]"; },
     "/Room/PoleGroup/pole/pole4", "none of its Pole.pole4b/m/u sprites"},
    {"TwoMuteLabels",
     [](Json& r) { fields(r, "/MenuCanvas/Panel/MuteButton", "muteButton")["text"] = "/MenuCanvas/Panel/Close/Label"; },
     "/MenuCanvas/Panel/MuteButton", "muteButton.text: is /MenuCanvas/Panel/Close/Label"},
    {"VideoHasAnotherBlocker",
     [](Json& r) { fields(r, "/VideoCanvas/Video", "PlayVideo")["CamBlocker"] = "/CamObj/MainCamera/Location"; },
     "/VideoCanvas/Video", "PlayVideo.CamBlocker: is /CamObj/MainCamera/Location"},
    {"CoinBoxHasAnotherBlocker",
     [](Json& r) { fields(r, "/CloseUps/DonateBoxView/Box", "obj_donateBox")["CamBlocker"] = "/Room/Exit"; },
     "/CloseUps/DonateBoxView/Box", "obj_donateBox.CamBlocker: is /Room/Exit"},
    {"TitleHasAnotherStartCanvas",
     [](Json& r) { fields(r, "/StartCanvas/StartButton", "startButton")["StartCanvas"] = "/MenuCanvas"; },
     "/StartCanvas/StartButton", "startButton.StartCanvas: is /MenuCanvas"},
    {"TitleHasAnotherVideoCanvas",
     [](Json& r) { fields(r, "/StartCanvas/StartButton", "startButton")["VideoCanvas"] = "/BlackCanvas"; },
     "/StartCanvas/StartButton", "startButton.VideoCanvas: is /BlackCanvas"},
    {"DoorHasTheTurningButtonsCrossed",
     [](Json& r) { fields(r, "/Room/WallDoor", "wallDoor")["leftButton"] = "/HUD/Right"; }, "/Room/WallDoor",
     "wallDoor.leftButton: is /HUD/Right"},
    {"NoHookHoldsTheSquareKey",
     [](Json& r) {
         // The close-up's hook and its copy in the room are emptied alike. Changing just one would
         // make the pair disagree, which is a problem of its own, as the next case shows for
         // hook1.
         object(r, "/CloseUps/KeyholderView/key3")["sprite"] = "Keyholder[Hook_Empty]";
         object(r, "/Room/Keyholder/hook3")["sprite"] = "Keyholder[Hook_Empty]";
     },
     "", "no keyholder hook starts on its k3 sprite"},
    {"HookCopyShowsAnotherKey", [](Json& r) { object(r, "/Room/Keyholder/hook1")["sprite"] = "Keyholder[Hook_Key1]"; },
     "/Room/Keyholder/hook1", "the hook /CloseUps/KeyholderView/key1 it copies shows \"Keyholder[Hook_Empty]\""},
    {"WheelCopyShowsAnotherDigit", [](Json& r) { object(r, "/Room/PWBox/wheels/wheel2")["sprite"] = "PW_Box[Digit5]"; },
     "/Room/PWBox/wheels/wheel2", "the wheel /CloseUps/PWBoxView/no/no2 it copies"},
    {"PasswordBoxSkinStartsElsewhere",
     [](Json& r) { object(r, "/CloseUps/PWBoxView/skin")["sprite"] = "PW_Box[Unlocked_Closed]"; },
     "/CloseUps/PWBoxView/skin", "named \"PW_Box[Alpha]\""},
    {"NothingNamedNoBolt2",
     [](Json& r) { fields(r, "/CloseUps/PWBoxView/unlock", "Obj_PWBox_unlock")["open"] = "PW_Box[Button_Down]"; },
     "/CloseUps/PWBoxView/unlock", "Obj_PWBox_unlock.open: neither it nor the push button"},
    {"TorchStartsOpen", [](Json& r) { object(r, "/Inspect/Torch/torch")["sprite"] = "Torch[Open]"; },
     "/Inspect/Torch/torch", "obj_flashlight.flashlight: is \"Torch[Closed]\""},
    {"HandStartsEmpty", [](Json& r) { object(r, "/Room/InnerRoom/Hand")["sprite"] = "Hand[Empty]"; },
     "/Room/InnerRoom/Hand", "hand.hand1: is \"Hand[WithKey]\""},
    {"CoinBoxCopyStartsOpen", [](Json& r) { object(r, "/Room/Donatebox")["sprite"] = "DonateBox[Open]"; },
     "/Room/Donatebox", "the coin box it copies starts on \"DonateBox[Locked]\""},
    {"VideoFadesOnAnotherCanvas",
     [](Json& r) { fields(r, "/VideoCanvas/Video", "PlayVideo")["blackScreen"] = "/FadeCanvas/Black"; },
     "/VideoCanvas/Video", "PlayVideo.blackScreen: /FadeCanvas/Black does not lie on BlackCanvas /BlackCanvas"},
    {"VideoActiveFromTheStart", [](Json& r) { object(r, "/VideoCanvas")["active"] = true; }, "/VideoCanvas/Video",
     "its clip would play behind the title screen"},
    // An identity the loader checks itself comes through as the loader words it.
    {"LidAndKeyDisagree",
     [](Json& r) { fields(r, "/CloseUps/PWBoxView/key2", "key2box")["open"] = "PW_Box[Alpha]"; },
     "/CloseUps/PWBoxView/lid", "Obj_PWBox_open.open: must be the very sprite key2box takes as the open box"},
};

// Makes one test per table row, named after it, for example
// OneThingBroken/BrokenRoom.IsReportedAtTheObjectConcerned/DuplicatedTag, so a single row can be
// run with a filter.
INSTANTIATE_TEST_SUITE_P(OneThingBroken, BrokenRoom, ::testing::ValuesIn(kBroken),
                         [](const ::testing::TestParamInfo<Broken>& i) { return std::string(i.param.name); });

// An item's return control where the close-ups keep theirs: it stands on theirs with the
// item shown over the close-up (dimmed beneath the item's backdrop, still in one place;
// the keyholder's lies under the item's own collider, out of reach, and is no trouble),
// and on the inner room's way out, where it is also drawn over the close-up's; nothing else
// is found.
TEST(CheckScene, AnItemsReturnControlOnACloseUpsOwnIsFoundWithEveryViewItStandsOnIn) {
    // This is not a row of the table above because its problems are reported at several objects:
    // each names the close-up's or the inner room's control first and the moved one second.
    Json room = core_test::roomJson();
    object(room, "/Inspect/CircleKey/Return")["position"] = Json::array({0, -0.92, -0.05});
    std::vector<std::string> problems = check(room);
    const std::string tail = "/Inspect/CircleKey/Return on the screen ";
    // Bars findings about anything else: each message has to name the moved control. The loop
    // after it then requires the three expected views one by one, in whatever order they are
    // reported.
    for (const std::string& p : problems) EXPECT_NE(p.find(tail), std::string::npos) << p;
    // Three strings, each pieced together from adjacent literals; only the commas separate them.
    // They are compared with the start of a message, so further text may follow.
    for (const char* expected :
         {"room.json: /CloseUps/PWBoxView/Return: overlaps the other way back /Inspect/CircleKey/Return on the screen "
          "at the -x wall with /Inspect/CircleKey shown over /CloseUps/PWBoxView open",
          "room.json: /CloseUps/PwlockView/Return: overlaps the other way back /Inspect/CircleKey/Return on the "
          "screen at the -z wall with /Inspect/CircleKey shown over /CloseUps/PwlockView open",
          "room.json: /Room/InnerRoom/RoomBack: overlaps the other way back /Inspect/CircleKey/Return on the screen in "
          "the inner room with /Inspect/CircleKey shown"})
        EXPECT_TRUE(std::any_of(problems.begin(), problems.end(),
                                [&](const std::string& p) { return p.starts_with(expected); }))
            << expected << "\nnot in:\n" << joined(problems);
}

// Two unrelated faults are planted: a script type the game does not register, which keeps the room
// from being built, and a missing tag. Comparing the whole list fixes the order, loader's problems
// before tags, and shows that nothing else is reported for such a room.
TEST(CheckScene, ARoomThatDoesNotBuildGivesTheLoadersProblemsAndTheTagsMissing) {
    Json room = core_test::roomJson();
    object(room, "/Room/Exit")["scripts"]["Lantern"] = Json::object();
    object(room, "/HUD/Left").erase("tag");
    EXPECT_EQ(check(room), (std::vector<std::string>{"room.json: /Room/Exit: unknown script type \"Lantern\"",
                                                     "room.json: tag \"left\" is carried by no object; the game needs exactly one"}));
}

// ---- the command ----

struct CommandRun {
    // Stays -1 when the command did not exit normally, for instance when a signal ended it, so a
    // crash cannot pass for one of the expected exit codes.
    int status = -1;
    // Standard output and standard error together, as the command wrote them.
    std::string out;
};

// A file name of the running test's own, as ctest runs the tests side by side.
std::string testFile(const std::string& suffix) {
    // For PassesTheBundledRoom and "_out.txt" the file is PassesTheBundledRoom_out.txt in the
    // temporary directory. It must be called while a test runs, as GoogleTest has no current test
    // otherwise. The suite's name is not part of it, so tests using this helper need names that
    // differ across suites.
    return ::testing::TempDir() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + suffix;
}

// Runs the real program through the shell and waits for it, so the output file is complete when it
// is read back. A second call in the same test overwrites the first one's output file, but the
// earlier result keeps its own text.
CommandRun checkCommand(const std::string& scenePath) {
    std::string outPath = testFile("_out.txt");
    // All three paths are quoted so that spaces or shell characters in them do no harm. The order
    // of the redirections matters: "2>&1" has to come after ">" for the error output to land in
    // the file as well.
    std::string command = testsupport::shellQuoted(ESCAPE_ROOM_BINARY) + " --check-scene " +
                          testsupport::shellQuoted(scenePath) + " >" + testsupport::shellQuoted(outPath) + " 2>&1";
    int status = std::system(command.c_str());
    CommandRun r;
    // std::system returns a wait status and not the exit code itself; on Linux an exit code of 2
    // arrives as 512. The macros take it apart, and WEXITSTATUS has a meaning only if WIFEXITED
    // holds.
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    r.out = testsupport::readFile(outPath);
    return r;
}

// A scene file in a folder of its own named scene/, as the loader expects of a scene.
std::string writeScene(const Json& room) {
    // The test's name serves as a directory here, which keeps tests running side by side from
    // sharing a scene/ folder. The file is called room.json so that the command's messages start
    // as the expected ones do.
    std::filesystem::path dir = std::filesystem::path(testFile("")) / "scene";
    std::filesystem::create_directories(dir);
    std::filesystem::path file = dir / "room.json";
    // The stream is a temporary, closed at the end of this statement, so the text is on file
    // before the path is handed to another process. A file left by an earlier run is overwritten.
    std::ofstream(file) << room.dump();
    return file.string();
}

// The output is compared whole, so a stray warning on either stream fails the test as well.
TEST(CheckSceneCommand, PassesTheBundledRoom) {
    CommandRun r = checkCommand(testsupport::roomPath());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "scene OK\n");
}

// The edits are made to the exit first and the plant second, yet the plant is expected first: the
// order of the report does not follow the order of the edits. The exact comparison also pins the
// count on the last line.
TEST(CheckSceneCommand, ListsEveryProblemThenTheirCountAndFails) {
    Json room = core_test::roomJson();
    object(room, "/Room/Exit").erase("collider");
    object(room, "/Room/Plant")["layer"] = 3;
    CommandRun r = checkCommand(writeScene(room));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out,
              "room.json: /Room/Plant: handles Plant.OnTouchUp but is on layer 3; TouchManager.touchInputMask selects layers 0\n"
              "room.json: /Room/Exit: handles ExitScript.OnTouchUp but has no box collider; no touch ray can hit it\n"
              "2 problems\n");
}

// Covers two ways of failing before any check of the scene can run: text that is not JSON, and a
// file that is not there. Both give the same exit code as a scene with problems, so the messages
// tell them apart.
TEST(CheckSceneCommand, FailsOnAFileThatDoesNotLoad) {
    // The empty object only serves to set up the folder and obtain the path. The next line
    // replaces the file's content with JSON that breaks off inside an array.
    std::string path = writeScene(Json::object());
    std::ofstream(path) << "{\"objects\": [";
    CommandRun r = checkCommand(path);
    EXPECT_EQ(r.status, 2);
    // The line is certain, as the text has just one, while the column is left out of the
    // comparison.
    EXPECT_NE(r.out.find("room.json: line 1, column"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("malformed JSON"), std::string::npos) << r.out;
    // One problem is counted in the singular, unlike the "2 problems" of the test above.
    EXPECT_TRUE(r.out.ends_with("1 problem\n")) << r.out;

    // Only room.json was written to this test's folder, so the name with the suffix added leads to
    // no file.
    r = checkCommand(path + ".missing");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("cannot read the scene file"), std::string::npos) << r.out;
}

}  // namespace
