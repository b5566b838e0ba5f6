// The menu's hints: each names the goal the puzzle chain pursues next, all along the way
// and after random play; pressed again for that goal it goes a stage further; a player
// that does only what the answers say wins; a press changes nothing but the comment line,
// the menu and the hint's own state; every text fits the comment line; the hint file is
// checked at load.
#include <gtest/gtest.h>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "game/hints/puzzle_chain.h"
#include "game/register.h"
#include "platform/headless/replay.h"
#include "render/text_wrap.h"
#include "tests/support/paths.h"
#include "tests/support/autoplayed.h"
#include "tests/support/random_play.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace.h"
#include "tools/autoplay/autoplay.h"

namespace {

using autoplay::AutoPlayer;
using engine::Json;

constexpr const char* kHint = "/MenuCanvas/Panel/Hint";
constexpr const char* kComment = "/HUD/Comment";

Json hintFile() {
    std::ifstream f(testsupport::scenePath("hints.json"));
    return Json::parse(f);
}

class Hints : public ::testing::Test {
protected:
    static void SetUpTestSuite() { doc_ = new engine::SceneDocument(engine::readSceneFile(platform::defaultScenePath())); }
    static void TearDownTestSuite() {
        delete doc_;
        doc_ = nullptr;
    }

    using Game = testsupport::AutoPlayed;

    static std::unique_ptr<Game> freshGameInPlay(bool followHints = false) {
        return testsupport::autoPlayedInPlay(*doc_, followHints);
    }

    static void tapUi(Game& g, const char* path) {
        const engine::SceneObject* o = g.engine.scene().findPath(path);
        ASSERT_TRUE(o) << path;
        std::vector<autoplay::Point> pts = g.player.rectPoints(*o);
        ASSERT_FALSE(pts.empty()) << path << " is not on screen";
        g.player.tap(pts.front());
    }

    struct Shown {
        std::string goal;
        int stage = 0;
        std::string comment;
    };
    // Opens the menu and presses the hint control; what the trace says it showed.
    static Shown pressHint(Game& g) {
        std::size_t before = g.trace.lines().size();
        tapUi(g, "/HUD/MenuButton");
        tapUi(g, kHint);
        Shown s;
        for (std::size_t i = before; i < g.trace.lines().size(); ++i) {
            const std::string& l = g.trace.lines()[i];
            std::size_t at = l.find(" hint ");
            if (at != std::string::npos) {
                std::string rest = l.substr(at + 6);
                s.goal = rest.substr(0, rest.find(' '));
                s.stage = std::stoi(rest.substr(rest.find(' ') + 1));
            }
        }
        s.comment = g.player.refresh().comment();
        return s;
    }

    // The hint names the chain's next goal as the game stands, at the stage expected,
    // in the text the hint file gives it.
    static void expectHintOfNextGoal(Game& g, const Json& texts) {
        std::optional<game::Goal> next = game::nextGoal(g.player.refresh());
        ASSERT_TRUE(next) << "no goal left";
        const std::string before = g.player.state().field<std::string>(kHint, "HintButton", "goal");
        const int stageBefore = g.player.state().field<int>(kHint, "HintButton", "stage");
        Shown s = pressHint(g);
        EXPECT_EQ(s.goal, next->id) << "the chain pursues \"" << next->what << "\"";
        EXPECT_EQ(s.stage, before == next->id ? std::min(stageBefore + 1, 3) : 1) << s.goal;
        ASSERT_TRUE(texts.contains(s.goal)) << s.goal;
        EXPECT_EQ(s.comment, texts[s.goal][s.stage - 1].get<std::string>());
        const autoplay::State& after = g.player.refresh();
        EXPECT_EQ(after.field<std::string>(kHint, "HintButton", "goal"), s.goal) << "the dump shows the goal";
        EXPECT_EQ(after.field<int>(kHint, "HintButton", "stage"), s.stage) << "the dump shows the stage";
    }

