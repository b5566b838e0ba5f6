// Input player benchmarks: an input script parsed and fed into the engine with a one-box
// scene, frame by frame, until every touch has ended.
//
//   BM_TapsOnOneFrame/N   N taps all on frame 1 (each gets its own finger id)
//   BM_FingersHeld/N      N fingers down on frame 1, all held, all up on frame 3
//
// The time per run should grow about linearly in N (it grew with N^3 for taps and N^2 for
// fingers while ids were looked for in lists).
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "engine/engine.h"
#include "engine/scene_file.h"
#include "game/register.h"
#include "platform/common/replay_input.h"

namespace {

constexpr const char* kScene = R"({"name": "tiny", "objects": [{"name": "Box", "collider": {}}]})";

void play(benchmark::State& state, const std::string& script, int frames) {
    for (auto _ : state) {
        engine::Engine engine(game::scripts(), engine::Platform{}, engine::Settings{});
        engine.setScreen(1080, 1920);
        engine.load(engine::parseSceneText(kScene, "tiny.json", "."));
        std::istringstream in(script);
        platform::InputPlayer player(platform::parseInput(in, "input"), "input");
        for (int f = 0; f < frames; ++f) {
            player.feed(engine);
            engine.frame(1.0f / 60);
        }
        benchmark::DoNotOptimize(engine.input().touchCount());
    }
    state.SetComplexityN(state.range(0));
}

void BM_TapsOnOneFrame(benchmark::State& state) {
    std::string script;
    for (int i = 0; i < state.range(0); ++i) script += "1 tap " + std::to_string(100 + i % 800) + ",960\n";
    play(state, script, 3);
}
BENCHMARK(BM_TapsOnOneFrame)->RangeMultiplier(4)->Range(64, 16384)->Unit(benchmark::kMillisecond)->Complexity();

void BM_FingersHeld(benchmark::State& state) {
    std::string script;
    for (int i = 0; i < state.range(0); ++i) script += "1 down " + std::to_string(i) + " 540 960\n";
    for (int i = 0; i < state.range(0); ++i) script += "3 up " + std::to_string(i) + " 540 960\n";
    play(state, script, 4);
}
BENCHMARK(BM_FingersHeld)->RangeMultiplier(4)->Range(64, 16384)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
