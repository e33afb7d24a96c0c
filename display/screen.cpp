// Clear screen, new lines and clear to end of line, on both screens.
#include "display/color_setting.h"
#include "display/display.h"

namespace grhunt {

namespace {

void ClearBoth(Session& s, int16_t& back) {
  s.CursorRow = 1;
  s.CursorCol = 1;
  if (back >= 32)
    back = 0;
  else if (back >= 8)
    back = static_cast<int16_t>(back % 8);
  const std::string t = ColorSetting(s, 15, back) + "\x1b[2J";
  if (!s.caller.LocalMode) s.SendToCaller(s.caller.AnsiEnabled ? t : std::string("\f"));
  if (s.caller.LocalDisplay) {
    s.console.Locate(1, 1);
    if (s.caller.AnsiEnabled)
      s.console.Write(t + "\r\n");
    else
      s.console.ClearWindow();
    // The ANSI clear wiped the status rows too.
    StatusLine(s);
  }
}

}  // namespace

void ClearScreen(Session& s, int16_t& back) {
  ClearBoth(s, back);
}
void ClearScreen(Session& s, const int16_t& back) {
  int16_t copy = back;
  ClearBoth(s, copy);
}

void NewLines(Session& s, int16_t count) {
  if (count < 1) return;
  std::string toCaller;
  for (int16_t i = 0; i < count; ++i) {
    toCaller += "\r\n";
    if (s.caller.LocalDisplay) s.console.Write("\r\n");
    if (++s.CursorRow > 23) {
      // The caller's screen has no status rows: one more line keeps its text above them.
      s.CursorRow = 23;
      toCaller += "\r\n";
    }
  }
  if (!s.caller.LocalMode) s.SendToCaller(toCaller);
  s.CursorCol = 1;
}

void ClrEol(Session& s, int16_t row, int16_t col, int16_t back) {
  if (row < 1 || row > 23 || col < 1 || col > 80) return;
  const std::string t = ColorSetting(s, 15, back) + "\x1b[0K";
  // No line end after the erase locally: on row 23 it would scroll the local window.
  if (s.caller.LocalDisplay) {
    s.console.Locate(row, col);
    s.console.Write(t);
  }
  if (!s.caller.LocalMode) {
    Display(s, "", {.fore = 0, .row = row, .col = col});
    s.SendToCaller(t);
  }
  Display(s, "");
  s.console.Locate(s.CursorRow, s.CursorCol);
}

}  // namespace grhunt
