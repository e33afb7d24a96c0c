// Firing: the direction question on the panel, the bolt drawn cell by cell, and what it hits.
#include "display/display.h"
#include "game/routines.h"
#include "session/session.h"

namespace grhunt {

namespace {

struct BoltPath {
  int16_t x, y;    // the first drawn cell
  int16_t dx, dy;  // towards the next cell outwards
  const char* glyph;
};

// Up starts just above the head; down, left and right start on the player's own cells (the gap
// between the legs, the arms) and travel along the middle row sideways.
BoltPath PathOf(Bolt direction, int16_t px, int16_t py) {
  auto v = [](int n) { return static_cast<int16_t>(n); };
  switch (direction) {
    case Bolt::Up:
      return {px, v(py - 1), 0, -1, "\xB3"};
    case Bolt::Down:
      return {px, v(py + 2), 0, 1, "\xB3"};
    case Bolt::Left:
      return {v(px - 1), v(py + 1), -1, 0, "\xC4"};
    case Bolt::Right:
      break;
  }
  return {v(px + 1), v(py + 1), 1, 0, "\xC4"};
}

// Bolts travel inside the arena: rows 2 to 21, columns 3 to 57.
bool InFlight(int16_t x, int16_t y) {
  return y >= 2 && y <= 21 && x >= 3 && x <= 57;
}

}  // namespace

void Fire(Game& g) {
  Session& s = g.s;
  GameState& st = g.state;
  if (st.Ammo <= 0) return;
  Display(s, "Ammo:", {.fore = 14, .back = 1, .blink = true, .row = 11, .col = 63});
  PrintAt(s, "     8     ", TextColor{12, 1}, Pos{14, 65});
  PrintAt(s, "     2     ", TextColor{12, 1}, Pos{18, 65});
  std::string answer = ReadDirectionKey(g, 6);
  PrintAt(s, "Ammo:", TextColor{14, 1}, Pos{11, 63});
  PrintAt(s, "7    8    9", TextColor{12, 1}, Pos{14, 65});
  PrintAt(s, "1    2    3", TextColor{12, 1}, Pos{18, 65});
  int key = KeyDigit(answer);
  if (key == 0) return;
  if (key == 8) ShootBolt(g, Bolt::Up);
  if (key == 2) ShootBolt(g, Bolt::Down);
  if (key == 4) ShootBolt(g, Bolt::Left);
  if (key == 6) ShootBolt(g, Bolt::Right);
  // Every digit costs a shot, the diagonals and 5 that fire nothing included.
  --st.Ammo;
}

void ShootBolt(Game& g, Bolt direction) {
  Session& s = g.s;
  GameState& st = g.state;
  const BoltPath path = PathOf(direction, st.PlayerX, st.PlayerY);
  int drawn = 0;
  for (int16_t x = path.x, y = path.y; InFlight(x, y);) {
    PrintAt(s, path.glyph, TextColor{5, 0}, Pos{y, x});
    ++drawn;
    int16_t nx = static_cast<int16_t>(x + path.dx), ny = static_cast<int16_t>(y + path.dy);
    int16_t code = g.grid.At(nx, ny);
    if (code == CellEmpty || code == CellPlayer) {
      x = nx;
      y = ny;
      continue;
    }
    if (code == CellCrate) {
      st.CrateAmount = 0;
      g.grid.Set(st.CrateX, st.CrateY, CellEmpty);
      PrintAt(s, " ", TextColor{0, 0}, Pos{st.CrateY, st.CrateX});
    } else if (code == CellExit) {
      // The door keeps working; the mark only counts towards the trapped ending.
      st.ExitShot = 1;
      PrintAt(s, "******", TextColor{12, 7}, Pos{2, 27});
    } else if (code == CellWreck) {
      g.grid.Set(nx, ny, CellEmpty);
      PrintAt(s, " ", TextColor{0, 0}, Pos{ny, nx});
    } else if (code == CellRobot) {
      RobotHit(g, nx, ny);
    }
    break;
  }
  for (int k = 0; k < drawn; ++k)
    PrintAt(s, " ", TextColor{0, 0},
            Pos{static_cast<int16_t>(path.y + k * path.dy),
                static_cast<int16_t>(path.x + k * path.dx)});
}

void RobotHit(Game& g, int16_t x, int16_t y) {
  GameState& st = g.state;
  st.Score += 25;
  for (int i = 1; i <= st.RobotCount; ++i) {
    Robot& r = g.robots[static_cast<size_t>(i)];
    if (!r.alive) continue;
    Footprint f = FootprintOf(r.x, r.y);
    bool hit = false;
    for (size_t k = 0; k < 7; ++k) hit = hit || (f.x[k] == x && f.y[k] == y);
    if (!hit) continue;
    --st.RobotsLeft;
    r.alive = 0;
    DrawSprite(g, Pos{r.y, r.x}, SpriteWreck, CellWreck);
    return;
  }
}

}  // namespace grhunt
