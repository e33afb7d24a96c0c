/*
 * Turns the door's output bytes into a 25 by 80 grid that tests can search. Feed runs a small
 * state machine: glyphs go to the cursor through Put, while an ANSI sequence is gathered and
 * handed to Csi, which moves the cursor or blanks cells. The state outlives the call, so a
 * sequence may be split between two feeds. CallerView feeds in only the part of the caller's
 * stream not yet drawn, then looks through the rows.
 */
#include "tests/support/e2e_screen.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "tests/support/e2e_door.h"

namespace grhunt::e2e {

namespace {

// An empty piece counts as 0: "5;;7" gives 5, 0, 7 and "" gives a single 0. The result has at
// least one element, which Csi relies on when it reads p[0].
std::vector<int> Params(const std::string& text) {
  std::vector<int> out;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(';', start);
    std::string piece = text.substr(start, end == std::string::npos ? end : end - start);
    out.push_back(piece.empty() ? 0 : std::atoi(piece.c_str()));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

}  // namespace

void CallerScreen::Clear() {
  for (auto& r : cells_) r.fill(' ');
}

void CallerScreen::Feed(std::string_view bytes) {
  for (char c : bytes) {
    uint8_t b = static_cast<uint8_t>(c);
    switch (state_) {
      case State::Ground:
        if (b == 0x1B) {
          state_ = State::Escape;
        } else if (b == '\r') {
          col_ = 1;
        } else if (b == '\n') {
          LineFeed();
        } else if (b == '\b') {
          col_ = std::max(1, col_ - 1);
        } else if (b == '\t') {
          // Stops lie at columns 9, 17, 25 and so on: from column 8 the sum is 0 + 9, from column
          // 9 it is 8 + 9. From 73 on it is held to 80.
          col_ = std::min(kCols, (col_ - 1) / 8 * 8 + 9);
        } else if (b == 0x07 || b == 0x00) {
          // bell, padding
        } else if (b == 0x0C) {
          Clear();
          row_ = col_ = 1;
        } else {
          Put(b);  // every other byte is a CP437 glyph, the smiling face of 0x01 included
        }
        break;
      case State::Escape:
        if (b == '[') {
          state_ = State::Csi;
          params_.clear();
        } else {
          // Only ESC [ opens a sequence; another byte after ESC is swallowed with it.
          state_ = State::Ground;
        }
        break;
      case State::Csi:
        if ((b >= '0' && b <= '9') || b == ';' || b == '?') {
          params_ += static_cast<char>(b);
        } else {
          state_ = State::Ground;
          Csi(static_cast<char>(b));
        }
        break;
    }
  }
}

void CallerScreen::Put(uint8_t b) {
  // The wrap waits for the next glyph: after column 80 is written col_ stands at 81, so a full
  // bottom row does not scroll by itself, and a carriage return still goes to the start of that
  // same row.
  if (col_ > kCols) {
    col_ = 1;
    LineFeed();
  }
  cells_[static_cast<size_t>(row_ - 1)][static_cast<size_t>(col_ - 1)] = b;
  ++col_;
}

void CallerScreen::LineFeed() {
  if (row_ < kRows) {
    ++row_;
    return;
  }
  // The top row goes round to the end and is blanked there; the cursor stays on the last row.
  std::rotate(cells_.begin(), cells_.begin() + 1, cells_.end());
  cells_.back().fill(' ');
}

void CallerScreen::Csi(char final) {
  std::vector<int> p = Params(params_);
  // A missing or zero parameter takes the default, so ESC[;10H goes to row 1, column 10.
  auto n = [&](size_t i, int dflt) { return i < p.size() && p[i] > 0 ? p[i] : dflt; };
  switch (final) {
    case 'H':
    case 'f':
      row_ = std::clamp(n(0, 1), 1, kRows);
      col_ = std::clamp(n(1, 1), 1, kCols);
      break;
    case 'A':
      row_ = std::max(1, row_ - n(0, 1));
      break;
    case 'B':
      row_ = std::min(kRows, row_ + n(0, 1));
      break;
    case 'C':
      col_ = std::min(kCols, col_ + n(0, 1));
      break;
    case 'D':
      col_ = std::max(1, col_ - n(0, 1));
      break;
    case 's':
      savedRow_ = row_;
      savedCol_ = col_;
      break;
    case 'u':
      row_ = savedRow_;
      col_ = savedCol_;
      break;
    case 'J':
      if (p[0] == 2) {
        Clear();
        row_ = col_ = 1;
      }
      break;
    case 'K':
      for (int c = col_; c <= kCols; ++c)
        cells_[static_cast<size_t>(row_ - 1)][static_cast<size_t>(c - 1)] = ' ';
      break;
    default:
      break;  // colours, the cursor-position request and modes change no cell
  }
}

std::string CallerScreen::Row(int row) const {
  const auto& r = cells_[static_cast<size_t>(row - 1)];
  return std::string(r.begin(), r.end());
}

uint8_t CallerScreen::At(int row, int col) const {
  if (row < 1 || row > kRows || col < 1 || col > kCols) return ' ';
  return cells_[static_cast<size_t>(row - 1)][static_cast<size_t>(col - 1)];
}

bool CallerScreen::RowHas(int row, std::string_view text) const {
  return Row(row).find(text) != std::string::npos;
}

int32_t CallerScreen::NumberAt(int row, int col, int32_t fallback) const {
  // Row and column are not checked here as they are in At. A minus sign counts only with a digit
  // right after it: "  -12 " gives -12, "- 12" gives fallback.
  std::string r = Row(row).substr(static_cast<size_t>(col - 1));
  size_t i = r.find_first_not_of(' ');
  if (i == std::string::npos) return fallback;
  bool negative = r[i] == '-';
  if (negative) ++i;
  if (i >= r.size() || r[i] < '0' || r[i] > '9') return fallback;
  int64_t v = 0;
  while (i < r.size() && r[i] >= '0' && r[i] <= '9' && v < 1000000000) v = v * 10 + (r[i++] - '0');
  return static_cast<int32_t>(negative ? -v : v);
}

void CallerView::Update() {
  const std::string& seen = caller_.Seen();
  // fed_ counts the bytes already drawn, which works only while Seen() keeps its old bytes and
  // grows at the end.
  screen_.Feed(std::string_view(seen).substr(fed_));
  fed_ = seen.size();
}

bool CallerView::Sees(std::string_view text, int timeoutMs) {
  // The rows are searched before the time is checked, so a timeout of 0 still gets one look. Text
  // that runs over from one row to the next is not found.
  for (int64_t end = NowMs() + timeoutMs;;) {
    Update();
    for (int row = 1; row <= CallerScreen::kRows; ++row)
      if (screen_.RowHas(row, text)) return true;
    if (NowMs() >= end) return false;
    caller_.Pump(50);
  }
}

std::string CallerView::Text() const {
  std::string out;
  for (int row = 1; row <= CallerScreen::kRows; ++row) out += screen_.Row(row) + "\n";
  return out;
}

}  // namespace grhunt::e2e
