// One turn at level 29, where 45 robots chase the player: the time the game takes to compute
// and draw it (the player's key, every robot's step, the panel) and the bytes it sends the
// caller. The key wait itself is not part of it. Run with the sysop's screen off and on.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "game/routines.h"
#include "platform/fake/fake.h"

namespace grhunt {
namespace {

// Counts the sends of a turn as well as its bytes.
class CountingLine : public fake::FakeLine {
 public:
  using FakeLine::FakeLine;
  void PortSendString(std::string_view bytes) override {
    ++sends;
    FakeLine::PortSendString(bytes);
  }
  int64_t sends = 0;
};

void GameTurnAtLevel29(benchmark::State& bench) {
  fake::FakePlatform p;
  CountingLine line(p.clock);
  Session s(p.clock, p.console, line);
  s.caller.AnsiEnabled = s.caller.ColorEnabled = true;
  s.caller.LocalDisplay = bench.range(0) != 0;
  s.caller.MinutesLeftAtStart = s.caller.MinutesLeft = 60;
  Game g(s);
  SetUpSprites(g);

  // A level 29 on which the first turn catches nobody, so that every robot takes its step.
  GameState start;
  ArenaGrid grid;
  RobotTable robots{};
  for (uint32_t seed = 1;; ++seed) {
    s.random.fixedSeed = seed;
    NewGame(g);
    g.state.Level = 28;
    LevelChange(g);
    start = g.state;
    grid = g.grid;
    robots = g.robots;
    if (!MoveRobots(g)) break;
  }
  if (g.state.RobotCount != 45) std::abort();

  int64_t bytes = 0, sends = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    g.state = start;
    g.grid = grid;
    g.robots = robots;
    line.TakeSent();
    line.sends = 0;
    bench.ResumeTiming();

    KeyResult r = HandleKey(g, "5");
    std::optional<Screen> caught = MoveRobots(g);
    std::optional<Screen> end = EndOfTurn(g);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(caught);
    benchmark::DoNotOptimize(end);

    bench.PauseTiming();
    bytes = static_cast<int64_t>(line.Sent().size());
    sends = line.sends;
    bench.ResumeTiming();
  }
  bench.counters["bytes_per_turn"] = static_cast<double>(bytes);
  bench.counters["sends_per_turn"] = static_cast<double>(sends);
}
BENCHMARK(GameTurnAtLevel29)->ArgName("local_screen")->Arg(0)->Arg(1);

}  // namespace
}  // namespace grhunt

BENCHMARK_MAIN();
