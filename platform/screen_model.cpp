// The local screen: 80x25 cells with a text window, and the ANSI-BBS interpreter that writes
// into it. The interpreter is a small state machine: ground, escape, control sequence.
#include <algorithm>

#include "platform/platform.h"

namespace grhunt {

ScreenModel::ScreenModel() {
  for (auto& row : cells_) row.fill(Cell{' ', 0x07});
}

void ScreenModel::Put(int row, int col, Cell cell) {
  if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols) return;
  cells_[row - 1][col - 1] = cell;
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

void ScreenModel::CarriageReturn() {
  col_ = 1;
  pendingWrap_ = false;
  ++version_;
}

void ScreenModel::Backspace() {
  if (col_ > 1) --col_;
  pendingWrap_ = false;
  ++version_;
}

void ScreenModel::ClearScreen() {
  for (auto& row : cells_) row.fill(Cell{' ', attr_});
  Locate(1, 1);
}

void ScreenModel::EraseScreen() {
  for (auto& row : cells_) row.fill(Cell{' ', attr_});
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

// ---------------------------------------------------------------------------------------------
// The interpreter: what a byte does in each state, then what each control and each sequence
// does to the model. It changes the model only through the model's own operations.

namespace {

enum class Action : uint8_t {
  Print,      // the byte is a glyph
  Execute,    // a control of the ground state
  Escape,     // ESC: a sequence may follow
  StartCsi,   // ESC [
  Reground,   // not a sequence we know: the escape is dropped and the byte taken afresh
  Digit,      // a digit of the current parameter
  Separator,  // ";": the next parameter
  Ignore,     // private markers and intermediates
  Dispatch,   // the final byte of a control sequence
  Cancel,     // anything else ends the sequence unseen
};

// Rules of one state, the first that covers the byte wins.
struct Rule {
  uint8_t first, last;
  Action action;
};

constexpr Rule kGroundRules[] = {
    {27, 27, Action::Escape},
    {8, 10, Action::Execute},
    {12, 13, Action::Execute},
    {0, 255, Action::Print},
};
constexpr Rule kEscapeRules[] = {
    {'[', '[', Action::StartCsi},
    {0, 255, Action::Reground},
};
constexpr Rule kCsiRules[] = {
    {'0', '9', Action::Digit},      {';', ';', Action::Separator}, {0x20, 0x3F, Action::Ignore},
    {0x40, 0x7E, Action::Dispatch}, {0, 255, Action::Cancel},
};

// The rules of a state as one action per byte.
using ByteActions = std::array<Action, 256>;
template <size_t N>
constexpr ByteActions PerByte(const Rule (&rules)[N]) {
  ByteActions table{};
  for (int b = 0; b < 256; ++b) {
    table[b] = Action::Cancel;
    for (const Rule& r : rules) {
      if (b >= r.first && b <= r.last) {
        table[b] = r.action;
        break;
      }
    }
  }
  return table;
}
constexpr ByteActions kGround = PerByte(kGroundRules), kEscape = PerByte(kEscapeRules),
                      kCsi = PerByte(kCsiRules);

void Tab(ScreenModel& m) {
  for (int n = 8 - (m.Col() - 1) % 8; n > 0; --n) m.WriteGlyph(' ');
}

// The controls the ground state obeys; every other byte is a glyph.
constexpr struct {
  uint8_t byte;
  void (*run)(ScreenModel&);
} kControls[] = {
    {8, [](ScreenModel& m) { m.Backspace(); }},       {9, Tab},
    {10, [](ScreenModel& m) { m.LineFeed(); }},       {12, [](ScreenModel& m) { m.ClearWindow(); }},
    {13, [](ScreenModel& m) { m.CarriageReturn(); }},
};

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white) to PC colours.
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// One control sequence with its parameters (-1 where one was left out).
struct Sequence {
  ScreenModel& m;
  const std::vector<int>& params;
  int& savedRow;
  int& savedCol;
  Dialect dialect;
  int Param(size_t i, int def) const {
    return i < params.size() && params[i] >= 0 ? params[i] : def;
  }
  // A count: left out or 0 means 1.
  int Count() const { return std::max(1, Param(0, 1)); }
};

void Position(Sequence& q) {
  q.m.Locate(std::max(1, q.Param(0, 1)), std::max(1, q.Param(1, 1)));
}
void Up(Sequence& q) {
  q.m.Locate(std::max(q.m.WindowTop(), q.m.Row() - q.Count()), q.m.Col());
}
void Down(Sequence& q) {
  q.m.Locate(std::min(q.m.WindowBottom(), q.m.Row() + q.Count()), q.m.Col());
}
void Right(Sequence& q) {
  q.m.Locate(q.m.Row(), std::min(kScreenCols, q.m.Col() + q.Count()));
}
void Left(Sequence& q) {
  q.m.Locate(q.m.Row(), std::max(1, q.m.Col() - q.Count()));
}
void Save(Sequence& q) {
  q.savedRow = q.m.Row();
  q.savedCol = q.m.Col();
}
void Restore(Sequence& q) {
  q.m.Locate(q.savedRow, q.savedCol);
}
void EraseDisplay(Sequence& q) {
  if (q.Param(0, 0) != 2) return;
  if (q.dialect == Dialect::Vt)
    q.m.EraseScreen();
  else
    q.m.ClearScreen();
}
void EraseLine(Sequence& q) {
  if (q.Param(0, 0) == 0) q.m.ClearToEol();
}
void Rendition(Sequence& q) {
  uint8_t attr = q.m.Attr();
  for (int p : q.params) {
    p = std::max(p, 0);
    if (p == 0)
      attr = q.dialect == Dialect::Vt ? kVtResetAttr : 0x07;
    else if (p == 1)
      attr |= 0x08;
    else if (p == 5)
      attr |= 0x80;
    else if (p >= 30 && p <= 37)
      attr = static_cast<uint8_t>((attr & 0xF8) | kAnsiToPc[p - 30]);
    else if (p >= 40 && p <= 47)
      attr = static_cast<uint8_t>((attr & 0x8F) | (kAnsiToPc[p - 40] << 4));
  }
  q.m.SetAttr(attr);
}

// The sequences the door sends, by final byte; any other final is ignored.
constexpr struct {
  uint8_t final;
  void (*run)(Sequence&);
} kSequences[] = {
    {'f', Position},     {'H', Position},  {'A', Up},        {'B', Down},
    {'C', Right},        {'D', Left},      {'s', Save},      {'u', Restore},
    {'J', EraseDisplay}, {'K', EraseLine}, {'m', Rendition},
};

// The same by byte, for a lookup per sequence.
constexpr auto kByFinal = [] {
  std::array<void (*)(Sequence&), 256> table{};
  for (const auto& seq : kSequences) table[seq.final] = seq.run;
  return table;
}();

}  // namespace

void AnsiInterpreter::Write(std::string_view bytes) {
  for (char c : bytes) {
    auto b = static_cast<uint8_t>(c);
    // One pass per byte; a byte that ends an unknown escape is taken again in the ground state.
    for (bool again = true; again;) {
      again = false;
      const ByteActions& actions = state_ == State::Ground   ? kGround
                                   : state_ == State::Escape ? kEscape
                                                             : kCsi;
      switch (actions[b]) {
        case Action::Print:
          model_.WriteGlyph(b);
          break;
        case Action::Execute:
          for (const auto& control : kControls)
            if (control.byte == b) control.run(model_);
          break;
        case Action::Escape:
          state_ = State::Escape;
          break;
        case Action::StartCsi:
          state_ = State::Csi;
          params_.assign(1, -1);
          break;
        case Action::Reground:
          state_ = State::Ground;
          again = true;
          break;
        case Action::Digit: {
          int& p = params_.back();
          p = std::min((p < 0 ? 0 : p) * 10 + (b - '0'), 9999);
          break;
        }
        case Action::Separator:
          if (params_.size() < 16) params_.push_back(-1);
          break;
        case Action::Ignore:
          break;
        case Action::Dispatch:
          state_ = State::Ground;
          Dispatch(b);
          break;
        case Action::Cancel:
          state_ = State::Ground;
          break;
      }
    }
  }
}

// Kept out of the byte loop, so that a byte inside a sequence costs little.
[[gnu::noinline]] void AnsiInterpreter::Dispatch(uint8_t final) {
  if (auto run = kByFinal[final]) {
    Sequence q{model_, params_, savedRow_, savedCol_, dialect_};
    run(q);
  }
}

}  // namespace grhunt
