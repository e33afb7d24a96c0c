// What the caller's terminal shows: an 80x25 grid of CP437 bytes kept from the door's ANSI
// stream, as a plain BBS terminal would interpret it. Colours are not kept.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/support/patience.h"

namespace grhunt::e2e {

class CallerScreen {
 public:
  static constexpr int kRows = 25, kCols = 80;

  CallerScreen() { Clear(); }
  void Feed(std::string_view bytes);

  // Rows and columns from 1; the whole row as 80 bytes.
  std::string Row(int row) const;
  uint8_t At(int row, int col) const;
  bool RowHas(int row, std::string_view text) const;
  // The number shown from (row, col) on, skipping blanks; nothing there gives fallback.
  int32_t NumberAt(int row, int col, int32_t fallback = -1) const;
  int CursorRow() const { return row_; }
  int CursorCol() const { return col_; }

 private:
  void Clear();
  void Put(uint8_t b);
  void LineFeed();
  void Csi(char final);

  std::array<std::array<uint8_t, kCols>, kRows> cells_{};
  int row_ = 1, col_ = 1, savedRow_ = 1, savedCol_ = 1;
  enum class State { Ground, Escape, Csi } state_ = State::Ground;
  std::string params_;
};

class Caller;

// The caller's screen kept up with what has come down the caller's line.
class CallerView {
 public:
  explicit CallerView(Caller& caller) : caller_(caller) {}
  // Whether a row shows text within timeoutMs: the door writes a line piece by piece, so the
  // stream itself does not hold it whole.
  bool Sees(std::string_view text, int timeoutMs = testing::kPatienceMs);
  // Draws what the caller has received since the last look.
  void Update();
  // The 25 rows, each ended by a newline, for failure messages.
  std::string Text() const;
  const CallerScreen& Screen() const { return screen_; }

 private:
  Caller& caller_;
  CallerScreen screen_;
  size_t fed_ = 0;
};

}  // namespace grhunt::e2e
