// Level layout: the invariants of the EXIT, the blocks, the crate, the player and the robots over
// many seeds and levels, the crate amount for every roll, and crowded arenas.
#include <gtest/gtest.h>

#include <algorithm>

#include "session/session.h"
#include "tests/support/game_fixture.h"

namespace grhunt::testing {
namespace {

class LayoutTest : public GameTest, public ::testing::WithParamInterface<int16_t> {
 protected:
  // The first draw of a generator seeded with the result is INT(RND x 10) + 1 = roll.
  static uint32_t SeedForFirstRoll(int roll) {
    for (uint32_t seed = 0;; ++seed) {
      Random r;
      r.Seed(seed);
      if (static_cast<int>(r.Next() * 10) + 1 == roll) return seed;
    }
  }
};

TEST_P(LayoutTest, InvariantsHoldOverManySeeds) {
  const int16_t level = GetParam();
  for (uint32_t seed = 0; seed < 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    g.grid.Clear();
    st.Level = level;
    st.RobotCount = static_cast<int16_t>(std::min(level == 1 ? 2 : level * 3 / 2 + 2, 45));
    st.RobotsLeft = st.RobotCount;
    g.CrateChance = static_cast<int16_t>(seed % 8 + 1);
    s.random.Seed(seed);

    LayOutExit(g);
    LayOutBlocks(g);
    ArenaGrid beforeCrate = g.grid;
    LayOutCrate(g);
    PlacePlayer(g);
    PlaceRobots(g);

    for (int x = 28; x <= 31; ++x) ASSERT_EQ(g.grid.At(x, 2), CellExit);
    ASSERT_EQ(g.grid.At(27, 2), CellWall);
    ASSERT_EQ(g.grid.At(32, 2), CellWall);

    // Blocks: top row 6 or below, inside the arena, clear of columns 28-31, none from level 20.
    int blockCells = 0;
    for (int x = 0; x < kGridColumns; ++x) {
      for (int y = 0; y < kGridRows; ++y) {
        if (g.grid.At(x, y) != CellWall || y == 2) continue;
        ++blockCells;
        ASSERT_TRUE(y >= 6 && y <= 21 && x >= 3 && x <= 57) << x << "," << y;
        ASSERT_FALSE(x >= 28 && x <= 31) << x << "," << y;
      }
    }
    if (level >= 20) {
      ASSERT_EQ(blockCells, 0);
    }

    if (st.CrateAmount > 0) {
      ASSERT_EQ(g.grid.At(st.CrateX, st.CrateY), CellCrate);
      ASSERT_EQ(beforeCrate.At(st.CrateX, st.CrateY), CellEmpty);
      ASSERT_EQ(st.CrateX % 2, 0);
      ASSERT_TRUE(st.CrateX >= 4 && st.CrateX <= 54);
      ASSERT_TRUE(st.CrateY >= 2 && st.CrateY <= 19);
      ASSERT_EQ(CountCells(CellCrate), 1);
    } else {
      ASSERT_EQ(CountCells(CellCrate), 0);
    }

    ASSERT_EQ(st.PlayerY, 18);
    ASSERT_EQ(st.PlayerX % 2, 0);
    ASSERT_TRUE(st.PlayerX >= 10 && st.PlayerX <= 48);
    ASSERT_EQ(CountCells(CellPlayer), 7);
    ASSERT_TRUE(FootprintHas(g.grid, st.PlayerX, st.PlayerY, CellPlayer));
    ASSERT_FALSE(FootprintAbove(g.grid, st.PlayerX, st.PlayerY, CellPlayer));

    // Robots: each on seven cells of its own, none shared with anything else, and an empty
    // column between it and the player in its rows.
    ASSERT_EQ(CountCells(CellRobot), 7 * st.RobotCount);
    for (int i = 1; i <= st.RobotCount; ++i) {
      const Robot& r = g.robots[static_cast<size_t>(i)];
      ASSERT_EQ(r.alive, 1);
      ASSERT_TRUE(r.x >= 4 && r.x <= 56 && r.y >= 2 && r.y <= 17);
      Footprint f = FootprintOf(r.x, r.y);
      for (size_t k = 0; k < 7; ++k) ASSERT_EQ(g.grid.At(f.x[k], f.y[k]), CellRobot);
      for (int dy = 0; dy <= 2; ++dy) {
        ASSERT_NE(g.grid.At(r.x + 2, r.y + dy), CellPlayer);
        ASSERT_NE(g.grid.At(r.x - 2, r.y + dy), CellPlayer);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, LayoutTest, ::testing::Values(1, 2, 5, 12, 19, 20, 29, 40));

TEST_F(LayoutTest, CrateAmountForEveryRollAndChance) {
  for (int16_t chance = 1; chance <= 8; ++chance) {
    for (int roll = 1; roll <= 10; ++roll) {
      SCOPED_TRACE("chance " + std::to_string(chance) + " roll " + std::to_string(roll));
      g.grid.Clear();
      LayOutExit(g);
      g.CrateChance = chance;
      s.random.Seed(SeedForFirstRoll(roll));
      LayOutCrate(g);
      if (roll > chance) {
        EXPECT_EQ(st.CrateAmount, 0);
        EXPECT_EQ(CountCells(CellCrate), 0);
      } else {
        if (roll == chance)
          EXPECT_EQ(st.CrateAmount, chance);
        else
          EXPECT_TRUE(st.CrateAmount >= 10 && st.CrateAmount <= 29) << st.CrateAmount;
        EXPECT_EQ(CountCells(CellCrate), 1);
      }
    }
  }
}

TEST_F(LayoutTest, CrateChanceFourGivesACrateAboutFourLevelsInTen) {
  int crates = 0;
  for (uint32_t seed = 0; seed < 2000; ++seed) {
    g.grid.Clear();
    LayOutExit(g);
    s.random.Seed(seed);
    LayOutCrate(g);
    crates += st.CrateAmount > 0;
  }
  EXPECT_NEAR(crates, 800, 90);
}

// An arena with no room must not hang the door: the crate gives way to the player, and a robot
// that fits nowhere sits the level out.
TEST_F(LayoutTest, CrowdedArenaNeverHangs) {
  PutWalls(3, 57, 2, 21);
  for (int x = 29; x <= 31; ++x)
    for (int y = 18; y <= 20; ++y) g.grid.Set(x, y, CellEmpty);
  PutCrate(30, 19, 12);
  s.random.Seed(1);
  PlacePlayer(g);
  EXPECT_EQ(st.PlayerX, 30);
  EXPECT_EQ(st.PlayerY, 18);
  EXPECT_EQ(st.CrateAmount, 0);

  st.RobotCount = st.RobotsLeft = 3;
  PlaceRobots(g);
  EXPECT_EQ(st.RobotsLeft, 0);
  EXPECT_EQ(CountCells(CellRobot), 0);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(g.robots[static_cast<size_t>(i)].alive, 0);
}

TEST_F(LayoutTest, SetUpLevelDrawsTheLevelOnTheScreen) {
  st.Level = 3;
  st.RobotCount = st.RobotsLeft = 6;
  s.random.Seed(42);
  SetUpLevel(g);
  EXPECT_EQ(ScreenText(28, 2, 4), "EXIT");
  EXPECT_EQ(ScreenAt(st.PlayerX, st.PlayerY), '\x01');
  EXPECT_EQ(ScreenText(st.PlayerX - 1, st.PlayerY + 2, 3), "/ \\");
  for (int i = 1; i <= st.RobotCount; ++i) {
    const Robot& r = g.robots[static_cast<size_t>(i)];
    EXPECT_EQ(ScreenAt(r.x, r.y), '\xE9');
  }
  for (int x = 3; x <= 57; ++x) {
    for (int y = 6; y <= 21; ++y) {
      if (g.grid.At(x, y) == CellWall) {
        ASSERT_EQ(ScreenAt(x, y), '\xB1') << x << "," << y;
      }
    }
  }
  if (st.CrateAmount > 0) {
    EXPECT_EQ(ScreenAt(st.CrateX, st.CrateY), '\x7F');
  }
}

}  // namespace
}  // namespace grhunt::testing
