// Levels and endings: robots and colours per level, the score of a level change, the extra
// chance, GAME OVER and the trapped ending.
#include <gtest/gtest.h>

#include "tests/support/game_fixture.h"

namespace grhunt::testing {
namespace {

using LevelsTest = GameTest;

// From level 2 the count is level * 3 / 2 + 2 in whole numbers, at most 45: level 3 gives 4 + 2 =
// 6, level 29 gives 43 + 2 = 45, and level 40 would give 62. Seven cells for each robot prove that
// all of them found room.
TEST_F(LevelsTest, RobotsPerLevel) {
  s.test.fixedSeed = 5;
  NewGame(g);
  EXPECT_EQ(st.Level, 1);
  EXPECT_EQ(st.RobotCount, 2);
  EXPECT_EQ(CountCells(CellRobot), 14);

  struct Case {
    int16_t level, robots;
  } cases[] = {{2, 5}, {3, 6}, {4, 8}, {10, 17}, {20, 32}, {29, 45}, {40, 45}};
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    // LevelChange adds one to the level itself, so the case starts one below.
    st.Level = static_cast<int16_t>(c.level - 1);
    EXPECT_EQ(LevelChange(g), Screen::Play);
    EXPECT_EQ(st.Level, c.level);
    EXPECT_EQ(st.RobotCount, c.robots);
    EXPECT_EQ(st.RobotsLeft, c.robots);
    EXPECT_EQ(CountCells(CellRobot), 7 * c.robots);
  }
}

// Walls run from 9 to 15 and start again at 9. Robots run from 1 to 15 without 7, which is their
// own background colour (back[1]), so the two cycles have 7 and 14 steps.
TEST_F(LevelsTest, WallAndRobotColoursCycle) {
  s.test.fixedSeed = 5;
  NewGame(g);
  EXPECT_EQ(st.WallColor, 9);
  EXPECT_EQ(g.sprites[SpriteRobot].fore[0], 1) << "the first game's level 1 robots are blue";
  const int16_t walls[] = {10, 11, 12, 13, 14, 15, 9, 10, 11, 12, 13, 14, 15, 9, 10, 11};
  const int16_t robots[] = {2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 1, 2, 3};
  for (size_t k = 0; k < std::size(walls); ++k) {
    SCOPED_TRACE("level " + std::to_string(k + 2));
    st.RobotsLeft = 1;
    LevelChange(g);
    EXPECT_EQ(st.WallColor, walls[k]);
    EXPECT_EQ(st.RobotColor, robots[k]);
    const Sprite& robot = g.sprites[SpriteRobot];
    EXPECT_EQ(robot.fore[0], robots[k]);
    EXPECT_EQ(robot.fore[1], robots[k]);
    EXPECT_EQ(robot.fore[2], 8) << "the feet stay dark grey";
    EXPECT_EQ(robot.back[1], 7);
  }
  EXPECT_EQ(st.Level, 17);

  NewGame(g);
  // The state starts again at 1 while the sprite still holds 3 from level 17; the two agree again
  // only after a level change.
  EXPECT_EQ(st.RobotColor, 1);
  EXPECT_EQ(g.sprites[SpriteRobot].fore[0], 3) << "a new game keeps the last level's colour";
}

TEST_F(LevelsTest, LevelChangeGivesOneHundredOrTwoWhenNoRobotIsLeft) {
  s.test.fixedSeed = 5;
  NewGame(g);
  st.Score = 75;
  st.RobotsLeft = 1;
  LevelChange(g);
  EXPECT_EQ(st.Score, 175);
  // Set again because the level change before it filled RobotsLeft for the new level.
  st.RobotsLeft = 0;
  LevelChange(g);
  EXPECT_EQ(st.Score, 375);
}

// The one-chance screen takes the level down by one, so the level change that follows comes back
// to 4. That change still pays its 100 points (300 to 400), but the walls stay 12 where an
// ordinary change would make them 13. Ammo of 12 is raised to 25, and with ExtraChance used up the
// next catch ends the game.
TEST_F(LevelsTest, CaughtWithTheExtraChanceReplaysTheLevelThenGameOver) {
  s.test.fixedSeed = 5;
  NewGame(g);
  st.Level = 4;
  st.WallColor = 12;
  st.Ammo = 12;
  st.Score = 300;
  PrintAt(s, "\x01", TextColor{15, 1}, Pos{11, 77});
  TypeIn(" ", 2000);
  EXPECT_EQ(Caught(g), Screen::LevelChange);
  EXPECT_EQ(ScreenText(4, 6, 26), "You have one chance left t");
  EXPECT_EQ(ScreenAt(77, 11), ' ') << "the extra-chance mark goes";
  EXPECT_LT(p.clock.NowMs(), 45000) << "the space ends the screen";

  LevelChange(g);
  EXPECT_EQ(st.Level, 4);
  EXPECT_EQ(st.RobotCount, 8);
  EXPECT_EQ(st.Ammo, 25);
  EXPECT_EQ(st.Score, 400);
  EXPECT_EQ(st.WallColor, 12);
  EXPECT_EQ(st.ExtraChance, 0);
  EXPECT_NE(ScreenAt(77, 11), '\x01');
  EXPECT_EQ(Caught(g), Screen::GameOver);
}

// With no key typed the screen runs its full 45 seconds of fake time. The 25 shots are a minimum,
// not a refill, so 40 stay 40.
TEST_F(LevelsTest, TheOneChanceScreenEndsByItselfAndKeepsAmmoAbove25) {
  st.Level = 6;
  st.Ammo = 40;
  OneChanceScreen(g);
  EXPECT_GE(p.clock.NowMs(), 45000);
  EXPECT_LE(p.clock.NowMs(), 47000);
  EXPECT_EQ(st.Ammo, 40);
  EXPECT_EQ(st.Level, 5);
}

// Either case of Y or N is taken, and the q and x typed first must be passed over without ending
// the question.
TEST_F(LevelsTest, GameOverAsksUntilYOrN) {
  struct Case {
    const char* typed;
    Screen next;
  } cases[] = {
      {"qY", Screen::NewGame}, {"y", Screen::NewGame}, {"xN", Screen::Exit}, {"n", Screen::Exit}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TypeIn(c.typed, 61000);  // after a first wait limit has passed
    EXPECT_EQ(GameOverScreen(g), c.next);
    EXPECT_EQ(ScreenText(14, 12, 9), "- G  A  M");
  }
}

// The first ENTER comes at one second with a letter before it and is refused; the bare one at five
// seconds is taken. The clock tells which of them ended the screen, since the result is Menu
// either way.
TEST_F(LevelsTest, TrappedEndingWantsEnterAlone) {
  TypeIn("a\r", 1000);
  TypeIn("\r", 5000);
  EXPECT_EQ(TrappedEnding(g), Screen::Menu);
  EXPECT_GE(p.clock.NowMs(), 5000) << "a letter and ENTER did not leave the screen";
  EXPECT_EQ(ScreenText(4, 3, 25), "  The remains of the last");
  EXPECT_EQ(ScreenText(4, 9, 16), "you slump agains");
}

}  // namespace
}  // namespace grhunt::testing
