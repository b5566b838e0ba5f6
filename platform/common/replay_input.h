// Replay input scripts, shared by every backend: parsing, and feeding their touches into
// the engine frame by frame.
//
// Input lines (frames from 1; `#` starts a comment):
//   F down ID X Y | F move ID X Y | F up ID X Y | F cancel ID | F tap TARGET
// TARGET is X,Y in screen pixels (origin bottom-left), an object path suffix naming exactly
// one object, or a full path from the root ("/StartCanvas/StartButton"). A tap is down at F
// and up at F+1.
#pragma once

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace platform {

// Frame numbers of input scripts and runs, and touch ids, stay within these: far beyond
// any real game (a billion frames is over six months at 60 a second), and far from what
// the types hold, so that F+1 and the frames after the input never wrap.
inline constexpr std::uint64_t kMaxFrame = 1000000000;
inline constexpr int kMaxTouchId = 1000000;

struct InputCommand {
    enum class Kind { Down, Move, Up, Cancel, Tap };
    std::uint64_t frame = 1;
    Kind kind = Kind::Down;
    int id = 0;
    float x = 0, y = 0;
    std::string target;  // tap: an object path suffix, or empty with x, y set
    int line = 0;        // in the input file, for messages
};

// Parses an input script; throws std::runtime_error with every bad line's "NAME:LINE:
// message", one a line (the first kMaxProblems, then "... and N more problems").
std::vector<InputCommand> parseInput(std::istream& in, const std::string& name);

// The problems of tap targets that name no object of the scene, or several ("NAME:LINE:
// tap: ..."): found before anything runs. Whether the object is active and on screen is
// known only at the tap's frame. At most kMaxProblems of them, then "... and N more problems".
std::vector<std::string> checkTapTargets(const std::vector<InputCommand>& commands, const std::string& sourceName,
                                         const engine::Scene& scene);

// Feeds input commands into an engine frame by frame; resolves tap targets at the frame
// they are due. Throws std::runtime_error for a target that names no object, or several.
class InputPlayer {
public:
    InputPlayer(std::vector<InputCommand> commands, std::string sourceName);
    // Pushes the events due at the engine's next frame.
    void feed(engine::Engine& engine);
    // X,Y points of the input were written for a screen of this size (the runner's
    // default 1080x1920); they are mapped onto the engine's own screen, view to view.
    void setInputScreen(float width, float height) {
        inputWidth_ = width;
        inputHeight_ = height;
    }
    // The last frame any command touches (a tap's up half included); 0 without commands.
    std::uint64_t lastFrame() const;

private:
    std::vector<InputCommand> commands_;
    std::string sourceName_;
    std::size_t next_ = 0;
    struct Pending {
        std::uint64_t frame;
        engine::TouchEvent event;
    };
    std::deque<Pending> delayed_;  // the up halves of taps, due in this order
    // Taps use their own touch ids, above every id the script's fingers use, so that a
    // tap never merges with a finger or waits behind one; each takes the lowest such id
    // that no tap holds and that was not lifted in the same frame. Ids from firstTapId_
    // up to nextTapId_ have been used: those free again are in freeTapIds_, those lifted
    // in the last frame fed in liftedBefore_.
    int firstTapId_ = 0;
    int nextTapId_ = 0;
    std::set<int> freeTapIds_;
    std::vector<int> liftedBefore_;
    float inputWidth_ = 0, inputHeight_ = 0;  // 0: points are the engine's own pixels
    engine::Vec3 mapPoint(const engine::Engine& engine, float x, float y) const;
};

// Screen point of the object a tap target names; throws std::runtime_error.
engine::Vec3 resolveTarget(const engine::Scene& scene, const std::string& target);

// A point of one screen mapped onto another, letterboxed view to view.
engine::Vec3 mapScreenPoint(float fromWidth, float fromHeight, const engine::Viewport& to, float x, float y);

}  // namespace platform
