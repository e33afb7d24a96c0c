// The sysop's hot keys while InputLine waits: time and level, the BBS switches, the local
// display, chat, the command shell and the caller's way back to the BBS.
#include <array>
#include <string>

#include "display/display.h"
#include "door/door.h"
#include "door/door_state.h"
#include "door/internal.h"
#include "session/caller_record.h"
#include "session/run_settings.h"

namespace grhunt {

namespace {

using Cells = std::array<uint16_t, 2000>;

// What chat and shell keep to put the caller's screen and line back afterwards.
struct Interruption {
  Cells cells{};
  int16_t row = 1, col = 1;
  std::string inputText;

  // Build this before the first ClearScreen or Display of the break, because it copies the cursor
  // and the half-typed input as they stand.
  explicit Interruption(Session& s)
      : row(s.output.CursorRow), col(s.output.CursorCol), inputText(s.door.InputText) {
    if (s.caller.LocalMode) {
      ScrSave(s, cells, 0, true);
      return;
    }
    // The caller's own screen: the local one is blank while the sysop has it switched off.
    // What the door never wrote there comes back blank.
    cells = s.output.out.CallerScreen().Save();
    const uint16_t unwritten =
        static_cast<uint16_t>(CallerOutput::kUnwritten.attr << 8 | CallerOutput::kUnwritten.ch);
    // 0x0720 is a blank (0x20) in attribute 7, grey on black.
    for (uint16_t& cell : cells)
      if (cell == unwritten) cell = 0x0720;
  }

