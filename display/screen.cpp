// Clear screen, new lines and clear to end of line, on both screens.
#include "display/color_setting.h"
#include "display/display.h"
#include "session/caller_record.h"
#include "session/session.h"

namespace grhunt {

namespace {

void ClearBoth(Session& s, int16_t& back) {
  s.output.CursorRow = 1;
  s.output.CursorCol = 1;
  if (back >= 32)
    back = 0;
  else if (back >= 8)
    back = static_cast<int16_t>(back % 8);
  s.output.out.Clear(PenFor(s, 15, back));
  // The clear wiped the status rows too.
  if (s.caller.LocalDisplay) StatusLine(s);
}

}  // namespace

void ClearScreen(Session& s, int16_t& back) {
  ClearBoth(s, back);
}
void ClearScreen(Session& s, const int16_t& back) {
  int16_t copy = back;
  ClearBoth(s, copy);
}

void NewLines(OutputContext& s, int16_t count) {
  if (count < 1) return;
  // Past row 23 the text scrolls, on the local window and on the caller's screen alike.
  int moves = 0, scrolls = 0;
  for (int16_t i = 0; i < count; ++i) {
    if (++s.CursorRow > 23) {
      s.CursorRow = 23;
      ++scrolls;
    } else {
      ++moves;
    }
  }
  s.out.LineEnds(count, {.moves = moves, .scrolls = scrolls});
  s.CursorCol = 1;
}

void ClrEol(OutputContext& s, Pos at, int16_t back) {
  const auto [row, col] = at;
  if (row < 1 || row > 23 || col < 1 || col > 80) return;
  // Positions the caller's cursor (the local one is placed by the erase itself).
  if (!s.out.LocalOnly()) Display(s, "", {.fore = 0, .row = row, .col = col});
  s.out.EraseToEol(row, col, PenFor(s, 15, back));
  Display(s, "");
  s.console.Locate(s.CursorRow, s.CursorCol);
}

}  // namespace grhunt
