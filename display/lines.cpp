// DrawLine: horizontal and vertical lines that join the lines and box edges already on the
// local screen.
#include <algorithm>

#include "display/display.h"
#include "platform/text.h"

namespace grhunt {

namespace {

constexpr char kSingleH = '\xC4', kSingleV = '\xB3', kDoubleH = '\xCD', kDoubleV = '\xBA';

struct LineChars {
  char line;
  char first = 0, last = 0;  // 0: the ends are plain line
};

LineChars CharsFor(bool horizontal, int16_t ends, int16_t style) {
  const char single = horizontal ? kSingleH : kSingleV;
  const char dbl = horizontal ? kDoubleH : kDoubleV;
  if (ends == 0) return {style == 2 ? dbl : single};
  if (ends == 1 && style == 2)
    return horizontal ? LineChars{dbl, '\xC6', '\xB5'} : LineChars{dbl, '\xD2', '\xD0'};
  if (ends == 2 && style == 1)
    return horizontal ? LineChars{single, '\xC7', '\xB6'} : LineChars{single, '\xD1', '\xCF'};
  if (ends == 2 && style == 2)
    return horizontal ? LineChars{dbl, '\xCC', '\xB9'} : LineChars{dbl, '\xCB', '\xCA'};
  return horizontal ? LineChars{single, '\xC3', '\xB4'} : LineChars{single, '\xC2', '\xC1'};
}

// The cell a line puts over what is already there: crossings of lines become junctions.
char Crossing(char line, uint8_t under, bool horizontal) {
  if (horizontal) {
    if (under == 0xBA) return line == kDoubleH ? '\xCE' : '\xD7';
    if (under == 0xB3) return line == kDoubleH ? '\xD8' : '\xC5';
  } else {
    if (under == 0xCD) return line == kDoubleV ? '\xCE' : '\xD8';
    if (under == 0xC4) return line == kDoubleV ? '\xD7' : '\xC5';
  }
  return line;
}

void WithEnds(std::string& cells, const LineChars& lc) {
  if (cells.empty() || lc.first == 0) return;
  cells.front() = lc.first;
  cells.back() = lc.last;
}

}  // namespace

void DrawLine(OutputContext& s, DrawLineOptions& line) {
  // The corrections below go back to the caller.
  int16_t &row = line.row, &col = line.col, &length = line.length;
  const int16_t savedRow = s.CursorRow, savedCol = s.CursorCol;
  length = std::max<int16_t>(length, 2);
  row = std::clamp<int16_t>(row, 1, 22);
  col = std::clamp<int16_t>(col, 1, 80);
  const std::string direction = Upper(line.direction);
  const ScreenModel& screen = s.console.Model();

  if (direction == "H") {
    if (col + length > 80) length = static_cast<int16_t>(80 - col);
    const LineChars lc = CharsFor(true, line.ends, line.style);
    std::string cells;
    for (int c = col; c < col + length; ++c) cells += Crossing(lc.line, screen.At(row, c).ch, true);
    WithEnds(cells, lc);
    // A line from column 80 has no cells at all.
    if (!cells.empty())
      Display(s, cells, {.fore = line.fore, .back = line.back, .row = row, .col = col});
  } else if (direction == "V") {
    if (row + length > 23) length = static_cast<int16_t>(23 - row);
    const LineChars lc = CharsFor(false, line.ends, line.style);
    std::string cells;
    for (int r = row; r < row + length; ++r)
      cells += Crossing(lc.line, screen.At(r, col).ch, false);
    WithEnds(cells, lc);
    for (int i = 0; i < length; ++i)
      Display(
          s, std::string(1, cells[i]),
          {.fore = line.fore, .back = line.back, .row = static_cast<int16_t>(row + i), .col = col});
  } else {
    NewLines(s, 1);
    Display(s, "Invalid Direction! Must be H or V string variable.",
            {.fore = 12, .blink = true, .newline = true, .centre = true});
  }
  Display(s, "", {.row = savedRow, .col = savedCol});
}

void DrawLine(OutputContext& s, const DrawLineOptions& line) {
  DrawLineOptions copy = line;
  DrawLine(s, copy);
}

}  // namespace grhunt
