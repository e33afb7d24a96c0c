// The main menu, the instructions pages and the normal end of the run.
#include <cerrno>
#include <vector>

#include "display/display.h"
#include "door/door.h"
#include "game/routines.h"
#include "platform/os.h"
#include "scores/scores.h"

namespace grhunt {

namespace {

constexpr int kPageLines = 18;

}  // namespace

Screen MainMenu(Game& g) {
  Session& s = g.s;
  GameState& st = g.state;
  s.door.BeforeTimeExpiredExit = nullptr;  // no game runs here
  for (;;) {
    ClearScreen(s, 0);
    st.Level = 0;
    st.Score = 0;
    st.Ammo = 0;
    st.ExtraChance = 0;
    DrawGameScreen(s, st.Level, st.Score, st.Ammo, st.ExtraChance);
    PrintMarkupAt(s, "^I^= Instructions", 15, 1, 63, 21);
    PrintMarkupAt(s, "Welcome to ~GEARHUNT~  ", 14, 0, 20, 7);
    DrawLine(s, {.row = 8, .col = 20, .length = 23, .direction = "H", .style = 2});
    PrintMarkupAt(s, "^[S]^ tart your game", 16, 0, 22, 10);
    PrintMarkupAt(s, "^[I]^ nstructions", 16, 0, 22, 11);
    PrintMarkupAt(s, "^[H]^ igh Scores", 16, 0, 22, 12);
    PrintMarkupAt(s, "^[Q]^ uit now ", 16, 0, 22, 13);
    FlushKeys(s, 0);
    for (bool redraw = false; !redraw;) {
      std::string answer = ReadKey(g, 300, KeyEnd::OneKey, 1, 1);
      if (answer == "Q") return Screen::Exit;
      if (answer == "S") return Screen::NewGame;
      if (answer == "I") {
        DrawGameScreen(s, st.Level, st.Score, st.Ammo, st.ExtraChance);
        ShowInstructions(g);
        redraw = true;
      } else if (answer == "H") {
        ClearScreen(s, 0);
        ShowTopTen(s, "N");
        redraw = true;
      } else {
        redraw = answer == "R" || answer.empty();
      }
    }
  }
}

void ShowInstructions(Game& g) {
  Session& s = g.s;
  const std::string path = s.paths.Resolve("instruct.dat");
  std::optional<std::string> text = ReadWholeFile(path);
  if (!text) throw RunTimeError{error::kFileNotFound, 0, FileErrorDetail(path, errno)};
  std::vector<std::string> lines = SplitDosLines(*text);
  const std::string blank(54, ' ');
  size_t next = 0;
  do {
    for (int16_t slot = 1; slot <= kPageLines; ++slot) {
      int16_t row = static_cast<int16_t>(slot + 1);
      PrintAt(s, blank, 0, 0, 4, row);
      if (next < lines.size()) PrintMarkupAt(s, lines[next++], 15, 0, 4, row);
    }
    PrintMarkupAt(s, "Press <^ENTER^>", 15, 0, 25, 21);
    ReadKey(g, 60, KeyEnd::Enter);
  } while (next < lines.size());
}

void ExitGame(Game& g) {
  Session& s = g.s;
  ClearScreen(s, 0);
  s.door.BeforeTimeExpiredExit = nullptr;
  AddTopTenScore(s, g.state.Score);
  ShowTopTen(s, "N");
  ClearScreen(s, 0);
  PrintMarkupAt(
      s, "This software proudly written in the freedom of the ^United^ }States of} @America@", 14,
      0, 3, 10);
  DelaySeconds(s, 2);
  ClearScreen(s, 0);
  s.caller.ColorEnabled = g.SavedColorFlag;
  DoorExit(s, "Y");
}

}  // namespace grhunt
