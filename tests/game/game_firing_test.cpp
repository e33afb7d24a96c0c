// Firing: the direction question, what a bolt hits, and what each shot costs.
#include <gtest/gtest.h>

#include "tests/support/game_fixture.h"

namespace grhunt::testing {
namespace {

using FiringTest = GameTest;

// The wreck's seven cells are its head at (21,10) and three cells in each of rows 11 and 12. A
// bolt clears just the first cell it meets, so from row 15 the first shot takes (20,12) and the
// second (20,11). That leaves 7 - 2 = 5, and the head in column 21 is never in line.
TEST_F(FiringTest, AWreckTwoDeepAlongTheBoltNeedsTwoShots) {
  PutPlayer(20, 15);
  PutWreck(21, 10);  // column 20 holds its middle-left and bottom-left cells
  ShootBolt(g, Bolt::Up);
  EXPECT_EQ(g.grid.At(20, 12), CellEmpty);
  EXPECT_EQ(g.grid.At(20, 11), CellWreck);
  EXPECT_EQ(ScreenAt(20, 12), ' ');
  EXPECT_EQ(ScreenAt(20, 11), '\xEB');
  ShootBolt(g, Bolt::Up);
  EXPECT_EQ(g.grid.At(20, 11), CellEmpty);
  EXPECT_EQ(CountCells(CellWreck), 5);
  ShootBolt(g, Bolt::Up);
  EXPECT_EQ(CountCells(CellWreck), 5) << "the third shot passes the wreck";
  for (int y = 2; y <= 14; ++y) EXPECT_EQ(ScreenAt(20, y), ' ') << "trail blanked, row " << y;
}

// Row 3 puts the player's head right under the door in row 2, and a bolt from there does not count
// as a hit on it. One row lower it sets ExitShot and stars columns 27 to 32, the four door letters
// and the wall cell on either side. Only the screen changes: the cells stay CellExit, so the
// player can still leave.
TEST_F(FiringTest, UpwardBoltUnderTheExit) {
  for (int16_t column : {28, 30}) {
    SCOPED_TRACE(column);
    g.grid.Clear();
    st.ExitShot = 0;
    PutExit();
    PutPlayer(column, 3);
    ShootBolt(g, Bolt::Up);
    EXPECT_EQ(st.ExitShot, 0) << "from row 3 the bolt only draws over a letter";
    EXPECT_EQ(ScreenAt(column, 2), ' ');
    EXPECT_EQ(g.grid.At(column, 2), CellExit);

    // The player must be wiped from row 3 before he is put on row 4, or his old head cell would
    // stay in the bolt's way. Pos takes the row first, PutPlayer the column.
    DrawSprite(g, Pos{3, column}, SpriteBlank, CellEmpty);
    PutPlayer(column, 4);
    ShootBolt(g, Bolt::Up);
    EXPECT_EQ(st.ExitShot, 1);
    EXPECT_EQ(ScreenText(27, 2, 6), "******");
    EXPECT_EQ(g.grid.At(column, 2), CellExit) << "the door still works";
  }
}

// Sideways bolts fly along the player's middle row, y + 1 = 13. The robot at (40,11) is therefore
// hit in its bottom row at (39,13), and the one at (20,13) in its head. Whichever cell is hit, the
// whole footprint turns to wreck.
TEST_F(FiringTest, HittingARobotAnywhereMakesAWreck) {
  struct Case {
    Bolt direction;
    int16_t rx, ry;
    const char* where;
  } cases[] = {
      {Bolt::Up, 31, 5, "bottom-left cell"},
      {Bolt::Down, 30, 17, "head"},
      {Bolt::Left, 20, 13, "head, along the middle row"},
      {Bolt::Right, 40, 11, "bottom-left cell, along the middle row"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    g.grid.Clear();
    st.RobotCount = st.RobotsLeft = 0;
    st.Score = 0;
    PutPlayer(30, 12);
    PutRobot(1, 10, 3);
    // A bystander out of every line of fire: it shows that the hit is charged to the robot that
    // owns the cell.
    PutRobot(2, c.rx, c.ry);
    ShootBolt(g, c.direction);
    EXPECT_EQ(st.Score, 25);
    EXPECT_EQ(st.RobotsLeft, 1);
    EXPECT_EQ(g.robots[2].alive, 0);
    EXPECT_EQ(g.robots[1].alive, 1);
    EXPECT_EQ(CountCells(CellWreck), 7);
    EXPECT_TRUE(FootprintHas(g.grid, c.rx, c.ry, CellWreck));
    EXPECT_EQ(ScreenAt(c.rx, c.ry), '\xEB');
  }
}

TEST_F(FiringTest, ABoltThatReachesTheFrameLeavesNoMark) {
  PutPlayer(30, 12);
  ShootBolt(g, Bolt::Left);
  ShootBolt(g, Bolt::Down);
  // Column 29 is the player's own left arm, blanked on the screen by the shot while the grid keeps
  // all seven of his cells.
  for (int x = 3; x <= 29; ++x) EXPECT_EQ(ScreenAt(x, 13), ' ') << x;
  for (int y = 14; y <= 21; ++y) EXPECT_EQ(ScreenAt(30, y), ' ') << y;
  EXPECT_EQ(ScreenAt(31, 13), '-') << "only the arm on the side of the shot is blanked";
  EXPECT_EQ(CountCells(CellPlayer), 7);
  EXPECT_EQ(CountCells(CellWreck) + CountCells(CellRobot), 0);
}

TEST_F(FiringTest, ACrateShotAwayIsLost) {
  PutPlayer(30, 12);
  PutCrate(30, 5, 20);
  // The mark is printed so that the blank checked below can only come from the bolt.
  PrintAt(s, "\x7F", TextColor{2, 0}, Pos{5, 30});
  ShootBolt(g, Bolt::Up);
  EXPECT_EQ(st.CrateAmount, 0);
  EXPECT_EQ(g.grid.At(30, 5), CellEmpty);
  EXPECT_EQ(ScreenAt(30, 5), ' ');
  EXPECT_EQ(st.Ammo, 50);
}

TEST_F(FiringTest, WithNoShotsFireAsksNothing) {
  PutPlayer(30, 12);
  st.Ammo = 0;
  p.line.TakeSent();
  // The fake clock moves on when the door waits, so an unchanged time means that no key was waited
  // for.
  int64_t before = p.clock.NowMs();
  Fire(g);
  EXPECT_EQ(p.line.Sent(), "");
  EXPECT_EQ(p.clock.NowMs(), before);
}

// The wreck covers rows 5 to 7 of column 30, so only 8 hits it, taking one cell of seven. The 5
// points nowhere and still costs a shot.
TEST_F(FiringTest, EveryDigitCostsAShotOtherAnswersNothing) {
  struct Case {
    const char* typed;  // nullptr: the 6-second limit passes
    int shotsUsed;
    bool wreckHit;
  } cases[] = {{"8", 1, true},  {"7", 1, false}, {"1", 1, false},
               {"3", 1, false}, {"5", 1, false}, {"9", 1, false},
               {"x", 0, false}, {"0", 0, false}, {nullptr, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed ? c.typed : "no key");
    g.grid.Clear();
    st.Ammo = 10;
    PutPlayer(30, 12);
    PutWreck(30, 5);
    if (c.typed) TypeIn(c.typed);
    Fire(g);
    EXPECT_EQ(st.Ammo, 10 - c.shotsUsed);
    EXPECT_EQ(CountCells(CellWreck), c.wreckHit ? 6 : 7);
    EXPECT_EQ(ScreenText(63, 11, 5), "Ammo:");
    EXPECT_EQ(p.console.Model().At(11, 63).attr, 0x1E) << "yellow on blue, no longer blinking";
    EXPECT_EQ(ScreenText(65, 14, 11), "7    8    9") << "the panel is put back";
    EXPECT_EQ(ScreenText(65, 18, 11), "1    2    3");
  }
}

}  // namespace
}  // namespace grhunt::testing