    static engine::SceneDocument* doc_;
};
engine::SceneDocument* Hints::doc_ = nullptr;

TEST_F(Hints, NameTheNextGoalAllAlongTheWayAndGoAStageFurtherEachPress) {
    const Json texts = hintFile();
    auto g = freshGameInPlay();
    std::set<std::string> seen;
    for (int step = 0; g->player.status() == AutoPlayer::Status::Playing && g->player.inPlay(); ++step) {
        if (step % 4 == 0 && g->player.quiet()) {
            expectHintOfNextGoal(*g, texts);
            if (step % 12 == 0) {
                // Twice more: stages 2 and 3, then it stays at the answer.
                for (int i = 0; i < 3; ++i) expectHintOfNextGoal(*g, texts);
            }
            seen.insert(g->player.state().field<std::string>(kHint, "HintButton", "goal"));
            if (HasFailure()) return;
        }
        g->player.step();
    }
    EXPECT_GE(seen.size(), 15u) << "hints asked at points all along the chain";
}

TEST_F(Hints, NameTheNextGoalAfterRandomPlay) {
    const Json texts = hintFile();
    for (unsigned seed : {11u, 12u, 13u, 14u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        auto g = freshGameInPlay();
        testsupport::RandomPlay random(g->engine, g->player, seed);
        for (int burst = 0; burst < 4; ++burst) {
            random.play(40);
            for (int i = 0; i < 30 && g->player.inPlay(); ++i) g->player.step();
            g->player.wait(30);
            if (!g->player.inPlay() || !g->player.quiet() || !game::nextGoal(g->player.refresh())) break;
            expectHintOfNextGoal(*g, texts);
            expectHintOfNextGoal(*g, texts);
            if (HasFailure()) return;
        }
    }
}

TEST_F(Hints, APlayerDoingOnlyWhatTheAnswersSayWins) {
    struct Case {
        const char* name;
        unsigned seed;  // 0: from the start
        int randomTaps;
    };
    for (const Case& c : {Case{"from the start", 0, 0}, Case{"after random play", 21, 150}, Case{"after more random play", 22, 300}}) {
        SCOPED_TRACE(c.name);
        auto g = freshGameInPlay(true);
        if (c.seed) testsupport::RandomPlay(g->engine, g->player, c.seed).play(c.randomTaps);
        std::size_t from = g->trace.lines().size();
        ASSERT_EQ(g->player.play(), AutoPlayer::Status::Won) << g->player.message();
        // Each goal it pursued, it pursued after its answer showed.
        std::vector<std::string> hints;
        for (std::size_t i = from; i < g->trace.lines().size(); ++i)
            if (g->trace.lines()[i].find(" hint ") != std::string::npos) hints.push_back(g->trace.lines()[i]);
        ASSERT_FALSE(hints.empty());
        int answers = 0;
        for (const std::string& h : hints) answers += h.back() == '3';
        EXPECT_GE(answers, 15) << "one answer a goal";
    }
}

// Two games played alike; at points along the way one asks for a hint twice where the
// other opens the menu and goes back to the room twice: the two stay the same but for the
// comment line and the hint's own state.
TEST_F(Hints, APressChangesOnlyTheCommentAndTheHintsOwnState) {
    auto hinted = freshGameInPlay(), plain = freshGameInPlay();
    for (int at : {0, 20, 45, 70}) {
        for (Game* g : {hinted.get(), plain.get()}) {
            while (g->player.actions() < at && g->player.inPlay()) g->player.step();
            for (int i = 0; i < 60 && !(g->player.inPlay() && g->player.quiet()); ++i) g->player.wait(10);
            ASSERT_TRUE(g->player.inPlay() && g->player.quiet()) << "after " << at << " actions";
        }
        for (int i = 0; i < 2; ++i) {
            pressHint(*hinted);
            tapUi(*plain, "/HUD/MenuButton");
            tapUi(*plain, "/MenuCanvas/Panel/Close");
        }
        for (Game* g : {hinted.get(), plain.get()}) g->player.wait(30);
        ASSERT_EQ(hinted->engine.host().frame, plain->engine.host().frame);
        Json a = hinted->engine.dump(), b = plain->engine.dump();
        ASSERT_EQ(a["objects"].size(), b["objects"].size());
        for (std::size_t i = 0; i < a["objects"].size(); ++i) {
            Json x = a["objects"][i], y = b["objects"][i];
            const std::string path = x["path"];
            if (path == kComment) x.erase("text"), y.erase("text");
            if (path == kHint) x["scripts"].erase("HintButton"), y["scripts"].erase("HintButton");
            // Where the last finger touched the blocker: the two buttons stand apart.
            if (x.contains("scripts") && x["scripts"].contains("TouchManager"))
                x["scripts"]["TouchManager"]["hit"].erase("point"), y["scripts"]["TouchManager"]["hit"].erase("point");
            EXPECT_EQ(x, y) << path << " differs (after " << at << " actions)";
        }
        if (HasFailure()) return;
        // And then the autoplayer, the same in both, plays on from the same state.
        hinted->player.step();
        plain->player.step();
    }
}

// Every text on one or two lines of the comment line at the reference screen, wrapped as
// the renderer wraps (greedy, at spaces) in the font the game draws with.
TEST(HintTexts, EveryTextFitsTheCommentLine) {
    std::ifstream f(ESCAPE_ROOM_FONT_FILE, std::ios::binary);
    ASSERT_TRUE(f) << ESCAPE_ROOM_FONT_FILE;
    std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    stbtt_fontinfo font;
    ASSERT_TRUE(stbtt_InitFont(&font, ttf.data(), 0));

    Json scene = Json::parse(testsupport::readFile(testsupport::roomPath()));
    const Json* comment = nullptr;
    std::function<void(const Json&)> walk = [&](const Json& o) {
        if (o.value("tag", "") == "comment") comment = &o;
        if (auto c = o.find("children"); c != o.end())
            for (const Json& child : *c) walk(child);
    };
    for (const Json& o : scene["objects"]) walk(o);
    ASSERT_TRUE(comment);
    const float w = (*comment)["rect"][0], h = (*comment)["rect"][1], size = (*comment)["text"]["size"];
    const float scale = stbtt_ScaleForPixelHeight(&font, size);
    int ascent, descent, gap;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &gap);
    const float lineHeight = (ascent - descent) * scale * render::kLineSpacing;
    const Json hints = hintFile();
    for (auto& [goal, texts] : hints.items())
        for (const Json& t : texts) {
            const std::string text = t;
            auto width = [&](std::size_t from, std::size_t to) {
                float a = 0;
                for (std::size_t i = from; i < to; ++i) {
                    int adv, lsb;
                    stbtt_GetCodepointHMetrics(&font, static_cast<unsigned char>(text[i]), &adv, &lsb);
                    a += adv * scale;
                }
                return a;
            };
            std::vector<std::pair<std::size_t, std::size_t>> lines;
            render::wrapLines(text, w, width, lines);
            for (auto [from, to] : lines)
                EXPECT_LE(width(from, to), w) << goal << ": \"" << text.substr(from, to - from) << "\" is wider than the line";
            EXPECT_LE(lines.size() * lineHeight, h) << goal << ": \"" << text << "\" takes " << lines.size() << " lines";
            for (unsigned char ch : text) EXPECT_TRUE(ch >= 32 && ch < 127) << goal << ": the font draws ASCII only";
        }
}

// The hint file is read with the scene: a goal without its three texts, a name that is no
// goal, a file that is missing or not JSON are load errors, reported with the rest.
TEST(HintFile, IsCheckedWhenTheSceneLoads) {
    const std::string sceneText = testsupport::readFile(platform::defaultScenePath());
    Json good = hintFile();
    Json lacking = good;
    lacking.erase("code-lock");
    Json two = good;
    two["poles"].erase(2);
    Json extra = good;
    extra["dance"] = {"*a", "*b", "*c"};
    struct Case {
        const char* name;
        std::string file;  // "" for no file at all
        std::string message;
    };
    const Case cases[] = {
        {"a goal without hints", lacking.dump(), "hints.json: goal \"code-lock\" needs three hints"},
        {"a goal with two", two.dump(), "goal \"poles\" needs three hints (where to look, what to do, the answer), not 2"},
        {"a name that is no goal", extra.dump(), "\"dance\" is no goal of the room"},
        {"not JSON", "{\"hook1\": [", "assets.texts.hints: scene/hints.json: "},
        {"texts that are not strings", R"({"hook1": [1, 2, 3]})", "\"hook1\": expected an array of texts"},
        {"no file", "", "assets.texts.hints: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        if (!c.file.empty()) dir.write("scene/hints.json", c.file);
        std::vector<std::string> problems;
        try {
            engine::SceneDocument doc = engine::parseSceneText(sceneText, "room.json", dir.path(""));
            engine::SceneHost host;
            engine::Settings settings;
            host.settings = &settings;
            engine::buildScene(doc, game::scripts(), host);
        } catch (const engine::SceneError& e) {
            problems = e.problems();
        }
        ASSERT_FALSE(problems.empty());
        bool found = false;
        for (const std::string& p : problems) found = found || p.find(c.message) != std::string::npos;
        EXPECT_TRUE(found) << ::testing::PrintToString(problems);
    }
}

}  // namespace
