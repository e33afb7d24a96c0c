// One turn: which keys let the robots move, the panel refresh, the checks at the end of a turn
// and the quit question.
#include <gtest/gtest.h>

#include "door/door_state.h"
#include "session/caller_record.h"
#include "session/errors.h"
#include "session/run_settings.h"
#include "tests/support/game_fixture.h"

namespace grhunt::testing {
namespace {

class TurnTest : public GameTest {
 protected:
  TurnTest() {
    DrawGameScreen(s, {.level = 1, .score = 0, .ammo = 50, .extraChance = 1});
    PutPlayer(30, 15);
    PutRobot(1, 10, 5);
  }
};

TEST_F(TurnTest, KeysThatUseTheTurnLetTheRobotsMove) {
  for (const char* key : std::initializer_list<const char*>{"5", "4", "x", nullptr}) {
    SCOPED_TRACE(key ? key : "no key");
    int16_t before = g.robots[1].x;
    if (key) TypeIn(key);
    EXPECT_EQ(PlayTurn(g), std::nullopt);
    EXPECT_EQ(g.robots[1].x, before + 1);
  }
}

TEST_F(TurnTest, RedrawDoesNotMoveTheRobots) {
  st.Score = 125;
  TypeIn("r");
  EXPECT_EQ(PlayTurn(g), std::nullopt);
  EXPECT_EQ(g.robots[1].x, 10);
  EXPECT_EQ(ScreenAt(10, 5), '\xE9');
  EXPECT_EQ(ScreenAt(30, 15), '\x01');
  EXPECT_EQ(ScreenText(70, 7, 4), " 125");
}

// While the sysop holds the call (a chat, the shell's wait, his key help and time and level
// keys), the caller's turn stands still: it starts afresh, whole, when he gets the call back,
// and his screen is as he left it. He hangs up a few seconds later, before that turn is out.
struct Interlude {
  const char* name;
  std::vector<std::pair<uint16_t, int64_t>> keys;  // code, ms after the turn began
  int64_t givenBack;                               // ms after the turn began
};

class InterludeTest : public TurnTest, public ::testing::WithParamInterface<Interlude> {};

TEST_P(InterludeTest, LeavesTheCallersTurnAndScreenAsTheyWere) {
  s.settings.ArrowKeyWords = true;  // as in the game
  p.line.Type("5");
  ASSERT_EQ(PlayTurn(g), std::nullopt);  // the panel as every turn leaves it
  fake::CallerTerminal caller(fake::CallerTerminal::Kind::Cp437);
  caller.Receive(p.line.Sent());
  const auto before = caller.Screen().Save();
  const size_t seen = p.line.Sent().size();
  const Robot robot = g.robots[1];

  const int64_t start = p.clock.NowMs();
  for (auto [code, atMs] : GetParam().keys) p.keys().Press(code, start + atMs);
  p.line.HangUpAt(start + GetParam().givenBack + 5000);
  EXPECT_THROW(PlayTurn(g), ProgramEnd);

  EXPECT_EQ(g.robots[1].x, robot.x) << "the robots stepped";
  EXPECT_EQ(g.robots[1].y, robot.y);
  ASSERT_GT(p.line.Sent().size(), seen);
  caller.Receive(p.line.Sent().substr(seen));
  const auto after = caller.Screen().Save();
  for (size_t cell = 0; cell < 23 * 80; ++cell)
    ASSERT_EQ(after[cell], before[cell]) << "row " << cell / 80 + 1 << " column " << cell % 80 + 1;
}

INSTANTIATE_TEST_SUITE_P(
    SysopKeys, InterludeTest,
    ::testing::Values(
        Interlude{"EightSecondChat", {{keys::kF10, 1000}, {27, 9000}, {13, 9500}}, 9500},
        Interlude{"ChatWithTheLocalDisplayOff",
                  {{keys::kF9, 500}, {keys::kF10, 1000}, {27, 9000}, {13, 9500}},
                  9500},
        Interlude{"Shell", {{keys::kF5, 1000}, {13, 8500}}, 8500},
        Interlude{"KeyHelpTimeAndLevel",
                  {{keys::kHome, 1000},
                   {keys::kPgUp, 2500},
                   {keys::kIns, 4000},
                   {keys::kPgDn, 5500},
                   {keys::kDel, 7000},
                   {keys::kHome, 8500}},
                  8500}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TurnTest, EndOfTurnRefreshesThePanel) {
  st.Score = 12345;
  st.Ammo = 7;
  s.caller.MinutesLeft = 42;
  EXPECT_EQ(EndOfTurn(g), std::nullopt);
  EXPECT_EQ(ScreenText(70, 7, 6), " 12345");
  EXPECT_EQ(ScreenText(70, 9, 6), " 42   ");
  EXPECT_EQ(ScreenText(70, 11, 6), " 7    ");
}

TEST_F(TurnTest, EndOfTurnChecksTimeThenTheTrappedEnding) {
  struct Case {
    int16_t minutes, robotsLeft, exitShot;
    std::optional<Screen> next;
  } cases[] = {{0, 2, 0, Screen::Exit},
               {0, 0, 1, Screen::Exit},
               {5, 0, 1, Screen::Trapped},
               {5, 0, 0, std::nullopt},
               {5, 1, 1, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.minutes) + " " + std::to_string(c.robotsLeft) + " " +
                 std::to_string(c.exitShot));
    s.caller.MinutesLeft = c.minutes;
    st.RobotsLeft = c.robotsLeft;
    st.ExitShot = c.exitShot;
    EXPECT_EQ(EndOfTurn(g), c.next);
  }
  s.caller.MinutesLeft = 0;
  EndOfTurn(g);
  EXPECT_EQ(ScreenText(63, 11, 12), "Time is Out!");
}

TEST_F(TurnTest, QuitTheLevelSpendsTheExtraChanceWithTheScoreUnchanged) {
  st.Level = 3;
  st.WallColor = 11;
  st.Score = 450;
  st.Ammo = 10;
  TypeIn("z");
  TypeIn("l", 500);
  EXPECT_EQ(QuitQuestion(g), Screen::LevelChange);
  EXPECT_EQ(ScreenText(7, 12, 26), "Are you quitting this leve");
  LevelChange(g);
  EXPECT_EQ(st.Level, 3);
  EXPECT_EQ(st.WallColor, 11);
  EXPECT_EQ(st.Score, 450);
  EXPECT_EQ(st.Ammo, 25);
  EXPECT_EQ(st.ExtraChance, 0);
  EXPECT_NE(ScreenAt(77, 11), '\x01');

  TypeIn("L");
  EXPECT_EQ(QuitQuestion(g), Screen::GameOver) << "no extra chance left";
}

TEST_F(TurnTest, QuitKeysGoThroughTheTurn) {
  st.ExtraChance = 0;
  TypeIn("q");
  TypeIn("L", 500);
  EXPECT_EQ(PlayTurn(g), Screen::GameOver);
  EXPECT_EQ(g.robots[1].x, 10);
}

TEST_F(TurnTest, WalkingIntoARobotOrTheExitEndsTheTurnAtOnce) {
  PutRobot(2, 33, 12);
  TypeIn("9");
  EXPECT_EQ(PlayTurn(g), Screen::Caught);
  EXPECT_EQ(g.robots[1].x, 10) << "nothing of the turn goes on";
}

}  // namespace
}  // namespace grhunt::testing
