// Display: the one output routine, its colour markup and the ANSI colour settings.
#include <algorithm>
#include <string_view>

#include "display/color_setting.h"
#include "display/display.h"
#include "platform/text.h"

namespace grhunt {

namespace {

constexpr std::string_view kCodes = "@^|{}~`";

// Colour of each markup code character; the dark form is 8 less.
int16_t CodeColor(char ch) {
  switch (ch) {
    case '@':
      return 11;
    case '^':
      return 12;
    case '|':
      return 13;
    case '{':
      return 14;
    case '}':
      return 15;
    case '~':
      return 9;
    default:
      return 10;  // '`'
  }
}

bool IsCode(char ch) {
  return kCodes.find(ch) != std::string_view::npos;
}
bool IsPrefix(char ch) {
  return ch == '*' || ch == '%';
}

void ApplyCase(std::string& text, TextCase caseMode) {
  if (caseMode == TextCase::Upper) text = Upper(text);
  if (caseMode == TextCase::Lower)
    for (char& c : text) c = Lower(c);
}

// Prefixed codes leave the plain copy with their prefix: "%*}" and "*%}" first, then "*}" and
// "%}", position by position over the original length.
void StripPrefixedCodes(std::string& p) {
  const size_t original = p.size();
  for (size_t i = 0; i < original; ++i) {
    if (i + 3 <= p.size() && IsPrefix(p[i]) && IsPrefix(p[i + 1]) && p[i] != p[i + 1] &&
        IsCode(p[i + 2]))
      p.erase(i, 3);
    if (i + 2 <= p.size() && IsPrefix(p[i]) && IsCode(p[i + 1])) p.erase(i, 2);
  }
}

void EraseFirst(std::string& p, char ch) {
  if (size_t at = p.find(ch); at != std::string::npos) p.erase(at, 1);
}

// The coloured copy while the markup pass works on it: settings, resets and one piece per
// character, so that positions count characters as the pass needs them.
using Copy = std::vector<Piece>;

Piece PenPiece(Pen pen) {
  return Piece{Piece::Kind::Pen, pen, {}};
}

Copy Coloured(Pen pen, std::string_view text) {
  Copy c{PenPiece(pen)};
  for (char ch : text) c.push_back(Piece{Piece::Kind::Text, {}, std::string(1, ch)});
  return c;
}

char CharAt(const Copy& c, size_t i) {
  return c[i].kind == Piece::Kind::Text ? c[i].text[0] : '\0';
}

// Rebuilds the coloured copy c segment by segment. The scan resumes just after the opening
// code, inside the pieces it inserted, so a segment's own text is scanned again: an inner
// segment is coloured in its turn and the text after it returns to the base colours.
void MarkupPass(const OutputContext& s, Copy& c, std::string& p, Pen base, int16_t fore,
                int16_t back, bool blink) {
  StripPrefixedCodes(p);
  size_t from = 0;
  for (;;) {
    size_t j = from;
    while (j < c.size() && !IsCode(CharAt(c, j))) ++j;
    if (j >= c.size()) return;
    from = j + 1;
    const char ch = CharAt(c, j);
    size_t k = j + 1;
    while (k < c.size() && CharAt(c, k) != ch) ++k;
    if (k >= c.size()) continue;  // no closing code: shown literally

    int16_t n = CodeColor(ch);
    bool segBlink = false;
    size_t keep = j;
    const char before1 = j >= 1 ? CharAt(c, j - 1) : '\0';
    const char before2 = j >= 2 ? CharAt(c, j - 2) : '\0';
    if (IsPrefix(before2) && IsPrefix(before1) && before2 != before1) {
      keep = j - 2;
      segBlink = true;
      n -= 8;
    } else if (before1 == '*') {
      keep = j - 1;
      n -= 8;
    } else if (before1 == '%') {
      keep = j - 1;
      segBlink = true;
    }

    Copy seg{PenPiece(PenFor(s, n, back))};
    seg.insert(seg.end(), c.begin() + static_cast<ptrdiff_t>(j) + 1,
               c.begin() + static_cast<ptrdiff_t>(k));
    if (segBlink) MakeBlink(seg, n);
    Copy rest{PenPiece(base)};
    rest.insert(rest.end(), c.begin() + static_cast<ptrdiff_t>(k) + 1, c.end());
    if (blink) MakeBlink(rest, fore);
    c.resize(keep);
    c.push_back(Piece{Piece::Kind::Reset, {}, {}});
    c.insert(c.end(), seg.begin(), seg.end());
    c.push_back(Piece{Piece::Kind::Reset, {}, {}});
    c.insert(c.end(), rest.begin(), rest.end());
    from = keep + 1;

    EraseFirst(p, ch);
    EraseFirst(p, ch);
  }
}

// Runs of characters as one piece each.
Copy Joined(const Copy& c) {
  Copy out;
  for (const Piece& piece : c) {
    if (piece.kind == Piece::Kind::Text && !out.empty() && out.back().kind == Piece::Kind::Text)
      out.back().text += piece.text;
    else
      out.push_back(piece);
  }
  return out;
}

}  // namespace

Pen PenFor(const OutputContext& s, int16_t fore, int16_t back) {
  if (!s.out.Coloured()) return Pen{};
  static constexpr char kWeight[16] = {'0', '0', '0', '0', '0', '0', '0', '0',
                                       '1', '1', '1', '1', '1', '1', '1', '1'};
  static constexpr char kFore[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
  static constexpr char kBack[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
  Pen pen;
  if (fore >= 0 && fore <= 15) {
    pen.weight = kWeight[fore];
    pen.fore = kFore[fore % 8];
  }
  if (back >= 0 && back <= 7) pen.back = kBack[back];
  return pen;
}

void ColorCodes(const OutputContext& s, int16_t fore, int16_t back, std::string& forePiece,
                std::string& backPiece) {
  const Pen pen = PenFor(s, fore, back);
  forePiece = std::string("\x1b[") + pen.weight + ";3" + pen.fore + ";";
  backPiece = std::string("4") + pen.back + "m";
}

void MakeBlink(std::vector<Piece>& x, int16_t n) {
  if (x.empty() || x.front().kind != Piece::Kind::Pen) return;
  if (n <= 7) {
    x.front().pen.weight = '5';
    return;
  }
  Piece blinking = x.front();
  blinking.pen.weight = '5';
  x.insert(x.begin() + 1, blinking);
}

void Display(OutputContext& s, std::string& text, const DisplayOptions& how) {
  if (how.row != 0) s.CursorRow = how.row;
  if (how.col != 0) s.CursorCol = how.col;
  ApplyCase(text, how.caseMode);

  const Pen base = PenFor(s, how.fore, how.back);
  Copy coloured = Coloured(base, text);
  if (how.blink) MakeBlink(coloured, how.fore);
  std::string plain = text;
  if (how.markup) MarkupPass(s, coloured, plain, base, how.fore, how.back, how.blink);

  s.CursorRow = std::clamp<int16_t>(s.CursorRow, 1, 23);
  s.CursorCol = std::clamp<int16_t>(s.CursorCol, 1, 80);
  if (how.centre && plain.size() <= 80) {
    const int n = 80 - static_cast<int>(plain.size());
    s.CursorCol = static_cast<int16_t>(n > 1 ? n / 2 : 1);
  }

  s.out.Text(s.CursorRow, s.CursorCol, Joined(coloured), plain, how.beep);

  s.CursorCol =
      static_cast<int16_t>(std::min<size_t>(80, static_cast<size_t>(s.CursorCol) + plain.size()));
  if (how.newline) NewLines(s, 1);
  s.console.SetColor(15, 0);
}

size_t MarkupWidth(const OutputContext& s, std::string_view text) {
  const Pen base = PenFor(s, 15, 0);
  Copy coloured = Coloured(base, text);
  std::string plain(text);
  MarkupPass(s, coloured, plain, base, 15, 0, false);
  return plain.size();
}

void Display(OutputContext& s, std::string_view text, const DisplayOptions& how) {
  std::string copy(text);
  Display(s, copy, how);
}

}  // namespace grhunt
