// The puzzle chain on the bundled room: assets/scene/puzzles.txt played through the replay
// runner from a fresh scene to the open wall door, then on into the inner room; and the
// item bar's strip, which no room or close-up collider may cover at any wall.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/core/parking_and_fades.h"
#include "platform/headless/replay.h"
#include "tests/support/paths.h"
#include "tests/support/replay_run.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kChain = testsupport::scenePath("puzzles.txt");

using testsupport::readFile;
using testsupport::Replay;
using testsupport::replay;

std::string comment(const std::string& text) { return "comment \"" + text + "\""; }

// Each expected event must follow the one before it in the trace (other events may come
// between); reports the first that does not.
void expectInOrder(const Replay& run, const std::vector<std::string>& expected) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        while (at < run.events.size() && run.events[at] != expected[i]) ++at;
        if (at == run.events.size()) {
            ADD_FAILURE() << "step " << i << " \"" << expected[i] << "\" does not follow step " << i - 1 << " \""
                          << (i ? expected[i - 1] : "") << "\" in the trace";
            return;
        }
        ++at;
    }
}

// Where close-ups and finds wait, as a dump writes it.
const nlohmann::json kParked = {game::kParking.x, game::kParking.y, game::kParking.z};

using testsupport::dumpedObject;

std::uint64_t lastFrameOf(const std::string& script) {
    std::uint64_t last = 0;
    std::istringstream in(script);
    for (std::string l; std::getline(in, l);) {
        std::istringstream words(l.substr(0, l.find('#')));
        std::uint64_t f;
        if (words >> f) last = std::max(last, f);
    }
    return last;
}

// Touches (down, then cancel: no slot gets selected, no button pressed) over the bottom
// 200 reference pixels of the screen; returns the frames they span.
std::pair<std::uint64_t, std::uint64_t> probeStrip(std::ostringstream& in, std::uint64_t& frame) {
    std::uint64_t first = frame;
    for (int y = 20; y <= 180; y += 40)
        for (int x = 15; x < 1080; x += 30) {
            in << frame << " down 7 " << x << ' ' << y << '\n' << frame + 1 << " cancel 7\n";
            frame += 2;
        }
    return {first, frame};
}

// Every object a probe in frames [from, to) touched.
std::set<std::string> touchedBetween(const Replay& run, std::pair<std::uint64_t, std::uint64_t> frames) {
    std::set<std::string> touched;
    for (std::size_t i = 0; i < run.events.size(); ++i) {
        const std::string& e = run.events[i];
        if (run.frames[i] < frames.first || run.frames[i] >= frames.second) continue;
        if (!e.starts_with("message ") || !e.ends_with(" OnTouchDown")) continue;
        touched.insert(e.substr(8, e.size() - 8 - std::string(" OnTouchDown").size()));
    }
    return touched;
}

std::set<std::string> allSlots() {
    std::set<std::string> s;
    for (int n = 1; n <= 12; ++n) s.insert("/ItemBar/ItemsMain/" + std::string(n < 10 ? "0" : "") + std::to_string(n));
    return s;
}

TEST(PuzzleChain, PlaysFromAFreshSceneToTheOpenWallDoor) {
    std::uint64_t end = lastFrameOf(readFile(kChain)) + 10;
    Replay run = replay(kChain, {"--dump-at", std::to_string(end)});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const std::string getitem = "sound getitem", unlockfinal = "sound unlockfinal";
    expectInOrder(run, {
        "sprite /CloseUps/KeyholderView/key3 Keyholder[Hook_Empty]", getitem,  // the square key
        "sprite /Room/Keyholder/hook3 Keyholder[Hook_Empty]",
        "sprite /Room/Shelf/door3 Wooden_Shelf[Door03_Close(Unlock)]", unlockfinal,
        "sprite /Room/Shelf/door3 Wooden_Shelf[Door03_Open]", "sound shelfdooropen",
        getitem, comment("*A torch."),
        "sprite /Inspect/Torch/torch Torch[Open]",
        getitem, comment("*A screwdriver."), "sprite /ItemBar/ItemsMain/02 Items[Slot08New]",
        "sound screw", "sound screw", "sound screw", "sound screw",
        "sprite /CloseUps/PWBoxView/skin PW_Box[NoBolt2]", comment("*?!"), "sound unlockscrew",
        "sprite /CloseUps/PWBoxView/skin PW_Box[Unlocked_Closed]", comment("*.........."),
        "sprite /CloseUps/PWBoxView/skin PW_Box[Unlocked_Open]", "sound pwboxopen",
        getitem, comment("*A circle key."),
        "sprite /Room/Shelf/door2 Wooden_Shelf[Door02_Close(Unlock)]", unlockfinal,
        getitem, comment("*A book."),
        "sprite /Room/Plant/key4 Plant[Key4_None]", getitem, comment("*A diamond key."),
        "sprite /Room/Shelf/door4 Wooden_Shelf[Door04_Close(Unlock)]", unlockfinal,
        getitem, comment("*A wire."),
        getitem, comment("*What does it mean?"),
        "sprite /Room/PoleGroup/wire Wooden_Shelf[Wire]", comment("*?!"),
        "sprite /Room/PoleGroup/box Wooden_Shelf[Box_Open]", "sound unlockbox",
        getitem, comment("*A triangle key."),
        "sprite /Room/Shelf/door1 Wooden_Shelf[Door01_Close(Unlock)]", unlockfinal,
        getitem, comment("*What does it mean?"),
        comment("*What is the password?"),
        "sprite /Room/WallDoor WallDoor[Open]", "sound UnlockDoor",
    });

    // Every giver gave once: the square key, torch, screwdriver, circle key, book, diamond
    // key, wire, second paper, triangle key and password paper.
    EXPECT_EQ(std::count(run.events.begin(), run.events.end(), getitem), 10);
    // The box opens on the last pole tap only.
    EXPECT_EQ(std::count(run.events.begin(), run.events.end(), "sound unlockbox"), 1);

    ASSERT_EQ(run.dumps.size(), 1u);
    const nlohmann::json& dump = run.dumps[0];
    // Collected in order; the wire went over the poles.
    EXPECT_EQ(dumpedObject(dump, "/ItemBar/ItemsMain")["scripts"]["ItemsMain"]["items"],
              nlohmann::json({3, 8, 9, 2, 6, 4, 11, 1, 5}));
    EXPECT_EQ(dumpedObject(dump, "/Room/WallDoor")["sprite"], "WallDoor[Open]");
    EXPECT_EQ(dumpedObject(dump, "/CloseUps/PwlockView")["position"], kParked);
    for (const char* find : {"pwpaper", "book", "flashlight", "line", "pwpaper2"})
        EXPECT_EQ(dumpedObject(dump, std::string("/Room/Shelf/") + find)["position"], kParked)
            << find << " is taken and stays parked";
}