  // Enter comes first, so that the closing notice can be read before the replay wipes it. The
  // replay moves the cursor, so the position is set after it; InputText comes last because
  // PressEnter runs InputLine, which works in the same field.
  void Restore(Session& s) const {
    PressEnter(s);
    ScreenReplay(s, cells);
    s.output.CursorRow = row;
    s.output.CursorCol = col;
    Display(s, "", {.row = row, .col = col});
    s.door.InputText = inputText;
  }
};

// TimeAdjust is a running total that EndChat also changes: Down twice and Up once leave it 5
// higher.
void AdjustTime(Session& s, int16_t minutes) {
  s.caller.TimeAdjust = static_cast<int16_t>(s.caller.TimeAdjust + minutes);
  StatusLine(s);
}

void AdjustLevel(Session& s, int32_t by) {
  s.caller.SecurityLevel += by;
  StatusLine(s);
}

void ToggleSwitch(Session& s, bool& flag) {
  flag = !flag;
  s.display.HelpShown = false;
  StatusHelp(s);
}

void ToggleNextFlag(Session& s, const char* letter) {
  // The same letter pressed again takes the flag back: Alt-X gives "X", Alt-N then "N", and a
  // second Alt-N " ".
  if (IsPcboard(s.caller.DropFileKind))
    s.caller.SysopNextFlag = s.caller.SysopNextFlag == letter ? " " : letter;
  if (s.caller.LocalDisplay) StatusLine(s);
}

void ToggleLocalDisplay(Session& s) {
  LocalConsole& con = s.console;
  if (s.caller.LocalDisplay) {
    s.caller.LocalDisplay = false;
    // Widened to all 25 rows first, so that the clear takes the status rows too.
    con.SetWindow(1, 25);
    con.SetColor(7, 0);
    con.Locate(1, 1);
    con.ShowCursor(false);
    con.ClearWindow();
    return;
  }
  s.caller.LocalDisplay = true;
  con.SetWindow(1, 25);
  for (int row = 24; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) con.Model().Put(row, col, Cell{' ', 0x70});
  con.SetColor(7, 0);
  con.SetWindow(1, 23);
  con.Locate(1, 1);
  con.ShowCursor(true);
  StatusLine(s);
}

void Chat(Session& s) {
  // Stored before LocalDisplay is forced on; EndChat puts this value back.
  s.door.ChatLocalDisplay = s.caller.LocalDisplay;
  s.caller.LocalDisplay = true;
  Interruption saved(s);

  ClearScreen(s, 0);
  Display(s, "Sysop CHAT active at " + ClockHHMM(s), {.newline = true});
  s.door.ChatStartMinute = MinuteOfDay(s);
  s.door.ChatActive = true;
  // A chat opened from a console ends, as Esc would end it, when that console leaves.
  s.console.KeyWhenConsoleLeaves(27);
  s.output.CursorRow = 3;
  s.output.CursorCol = 1;
  while (true) {
    s.console.Locate(s.output.CursorRow, s.output.CursorCol);
    // Esc gets here through SysopKey, which puts "\x1b" in InputText while ChatActive is set.
    if (s.door.InputText == "\x1b") break;
    InputLine(s, {.echoFore = 10, .autoReturn = true, .promptFore = 11, .echo = true});
  }
  s.console.KeyWhenConsoleLeaves(0);
  s.door.InputText.clear();
  NewLines(s, 2);
  Display(s, "Sysop CHAT ended at " + ClockHHMM(s), {.newline = true});

  // Must run before the two steps below: the status line is then drawn with the chat minutes
  // already taken off TimeAdjust, and the test after it sees the LocalDisplay from before the
  // chat.
  door_internal::EndChat(s);
  StatusLine(s);
  if (!s.caller.LocalDisplay) {
    s.console.SetColor(7, 0);
    s.console.SetWindow(1, 25);
    s.console.ClearWindow();
  }
  saved.Restore(s);
}

}  // namespace

// Goes with the cases of SysopKey: arrows answer true while they adjust time and level, and the
// PgUp to Del group while ArrowKeyWords has moved those jobs there. F8, F9, Alt-X, Alt-N and Esc
// answer false although SysopKey acts on them. Keep both switches in step.
bool door_internal::HoldsTheCaller(const DoorSettings& settings, uint16_t code) {
  const bool words = settings.ArrowKeyWords;
  switch (code) {
    case keys::kUp:
    case keys::kDown:
    case keys::kLeft:
    case keys::kRight:
      return !words;
    case keys::kPgUp:
    case keys::kPgDn:
    case keys::kIns:
    case keys::kDel:
      return words;
    case keys::kHome:
    case keys::kF3:
    case keys::kF4:
    case keys::kF5:
    case keys::kF7:
    case keys::kF10:
      return true;
    default:
      return false;
  }
}

void door_internal::EndChat(Session& s) {
  int32_t minutes = MinuteOfDay(s) - s.door.ChatStartMinute;
  // A chat over midnight: from 23:50 (1430) to 00:10 (10) gives -1420, and 1440 more makes 20
  // minutes.
  if (minutes < 0) minutes += 1440;
  s.caller.TimeAdjust = static_cast<int16_t>(s.caller.TimeAdjust - minutes);
  s.door.ChatActive = false;
  s.caller.LocalDisplay = s.door.ChatLocalDisplay;
}

namespace {

void Shell(Session& s) {
  Interruption saved(s);
  NewLines(s, 1);
  Display(s, "Sysop has exited to DOS ...", {.fore = 12, .newline = true});
  NewLines(s, 1);

  // The shell runs on the sysop's terminal, or in the terminal of the console he typed F5 on;
  // with neither he has nowhere to run one.
  if (s.console.HasTerminal() || s.console.OffersToConsoles()) {
    s.port->Flush();  // the caller reads the notice while he waits
    LocalConsole& con = s.console;
    con.SetWindow(1, 25);
    con.SetColor(7, 0);
    con.ClearWindow();
    con.RunShell(s.port->PollFd());
    // Cleared before the window shrinks, so that rows 24 and 25 lose the shell's output as well.
    con.ClearWindow();
    con.SetWindow(1, 23);
  }
  // Restarts the idle count, so that the time spent in the shell is not held against the caller.
  s.door.LastKeyTime = SecondsOfDay(s);

  ClearScreen(s, 0);
  NewLines(s, 2);
  Display(s, "I'm back. Thanks for waiting!", {.fore = 11, .newline = true, .centre = true});
  saved.Restore(s);
}

}  // namespace

// True means that InputText now holds a complete answer, an arrow word or the Esc that ends a
// chat. False means that the key was dealt with or ignored and InputText is no new answer.
bool SysopKey(Session& s, uint16_t code) {
  const bool words = s.settings.ArrowKeyWords;
  auto endWith = [&s](const char* word) {
    s.door.InputText = word;
    return true;
  };
  switch (code) {
    case keys::kUp:
      if (words) return endWith("UP");
      AdjustTime(s, -5);
      break;
    case keys::kDown:
      if (words) return endWith("DOWN");
      AdjustTime(s, 5);
      break;
    case keys::kLeft:
      if (words) return endWith("LEFT");
      AdjustLevel(s, -1);
      break;
    case keys::kRight:
      if (words) return endWith("RIGHT");
      AdjustLevel(s, 1);
      break;
    case keys::kPgUp:
      if (words) AdjustTime(s, -5);
      break;
    case keys::kPgDn:
      if (words) AdjustTime(s, 5);
      break;
    case keys::kIns:
      if (words) AdjustLevel(s, 1);
      break;
    case keys::kDel:
      if (words) AdjustLevel(s, -1);
      break;
    case 27:
      if (s.door.ChatActive) return endWith("\x1b");
      break;
    case keys::kHome:
      StatusHelp(s);
      break;
    case keys::kF3:
      ToggleSwitch(s, s.caller.PrinterOn);
      break;
    case keys::kF4:
      ToggleSwitch(s, s.caller.PageBell);
      break;
    case keys::kF5:
      Shell(s);
      break;
    case keys::kF7:
      ToggleSwitch(s, s.caller.CallerAlarm);
      break;
    // There is no break, so this relies on DoorExit not returning; otherwise control would run on
    // into F9.
    case keys::kF8:
      DoorExit(s, true);
    case keys::kF9:
      ToggleLocalDisplay(s);
      break;
    case keys::kF10:
      // A second chat inside the first would overwrite ChatStartMinute and ChatLocalDisplay.
      if (!s.door.ChatActive) Chat(s);
      break;
    case keys::kAltX:
      ToggleNextFlag(s, "X");
      break;
    case keys::kAltN:
      ToggleNextFlag(s, "N");
      break;
    default:
      break;
  }
  return false;
}

// Sends rows 1 to 23 through Display, gathering neighbours of one attribute into a run. At a
// change it sends the old run, then the new character alone, and starts an empty run: "AB" in 7
// followed by "CD" in 12 goes out as "AB", "C", "D".
void ScreenReplay(Session& s, const std::array<uint16_t, 2000>& cells) {
  ClearScreen(s, 0);
  auto colours = [](uint16_t cell) { return static_cast<uint8_t>(cell >> 8); };
  // Attribute 0xCF splits into fore 15, back 4 and blink.
  auto show = [&s](const std::string& text, uint8_t attr, bool newline) {
    Display(s, text,
            {.fore = static_cast<int16_t>(attr & 15),
             .back = static_cast<int16_t>((attr >> 4) & 7),
             .blink = (attr >> 7) != 0,
             .newline = newline});
  };
  uint8_t runAttr = colours(cells[0]);
  std::string run;
  for (int row = 1; row <= 23; ++row) {
    for (int col = 1; col <= 80; ++col) {
      uint16_t cell = cells[(row - 1) * 80 + (col - 1)];
      char ch = static_cast<char>(cell & 0xFF);
      uint8_t attr = colours(cell);
      if (attr == runAttr) {
        run += ch;
        continue;
      }
      show(run, runAttr, 0);
      show(std::string(1, ch), attr, 0);
      run.clear();
      runAttr = attr;
    }
    // A run ends with its row, though its attribute carries over. Row 23 gets no newline, which
    // would take the cursor below the replayed area.
    show(run, runAttr, row <= 22 ? 1 : 0);
    run.clear();
  }
}

}  // namespace grhunt
