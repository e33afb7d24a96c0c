// The sysop's status rows 24 and 25 of the local screen: the caller's figures or the key help.
// They are never sent to the caller, so they are written straight into the screen model, where
// no byte of a name can move the cursor or scroll the window.
#include <algorithm>
#include <cstdio>

#include "display/display.h"
#include "session/session.h"

namespace grhunt {

namespace {

constexpr uint8_t kBar = 0x70;       // black on light grey
constexpr uint8_t kNode = 0x4E;      // yellow on red
constexpr uint8_t kBarBlink = 0xF0;  // blinking black on light grey

// Writes text from (row, col) and returns the column after it.
int Put(Session& s, int row, int col, std::string_view text, uint8_t attr = kBar) {
  for (char c : text) s.console.Model().Put(row, col++, static_cast<uint8_t>(c), attr);
  return col;
}

std::string RightAligned(int value, int width) {
  std::string t = std::to_string(value);
  if (static_cast<int>(t.size()) < width) t.insert(0, width - t.size(), ' ');
  return t;
}

// A figure that ends in column 73: four columns from 70 above 999, else three from 71.
void PutMinutes(Session& s, int row, int value) {
  if (value > 999)
    Put(s, row, 70, RightAligned(value, 4));
  else
    Put(s, row, 71, RightAligned(value, 3));
}

// From 1,000 up with a thousands comma (five or six columns); below 10 padded to three.
std::string TimesOnText(int n) {
  if (n >= 1000) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d,%03d", n / 1000, n % 1000);
    return buf;
  }
  if (n >= 10) return std::to_string(n);
  return " " + std::to_string(n) + " ";
}

// Common start of both bars: the rows cleared and the node number; returns the next column.
int StartBar(Session& s) {
  ScreenModel& m = s.console.Model();
  m.ShowCursor(false);
  m.SetWindow(1, 25);
  for (int row = 24; row <= 25; ++row)
    for (int col = 1; col <= kScreenCols; ++col) m.Put(row, col, ' ', kBar);
  std::string node = std::to_string(s.caller.NodeNumber);
  if (s.caller.NodeNumber < 10) node += ' ';
  return Put(s, 24, 1, node, kNode);
}

void EndBar(Session& s) {
  ScreenModel& m = s.console.Model();
  m.SetWindow(1, 23);
  s.console.SetColor(15, 0);
  m.Locate(s.CursorRow, s.CursorCol);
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

void DrawFigures(Session& s) {
  const CallerRecord& c = s.caller;
  int col = StartBar(s);
  std::string who = "(" + c.ConnectSpeed;
  if (!c.LocalMode && c.ErrorCorrected) who += "E";
  who += ") " + c.UserName;
  col = Put(s, 24, col, who);
  const std::string title = s.settings.DoorTitle + s.settings.DoorVersion;
  int titleCol = (79 - static_cast<int>(title.size())) / 2;
  if (col > titleCol) titleCol = col + 2;
  Put(s, 24, titleCol, title);
  PutMinutes(s, 24, c.MinutesUsed);
  if (c.DropFileKind == 1 || c.DropFileKind == 2) Put(s, 24, 74, c.SysopNextFlag, kBarBlink);
  Put(s, 24, 75, c.LogonTime);

  Put(s, 25, 1, c.AnsiEnabled ? "G" : "A");
  Put(s, 25, 3, "(" + c.LastCallDate + ")  ");
  // Nothing in the record feeds the figure in the parentheses.
  Put(s, 25, 15, "Sec(0)=" + std::to_string(c.SecurityLevel));
  Put(s, 25, 27,
      "Times On=" + TimesOnText(c.TimesOn) + "  Up:Dn=" + std::to_string(c.Uploads) + ":" +
          std::to_string(c.Downloads));
  Put(s, 25, 60, "HOME=Help");
  PutMinutes(s, 25, c.MinutesLeft);
  Put(s, 25, 75, ClockHHMM(s));
  EndBar(s);
}

void DrawKeyHelp(Session& s) {
  const CallerRecord& c = s.caller;
  const int col = StartBar(s);
  if (c.DropFileKind == 1 || c.DropFileKind == 2)
    Put(s, 24, col,
        "ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1A = Level+   "
        "\x1B = Level-");
  else
    Put(s, 24, col,
        " \x18 = Add Time     \x19 = Subtract Time     \x1A = Add Level     "
        "\x1B = Subtract Level ");
  Put(s, 25, 1, "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat");
  Put(s, 25, 12, c.PrinterOn ? "Y" : "N");
  Put(s, 25, 24, c.PageBell ? "Y" : "N");
  Put(s, 25, 47, c.CallerAlarm ? "Y" : "N");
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
