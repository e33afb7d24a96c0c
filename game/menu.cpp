// The main menu, the instructions pages and the normal end of the run.
#include <cerrno>
#include <vector>

#include "display/display.h"
#include "door/door.h"
#include "door/door_state.h"
#include "game/routines.h"
#include "platform/os.h"
#include "scores/scores.h"
#include "session/caller_record.h"
#include "session/session.h"

namespace grhunt {

namespace {

// Runs the menu and the normal way out of the door. A key in MainMenu either returns the next
// screen to the caller's loop or shows a page and has the menu painted again. ShowInstructions
// reads its text anew at each call and pages it inside the arena frame, while ExitGame enters the
// score before it leaves through DoorExit.
constexpr int kPageLines = 18;

}  // namespace

Screen MainMenu(Game& g) {
  Session& s = g.s;
  GameState& st = g.state;
  s.door.BeforeTimeExpiredExit = nullptr;  // no game runs here
  for (;;) {
    ClearScreen(s, 0);
    // Besides emptying the panel, this makes a quit from the menu hand a score of 0 to
    // AddTopTenScore.
    st.Level = 0;
    st.Score = 0;
    st.Ammo = 0;
    st.ExtraChance = 0;
    DrawGameScreen(s, PanelOf(st));
    PrintMarkupAt(s, "^I^= Instructions", TextColor{15, 1}, Pos{21, 63});
    PrintMarkupAt(s, "Welcome to ~GEARHUNT~  ", TextColor{14, 0}, Pos{7, 20});
    DrawLine(s, {.row = 8,
                 .col = 20,
                 .length = 23,
                 .direction = LineDirection::Horizontal,
                 .style = LineStyle::Double});
    PrintMarkupAt(s, "^[S]^ tart your game", TextColor{16, 0}, Pos{10, 22});
    PrintMarkupAt(s, "^[I]^ nstructions", TextColor{16, 0}, Pos{11, 22});
    PrintMarkupAt(s, "^[H]^ igh Scores", TextColor{16, 0}, Pos{12, 22});
    PrintMarkupAt(s, "^[Q]^ uit now ", TextColor{16, 0}, Pos{13, 22});
    FlushKeys(s, KeysFrom::Both);
    // An unknown key only asks again; R or an empty answer leaves this loop so that the outer one
    // repaints.
    for (bool redraw = false; !redraw;) {
      std::string answer = ReadKey(g, 300, KeyEnd::OneKey, 1, 1);
      if (answer == "Q") return Screen::Exit;
      if (answer == "S") return Screen::NewGame;
      if (answer == "I") {
        DrawGameScreen(s, PanelOf(st));
        ShowInstructions(g);
        redraw = true;
      } else if (answer == "H") {
        ClearScreen(s, 0);
        ShowTopTen(s, false);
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
  // StartUp checked for the file only once, so it may be gone by now.
  if (!text) throw RunTimeError{error::kFileNotFound, 0, FileErrorDetail(path, errno)};
  std::vector<std::string> lines = SplitDosLines(*text);
  // From column 4, 54 blanks reach column 57, the last inside the frame, and wipe the previous
  // page's text.
  const std::string blank(54, ' ');
  size_t next = 0;
  // Twenty lines make two pages, the second with 2 lines and 16 blanked rows; an empty file still
  // shows one page and the prompt.
  do {
    for (int16_t slot = 1; slot <= kPageLines; ++slot) {
      int16_t row = static_cast<int16_t>(slot + 1);
      PrintAt(s, blank, TextColor{0, 0}, Pos{row, 4});
      if (next < lines.size()) PrintMarkupAt(s, lines[next++], TextColor{15, 0}, Pos{row, 4});
    }
    PrintMarkupAt(s, "Press <^ENTER^>", TextColor{15, 0}, Pos{21, 25});
    ReadKey(g, 60, KeyEnd::Enter);
  } while (next < lines.size());
}

void ExitGame(Game& g) {
  Session& s = g.s;
  ClearScreen(s, 0);
  // Cleared before the score is entered, so that time running out from here on no longer calls
  // TimeIsOut for this game.
  s.door.BeforeTimeExpiredExit = nullptr;
  AddTopTenScore(s, g.state.Score);
  ShowTopTen(s, false);
  ClearScreen(s, 0);
  PrintMarkupAt(
      s, "This software proudly written in the freedom of the ^United^ }States of} @America@",
      TextColor{14, 0}, Pos{10, 3});
  DelaySeconds(s, 2);
  ClearScreen(s, 0);
  // StartUp may have forced colour on, so the saved flag must be back before DoorExit.
  s.caller.ColorEnabled = g.SavedColorFlag;
  DoorExit(s, true);
}

}  // namespace grhunt
