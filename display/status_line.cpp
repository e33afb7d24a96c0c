// The sysop's status rows 24 and 25 of the local screen: the caller's figures or the key help.
// They are never sent to the caller, so they are written straight into the screen model, where
// no byte of a name can move the cursor or scroll the window.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "display/display.h"
#include "session/caller_record.h"
#include "session/run_settings.h"
#include "session/session.h"

namespace grhunt {

namespace {

constexpr uint8_t kBar = 0x70;       // black on light grey
constexpr uint8_t kNode = 0x4E;      // yellow on red
constexpr uint8_t kBarBlink = 0xF0;  // blinking black on light grey

// Writes text from (row, col), nothing past lastCol, and returns the column after it.
int Put(Session& s, int row, int col, std::string_view text, uint8_t attr = kBar,
        int lastCol = kScreenCols) {
  for (char c : text) {
    if (col > lastCol) break;
    s.console.Model().Put(row, col++, Cell{static_cast<uint8_t>(c), attr});
  }
  return col;
}

// A figure in at most width columns: whole, else in thousands or millions, else capped, so
// that a large one never runs into the field beside it.
std::string Figure(int64_t value, size_t width) {
  std::string t = std::to_string(value);
  if (t.size() <= width) return t;
  for (auto [unit, suffix] : {std::pair{1000, "k"}, {1000000, "M"}, {1000000000, "G"}}) {
    if (value / unit == 0) break;
    t = std::to_string(value / unit) + suffix;
    if (t.size() <= width) return t;
  }
  return value < 0 ? "-" + std::string(width - 1, '9') : std::string(width, '9');
}

std::string RightAligned(const std::string& t, size_t width) {
  return t.size() < width ? std::string(width - t.size(), ' ') + t : t;
}

// A figure that ends in column 73: four columns from 70 above 999, else three from 71.
void PutMinutes(Session& s, int row, int value) {
  if (value > 999)
    Put(s, row, 70, RightAligned(Figure(value, 4), 4));
  else
    Put(s, row, 71, RightAligned(Figure(value, 3), 3));
}

// From 1,000 up with a thousands comma (five or six columns); below 10 padded to three. A
// count of 0 is one the drop file does not carry: blank.
std::string TimesOnText(int n) {
  if (n == 0) return "   ";
  if (n >= 1000) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d,%03d", n / 1000, n % 1000);
    return buf;
  }
  if (n >= 10) return std::to_string(n);
  return " " + Figure(n, 2) + " ";
}

// Common start of both bars: the rows cleared and the node number; returns the next column.
int StartBar(Session& s) {
  ScreenModel& m = s.console.Model();
  m.ShowCursor(false);
  m.SetWindow(1, 25);
  for (int row = 24; row <= 25; ++row)
    for (int col = 1; col <= kScreenCols; ++col) m.Put(row, col, Cell{' ', kBar});
  std::string node = std::to_string(s.caller.NodeNumber);
  if (s.caller.NodeNumber < 10) node += ' ';
  return Put(s, 24, 1, node, kNode);
}

void EndBar(Session& s) {
  ScreenModel& m = s.console.Model();
  m.SetWindow(1, 23);
  s.console.SetColor(15, 0);
  m.Locate(s.output.CursorRow, s.output.CursorCol);
  m.ShowCursor(true);
}

void RecomputeTimes(Session& s) {
  CallerRecord& c = s.caller;
  int now = MinuteOfDay(s);
  if (now < s.display.DoorStartMinute) now += 1440;
  const int inDoor = now - s.display.DoorStartMinute;
  int used = now - c.LogonMinute;
  if (used < 0) used += 1440;
  c.MinutesUsed = static_cast<int16_t>(std::clamp(used, -32768, 32767));
  const int left = c.MinutesLeftAtStart - c.TimeAdjust - inDoor;
  c.MinutesLeft = static_cast<int16_t>(left < 1 ? 0 : std::min(left, 32767));
}

// Where the fields of the bar end: each is cut there, so nothing overwrites its neighbour.
constexpr int kTitleEnd = 68;     // row 24: the minutes used from 70 (a blank between)
constexpr int kLastCallEnd = 14;  // row 25: the security level from 15
constexpr int kLevelWidth = 5;    // "Sec(0)=" and a level ending by column 26
constexpr int kCountsEnd = 58;    // the calls, uploads and downloads before "HOME=Help" at 60

void DrawFigures(Session& s) {
  const CallerRecord& c = s.caller;
  int col = StartBar(s);
  std::string who = "(" + c.ConnectSpeed;
  if (!c.LocalMode && c.ErrorCorrected) who += "E";
  who += ") " + c.UserName;
  col = Put(s, 24, col, who, kBar, kTitleEnd);
  const std::string title = s.settings.DoorTitle + s.settings.DoorVersion;
  int titleCol = (79 - static_cast<int>(title.size())) / 2;
  if (col > titleCol) titleCol = col + 2;
  Put(s, 24, titleCol, title, kBar, kTitleEnd);
  PutMinutes(s, 24, c.MinutesUsed);
  if (IsPcboard(c.DropFileKind)) Put(s, 24, 74, c.SysopNextFlag, kBarBlink, 74);
  Put(s, 24, 75, c.LogonTime);

  Put(s, 25, 1, c.AnsiEnabled ? "G" : "A");
  // A date the drop file does not carry stays blank; a long one keeps its parentheses.
  if (!c.LastCallDate.empty())
    Put(s, 25, 3, "(" + c.LastCallDate.substr(0, kLastCallEnd - 4) + ")  ", kBar, kLastCallEnd);
  // Nothing in the record feeds the figure in the parentheses.
  Put(s, 25, 15, "Sec(0)=" + Figure(c.SecurityLevel, kLevelWidth));
  Put(s, 25, 27,
      "Times On=" + TimesOnText(c.TimesOn) + "  Up:Dn=" + Figure(c.Uploads, 4) + ":" +
          Figure(c.Downloads, 4),
      kBar, kCountsEnd);
  Put(s, 25, 60, "HOME=Help");
  PutMinutes(s, 25, c.MinutesLeft);
  Put(s, 25, 75, ClockHHMM(s));
  EndBar(s);
}

// The time and level keys as the sysop must press them now: while arrow keys are the caller's
// (in the game) the arrows only reach him, and PgUp, PgDn, Ins and Del do the work.
std::string TimeAndLevelKeys(const DoorSettings& settings, bool pcboard) {
  const bool words = settings.ArrowKeyWords;
  if (pcboard)
    return words ? "PgUp=Time+  PgDn=Time-  Ins=Level+  Del=Level-"
                 : "\x18 = Time+   \x19 = Time-   \x1A = Level+   \x1B = Level-";
  return words ? " PgUp = Add Time  PgDn = Subtract Time  Ins = Add Level  Del = Subtract Level"
               : " \x18 = Add Time     \x19 = Subtract Time     \x1A = Add Level     "
                 "\x1B = Subtract Level ";
}

void DrawKeyHelp(Session& s) {
  const CallerRecord& c = s.caller;
  const int col = StartBar(s);
  const bool pcboard = IsPcboard(c.DropFileKind);
  Put(s, 24, col,
      (pcboard ? "ALT-N = NEXT   ALT-X = DOS    " : "") + TimeAndLevelKeys(s.settings, pcboard));
  const std::string_view keys =
      "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat";
  Put(s, 25, 1, keys);
  // Each switch's Y or N goes between the brackets after its name.
  auto mark = [&](std::string_view name, bool on) {
    Put(s, 25, static_cast<int>(keys.find(name) + name.size()) + 1, on ? "Y" : "N");
  };
  mark("Print[", c.PrinterOn);
  mark("Page[", c.PageBell);
  mark("Alarm[", c.CallerAlarm);
  EndBar(s);
}

}  // namespace

void StatusLine(Session& s) {
  RecomputeTimes(s);
  if (!s.caller.LocalDisplay) return;
  s.display.HelpShown = false;
  DrawFigures(s);
}

void StatusHelp(Session& s) {
  if (!s.display.HelpShown) {
    s.display.HelpShown = true;
    if (s.caller.LocalDisplay) DrawKeyHelp(s);
  } else {
    s.display.HelpShown = false;
    if (s.caller.LocalDisplay) StatusLine(s);
  }
}

}  // namespace grhunt