TEST(PuzzleChain, WalksIntoTheInnerRoomWhereTheHandGivesTheWeirdKey) {
    std::string chain = readFile(kChain);
    std::uint64_t frame = lastFrameOf(chain) + 10;
    std::ostringstream in;
    in << chain << frame << " tap Room/WallDoor\n";
    frame += 60;  // the walk through the door
    auto probe = probeStrip(in, frame);
    std::uint64_t handTap = frame + 10;
    in << handTap << " tap InnerRoom/Hand\n" << handTap + 10 << " tap WeirdKey/Return\n";
    in << handTap + 20 << " tap InnerRoom/Hand\n";
    const testsupport::TempDir dir;

    Replay run = replay(dir.write("input.txt", in.str()), {"--dump-at", std::to_string(handTap + 40)});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dumpedObject(run.dumps.at(0), "/ItemBar/ItemsMain")["scripts"]["ItemsMain"]["items"].back(), 10);
    EXPECT_EQ(touchedBetween(run, probe), allSlots()) << "the item bar is covered in the inner room";
    std::vector<std::string> afterHand;
    for (std::size_t i = 0; i < run.events.size(); ++i)
        if (run.frames[i] > handTap && !run.events[i].starts_with("message ")) afterHand.push_back(run.events[i]);
    // A second tap on the empty hand gives nothing.
    EXPECT_EQ(afterHand, (std::vector<std::string>{"sprite /Room/InnerRoom/Hand Hand[Empty]", "sound getitem",
                                                   comment("*A weird key."),
                                                   "sprite /ItemBar/ItemsMain/10 Items[Slot10]"}));
}

// At each wall, with each close-up view open and with an item in inspection, only the
// slots take touches in the bottom strip, and all twelve of them do.
TEST(PuzzleChain, OnlyTheSlotsTakeTouchesInTheItemBarStrip) {
    struct Stage {
        const char* name;
        std::vector<const char*> taps;  // bring the stage about; none: the wall as turned to
        const char* back;               // puts it away again
    };
    const Stage inspection{"square key shown", {"ItemBar/ItemsMain/01", "ItemBar/ItemsMain/01"}, "SquareKey/Return"};
    const std::vector<std::vector<Stage>> walls = {
        {{"-x wall", {}, nullptr},
         {"keyholder", {"Room/Keyholder"}, nullptr},
         {"keyholder emptied", {"KeyholderView/key3"}, "KeyholderView/Return"},
         {"password box", {"Room/PWBox"}, "PWBoxView/Return"},
         inspection},
        {{"+z wall", {}, nullptr}, {"coin box", {"Room/Donatebox"}, "DonateBoxView/Return"}, inspection},
        {{"+x wall", {}, nullptr}, inspection},
        {{"-z wall", {}, nullptr},
         {"code lock", {"Room/Pwlock"}, "PwlockView/Return"},
         {"plant", {"Room/Plant"}, "PlantView/Return"},
         inspection},
    };
    std::ostringstream in;
    // From the title into play, back at the -x wall (as in the chain's own opening lines).
    in << "5 tap StartCanvas/StartButton\n140 tap VideoCanvas/Skip\n180 tap HUD/Left\n";
    std::uint64_t frame = 230;
    std::vector<std::pair<std::string, std::pair<std::uint64_t, std::uint64_t>>> probes;
    for (std::size_t w = 0; w < walls.size(); ++w) {
        if (w > 0) {
            in << frame << " tap HUD/Right\n";
            frame += 40;
        }
        for (const Stage& s : walls[w]) {
            for (const char* t : s.taps) {
                in << frame << " tap " << t << '\n';
                frame += 10;
            }
            probes.emplace_back(std::string(s.name) + " (wall " + std::to_string(w) + ")", probeStrip(in, frame));
            if (s.back) in << frame << " tap " << s.back << '\n';
            frame += 10;
        }
    }
    const testsupport::TempDir dir;
    Replay run = replay(dir.write("input.txt", in.str()));
    ASSERT_EQ(run.status, 0) << run.err;
    for (const auto& [name, frames] : probes) EXPECT_EQ(touchedBetween(run, frames), allSlots()) << name;
}

}  // namespace
