// The game's model: the arena grid of cell codes that mirrors the screen, the robot table, the
// sprites, the game-wide state, and the Game record that holds them for one run.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "session/output.h"

namespace grhunt {

class Session;

// Cell codes of the arena grid. The grid stores them as numbers (the order matters: a robot's
// step compares them); a routine that writes one takes a CellCode, so no coordinate stands in.
enum CellCode : int16_t {
  CellEmpty = 0,
  CellPlayer = 1,
  CellRobot = 2,
  CellWall = 3,
  CellExit = 4,
  CellCrate = 5,
  CellWreck = 6,
};

// Sprite kinds.
enum SpriteKind : int16_t {
  SpritePlayer = 1,
  SpriteRobot = 2,
  SpriteWreck = 3,
  SpriteBlank = 4,
};

inline constexpr int kGridColumns = 61;  // x = 0 to 60
inline constexpr int kGridRows = 23;     // y = 0 to 22
inline constexpr int kMaxRobots = 45;

// Cell (x, y) stands for the screen character at column x, row y. Cells outside the grid read as
// empty and ignore writes, so the frame's rows and columns always read as empty.
class ArenaGrid {
 public:
  int16_t At(int x, int y) const {
    return Inside(x, y) ? cells_[static_cast<size_t>(x)][static_cast<size_t>(y)]
                        : int16_t{CellEmpty};
  }
  void Set(int x, int y, CellCode code) {
    if (Inside(x, y)) cells_[static_cast<size_t>(x)][static_cast<size_t>(y)] = code;
  }
  // Every cell with x = 1 to 59 and y = 1 to 21 becomes empty.
  void Clear();

 private:
  static bool Inside(int x, int y) { return x >= 0 && x < kGridColumns && y >= 0 && y < kGridRows; }
  std::array<std::array<int16_t, kGridRows>, kGridColumns> cells_{};
};

// The seven cells around a head (x, y): the head, the middle row, the bottom row, in this order.
struct Footprint {
  std::array<int16_t, 7> x, y;
};
inline Footprint FootprintOf(int x, int y) {
  auto X = [](int v) { return static_cast<int16_t>(v); };
  return Footprint{{X(x), X(x - 1), X(x), X(x + 1), X(x - 1), X(x), X(x + 1)},
                   {X(y), X(y + 1), X(y + 1), X(y + 1), X(y + 2), X(y + 2), X(y + 2)}};
}

struct Robot {
  int16_t x = 0, y = 0;  // the head
  int16_t alive = 0;     // 1 alive, 0 destroyed
};

// Indexes 1 to 45; index 0 is never used.
using RobotTable = std::array<Robot, kMaxRobots + 1>;

struct Sprite {
  std::array<std::string, 3> rows;
  std::array<int16_t, 3> fore{}, back{};
};

// Kinds 1 to 4; index 0 is never used.
using SpriteTable = std::array<Sprite, 5>;

struct GameState {
  int16_t Level = 0;
  int32_t Score = 0;
  int16_t Ammo = 0;
  int16_t ExtraChance = 0;
  int16_t RobotCount = 0;
  int16_t RobotsLeft = 0;
  int16_t ExitShot = 0;
  int16_t WallColor = 9;
  int16_t RobotColor = 1;
  int16_t PlayerX = 0, PlayerY = 0;
  int16_t CrateAmount = 0;
  int16_t CrateX = 0, CrateY = 0;
};

// Everything the game keeps for one run.
struct Game {
  explicit Game(Session& session);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;
  Session& s;
  // What the drawing routines take: the session's output part only.
  OutputContext& output;
  GameState state;
  ArenaGrid grid;
  RobotTable robots{};
  SpriteTable sprites{};
  int16_t CrateChance = 4;      // tenths; 1 to 8
  bool SavedColorFlag = false;  // the caller's own colour setting, restored at the exit
};

}  // namespace grhunt
