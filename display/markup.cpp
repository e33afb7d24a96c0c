// Display: the one output routine, its colour markup and the ANSI colour settings.
#include <algorithm>
#include <string_view>

#include "display/color_setting.h"
#include "display/display.h"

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

void ApplyCase(std::string& text, int16_t caseMode) {
  if (caseMode != 1 && caseMode != -1) return;
  for (char& c : text) {
    if (caseMode == 1 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (caseMode == -1 && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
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

// Rebuilds the coloured copy c segment by segment. The scan resumes just after the opening
// code, inside the sequences it inserted, so a segment's own text is scanned again: an inner
// segment is coloured in its turn and the text after it returns to the base colours.
void MarkupPass(const Session& s, std::string& c, std::string& p, const std::string& base,
                int16_t fore, int16_t back, bool blink) {
  StripPrefixedCodes(p);
  size_t from = 0;
  for (;;) {
    const size_t j = c.find_first_of(kCodes, from);
    if (j == std::string::npos) return;
    from = j + 1;
    const char ch = c[j];
    const size_t k = c.find(ch, j + 1);
    if (k == std::string::npos) continue;  // no closing code: shown literally

    int16_t n = CodeColor(ch);
    bool segBlink = false;
    size_t keep = j;
    if (j >= 2 && IsPrefix(c[j - 2]) && IsPrefix(c[j - 1]) && c[j - 2] != c[j - 1]) {
      keep = j - 2;
      segBlink = true;
      n -= 8;
    } else if (j >= 1 && c[j - 1] == '*') {
      keep = j - 1;
      n -= 8;
    } else if (j >= 1 && c[j - 1] == '%') {
      keep = j - 1;
      segBlink = true;
    }

    std::string seg = ColorSetting(s, n, back) + c.substr(j + 1, k - j - 1);
    if (segBlink) MakeBlink(seg, n);
    std::string rest = base + c.substr(k + 1);
    if (blink) MakeBlink(rest, fore);
    c = c.substr(0, keep) + kReset + seg + kReset + rest;

    EraseFirst(p, ch);
    EraseFirst(p, ch);
  }
}

}  // namespace

void ColorCodes(const Session& s, int16_t fore, int16_t back, std::string& forePiece,
                std::string& backPiece) {
  forePiece = "\x1b[1;37;";
  backPiece = "40m";
  if (!s.caller.ColorEnabled) return;
  static constexpr const char* kFore[16] = {
      "[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;", "[0;33;", "[0;37;",
      "[1;30;", "[1;34;", "[1;32;", "[1;36;", "[1;31;", "[1;35;", "[1;33;", "[1;37;"};
  static constexpr const char* kBack[8] = {"40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};
  if (fore >= 0 && fore <= 15) forePiece = std::string(1, kEsc) + kFore[fore];
  if (back >= 0 && back <= 7) backPiece = kBack[back];
}

std::string ColorSetting(const Session& s, int16_t fore, int16_t back) {
  std::string f, b;
  ColorCodes(s, fore, back, f, b);
  return f + b;
}

void MakeBlink(std::string& x, int16_t n) {
  if (n <= 7) {
    if (x.size() > 2) x[2] = '5';
    return;
  }
  x = x.substr(0, 10) + x;
  if (x.size() > 12) x[12] = '5';
}

void Display(Session& s, std::string& text, const DisplayOptions& how) {
  if (how.row != 0) s.CursorRow = how.row;
  if (how.col != 0) s.CursorCol = how.col;
  ApplyCase(text, how.caseMode);

  const std::string base = ColorSetting(s, how.fore, how.back);
  std::string coloured = base + text;
  if (how.blink != 0) MakeBlink(coloured, how.fore);
  std::string plain = text;
  if (how.markup != 0 && !s.RawTextOnce)
    MarkupPass(s, coloured, plain, base, how.fore, how.back, how.blink != 0);

  s.CursorRow = std::clamp<int16_t>(s.CursorRow, 1, 23);
  s.CursorCol = std::clamp<int16_t>(s.CursorCol, 1, 80);
  if (how.centre == 1 && plain.size() <= 80) {
    const int n = 80 - static_cast<int>(plain.size());
    s.CursorCol = static_cast<int16_t>(n > 1 ? n / 2 : 1);
  }

  std::string out;
  if (s.caller.AnsiEnabled) {
    out = std::string(1, kEsc) + "[" + std::to_string(s.CursorRow) + ";" +
          std::to_string(s.CursorCol) + "f";
    out += s.caller.ColorEnabled ? coloured : plain;
    out += kReset;
  } else {
    out = plain;
  }

  if (s.caller.LocalDisplay) {
    s.console.Locate(s.CursorRow, s.CursorCol);
    // The caller's terminal was reset by the previous call's closing ESC[0m; the local
    // console's colour was set to white since, so reset it too before a setting such as
    // ESC[5;31;40m that keeps the bright bit.
    if (s.caller.AnsiEnabled) s.console.Write(kReset);
    s.console.Write(out);
  }
  if (!s.caller.LocalMode) {
    if (how.beep != 0) out += '\a';
    s.SendToCaller(out);
  }

  s.CursorCol =
      static_cast<int16_t>(std::min<size_t>(80, static_cast<size_t>(s.CursorCol) + plain.size()));
  if (how.newline != 0) NewLines(s, 1);
  s.console.SetColor(15, 0);
  s.RawTextOnce = false;
}

void Display(Session& s, std::string_view text, const DisplayOptions& how) {
  std::string copy(text);
  Display(s, copy, how);
}

}  // namespace grhunt
