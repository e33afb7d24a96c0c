// The local screen: 80x25 cells with a text window, and the ANSI-BBS interpreter that writes
// into it. The interpreter is a small state machine: ground, escape, control sequence.
#include <algorithm>

#include "platform/platform.h"

namespace grhunt {

namespace {

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white) to PC colours.
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

ScreenModel::ScreenModel() {
  for (auto& row : cells_) row.fill(Cell{' ', 0x07});
}

void ScreenModel::Put(int row, int col, uint8_t ch, uint8_t attr) {
  if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols) return;
  cells_[row - 1][col - 1] = Cell{ch, attr};
  ++version_;
}

void ScreenModel::Locate(int row, int col) {
  row_ = std::clamp(row, top_, bottom_);
  col_ = std::clamp(col, 1, kScreenCols);
  pendingWrap_ = false;
  ++version_;
}

void ScreenModel::SetWindow(int top, int bottom) {
  top = std::clamp(top, 1, kScreenRows);
  bottom = std::clamp(bottom, top, kScreenRows);
  top_ = top;
  bottom_ = bottom;
  row_ = std::clamp(row_, top_, bottom_);
  ++version_;
}

void ScreenModel::WriteGlyph(uint8_t ch) {
  // The wrap happens when the next glyph arrives, so writing column 80 of the last row does
  // not scroll the window.
  if (pendingWrap_) {
    pendingWrap_ = false;
    col_ = 1;
    LineFeed();
  }
  cells_[row_ - 1][col_ - 1] = Cell{ch, attr_};
  if (col_ == kScreenCols)
    pendingWrap_ = true;
  else
    ++col_;
  ++version_;
}

void ScreenModel::LineFeed() {
  pendingWrap_ = false;
  if (row_ == bottom_)
    ScrollUp();
  else if (row_ < bottom_)
    ++row_;
  else
    row_ = bottom_;
  ++version_;
}

void ScreenModel::ScrollUp() {
  ++scrolls_;
  for (int r = top_; r < bottom_; ++r) cells_[r - 1] = cells_[r];
  cells_[bottom_ - 1].fill(Cell{' ', attr_});
  ++version_;
}

void ScreenModel::ClearWindow() {
  for (int r = top_; r <= bottom_; ++r) cells_[r - 1].fill(Cell{' ', attr_});
  row_ = top_;
  col_ = 1;
  pendingWrap_ = false;
  ++version_;
}

void ScreenModel::ClearToEol() {
  for (int c = col_; c <= kScreenCols; ++c) cells_[row_ - 1][c - 1] = Cell{' ', attr_};
  ++version_;
}

std::array<uint16_t, kScreenRows * kScreenCols> ScreenModel::Save() const {
  std::array<uint16_t, kScreenRows * kScreenCols> out{};
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenCols; ++c)
      out[r * kScreenCols + c] =
          static_cast<uint16_t>(cells_[r][c].ch | (static_cast<uint16_t>(cells_[r][c].attr) << 8));
  return out;
}

void AnsiInterpreter::Write(std::string_view bytes) {
  for (char c : bytes) Byte(static_cast<uint8_t>(c));
}

void AnsiInterpreter::Byte(uint8_t b) {
  switch (state_) {
    case State::Ground:
      switch (b) {
        case 27:
          state_ = State::Escape;
          return;
        case 13:
          model_.col_ = 1;
          model_.pendingWrap_ = false;
          ++model_.version_;
          return;
        case 10:
          model_.LineFeed();
          return;
        case 8:
          if (model_.col_ > 1) --model_.col_;
          model_.pendingWrap_ = false;
          ++model_.version_;
          return;
        case 9:
          for (int n = 8 - (model_.col_ - 1) % 8; n > 0; --n) model_.WriteGlyph(' ');
          return;
        case 12:
          model_.ClearWindow();
          return;
        default:
          model_.WriteGlyph(b);
          return;
      }
    case State::Escape:
      if (b == '[') {
        state_ = State::Csi;
        params_.assign(1, -1);
        return;
      }
      // Not a sequence we know: the escape is dropped and the byte is shown.
      state_ = State::Ground;
      Byte(b);
      return;
    case State::Csi:
      if (b >= '0' && b <= '9') {
        int& p = params_.back();
        p = (p < 0 ? 0 : p) * 10 + (b - '0');
        if (p > 9999) p = 9999;
        return;
      }
      if (b == ';') {
        if (params_.size() < 16) params_.push_back(-1);
        return;
      }
      if (b >= 0x20 && b <= 0x3F) return;  // private markers and intermediates: ignored
      state_ = State::Ground;
      if (b >= 0x40 && b <= 0x7E) Dispatch(b);
      return;
  }
}

void AnsiInterpreter::Dispatch(uint8_t final) {
  auto param = [&](size_t i, int def) {
    return i < params_.size() && params_[i] >= 0 ? params_[i] : def;
  };
  ScreenModel& m = model_;
  switch (final) {
    case 'f':
    case 'H':
      m.Locate(std::max(1, param(0, 1)), std::max(1, param(1, 1)));
      return;
    case 'A':
      m.Locate(std::max(m.top_, m.row_ - std::max(1, param(0, 1))), m.col_);
      return;
    case 'B':
      m.Locate(std::min(m.bottom_, m.row_ + std::max(1, param(0, 1))), m.col_);
      return;
    case 'C':
      m.Locate(m.row_, std::min(kScreenCols, m.col_ + std::max(1, param(0, 1))));
      return;
    case 'D':
      m.Locate(m.row_, std::max(1, m.col_ - std::max(1, param(0, 1))));
      return;
    case 's':
      savedRow_ = m.row_;
      savedCol_ = m.col_;
      return;
    case 'u':
      m.Locate(savedRow_, savedCol_);
      return;
    case 'J':
      if (param(0, 0) == 2) {
        for (auto& row : m.cells_) row.fill(Cell{' ', m.attr_});
        m.Locate(1, 1);
      }
      return;
    case 'K':
      if (param(0, 0) == 0) m.ClearToEol();
      return;
    case 'm':
      for (size_t i = 0; i < params_.size(); ++i) {
        int p = params_[i] < 0 ? 0 : params_[i];
        if (p == 0)
          m.attr_ = 0x07;
        else if (p == 1)
          m.attr_ |= 0x08;
        else if (p == 5)
          m.attr_ |= 0x80;
        else if (p >= 30 && p <= 37)
          m.attr_ = static_cast<uint8_t>((m.attr_ & 0xF8) | kAnsiToPc[p - 30]);
        else if (p >= 40 && p <= 47)
          m.attr_ = static_cast<uint8_t>((m.attr_ & 0x8F) | (kAnsiToPc[p - 40] << 4));
      }
      return;
    default:
      return;
  }
}

}  // namespace grhunt
