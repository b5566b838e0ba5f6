// The headless backend: no window, no sound, no decoder. Sound, video, web addresses and
// scene loads reach only the trace; video players advance by their clips' metadata.
#include "platform/headless/replay.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "game/register.h"

namespace headless {

using engine::Engine;
using engine::TouchEvent;
using engine::TouchEventKind;

std::string defaultScenePath() { return std::string(ESCAPE_ROOM_ASSET_DIR) + "/scene/room.json"; }
std::string defaultSettingsPath() { return std::string(ESCAPE_ROOM_ASSET_DIR) + "/settings.txt"; }

namespace {

template <class T>
bool parseNumber(const std::string& s, T& out) {
    const char* b = s.data();
    const char* e = s.data() + s.size();
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e;
}

bool parseFloat(const std::string& s, float& out) {
    // from_chars for float is in GCC 11+; keep strtof for other toolchains' sake.
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtof(s.c_str(), &end);
    return end == s.c_str() + s.size();
}

class StreamTrace : public engine::TraceSink {
public:
    explicit StreamTrace(std::ostream& out) : out_(out) {}
    void line(const std::string& text) override { out_ << text << '\n'; }

private:
    std::ostream& out_;
};

}  // namespace

std::vector<InputCommand> parseInput(std::istream& in, const std::string& name) {
    std::vector<InputCommand> cmds;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty()) continue;
        auto fail = [&](const std::string& msg) {
            throw std::runtime_error(name + ":" + std::to_string(number) + ": " + msg);
        };
        InputCommand c;
        c.line = number;
        if (!parseNumber(w[0], c.frame) || c.frame < 1) fail("expected a frame number (1 or more), got \"" + w[0] + "\"");
        if (w.size() < 2) fail("expected down, move, up, cancel or tap after the frame");
        const std::string& verb = w[1];
        auto needPoint = [&](std::size_t count) {
            if (w.size() != count) fail(verb + " takes ID X Y");
            if (!parseNumber(w[2], c.id) || c.id < 0) fail("touch id must be a whole number 0 or more");
            if (!parseFloat(w[3], c.x) || !parseFloat(w[4], c.y)) fail("X and Y must be numbers (screen pixels)");
        };
        if (verb == "down") { c.kind = InputCommand::Kind::Down; needPoint(5); }
        else if (verb == "move") { c.kind = InputCommand::Kind::Move; needPoint(5); }
        else if (verb == "up") { c.kind = InputCommand::Kind::Up; needPoint(5); }
        else if (verb == "cancel") {
            c.kind = InputCommand::Kind::Cancel;
            if (w.size() != 3 || !parseNumber(w[2], c.id) || c.id < 0) fail("cancel takes ID");
        } else if (verb == "tap") {
            c.kind = InputCommand::Kind::Tap;
            if (w.size() != 3) fail("tap takes one TARGET: X,Y or an object path suffix");
            const std::string& t = w[2];
            std::size_t comma = t.find(',');
            if (comma != std::string::npos) {
                if (!parseFloat(t.substr(0, comma), c.x) || !parseFloat(t.substr(comma + 1), c.y))
                    fail("tap target \"" + t + "\" is neither X,Y nor an object path");
            } else {
                c.target = t;
            }
        } else {
            fail("unknown input \"" + verb + "\" (down, move, up, cancel, tap)");
        }
        cmds.push_back(c);
    }
    std::stable_sort(cmds.begin(), cmds.end(), [](const InputCommand& a, const InputCommand& b) { return a.frame < b.frame; });
    return cmds;
}

