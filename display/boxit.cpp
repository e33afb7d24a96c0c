// BoxIt: framed boxes in the PC line-drawing characters, with title, filling and a shadow cast
// on whatever the local screen already shows.
#include <algorithm>

#include "display/display.h"

namespace grhunt {

namespace {

// titleLeft and titleRight are the junctions that close the top edge on either side of a title, as
// in ┤ Title ├.
struct BoxChars {
  char topLeft, topRight, bottomLeft, bottomRight, vertical, horizontal, titleLeft, titleRight;
};

BoxChars CharsFor(BoxStyle style) {
  switch (style) {
    case BoxStyle::Single:
      return {'\xDA', '\xBF', '\xC0', '\xD9', '\xB3', '\xC4', '\xB4', '\xC3'};
    case BoxStyle::Double:
      return {'\xC9', '\xBB', '\xC8', '\xBC', '\xBA', '\xCD', '\xB5', '\xC6'};
    case BoxStyle::DoubleSides:
      return {'\xD6', '\xB7', '\xD3', '\xBD', '\xBA', '\xC4', '\xB4', '\xC3'};
    case BoxStyle::DoubleTopBottom:
      return {'\xD5', '\xB8', '\xD4', '\xBE', '\xB3', '\xCD', '\xB5', '\xC6'};
    case BoxStyle::Blank:
      break;
  }
  // Blank, and a value with no name, frame the box in spaces.
  return {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
}

// A negative count, as from a box whose right edge is not beyond its left, gives an empty string;
// converted to size_t it would ask for a huge one.
std::string Repeat(char ch, int count) {
  return std::string(std::max(0, count), ch);
}

// Markup stays off, so a title or cells copied from the screen are drawn character for character.
void Draw(OutputContext& s, const std::string& text, TextColor color, Pos at) {
  Display(s, text, {.fore = color.fore, .back = color.back, .row = at.row, .col = at.col});
}

// Redraws the cells from `from` to toCol on from's row darkened onto the shadow colour. Only rows
// the caller shares are shadowed: Display would move a row 24 shadow onto row 23, over the box's
// own bottom edge.
void ShadowCells(OutputContext& s, Pos from, int16_t toCol, int16_t shadowBack) {
  const int16_t row = from.row;
  int16_t fromCol = from.col;
  if (row < 1 || row > 23) return;
  // Clipping to columns 1-80 leaves nothing for a box ending in column 80: its shadow would start
  // at 81.
  fromCol = std::max<int16_t>(fromCol, 1);
  toCol = std::min<int16_t>(toCol, 80);
  if (fromCol > toCol) return;
  std::string chars;
  uint8_t lastAttr = 0;
  for (int c = fromCol; c <= toCol; ++c) {
    const Cell& cell = s.console.Model().At(row, c);
    chars += static_cast<char>(cell.ch);
    lastAttr = cell.attr;
  }
  // The whole run takes one colour, from its last cell. Bright colours drop to their dark partner
  // (14 becomes 6); 0-8 would fall below 1 and become dark grey, 8.
  int16_t fore = static_cast<int16_t>((lastAttr & 15) - 8);
  if (fore < 1) fore = 8;
  Draw(s, chars, TextColor{fore, shadowBack}, Pos{row, fromCol});
}

}  // namespace

void BoxIt(OutputContext& s, BoxItOptions& box) {
  const BoxChars b = CharsFor(box.style);
  const int w = box.right - box.left - 1;
  // The title needs four more cells: a space and a junction on each side. The cast keeps the
  // comparison signed when w is below 4.
  if (static_cast<int>(box.title.size()) > w - 4) box.title.clear();

  if (box.title.empty()) {
    Draw(s, b.topLeft + Repeat(b.horizontal, w) + b.topRight,
         TextColor{box.borderFore, box.borderBack}, Pos{box.top, box.left});
  } else {
    const std::string t = " " + box.title + " ";
    const int tl = static_cast<int>(t.size());
    // With w 20 and a 5-letter title, tl is 7 and n is 13 / 2 - 1 = 5; the odd cell goes right, so
    // 5 + 1 + 7 + 1 + 6 fills the 20.
    const int n = (w - tl) / 2 - 1;
    Draw(s, b.topLeft + Repeat(b.horizontal, n) + b.titleLeft,
         TextColor{box.borderFore, box.borderBack}, Pos{box.top, box.left});
    // Position 0,0 continues at the tracked cursor, so the three parts of the top edge must be
    // drawn in this order.
    Draw(s, t, TextColor{box.titleFore, box.titleBack}, Pos{0, 0});
    const int rightRun = (w - tl) % 2 != 0 ? n + 1 : n;
    Draw(s, b.titleRight + Repeat(b.horizontal, rightRun) + b.topRight,
         TextColor{box.borderFore, box.borderBack}, Pos{0, 0});
  }

  const bool filling = box.fillFore != 0 || box.fillBack != 0;
  const bool shadowed = box.shadowBack >= 0 && box.shadowBack <= 7;
  const std::string side(1, b.vertical);
  const std::string fill = Repeat(static_cast<char>(box.fillChar & 0xFF), w);
  for (int r = box.top + 1; r <= box.bottom - 1; ++r) {
    const auto row = static_cast<int16_t>(r);
    Draw(s, side, TextColor{box.borderFore, box.borderBack}, Pos{row, box.left});
    if (filling) Draw(s, fill, TextColor{box.fillFore, box.fillBack}, Pos{0, 0});
    // Placed by column, since without a filling the cursor is still just after the left edge.
    Draw(s, side, TextColor{box.borderFore, box.borderBack}, Pos{row, box.right});
    if (shadowed)
      ShadowCells(s, Pos{row, static_cast<int16_t>(box.right + 1)},
                  static_cast<int16_t>(box.right + 2), box.shadowBack);
  }

  Draw(s, b.bottomLeft + Repeat(b.horizontal, w) + b.bottomRight,
       TextColor{box.borderFore, box.borderBack}, Pos{box.bottom, box.left});
  if (shadowed) {
    ShadowCells(s, Pos{box.bottom, static_cast<int16_t>(box.right + 1)},
                static_cast<int16_t>(box.right + 2), box.shadowBack);
    // The shadow lies two columns right and one row down: a box on rows 5-10, columns 10-30
    // darkens columns 31-32 on rows 6-10, then columns 12-32 on row 11.
    ShadowCells(s, Pos{static_cast<int16_t>(box.bottom + 1), static_cast<int16_t>(box.left + 2)},
                static_cast<int16_t>(box.right + 2), box.shadowBack);
  }
  if (filling) s.console.SetColor(box.fillFore, box.fillBack);
}

// The copy is not const, so this call picks the overload above instead of itself.
void BoxIt(OutputContext& s, const BoxItOptions& box) {
  BoxItOptions copy = box;
  BoxIt(s, copy);
}

}  // namespace grhunt
