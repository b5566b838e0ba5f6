// The autoplayer: a goal-directed player that reads the game's state from the engine's
// dump, decides the next tap towards the win and makes it through a real touch at a
// screen point, re-planning from the state after every action. Every action is recorded
// as replay-runner input lines, so that replaying them from a fresh engine repeats the
// run exactly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/engine.h"
#include "game/hints/game_state.h"

namespace autoplay {

using Json = engine::Json;

using Point = game::ScreenPoint;
// The game's state as one dump, indexed by object path.
using State = game::GameState;

class AutoPlayer {
public:
    struct Options {
        bool skipVideos = false;
        int maxActions = 1500;
        int settleMin = 3;       // frames after a tap's lift before the next decision, at least
        int settleCap = 600;     // frames to wait for the game to come to rest, at most
        int phaseCap = 1800;     // frames to wait for a clip or a hand-over, at most
        int sameTapLimit = 8;    // the same tap for the same goal this many times in a row: stuck
        int progressLimit = 90;  // actions without any change of the puzzle state: stuck
        // Plays only what the menu's hints say: for each goal it asks for hints until the
        // answer (stage 3) shows, then taps what the answer names (and what it takes to
        // reach it: turns, close-ups, the item to use); it puts nothing away on its own.
        bool followHints = false;
    };

    enum class Status { Playing, Won, GaveUp };

    // The engine must hold the loaded scene; frames run at the replay runner's 1/60 s.
    explicit AutoPlayer(engine::Engine& engine);
    AutoPlayer(engine::Engine& engine, Options options);

    // Plays from wherever the game stands until the win and the reload after it, or
    // until it gives up.
    Status play();
    // One decision and its action.
    Status step();
    // Plays until the room is in play and at rest (from the title or a clip).
    Status enterPlay();

    Status status() const { return status_; }
    // Why it gave up: the goal, what blocked it, and the state.
    const std::string& message() const { return message_; }

    // ---- actions, each recorded ----
    // A tap at a screen point: down, one frame, up, then frames until the game is quiet.
    void tap(Point p);
    // A tap followed by exactly `frames` frames, quiet or not.
    void tapThen(Point p, int frames);
    // A finger that goes down at `from`, slides to `to` over `slideFrames` frames and lifts
    // there, then `frames` frames more.
    void slide(Point from, Point to, int slideFrames, int frames);
    void wait(int frames);

    // The input lines played so far (replay-runner syntax, frames absolute).
    const std::vector<std::string>& lines() const { return lines_; }
    int taps() const { return taps_; }
    int actions() const { return actions_; }
    std::uint64_t frame() const;

    // The state as of the latest refresh, and a fresh one.
    const State& state() const { return state_; }
    const State& refresh();

    // The game at rest: no turn, no walk, no fade, no touch blocker in play.
    bool quiet() const;
    bool inPlay() const;  // no title, clip, ending or menu

    // ---- geometry, for the player and for tests ----
    // The object a touch at p would reach in the room (null: nothing).
    engine::SceneObject* rayHit(Point p) const;
    // The UI element taking a touch at p (null: none).
    engine::SceneObject* uiAt(Point p) const;
    // Points inside the object's collider, as seen on screen, the centre first.
    std::vector<Point> colliderPoints(const engine::SceneObject& o) const;
    // Points inside a UI element's rectangle, the centre first.
    std::vector<Point> rectPoints(const engine::SceneObject& o) const;

private:
    struct Action;
    struct Target;

    Action decide();
    Action playGoal();
    Action followHint();
    Action reach(const Target& t, int depth = 0);
    Action tapObject(const std::string& path, const std::string& goal, int depth = 0);
    Action pressButton(const std::string& path, const std::string& goal);
    Action giveUp(const std::string& goal, const std::string& why) const;
    // Whether a touch can reach the object or one of its children anywhere on screen.
    bool inSight(const std::string& path) const;
    std::optional<std::string> removerOf(const engine::SceneObject& cover, const engine::SceneObject& target) const;
    void perform(const Action& a);

    void runFrame();
    void settle();
    std::string phase() const;
    void waitPhase();
    std::string progressKey() const;
    std::string describeState() const;

    engine::Engine& engine_;
    Options options_;
    State state_;
    std::vector<std::string> lines_;
    Status status_ = Status::Playing;
    std::string message_;
    int taps_ = 0;
    int actions_ = 0;
    bool startedAfterWin_ = false;
    bool reviewRead_ = false;
    bool settleFailed_ = false;
    std::string settleProblem_;
    std::string lastTapKey_;
    int sameTapCount_ = 0;
    std::string lastProgress_;
    int sinceProgress_ = 0;
};

}  // namespace autoplay
