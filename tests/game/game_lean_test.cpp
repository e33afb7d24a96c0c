// The lean stream over many seeded turns: after every turn the caller's screen is the one the
// exact stream leaves, cell for cell and colour for colour, from fewer bytes.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "tests/support/caller_terminal.h"
#include "tests/support/game_fixture.h"

namespace grhunt::testing {
namespace {

// One game on its own platform, its stream read by a CP437 terminal.
struct Player {
  explicit Player(OutputMode mode) {
    CallerRecord& c = s.caller;
    c.AnsiEnabled = c.ColorEnabled = c.LocalDisplay = true;
    c.MinutesLeftAtStart = c.MinutesLeft = 60;
    s.display.DoorStartMinute = 12 * 60;
    s.settings.InactivitySeconds = 180;
    s.options.output = mode;
    SetUpSprites(g);
    g.CrateChance = 4;
  }
  // Sends what is due before a key wait; the bytes it sent since the last call.
  size_t Flush() {
    s.output.out.Flush();
    std::string bytes = p.line.TakeSent();
    terminal.Receive(bytes);
    return bytes.size();
  }

  fake::FakePlatform p;
  Session s{p.clock, p.console, p.line};
  Game g{s};
  CallerTerminal terminal{CallerTerminal::Kind::Cp437};
};

// Starts both players on level `level` from the same seed.
void StartAt(Player& a, Player& b, int16_t level, uint32_t seed) {
  for (Player* p : {&a, &b}) {
    p->s.test.fixedSeed = seed;
    NewGame(p->g);
    p->g.state.Level = static_cast<int16_t>(level - 1);
    LevelChange(p->g);
  }
}

class LeanTurns : public ::testing::TestWithParam<int16_t> {};

TEST_P(LeanTurns, EveryTurnLeavesTheExactScreen) {
  const int16_t level = GetParam();
  size_t exactBytes = 0, leanBytes = 0;
  int turns = 0;
  std::mt19937 keys(level);
  for (uint32_t seed = 1; seed <= 300 && turns < 150; ++seed) {
    Player exact(OutputMode::Exact), lean(OutputMode::Lean);
    StartAt(exact, lean, level, seed);
    exact.Flush();
    lean.Flush();
    ASSERT_EQ(ScreenDifferences(exact.terminal.Screen(), lean.terminal.Screen()), "");
    for (int turn = 0; turn < 40; ++turn) {
      static constexpr const char* kKeys[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "R"};
      const char* key = kKeys[keys() % 10];
      bool over = false;
      for (Player* p : {&exact, &lean}) {
        KeyResult r = HandleKey(p->g, key);
        if (r.next) over = true;
        if (r.next || !r.robotsMove) continue;
        if (MoveRobots(p->g) || EndOfTurn(p->g)) over = true;
      }
      exactBytes += exact.Flush();
      leanBytes += lean.Flush();
      ++turns;
      ASSERT_EQ(ScreenDifferences(exact.terminal.Screen(), lean.terminal.Screen()), "")
          << "seed " << seed << " turn " << turn << " key " << key;
      if (over) break;
    }
  }
  EXPECT_GE(turns, 150);
  EXPECT_LT(leanBytes, exactBytes);
}

INSTANTIATE_TEST_SUITE_P(Levels, LeanTurns, ::testing::Values(1, 10, 29));

}  // namespace
}  // namespace grhunt::testing
