// The turn loop: one key, the player's step, the robots' steps, the panel, the end checks.
#include "door/door.h"
#include "door/door_state.h"
#include "game/routines.h"
#include "scores/scores.h"
#include "session/caller_record.h"
#include "session/session.h"

namespace grhunt {

namespace {

// Each turn flushes pending keys, reads one, applies it to the player, lets the robots step, then
// refreshes the panel and tests for an end. A Screen returned by one of these stages stops the
// turn there and travels up through PlayTurn to TurnLoop, which hands it to its caller; an empty
// result means play on. The stages share the game state and the arena grid, so the player's new
// position must be in the grid before the robots move.
struct PlayerStep {
  int16_t dx = 0, dy = 0;
};

// The keypad layout: 7 8 9 up, 4 5 6 level, 1 2 3 down.
PlayerStep StepFor(int key) {
  // Key 7 gives 6 % 3 * 2 - 2 = -2 and 1 - 6 / 3 = -1: two columns left and one row up. Key 5
  // gives 0 and 0.
  int16_t dx = static_cast<int16_t>((key - 1) % 3 * 2 - 2);
  int16_t dy = static_cast<int16_t>(1 - (key - 1) / 3);
  return {dx, dy};
}

// The head stays within columns 4 to 56 and rows 2 to 19.
bool Refused(PlayerStep step, const GameState& st) {
  // A diagonal is refused whole when either part would cross a limit; the player does not slide
  // along the edge.
  return (step.dx < 0 && st.PlayerX <= 4) || (step.dx > 0 && st.PlayerX >= 56) ||
         (step.dy < 0 && st.PlayerY <= 2) || (step.dy > 0 && st.PlayerY >= 19);
}

}  // namespace

Screen TurnLoop(Game& g) {
  for (;;)
    if (std::optional<Screen> next = PlayTurn(g)) return *next;
}

std::optional<Screen> PlayTurn(Game& g) {
  FlushKeys(g.s, KeysFrom::Both);
  // No key within six seconds gives "-1", which HandleKey treats as a pass, so waiting does not
  // hold the robots back.
  std::string answer = ReadDirectionKey(g, 6);
  KeyResult result = HandleKey(g, answer);
  if (result.next) return result.next;
  if (!result.robotsMove) return std::nullopt;
  if (std::optional<Screen> caught = MoveRobots(g)) return caught;
  return EndOfTurn(g);
}

KeyResult HandleKey(Game& g, std::string_view answer) {
  GameState& st = g.state;
  if (answer == "R") {
    RedrawAll(g);
    return {false, std::nullopt};
  }
  if (answer == "F") {
    Fire(g);
    return {};
  }
  if (answer == "I") {
    DrawGameScreen(g.s, PanelOf(st));
    ShowInstructions(g);
    RedrawAll(g);
    return {false, std::nullopt};
  }
  if (answer == "Q") return {false, QuitQuestion(g)};
  if (int key = KeyDigit(answer)) return {true, MovePlayer(g, key)};
  return {};
}

std::optional<Screen> MovePlayer(Game& g, int key) {
  GameState& st = g.state;
  // Erased first, so that the old cells do not count in the target check. When the step ends in
  // Caught or Exit, the player stays erased and the stored position is unchanged.
  DrawSprite(g, Pos{st.PlayerY, st.PlayerX}, SpriteBlank, CellEmpty);
  PlayerStep step = StepFor(key);
  if (key != 5 && !Refused(step, st)) {
    int16_t x = static_cast<int16_t>(st.PlayerX + step.dx);
    int16_t y = static_cast<int16_t>(st.PlayerY + step.dy);
    switch (CheckPlayerTarget(g, x, y)) {
      case Target::Caught:
        return Screen::Caught;
      case Target::Exit:
        return Screen::LevelChange;
      case Target::Free:
        st.PlayerX = x;
        st.PlayerY = y;
        break;
      case Target::Blocked:
        break;
    }
  }
  DrawSprite(g, Pos{st.PlayerY, st.PlayerX}, SpritePlayer, CellPlayer);
  return std::nullopt;
}

Target CheckPlayerTarget(Game& g, int16_t x, int16_t y) {
  // The robot test comes first: a footprint touching both a robot and a wall is a catch, not a
  // blocked step.
  if (FootprintHas(g.grid, x, y, CellRobot)) return Target::Caught;
  if (FootprintHas(g.grid, x, y, CellWall) || FootprintHas(g.grid, x, y, CellWreck))
    return Target::Blocked;
  // Only the head can take the exit; another cell of the footprint on it does not.
  if (g.grid.At(x, y) == CellExit) return Target::Exit;
  Footprint f = FootprintOf(x, y);
  for (size_t k = 0; k < 7; ++k) {
    if (g.grid.At(f.x[k], f.y[k]) != CellCrate) continue;
    g.state.Ammo = static_cast<int16_t>(g.state.Ammo + g.state.CrateAmount);
    // With the amount at zero, crate cells still in the grid give no more ammo when touched later.
    g.state.CrateAmount = 0;
    g.grid.Set(f.x[k], f.y[k], CellEmpty);
    break;
  }
  return Target::Free;
}

std::optional<Screen> EndOfTurn(Game& g) {
  Session& s = g.s;
  GameState& st = g.state;
  PrintAt(s, "     ", TextColor{14, 1}, Pos{7, 70});
  PrintAt(s, NumberText(st.Score), TextColor{14, 1}, Pos{7, 70});
  PrintAt(s, "      ", TextColor{14, 1}, Pos{9, 70});
  PrintAt(s, NumberText(s.caller.MinutesLeft), TextColor{14, 1}, Pos{9, 70});
  // The blanks wipe the old figure; without them, ammo falling from 10 to 9 would leave the old 0
  // behind the 9.
  PrintAt(s, "      ", TextColor{14, 1}, Pos{11, 70});
  PrintAt(s, NumberText(st.Ammo), TextColor{14, 1}, Pos{11, 70});
  if (s.caller.MinutesLeft <= 0) {
    PrintAt(s, "Time is Out!", TextColor{14, 0}, Pos{11, 63});
    return Screen::Exit;
  }
  if (st.RobotsLeft == 0 && st.ExitShot == 1) return Screen::Trapped;
  return std::nullopt;
}

void TimeIsOut(Game& g) {
  PrintAt(g.s, "Time is Out!", TextColor{14, 0}, Pos{11, 63});
  AddTopTenScore(g.s, g.state.Score);
}

Screen QuitQuestion(Game& g) {
  Session& s = g.s;
  GameState& st = g.state;
  ClearArena(s);
  PrintMarkupAt(s, "Are you quitting this level (^L^) or this game (^G^)?", TextColor{15, 0},
                Pos{12, 7});
  FlushKeys(s, KeysFrom::Both);
  std::string answer;
  // The 60-second limit does not end the question: "-1" is neither letter, so the key is read
  // again.
  do answer = ReadKey(g, 60, KeyEnd::OneKey);
  while (answer != "G" && answer != "L");
  if (answer == "G") {
    s.door.BeforeTimeExpiredExit = nullptr;
    AddTopTenScore(s, st.Score);
    return Screen::Menu;
  }
  if (st.ExtraChance == 0) return Screen::GameOver;
  // The extra chance replays the level; the level change adds back what is taken here.
  st.ExtraChance = 0;
  --st.Level;
  --st.WallColor;
  st.Score -= 100;
  // This only lifts a low count: 10 becomes 25, while 40 stays 40.
  if (st.Ammo < 25) st.Ammo = 25;
  return Screen::LevelChange;
}

}  // namespace grhunt
