// The player's steps and what stops them, on hand-made arenas.
#include <gtest/gtest.h>

#include "tests/support/game_fixture.h"

namespace grhunt::testing {
namespace {

using MovementTest = GameTest;

// Places pieces on an emptied or fresh arena, makes one step and compares the returned screen, the
// player's position and the grid. No value returned means that play goes on; a screen means that
// the step ended it. A figure's position is its head, with three cells in each of the two rows
// below, seven in all. The cases build on that shape to let a single chosen cell of the target
// touch something.
TEST_F(MovementTest, DigitsStepLikeTheKeypad) {
  struct Case {
    int key;
    int16_t dx, dy;
  } cases[] = {{7, -2, -1}, {8, 0, -1}, {9, 2, -1}, {4, -2, 0}, {5, 0, 0},
               {6, 2, 0},   {1, -2, 1}, {2, 0, 1},  {3, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("key " + std::to_string(c.key));
    // The last case's figure would otherwise stay in the grid and spoil the count of seven.
    g.grid.Clear();
    PutPlayer(30, 10);
    EXPECT_EQ(MovePlayer(g, c.key), std::nullopt);
    EXPECT_EQ(st.PlayerX, 30 + c.dx);
    EXPECT_EQ(st.PlayerY, 10 + c.dy);
    EXPECT_EQ(CountCells(CellPlayer), 7);
    EXPECT_TRUE(FootprintHas(g.grid, st.PlayerX, st.PlayerY + 2, CellPlayer));
    EXPECT_EQ(ScreenAt(st.PlayerX, st.PlayerY), '\x01');
  }
}

// The head may stand in columns 4 to 56 and rows 2 to 19, which keeps the body within columns 3 to
// 57 and rows 2 to 21. A diagonal step is refused whole: 7 from column 4 doesn't slide up.
TEST_F(MovementTest, StepsAgainstTheFrameAreRefusedAndRedrawInPlace) {
  struct Case {
    int16_t x, y;
    int key;
  } cases[] = {{4, 10, 4},  {4, 10, 7}, {4, 10, 1}, {56, 10, 6}, {56, 10, 9},
               {56, 10, 3}, {30, 2, 8}, {30, 2, 7}, {30, 19, 2}, {30, 19, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " key " + std::to_string(c.key));
    g.grid.Clear();
    PutPlayer(c.x, c.y);
    EXPECT_EQ(MovePlayer(g, c.key), std::nullopt);
    EXPECT_EQ(st.PlayerX, c.x);
    EXPECT_EQ(st.PlayerY, c.y);
    EXPECT_EQ(CountCells(CellPlayer), 7);
  }
}

TEST_F(MovementTest, TouchingARobotWithAnyTargetCellIsCaughtEvenThroughAWall) {
  PutPlayer(30, 10);
  PutRobot(1, 32, 12);  // its head is the target's bottom middle cell, nothing else touches
  // This wall is on the target's right arm and would refuse the step if the robot were not checked
  // first.
  PutWalls(33, 33, 11, 11);
  EXPECT_EQ(MovePlayer(g, 6), Screen::Caught);
  EXPECT_EQ(CountCells(CellPlayer), 0) << "the player stays erased";
}

TEST_F(MovementTest, WallOrWreckBlocksTheStep) {
  for (bool wreck : {false, true}) {
    SCOPED_TRACE(wreck ? "wreck" : "wall");
    g.grid.Clear();
    PutPlayer(30, 10);
    if (wreck)
      PutWreck(33, 7);  // its bottom row covers the target's head
    else
      PutWalls(33, 33, 11, 11);
    EXPECT_EQ(MovePlayer(g, 9), std::nullopt);
    EXPECT_EQ(st.PlayerX, 30);
    EXPECT_EQ(st.PlayerY, 10);
    EXPECT_EQ(CountCells(CellPlayer), 7);
  }
}

// From 28,3 the step up covers 27 to 29 in row 3, so the wall at 29,3 is in it. Once that cell is
// emptied, the same step meets the exit with another cell.
TEST_F(MovementTest, ExitIsReachedUnlessAWallIsInTheSameStep) {
  PutExit();
  PutPlayer(28, 3);
  PutWalls(29, 29, 3, 3);
  EXPECT_EQ(MovePlayer(g, 8), std::nullopt);
  EXPECT_EQ(st.PlayerY, 3);

  g.grid.Set(29, 3, CellEmpty);
  EXPECT_EQ(MovePlayer(g, 8), Screen::LevelChange);
}

TEST_F(MovementTest, CrateIsTakenByAnyCellUnlessTheStepIsBlocked) {
  PutPlayer(30, 10);
  PutCrate(33, 11, 17);  // the right arm of the target of 6
  PutWalls(33, 33, 12, 12);
  EXPECT_EQ(MovePlayer(g, 6), std::nullopt) << "wall and crate in one step";
  EXPECT_EQ(st.PlayerX, 30);
  EXPECT_EQ(st.Ammo, 50);
  EXPECT_EQ(g.grid.At(33, 11), CellCrate);

  g.grid.Set(33, 12, CellEmpty);
  EXPECT_EQ(MovePlayer(g, 6), std::nullopt);
  EXPECT_EQ(st.PlayerX, 32);
  EXPECT_EQ(st.Ammo, 67);
  EXPECT_EQ(st.CrateAmount, 0);
  // The whole crate goes, not just the cell that was touched.
  EXPECT_EQ(CountCells(CellCrate), 0);
  EXPECT_EQ(CountCells(CellPlayer), 7);
}

TEST_F(MovementTest, KeysThatAreNotMovesCostTheTurnAndDoNothing) {
  PutPlayer(30, 10);
  for (const char* answer : {"-1", "0", "X", "UP", "LEFT", ""}) {
    SCOPED_TRACE(answer);
    KeyResult r = HandleKey(g, answer);
    // This flag is what makes a wrong key cost something: the robots still get their move.
    EXPECT_TRUE(r.robotsMove);
    EXPECT_EQ(r.next, std::nullopt);
    EXPECT_EQ(st.PlayerX, 30);
    EXPECT_EQ(st.PlayerY, 10);
  }
}

}  // namespace
}  // namespace grhunt::testing