engine::Vec3 resolveTarget(const engine::Scene& scene, const std::string& target) {
    std::vector<engine::SceneObject*> found;
    std::string suffix = "/" + target;
    for (engine::SceneObject* o : scene.objects()) {
        const std::string& p = o->path();
        if (p.size() >= suffix.size() && p.compare(p.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(o);
    }
    if (found.empty()) throw std::runtime_error("no object path ends in \"" + target + "\"");
    if (found.size() > 1) {
        std::string names;
        for (auto* o : found) names += " " + o->path();
        throw std::runtime_error("\"" + target + "\" names several objects:" + names);
    }
    const engine::SceneObject& o = *found[0];
    if (!o.activeInHierarchy()) throw std::runtime_error(o.path() + " is not active");
    auto p = scene.tapPoint(o);
    if (!p) throw std::runtime_error(o.path() + " is not on screen (no collider or UI rect in view)");
    return *p;
}

InputPlayer::InputPlayer(std::vector<InputCommand> commands, std::string sourceName)
    : commands_(std::move(commands)), sourceName_(std::move(sourceName)) {
    for (const InputCommand& c : commands_)
        if (c.kind != InputCommand::Kind::Tap) firstTapId_ = std::max(firstTapId_, c.id + 1);
}

std::uint64_t InputPlayer::lastFrame() const {
    std::uint64_t last = 0;
    for (const InputCommand& c : commands_)
        last = std::max(last, c.frame + (c.kind == InputCommand::Kind::Tap ? 1 : 0));
    return last;
}

engine::Vec3 InputPlayer::mapPoint(const Engine& engine, float x, float y) const {
    if (inputWidth_ <= 0 || inputHeight_ <= 0) return {x, y, 0};
    engine::Viewport from = engine::Viewport::forScreen(inputWidth_, inputHeight_);
    const engine::Viewport& to = engine.host().viewport;
    return {to.x + (x - from.x) * to.width / from.width, to.y + (y - from.y) * to.height / from.height, 0};
}

void InputPlayer::feed(Engine& engine) {
    std::uint64_t frame = engine.host().frame + 1;
    auto release = [&](int id) { std::erase(idsDown_, id); };
    // A touch lifting in this frame keeps its id until the next one.
    std::vector<int> liftedNow;
    for (auto it = delayed_.begin(); it != delayed_.end();) {
        if (it->frame <= frame) {
            engine.input().push(it->event);
            release(it->event.id);
            liftedNow.push_back(it->event.id);
            it = delayed_.erase(it);
        } else {
            ++it;
        }
    }
    auto taken = [&](int id) {
        return std::find(idsDown_.begin(), idsDown_.end(), id) != idsDown_.end() ||
               std::find(liftedNow.begin(), liftedNow.end(), id) != liftedNow.end();
    };
    while (next_ < commands_.size() && commands_[next_].frame <= frame) {
        const InputCommand& c = commands_[next_++];
        switch (c.kind) {
        case InputCommand::Kind::Down: {
            engine::Vec3 p = mapPoint(engine, c.x, c.y);
            engine.input().push({TouchEventKind::Down, c.id, p.x, p.y});
            idsDown_.push_back(c.id);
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
            release(c.id);
            break;
        }
        case InputCommand::Kind::Cancel:
            engine.input().push({TouchEventKind::Cancel, c.id});
            release(c.id);
            break;
        case InputCommand::Kind::Tap: {
            engine::Vec3 p = mapPoint(engine, c.x, c.y);
            if (!c.target.empty()) {
                try {
                    p = resolveTarget(engine.scene(), c.target);
                } catch (const std::runtime_error& e) {
                    throw std::runtime_error(sourceName_ + ":" + std::to_string(c.line) + ": tap: " + e.what());
                }
            }
            int id = firstTapId_;
            while (taken(id)) ++id;
            idsDown_.push_back(id);
            engine.input().push({TouchEventKind::Down, id, p.x, p.y});
            delayed_.push_back({c.frame + 1, {TouchEventKind::Up, id, p.x, p.y}});
            break;
        }
        }
    }
}

Options parseOptions(const std::vector<std::string>& args) {
    Options o;
    o.scene = defaultScenePath();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw std::runtime_error(a + " needs a value");
            return args[++i];
        };
        if (a == "--headless") continue;
        if (a == "--scene") o.scene = value();
        else if (a == "--settings") o.settings = value();
        else if (a == "--frames") {
            std::uint64_t n;
            if (!parseNumber(value(), n)) throw std::runtime_error("--frames takes a whole number");
            o.frames = n;
        } else if (a == "--dt") {
            if (!parseFloat(value(), o.dt) || !(o.dt > 0)) throw std::runtime_error("--dt takes a positive number of seconds");
        } else if (a == "--screen") {
            const std::string& v = value();
            std::size_t x = v.find('x');
            if (x == std::string::npos || !parseFloat(v.substr(0, x), o.screenWidth) ||
                !parseFloat(v.substr(x + 1), o.screenHeight) || o.screenWidth <= 0 || o.screenHeight <= 0)
                throw std::runtime_error("--screen takes WIDTHxHEIGHT in pixels, like 1080x1920");
        } else if (a == "--input") o.input = value();
        else if (a == "--trace") o.trace = value();
        else if (a == "--dump-at") {
            std::uint64_t n;
            if (!parseNumber(value(), n) || n < 1) throw std::runtime_error("--dump-at takes a frame number (1 or more)");
            o.dumpAt.push_back(n);
        } else if (a == "--seed") {
            if (!parseNumber(value(), o.seed)) throw std::runtime_error("--seed takes a whole number");
        } else {
            throw std::runtime_error("unknown option " + a);
        }
    }
    return o;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options opt;
    try {
        opt = parseOptions(args);
    } catch (const std::runtime_error& e) {
        err << "escape-room: " << e.what() << "\n"
            << "usage: escape-room --headless [--scene FILE] [--settings FILE] [--frames N] [--dt S]\n"
               "       [--screen WxH] [--input FILE|-] [--trace FILE|-] [--dump-at FRAME]... [--seed N]\n";
        return 2;
    }

    engine::Settings settings;
    std::vector<InputCommand> commands;
    engine::SceneDocument doc;
    try {
        if (!opt.settings.empty()) {
            settings = engine::Settings::fromFile(opt.settings);
        } else if (std::ifstream(defaultSettingsPath())) {
            // The bundled settings file is optional: missing, the defaults hold.
            settings = engine::Settings::fromFile(defaultSettingsPath());
        }
        if (!opt.input.empty()) {
            if (opt.input == "-") {
                commands = parseInput(std::cin, "<stdin>");
            } else {
                std::ifstream f(opt.input);
                if (!f) throw std::runtime_error(opt.input + ": cannot read the input file");
                commands = parseInput(f, opt.input);
            }
        }
        doc = engine::readSceneFile(opt.scene);
    } catch (const engine::SceneError& e) {
        for (const std::string& p : e.problems()) err << p << "\n";
        return 2;
    } catch (const std::runtime_error& e) {
        err << e.what() << "\n";
        return 2;
    }

    std::ofstream traceFile;
    std::ostream* traceOut = nullptr;
    if (opt.trace == "-") {
        traceOut = &out;
    } else if (!opt.trace.empty()) {
        traceFile.open(opt.trace);
        if (!traceFile) {
            err << opt.trace << ": cannot write the trace file\n";
            return 2;
        }
        traceOut = &traceFile;
    }
    StreamTrace trace(traceOut ? *traceOut : out);

    Engine engine(game::scripts(), engine::Platform{}, settings);
    engine.setScreen(opt.screenWidth, opt.screenHeight);
    if (traceOut) engine.setTrace(&trace);
    try {
        engine.load(std::move(doc));
    } catch (const engine::SceneError& e) {
        for (const std::string& p : e.problems()) err << p << "\n";
        return 2;
    }

    std::string inputName = opt.input == "-" ? "<stdin>" : opt.input;
    InputPlayer player(std::move(commands), inputName);
    std::uint64_t frames = opt.frames.value_or(0);
    if (!opt.frames) {
        std::uint64_t last = player.lastFrame();
        for (auto d : opt.dumpAt) last = std::max(last, d);
        frames = last + 60;
    }
    std::sort(opt.dumpAt.begin(), opt.dumpAt.end());
    if (!opt.dumpAt.empty() && opt.dumpAt.back() > frames) {
        err << "escape-room: --dump-at " << opt.dumpAt.back() << " is after the last frame (" << frames << ")\n";
        return 2;
    }
    std::size_t nextDump = 0;
    try {
        for (std::uint64_t f = 1; f <= frames; ++f) {
            player.feed(engine);
            engine.frame(opt.dt);
            while (nextDump < opt.dumpAt.size() && opt.dumpAt[nextDump] == f) {
                out << engine.dump().dump() << '\n';
                ++nextDump;
            }
        }
    } catch (const std::runtime_error& e) {
        err << e.what() << "\n";
        return 2;
    }
    out.flush();
    return 0;
}

}  // namespace headless
