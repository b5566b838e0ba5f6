// Replay input scripts (see replay_input.h).
#include "platform/common/replay_input.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string_view>
#include <stdexcept>

#include "platform/common/program.h"

namespace platform {

using engine::Engine;
using engine::TouchEventKind;

// A bad line does not stop the reading: its problem is noted and the next line is tried. The
// caller gets either the whole script, sorted by frame, or an exception, so a script with one bad
// line yields no commands at all.
std::vector<InputCommand> parseInput(std::istream& in, const std::string& name) {
    std::vector<InputCommand> cmds;
    std::string line;
    // Kept to the first kMaxProblems lines' messages, the rest counted.
    ProblemList problems;
    // The words of the line, as views into it: a line costs no allocation of its own.
    std::vector<std::string_view> w;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Done before the words are split, since the mark would otherwise stick to the frame
        // number and make parseNumber refuse the line.
        if (number == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
        // The cut is made at the first # wherever it stands, even inside a word, so a tap target
        // cannot contain one. Lines left blank are skipped but still counted, which keeps the
        // numbers in messages right.
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        w.clear();
        for (std::size_t i = 0; i < line.size();) {
            // The cast matters: isspace is undefined for a negative char, which bytes of UTF-8
            // names can be. A carriage return counts as space, so files with Windows line ends
            // parse the same.
            auto space = [&](std::size_t k) { return std::isspace(static_cast<unsigned char>(line[k])) != 0; };
            while (i < line.size() && space(i)) ++i;
            std::size_t start = i;
            while (i < line.size() && !space(i)) ++i;
            // The views point into `line` and die with the next getline, so whatever a command
            // keeps must be copied out of them. Spaces at the end of a line leave i equal to start
            // and add no word.
            if (i > start) w.emplace_back(line.data() + start, i - start);
        }
        if (w.empty()) continue;
        InputCommand c;
        c.line = number;
        // The line's problem, or "" when it is good.
        auto read = [&]() -> std::string {
            if (!parseNumber(w[0], c.frame) || c.frame < 1 || c.frame > kMaxFrame)
                return "expected a frame number from 1 to " + std::to_string(kMaxFrame) + ", got \"" + std::string(w[0]) + "\"";
            if (w.size() < 2) return "expected down, move, up, cancel or tap after the frame";
            const std::string verb(w[1]);
            // Reads w[2] without checking that it is there, so each caller tests the word count
            // first.
            auto id = [&]() {
                return parseNumber(w[2], c.id) && c.id >= 0 && c.id <= kMaxTouchId;
            };
            auto point = [&]() -> std::string {
                if (w.size() != 5) return verb + " takes ID X Y";
                if (!id()) return "touch id must be a whole number from 0 to " + std::to_string(kMaxTouchId);
                if (!parseFloat(w[3], c.x) || !parseFloat(w[4], c.y)) return "X and Y must be numbers (screen pixels, in decimal: 540, -12.5, 1e3)";
                return "";
            };
            if (verb == "down") { c.kind = InputCommand::Kind::Down; return point(); }
            if (verb == "move") { c.kind = InputCommand::Kind::Move; return point(); }
            if (verb == "up") { c.kind = InputCommand::Kind::Up; return point(); }
            if (verb == "cancel") {
                c.kind = InputCommand::Kind::Cancel;
                if (w.size() != 3 || !id()) return "cancel takes ID, a whole number from 0 to " + std::to_string(kMaxTouchId);
                return "";
            }
            if (verb == "tap") {
                c.kind = InputCommand::Kind::Tap;
                if (w.size() != 3) return "tap takes one TARGET: X,Y or an object path";
                const std::string_view t = w[2];
                // A comma alone decides the form: "540,960" gives x 540 and y 960, while "A,B" is
                // refused rather than looked up as a path. For a point, target stays empty, and
                // that is how later code tells the two apart.
                std::size_t comma = t.find(',');
                if (comma == std::string_view::npos) {
                    c.target = std::string(t);
                } else if (!parseFloat(t.substr(0, comma), c.x) || !parseFloat(t.substr(comma + 1), c.y)) {
                    return "tap target \"" + std::string(t) + "\" is neither X,Y (decimal numbers) nor an object path";
                }
                return "";
            }
            return "unknown input \"" + verb + "\" (down, move, up, cancel, tap)";
        };
        if (std::string problem = read(); !problem.empty())
            problems.add(name + ":" + std::to_string(number) + ": " + problem);
        else
            cmds.push_back(c);
    }
    // A failed read ends the loop just as the end of the file does; without this test a script cut
    // short would pass as complete.
    if (in.bad()) problems.add(name + ": the input could not be read to its end");
    if (!problems.empty()) {
        std::string all;
        for (const std::string& p : problems.lines()) all += (all.empty() ? "" : "\n") + p;
        throw std::runtime_error(all);
    }
    // Feeding stops at the first command not yet due, so the order by frame is required. The sort
    // must be stable so that a down and an up written for the same frame keep their order.
    std::stable_sort(cmds.begin(), cmds.end(), [](const InputCommand& a, const InputCommand& b) { return a.frame < b.frame; });
    return cmds;
}

namespace {

// The objects a tap target names: the object at that full path ("/A/B"), or every object
// whose path ends in "/" + target.
std::vector<engine::SceneObject*> targetObjects(const engine::Scene& scene, const std::string& target) {
    std::vector<engine::SceneObject*> found;
    if (target.starts_with("/")) {
        if (engine::SceneObject* o = scene.findPath(target)) found.push_back(o);
        return found;
    }
    // The leading slash makes the match start at a whole name: "Button" fits "/Canvas/Button" but
    // not "/Canvas/StartButton".
    std::string suffix = "/" + target;
    for (engine::SceneObject* o : scene.objects())
        if (o->path().ends_with(suffix)) found.push_back(o);
    return found;
}

std::string targetProblem(const std::vector<engine::SceneObject*>& found, const std::string& target) {
    if (found.empty()) return "no object path " + std::string(target.starts_with("/") ? "is" : "ends in") + " \"" + target + "\"";
    if (found.size() == 1) return "";
    std::string names;
    for (auto* o : found) names += " " + o->path();
    return "\"" + target + "\" names several objects:" + names;
}

}  // namespace

std::vector<std::string> checkTapTargets(const std::vector<InputCommand>& commands, const std::string& sourceName,
                                         const engine::Scene& scene) {
    ProblemList problems;
    for (const InputCommand& c : commands) {
        if (c.kind != InputCommand::Kind::Tap || c.target.empty()) continue;
        if (std::string p = targetProblem(targetObjects(scene, c.target), c.target); !p.empty())
            problems.add(sourceName + ":" + std::to_string(c.line) + ": tap: " + p);
    }
    return problems.lines();
}

// Looks the target up again at the moment of the tap, because scripts may have changed the scene
// since checkTapTargets ran.
engine::Vec3 resolveTarget(const engine::Scene& scene, const std::string& target) {
    std::vector<engine::SceneObject*> found = targetObjects(scene, target);
    if (std::string p = targetProblem(found, target); !p.empty()) throw std::runtime_error(p);
    const engine::SceneObject& o = *found[0];
    if (!o.activeInHierarchy()) throw std::runtime_error(o.path() + " is not active");
    auto p = scene.tapPoint(o);
    if (!p) throw std::runtime_error(o.path() + " is not on screen (no collider or UI rect in view)");
    return *p;
}

InputPlayer::InputPlayer(std::vector<InputCommand> commands, std::string sourceName)
    : commands_(std::move(commands)), sourceName_(std::move(sourceName)) {
    // With finger ids 0 and 3 in the script, taps start at 4; with taps alone they start at 0.
    for (const InputCommand& c : commands_)
        if (c.kind != InputCommand::Kind::Tap) firstTapId_ = std::max(firstTapId_, c.id + 1);
    nextTapId_ = firstTapId_;
}

// A tap at frame 10 counts as 11. The replay has to last that long, or the tap's up half would
// never be fed.
std::uint64_t InputPlayer::lastFrame() const {
    std::uint64_t last = 0;
    for (const InputCommand& c : commands_)
        last = std::max(last, c.frame + (c.kind == InputCommand::Kind::Tap ? 1 : 0));
    return last;
}

// Keeps the point's relative place in the view. If the source view starts at 0 and is 1000 wide,
// and the target view starts at 100 and is 500 wide, x 250 becomes 100 + 250 * 500 / 1000 = 225.
// Points outside the source view land outside the target view too.
engine::Vec3 mapScreenPoint(float fromWidth, float fromHeight, const engine::Viewport& to, float x, float y) {
    engine::Viewport from = engine::Viewport::forScreen(fromWidth, fromHeight);
    return {to.x + (x - from.x) * to.width / from.width, to.y + (y - from.y) * to.height / from.height, 0};
}

engine::Vec3 InputPlayer::mapPoint(const Engine& engine, float x, float y) const {
    if (inputWidth_ <= 0 || inputHeight_ <= 0) return {x, y, 0};
    return mapScreenPoint(inputWidth_, inputHeight_, engine.host().viewport, x, y);
}

// Must run before the engine's frame, as the events are meant for the frame after the last one
// run. The order inside matters: ids are freed first, then old taps lift, then new commands go
// down.
void InputPlayer::feed(Engine& engine) {
    std::uint64_t frame = engine.host().frame + 1;
    // Tap ids lifted in the frame before are free from this one on.
    for (int id : liftedBefore_) freeTapIds_.insert(id);
    liftedBefore_.clear();
    // A touch lifting in this frame keeps its id until the next one. The up halves are due
    // in the order they were made (commands come sorted by frame, each up one frame later).
    while (!delayed_.empty() && delayed_.front().frame <= frame) {
        engine.input().push(delayed_.front().event);
        liftedBefore_.push_back(delayed_.front().event.id);
        delayed_.pop_front();
    }
    while (next_ < commands_.size() && commands_[next_].frame <= frame) {
        // The index moves on before the command is handled, so one that throws is not tried again.
        const InputCommand& c = commands_[next_++];
        switch (c.kind) {
        case InputCommand::Kind::Down: {
            engine::Vec3 p = mapPoint(engine, c.x, c.y);
            engine.input().push({TouchEventKind::Down, c.id, p.x, p.y});
            break;
        }
        case InputCommand::Kind::Move: {
            engine::Vec3 p = mapPoint(engine, c.x, c.y);
            engine.input().push({TouchEventKind::Move, c.id, p.x, p.y});
            break;
        }
        case InputCommand::Kind::Up: {
            engine::Vec3 p = mapPoint(engine, c.x, c.y);
            engine.input().push({TouchEventKind::Up, c.id, p.x, p.y});
            break;
        }
        case InputCommand::Kind::Cancel:
            engine.input().push({TouchEventKind::Cancel, c.id});
            break;
        case InputCommand::Kind::Tap: {
            engine::Vec3 p = mapPoint(engine, c.x, c.y);
            if (!c.target.empty()) {
                try {
                    // The resolved point replaces the mapped one and is not passed through
                    // mapPoint.
                    p = resolveTarget(engine.scene(), c.target);
                } catch (const std::runtime_error& e) {
                    throw std::runtime_error(sourceName_ + ":" + std::to_string(c.line) + ": tap: " + e.what());
                }
            }
            // The lowest tap id neither down nor lifted in this frame.
            int id = nextTapId_;
            // For taps at frames 1, 2 and 3 with no fingers, the ids are 0, 1, 0: at frame 2 id 0
            // is only just lifting, and at frame 3 it is free again.
            if (!freeTapIds_.empty()) {
                id = *freeTapIds_.begin();
                freeTapIds_.erase(freeTapIds_.begin());
            } else {
                ++nextTapId_;
            }
            engine.input().push({TouchEventKind::Down, id, p.x, p.y});
            // The up reuses the point of the down, so an object that moves in between does not
            // shift the release.
            delayed_.push_back({c.frame + 1, {TouchEventKind::Up, id, p.x, p.y}});
            break;
        }
        }
    }
}

}  // namespace platform
