// One turn: the time the game takes to compute and draw it (the player's key, every robot's
// step, the panel, and the output sent before the next key wait) and the bytes it sends the
// caller. The key wait itself is not part of it. At level 29 (45 robots) the player stands
// still; at level 1 he takes a step. Run with the exact and the lean stream, and with the
// sysop's screen off and on.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "game/routines.h"
#include "platform/fake/fake.h"
#include "session/caller_record.h"
#include "session/run_settings.h"
#include "session/session.h"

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

struct TurnKind {
  int16_t level;
  const char* key;
  int16_t robots;  // on that level
};

void GameTurn(benchmark::State& bench, TurnKind kind) {
  fake::FakePlatform p;
  CountingLine line(p.clock);
  Session s(p.clock, p.console, line);
  s.caller.AnsiEnabled = s.caller.ColorEnabled = true;
  s.caller.LocalDisplay = bench.range(1) != 0;
  s.caller.MinutesLeftAtStart = s.caller.MinutesLeft = 60;
  s.display.DoorStartMinute = 12 * 60;  // the fake clock's noon, so the time left stays 60
  s.options.output = bench.range(0) != 0 ? OutputMode::Lean : OutputMode::Exact;
  Game g(s);
  SetUpSprites(g);

  // A level on which the turn catches nobody, so that every robot takes its step, and on which
  // the key is a step when it asks for one.
  GameState start;
  ArenaGrid grid;
  RobotTable robots{};
  for (uint32_t seed = 1;; ++seed) {
    s.test.fixedSeed = seed;
    NewGame(g);
    g.state.Level = static_cast<int16_t>(kind.level - 1);
    LevelChange(g);
    start = g.state;
    grid = g.grid;
    robots = g.robots;
    KeyResult r = HandleKey(g, kind.key);
    const bool stepped = std::string_view(kind.key) == "5" || g.state.PlayerX != start.PlayerX ||
                         g.state.PlayerY != start.PlayerY;
    if (r.robotsMove && !r.next && stepped && !MoveRobots(g)) break;
  }
  if (g.state.RobotCount != kind.robots) std::abort();

  int64_t bytes = 0, sends = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    g.state = start;
    g.grid = grid;
    g.robots = robots;
    // The caller's screen as it stood before the turn.
    RedrawAll(g);
    s.output.out.Flush();
    line.TakeSent();
    line.sends = 0;
    bench.ResumeTiming();

    KeyResult r = HandleKey(g, kind.key);
    std::optional<Screen> caught = MoveRobots(g);
    std::optional<Screen> end = EndOfTurn(g);
    s.output.out.Flush();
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

void GameTurnAtLevel29(benchmark::State& bench) {
  GameTurn(bench, {29, "5", 45});
}
void GameStepAtLevel1(benchmark::State& bench) {
  GameTurn(bench, {1, "8", 3});
}
BENCHMARK(GameTurnAtLevel29)->ArgNames({"lean", "local_screen"})->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK(GameStepAtLevel1)->ArgNames({"lean", "local_screen"})->ArgsProduct({{0, 1}, {0, 1}});

}  // namespace
}  // namespace grhunt

BENCHMARK_MAIN();
