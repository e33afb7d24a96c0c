// The arena: sprites, a new game, and the random layout of a level.
#include <vector>

#include "door/door_state.h"
#include "game/routines.h"
#include "session/session.h"

namespace grhunt {

namespace {

// Draws that a crowded arena is unlikely ever to accept; past this many the accepted positions
// are listed instead, so that laying out a level can never hang the door.
constexpr int kMaxDraws = 100000;

struct Position {
  int16_t x = 0, y = 0;
};

// Draws positions until one is accepted; past kMaxDraws, picks one of the accepted candidates.
template <class DrawFn, class AcceptFn, class CandidatesFn>
std::optional<Position> DrawPosition(Game& g, DrawFn draw, AcceptFn accept,
                                     CandidatesFn candidates) {
  for (int tries = 0; tries < kMaxDraws; ++tries) {
    Position p = draw();
    if (accept(p)) return p;
  }
  std::vector<Position> ok;
  for (Position p : candidates())
    if (accept(p)) ok.push_back(p);
  if (ok.empty()) return std::nullopt;
  return ok[static_cast<size_t>(RandomInt(g, static_cast<int>(ok.size())))];
}

void FillFootprint(ArenaGrid& grid, int x, int y, CellCode code) {
  Footprint f = FootprintOf(x, y);
  for (size_t k = 0; k < 7; ++k) grid.Set(f.x[k], f.y[k], code);
}

}  // namespace

void ArenaGrid::Clear() {
  for (int x = 1; x <= 59; ++x)
    for (int y = 1; y <= 21; ++y) Set(x, y, CellEmpty);
}

bool FootprintHas(const ArenaGrid& grid, int x, int y, CellCode code) {
  Footprint f = FootprintOf(x, y);
  for (size_t k = 0; k < 7; ++k)
    if (grid.At(f.x[k], f.y[k]) == code) return true;
  return false;
}

bool FootprintAbove(const ArenaGrid& grid, int x, int y, CellCode code) {
  Footprint f = FootprintOf(x, y);
  for (size_t k = 0; k < 7; ++k)
    if (grid.At(f.x[k], f.y[k]) > code) return true;
  return false;
}

int16_t RandomInt(Game& g, int n) {
  int v = static_cast<int>(g.s.random.Next() * n);
  return static_cast<int16_t>(v < n ? v : n - 1);
}

void DrawSprite(Game& g, Pos at, SpriteKind kind, CellCode code) {
  const int16_t x = at.col, y = at.row;
  const Sprite& sp = g.sprites[static_cast<size_t>(kind)];
  PrintAt(g.output, sp.rows[0], TextColor{sp.fore[0], sp.back[0]}, Pos{y, x});
  PrintMarkupAt(g.output, sp.rows[1], TextColor{sp.fore[1], sp.back[1]},
                Pos{static_cast<int16_t>(y + 1), static_cast<int16_t>(x - 1)});
  PrintMarkupAt(g.output, sp.rows[2], TextColor{sp.fore[2], sp.back[2]},
                Pos{static_cast<int16_t>(y + 2), static_cast<int16_t>(x - 1)});
  FillFootprint(g.grid, x, y, code);
}

Screen NewGame(Game& g) {
  Session& s = g.s;
  if (s.test.fixedSeed) {
    s.random.Seed(*s.test.fixedSeed);
  } else {
    // The time of day, to the millisecond where the clock has it.
    LocalTime t = s.clock.Local();
    uint32_t second = static_cast<uint32_t>(t.hour * 3600 + t.minute * 60 + t.second);
    s.random.Seed(second * 1000u + static_cast<uint32_t>(s.clock.NowMs() % 1000));
  }
  GameState& st = g.state;
  st.Level = 1;
  st.Score = 0;
  st.Ammo = 50;
  st.ExtraChance = 1;
  st.RobotCount = 2;
  st.RobotsLeft = 2;
  st.ExitShot = 0;
  st.WallColor = 9;
  st.RobotColor = 1;
  g.robots[1].alive = 1;
  g.robots[2].alive = 1;
  g.grid.Clear();
  // The caller's time may run out at any key of the game: its score still goes in.
  g.s.door.BeforeTimeExpiredExit = [&g] { TimeIsOut(g); };
  SetUpLevel(g);
  return Screen::Play;
}

void SetUpLevel(Game& g) {
  GameState& st = g.state;
  DrawGameScreen(g.s, PanelOf(st));
  LayOutLevel(g);
  DrawArenaContents(g);
  PlacePlayer(g);
  DrawSprite(g, Pos{st.PlayerY, st.PlayerX}, SpritePlayer, CellPlayer);
  PlaceRobots(g);
  for (int i = 1; i <= st.RobotCount; ++i)
    if (g.robots[static_cast<size_t>(i)].alive)
      DrawSprite(g, Pos{g.robots[static_cast<size_t>(i)].y, g.robots[static_cast<size_t>(i)].x},
                 SpriteRobot, CellRobot);
}

void LayOutLevel(Game& g) {
  LayOutExit(g);
  LayOutBlocks(g);
  LayOutCrate(g);
}

// The door sits in the top row under the four letters of "EXIT", between two wall cells.
void LayOutExit(Game& g) {
  for (int x = 28; x <= 31; ++x) g.grid.Set(x, 2, CellExit);
  g.grid.Set(27, 2, CellWall);
  g.grid.Set(32, 2, CellWall);
}

void LayOutBlocks(Game& g) {
  int n = RandomInt(g, 11) - g.state.Level / 2;
  for (int block = 0; block < n; ++block) {
    for (;;) {
      int w = RandomInt(g, 15) + 1;
      int h = RandomInt(g, 4) + 1;
      int x0 = RandomInt(g, 55) + 3;
      int y0 = RandomInt(g, 16) + 4;
      if (x0 + w > 57 || x0 + w < 2 || y0 + h > 21 || y0 + h < 2) continue;
      // Columns 28 to 31 stay clear from the EXIT down, so the door can always be reached.
      if (y0 >= 3 && y0 <= 5) continue;
      if (x0 <= 31 && x0 + w >= 28) continue;
      for (int x = x0; x <= x0 + w; ++x)
        for (int y = y0; y <= y0 + h; ++y) g.grid.Set(x, y, CellWall);
      break;
    }
  }
}

void LayOutCrate(Game& g) {
  GameState& st = g.state;
  int a = RandomInt(g, 10) + 1;
  if (g.CrateChance < a) {
    st.CrateAmount = 0;
    return;
  }
  st.CrateAmount = static_cast<int16_t>(a == g.CrateChance ? a : RandomInt(g, 20) + 10);
  // Column 28 below the EXIT is never a wall, so an empty cell is always there to be drawn.
  for (;;) {
    int16_t x = static_cast<int16_t>(RandomInt(g, 26) * 2 + 4);
    int16_t y = static_cast<int16_t>(RandomInt(g, 18) + 2);
    if (g.grid.At(x, y) != CellEmpty) continue;
    g.grid.Set(x, y, CellCrate);
    st.CrateX = x;
    st.CrateY = y;
    return;
  }
}

void PlacePlayer(Game& g) {
  GameState& st = g.state;
  auto draw = [&] { return Position{static_cast<int16_t>(RandomInt(g, 20) * 2 + 10), 18}; };
  auto accept = [&](Position p) { return !FootprintAbove(g.grid, p.x, p.y, CellPlayer); };
  auto candidates = [] {
    std::vector<Position> all;
    for (int16_t x = 10; x <= 48; x += 2) all.push_back({x, 18});
    return all;
  };
  std::optional<Position> p = DrawPosition(g, draw, accept, candidates);
  if (!p) {
    // Only the crate can stand in column 30, which blocks never touch: give it up.
    if (g.grid.At(st.CrateX, st.CrateY) == CellCrate) g.grid.Set(st.CrateX, st.CrateY, CellEmpty);
    st.CrateAmount = 0;
    p = DrawPosition(g, draw, accept, candidates);
    if (!p) p = Position{30, 18};
  }
  st.PlayerX = p->x;
  st.PlayerY = p->y;
  FillFootprint(g.grid, st.PlayerX, st.PlayerY, CellPlayer);
}

void PlaceRobots(Game& g) {
  GameState& st = g.state;
  auto draw = [&] {
    int16_t x = static_cast<int16_t>(RandomInt(g, 53) + 4);
    int16_t y = static_cast<int16_t>(RandomInt(g, 16) + 2);
    return Position{x, y};
  };
  auto accept = [&](Position p) {
    Footprint f = FootprintOf(p.x, p.y);
    for (size_t k = 0; k < 7; ++k)
      if (g.grid.At(f.x[k], f.y[k]) != CellEmpty) return false;
    // At least one empty column between a new robot and the player in the robot's rows.
    for (int dy = 0; dy <= 2; ++dy)
      if (g.grid.At(p.x + 2, p.y + dy) == CellPlayer || g.grid.At(p.x - 2, p.y + dy) == CellPlayer)
        return false;
    return true;
  };
  auto candidates = [] {
    std::vector<Position> all;
    for (int16_t y = 2; y <= 17; ++y)
      for (int16_t x = 4; x <= 56; ++x) all.push_back({x, y});
    return all;
  };
  for (int i = 1; i <= st.RobotCount; ++i) {
    Robot& r = g.robots[static_cast<size_t>(i)];
    std::optional<Position> p = DrawPosition(g, draw, accept, candidates);
    if (!p) {
      // No room left anywhere: this robot sits the level out.
      r.alive = 0;
      if (st.RobotsLeft > 0) --st.RobotsLeft;
      continue;
    }
    r.x = p->x;
    r.y = p->y;
    r.alive = 1;
    FillFootprint(g.grid, r.x, r.y, CellRobot);
  }
}

void DrawArenaContents(Game& g) {
  PrintAt(g.output, "EXIT", TextColor{12, 7}, Pos{2, 28});
  for (int16_t y = 1; y <= 21; ++y) {
    for (int16_t x = 1; x <= 59; ++x) {
      switch (g.grid.At(x, y)) {
        case CellWall:
          PrintAt(g.output, "\xB1", TextColor{g.state.WallColor, 0}, Pos{y, x});
          break;
        case CellCrate:
          PrintAt(g.output, "\x7F", TextColor{2, 0}, Pos{y, x});
          break;
        case CellWreck:
          PrintAt(g.output, "\xEB", TextColor{8, 0}, Pos{y, x});
          break;
        default:
          break;
      }
    }
  }
}

void RedrawAll(Game& g) {
  GameState& st = g.state;
  DrawGameScreen(g.s, PanelOf(st));
  DrawSprite(g, Pos{st.PlayerY, st.PlayerX}, SpritePlayer, CellPlayer);
  DrawArenaContents(g);
  for (int i = 1; i <= st.RobotCount; ++i) {
    const Robot& r = g.robots[static_cast<size_t>(i)];
    if (r.alive) DrawSprite(g, Pos{r.y, r.x}, SpriteRobot, CellRobot);
  }
}

}  // namespace grhunt
