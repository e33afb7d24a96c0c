// The robots' part of a turn: each live robot, in index order on the live grid, closes the gap
// to the player by one column, then by one row, where the whole robot fits.
#include "game/routines.h"

namespace grhunt {

std::optional<Screen> MoveRobots(Game& g) {
  const GameState& st = g.state;
  for (int i = 1; i <= st.RobotCount; ++i) {
    Robot& r = g.robots[static_cast<size_t>(i)];
    if (!r.alive) continue;
    // Erased first, so that the robot's own cells cannot stop it.
    DrawSprite(g, Pos{r.y, r.x}, SpriteBlank, CellEmpty);
    if (r.x > st.PlayerX && TryRobotStep(g, r, static_cast<int16_t>(r.x - 1), r.y))
      return Screen::Caught;
    if (r.x < st.PlayerX && TryRobotStep(g, r, static_cast<int16_t>(r.x + 1), r.y))
      return Screen::Caught;
    if (r.y > st.PlayerY && TryRobotStep(g, r, r.x, static_cast<int16_t>(r.y - 1)))
      return Screen::Caught;
    if (r.y < st.PlayerY && TryRobotStep(g, r, r.x, static_cast<int16_t>(r.y + 1)))
      return Screen::Caught;
    DrawSprite(g, Pos{r.y, r.x}, SpriteRobot, CellRobot);
  }
  return std::nullopt;
}

bool TryRobotStep(Game& g, Robot& r, int16_t x, int16_t y) {
  // Anything else in the way wins over the player: the robot only stops.
  if (FootprintAbove(g.grid, x, y, CellPlayer)) return false;
  if (FootprintHas(g.grid, x, y, CellPlayer)) return true;
  r.x = x;
  r.y = y;
  return false;
}

}  // namespace grhunt
