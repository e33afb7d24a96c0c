// The robots' pursuit on hand-made arenas: the greedy step, blocking, the live grid, catching.
#include <gtest/gtest.h>

#include "tests/support/game_fixture.h"

namespace grhunt::testing {
namespace {

using RobotsTest = GameTest;

// Sets up robots, walls and a player, lets the robots move once or for several turns, and checks
// where they stand. Each robot tries its column step and its row step separately, so one can
// succeed while the other is blocked. Robots move in index order on the grid as the earlier ones
// left it, and a catch ends the round with a screen as the result. Figures have the seven-cell
// shape of the player.
TEST_F(RobotsTest, StepsOneColumnThenOneRowTowardsThePlayer) {
  struct Case {
    int16_t rx, ry, wantX, wantY;
  } cases[] = {
      {20, 5, 21, 6},    // diagonal
      {40, 5, 39, 6},    //
      {30, 5, 30, 6},    // same column: straight down
      {20, 10, 21, 10},  // same row: sideways only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rx) + "," + std::to_string(c.ry));
    g.grid.Clear();
    // Clearing the grid doesn't touch these counts, so they are reset before the robot is placed
    // again.
    st.RobotCount = st.RobotsLeft = 0;
    PutPlayer(30, 10);
    PutRobot(1, c.rx, c.ry);
    EXPECT_EQ(MoveRobots(g), std::nullopt);
    EXPECT_EQ(g.robots[1].x, c.wantX);
    EXPECT_EQ(g.robots[1].y, c.wantY);
    EXPECT_EQ(CountCells(CellRobot), 7);
    EXPECT_EQ(ScreenAt(c.wantX, c.wantY), '\xE9');
  }
}

TEST_F(RobotsTest, TwoRobotsAndOneGapTheLowerIndexTakesIt) {
  for (bool leftFirst : {true, false}) {
    SCOPED_TRACE(leftFirst ? "left robot is 1" : "right robot is 1");
    g.grid.Clear();
    st.RobotCount = st.RobotsLeft = 0;
    PutWalls(3, 27, 8, 8);
    PutWalls(33, 57, 8, 8);  // the gap is columns 28-32
    PutPlayer(30, 18);
    // Robot 2 is placed first in the second round, which shows that the index decides and not the
    // order of placing.
    PutRobot(leftFirst ? 1 : 2, 28, 5);
    PutRobot(leftFirst ? 2 : 1, 32, 5);
    EXPECT_EQ(MoveRobots(g), std::nullopt);
    const Robot& first = g.robots[1];
    const Robot& second = g.robots[2];
    EXPECT_EQ(first.x, leftFirst ? 29 : 31);
    EXPECT_EQ(first.y, 6) << "robot 1 steps into the gap";
    // With robot 1 at 29,6, the column step to 31 would share cell 30,7 with it, and the row step
    // at 32 would put a foot on the wall at column 33.
    EXPECT_EQ(second.x, leftFirst ? 32 : 28) << "robot 2 is blocked by robot 1";
    EXPECT_EQ(second.y, 5) << "and by the wall";
  }
}

TEST_F(RobotsTest, ARobotBehindAWallSlidesAlongItAndNeverGetsThrough) {
  PutWalls(3, 57, 9, 9);
  PutPlayer(30, 15);
  PutRobot(1, 20, 3);
  // Ten turns bring it to column 30 and three to row 6, where its feet are just above the wall;
  // the rest show that it stays.
  for (int turn = 0; turn < 30; ++turn) ASSERT_EQ(MoveRobots(g), std::nullopt);
  EXPECT_EQ(g.robots[1].x, 30);
  EXPECT_EQ(g.robots[1].y, 6);
}

TEST_F(RobotsTest, CrateWreckAndWallStopARobot) {
  for (CellCode code : {CellCrate, CellWreck, CellWall, CellExit}) {
    SCOPED_TRACE(code);
    g.grid.Clear();
    st.RobotCount = st.RobotsLeft = 0;
    PutPlayer(30, 18);
    PutRobot(1, 30, 5);
    // One cell is enough: at row 7 the robot's feet would cover columns 29 to 31 of row 9.
    // Unhindered, five turns would take it to row 10.
    g.grid.Set(31, 9, code);
    for (int turn = 0; turn < 5; ++turn) MoveRobots(g);
    EXPECT_EQ(g.robots[1].x, 30);
    EXPECT_EQ(g.robots[1].y, 6);
    EXPECT_EQ(g.grid.At(31, 9), code);
  }
}

TEST_F(RobotsTest, ARobotRightAboveThePlayerCatchesHimWithItsNextStep) {
  PutPlayer(30, 13);
  PutRobot(1, 30, 10);  // feet in row 12, one above the head
  EXPECT_EQ(MoveRobots(g), Screen::Caught);
  EXPECT_EQ(CountCells(CellRobot), 0) << "the catching robot stays erased";
}

TEST_F(RobotsTest, ARobotBesideThePlayerCatchesHimUnlessSomethingElseIsInTheWay) {
  PutPlayer(30, 15);
  PutRobot(1, 27, 15);  // cells 26-28, the player's 29-31: no empty column between
  // The column step puts the head on this cell and an arm on the player's column 29, so both are
  // met at once.
  g.grid.Set(28, 15, CellWreck);
  EXPECT_EQ(MoveRobots(g), std::nullopt) << "anything else in the way wins over the player";
  EXPECT_EQ(g.robots[1].x, 27);

  g.grid.Set(28, 15, CellEmpty);
  EXPECT_EQ(MoveRobots(g), Screen::Caught);
}

TEST_F(RobotsTest, LaterRobotsDoNotMoveAfterACatch) {
  PutPlayer(30, 13);
  PutRobot(1, 30, 10);
  PutRobot(2, 10, 5);
  EXPECT_EQ(MoveRobots(g), Screen::Caught);
  // A free step would have taken it to 11,6.
  EXPECT_EQ(g.robots[2].x, 10);
  EXPECT_EQ(g.robots[2].y, 5);
}

}  // namespace
}  // namespace grhunt::testing
