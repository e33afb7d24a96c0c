// The local screen: 80x25 cells of (CP437 byte, attribute) with a text window and a
// cursor, and the ANSI-BBS interpreter that is its one writer.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace grhunt {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;  // bits 0-3 fore, 4-6 back, 7 blink
  bool operator==(const Cell&) const = default;
};
// Whether two cells look the same: a blank (space, NUL or no-break space) shows its background
// (and blink, which some terminals show as a bright background), not its foreground.
inline bool LooksSame(const Cell& a, const Cell& b) {
  auto blank = [](uint8_t ch) { return ch == ' ' || ch == 0 || ch == 0xFF; };
  if (blank(a.ch) && blank(b.ch)) return (a.attr & 0xF0) == (b.attr & 0xF0);
  return a == b;
}

// 80x25 cells, a text window, a cursor and the current attribute. Rows and columns from 1.
class ScreenModel {
 public:
  ScreenModel();

  const Cell& At(int row, int col) const { return cells_[row - 1][col - 1]; }
  void Put(int row, int col, Cell cell);

  int Row() const { return row_; }
  int Col() const { return col_; }
  void Locate(int row, int col);  // clamped to the screen
  uint8_t Attr() const { return attr_; }
  void SetAttr(uint8_t attr) { attr_ = attr; }
  int WindowTop() const { return top_; }
  int WindowBottom() const { return bottom_; }
  void SetWindow(int top, int bottom);
  bool CursorVisible() const { return cursorVisible_; }
  void ShowCursor(bool on) {
    if (cursorVisible_ != on) ++version_;  // a renderer must see a cursor-only change
    cursorVisible_ = on;
  }

  // Cursor-level operations: the only way the interpreter changes the model.
  void WriteGlyph(uint8_t ch);  // at the cursor, advancing, wrapping at column 80
  void LineFeed();              // down one row, scrolling inside the window at its bottom
  void CarriageReturn();        // to column 1
  void Backspace();             // one column left, not past column 1
  void ClearWindow();           // window rows in the current attribute, cursor to its top left
  void ClearScreen();           // all rows in the current attribute, cursor to the window's top
  void EraseScreen();           // all rows in the current attribute, cursor where it is
  void ClearToEol();
  void ScrollUp();

  // 2000 cells row by row, low byte the character, high byte the attribute.
  std::array<uint16_t, kScreenRows * kScreenCols> Save() const;
  // Monotonic change counter, so a renderer can skip unchanged frames.
  uint64_t Version() const { return version_; }
  // How often the window has scrolled; and whether the cursor waits to wrap at column 80.
  uint64_t Scrolls() const { return scrolls_; }
  bool PendingWrap() const { return pendingWrap_; }

 private:
  std::array<std::array<Cell, kScreenCols>, kScreenRows> cells_;
  int row_ = 1, col_ = 1;
  int top_ = 1, bottom_ = kScreenRows;
  uint8_t attr_ = 0x07;
  bool cursorVisible_ = true;
  bool pendingWrap_ = false;
  uint64_t version_ = 0;
  uint64_t scrolls_ = 0;
};

// How a terminal reads the sequences the two kinds of terminal read differently: ANSI-BBS ones
// (ANSI.SYS, SyncTERM, the local console) home the cursor on ESC[2J and reset ESC[0m to light
// grey on black; VT-style ones (xterm, PuTTY, tmux) leave the cursor where it was and reset to
// colours of their own (here xterm's, black on white).
enum class Dialect : uint8_t { AnsiBbs, Vt };
inline constexpr uint8_t kVtResetAttr = 0x70;

// Turns the door's ANSI-BBS byte stream into changes of the model. Every byte that is not a
// control it interprets is a glyph.
class AnsiInterpreter {
 public:
  explicit AnsiInterpreter(ScreenModel& model, Dialect dialect = Dialect::AnsiBbs)
      : model_(model), dialect_(dialect) {}
  void Write(std::string_view bytes);

 private:
  void Dispatch(uint8_t final);
  ScreenModel& model_;
  Dialect dialect_;
  enum class State { Ground, Escape, Csi } state_ = State::Ground;
  std::vector<int> params_;
  int savedRow_ = 1, savedCol_ = 1;
};

}  // namespace grhunt
