// DrawLine: horizontal and vertical lines that join the lines and box edges already on the
// local screen.
#include <algorithm>

#include "display/display.h"

namespace grhunt {

namespace {

constexpr char kSingleH = '\xC4', kSingleV = '\xB3', kDoubleH = '\xCD', kDoubleV = '\xBA';

struct LineChars {
  char line;
  char first = 0, last = 0;  // 0: the ends are plain line
};

LineChars CharsFor(bool horizontal, LineEnds ends, LineStyle style) {
  const char single = horizontal ? kSingleH : kSingleV;
  const char dbl = horizontal ? kDoubleH : kDoubleV;
  const bool doubleLine = style == LineStyle::Double;
  if (ends == LineEnds::Plain) return {doubleLine ? dbl : single};
  if (ends == LineEnds::JoinSingle && doubleLine)
    return horizontal ? LineChars{dbl, '\xC6', '\xB5'} : LineChars{dbl, '\xD2', '\xD0'};
  if (ends == LineEnds::JoinDouble && style == LineStyle::Single)
    return horizontal ? LineChars{single, '\xC7', '\xB6'} : LineChars{single, '\xD1', '\xCF'};
  if (ends == LineEnds::JoinDouble && doubleLine)
    return horizontal ? LineChars{dbl, '\xCC', '\xB9'} : LineChars{dbl, '\xCB', '\xCA'};
  // A single line joining single edges, and any ends or style with no name.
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
  const ScreenModel& screen = s.console.Model();

  if (line.direction == LineDirection::Horizontal) {
    if (col + length > 80) length = static_cast<int16_t>(80 - col);
    const LineChars lc = CharsFor(true, line.ends, line.style);
    std::string cells;
    for (int c = col; c < col + length; ++c) cells += Crossing(lc.line, screen.At(row, c).ch, true);
    WithEnds(cells, lc);
    // A line from column 80 has no cells at all.
    if (!cells.empty())
      Display(s, cells, {.fore = line.fore, .back = line.back, .row = row, .col = col});
  } else if (line.direction == LineDirection::Vertical) {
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
  } else {  // a direction with no name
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
