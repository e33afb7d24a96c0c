// Between levels and at the end of a game: the level change, the extra chance, GAME OVER and
// the trapped ending.
#include "display/display.h"
#include "door/door.h"
#include "game/routines.h"
#include "session/session.h"

namespace grhunt {

Screen LevelChange(Game& g) {
  GameState& st = g.state;
  ClearScreen(g.s, 0);
  g.grid.Clear();
  ++st.Level;
  st.Score += 100;
  if (st.RobotsLeft == 0) st.Score += 100;
  st.RobotCount = static_cast<int16_t>(st.Level * 3 / 2 + 2);
  if (st.RobotCount > kMaxRobots) st.RobotCount = kMaxRobots;
  if (++st.WallColor == 16) st.WallColor = 9;
  if (++st.RobotColor == 16) st.RobotColor = 1;
  if (st.RobotColor == 7) st.RobotColor = 8;  // light grey would vanish on the grey body
  Sprite& robot = g.sprites[SpriteRobot];
  robot.fore[0] = st.RobotColor;
  robot.fore[1] = st.RobotColor;
  st.RobotsLeft = st.RobotCount;
  for (int i = 1; i <= st.RobotCount; ++i) g.robots[static_cast<size_t>(i)].alive = 1;
  SetUpLevel(g);
  return Screen::Play;
}

Screen Caught(Game& g) {
  if (g.state.ExtraChance != 1) return Screen::GameOver;
  OneChanceScreen(g);
  return Screen::LevelChange;
}

void OneChanceScreen(Game& g) {
  Session& s = g.s;
  GameState& st = g.state;
  Display(s, " ", {.back = 1, .row = 11, .col = 77});
  ClearArena(s);
  PrintAt(s, "You have one chance left to escape the wrath of the", TextColor{13, 0}, Pos{6, 4});
  PrintAt(s, "steel daemons infesting this maze...    Be careful!", TextColor{13, 0}, Pos{7, 4});
  PrintMarkupAt(s, "Press <^SPACE^>", TextColor{15, 0}, Pos{20, 25});
  FlushKeys(s, KeysFrom::Both);
  ReadKey(g, 45, KeyEnd::OneKey);
  // The level change that follows adds the level and the wall colour back.
  st.ExtraChance = 0;
  --st.Level;
  --st.WallColor;
  if (st.Ammo < 25) st.Ammo = 25;
}

Screen GameOverScreen(Game& g) {
  Session& s = g.s;
  ClearArena(s);
  PrintAt(s, "- G  A  M  E         O  V  E  R -", TextColor{12, 0}, Pos{12, 14});
  PrintMarkupAt(s, "Would you like to play again? (^Y/N^)?", TextColor{15, 0}, Pos{20, 13});
  FlushKeys(s, KeysFrom::Both);
  std::string answer;
  do answer = ReadKey(g, 60, KeyEnd::OneKey);
  while (answer != "Y" && answer != "N");
  // Y drops the finished game's score; N takes it to the top ten on the way out.
  return answer == "Y" ? Screen::NewGame : Screen::Exit;
}

Screen TrappedEnding(Game& g) {
  Session& s = g.s;
  ClearArena(s, 0);
  static constexpr std::string_view kStory[] = {
      "  The remains of the last robot crash to the ground",
      "leaving  an  eerie  silence that is not  comforting",
      "to  your  ears.   You  find the EXIT on a far wall,",
      "and  your  heart  sinks  as  you  see  the actuator",
      "mechanism  has  been  fused shut by a stray weapons",
      "blast.  After  a furious struggle to free the door,",
      "you slump against the wall,  exhausted. ",
  };
  int16_t row = 3;
  for (std::string_view line : kStory) PrintAt(s, line, TextColor{12, 0}, Pos{row++, 4});
  PrintMarkupAt(s, "Press ^<ENTER>^ to continue...", TextColor{15, 0}, Pos{21, 17});
  FlushKeys(s, KeysFrom::Both);
  while (!ReadKey(g, 60, KeyEnd::Enter).empty()) {
  }
  return Screen::Menu;
}

}  // namespace grhunt
