// The caller's screen: what the door shows goes in here once, is shown locally, kept in a model
// of the caller's screen, and encoded into the caller's bytes.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

#include "session/caller_record.h"
#include "session/output.h"
#include "session/run_settings.h"

namespace grhunt {

namespace {

constexpr std::string_view kReset = "\x1b[0m";
// A lean interval's exact bytes are kept up to this much, to send them where they are shorter
// or where the changes cannot say what they do (a picture, a scroll). Past it the changes are
// surely shorter: a caller typing ahead gets the screen as it stands at the next wait, not
// every screen in between.
constexpr size_t kMaxLeanPending = 64 * 1024;
// Bells in one interval ring at most this often.
constexpr int kMaxLeanBells = 3;

// PC colour order to ANSI colour order and back (the same swap both ways).
constexpr char kPcToAnsi[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

std::string PenBytes(Pen pen) {
  return std::string("\x1b[") + pen.weight + ";3" + pen.fore + ";4" + pen.back + "m";
}

std::string PiecesBytes(const std::vector<Piece>& pieces) {
  std::string out;
  for (const Piece& p : pieces) {
    switch (p.kind) {
      case Piece::Kind::Pen:
        out += PenBytes(p.pen);
        break;
      case Piece::Kind::Reset:
        out += kReset;
        break;
      case Piece::Kind::Text:
        out += p.text;
        break;
    }
  }
  return out;
}

// ---- Lean encoding: cursor moves and colour changes, the shortest that do the job.

std::string Csi(int n, char final) {
  return "\x1b[" + (n == 1 ? std::string() : std::to_string(n)) + final;
}

std::string Horizontal(int from, int to) {
  if (to == from) return {};
  if (to > from) return Csi(to - from, 'C');
  // Backspaces move left without erasing, a byte a column.
  if (from - to <= 3) return std::string(static_cast<size_t>(from - to), '\b');
  return Csi(from - to, 'D');
}

std::string Vertical(int from, int to) {
  if (to == from) return {};
  return to > from ? Csi(to - from, 'B') : Csi(from - to, 'A');
}

// A cursor place on the caller's screen.
struct Place {
  int row, col;
};

std::string Move(bool known, Place from, Place to) {
  const auto [row, col] = from;
  const auto [toRow, toCol] = to;
  std::string best = "\x1b[" + std::to_string(toRow) +
                     (toCol > 1 ? ";" + std::to_string(toCol) : std::string()) + "H";
  if (!known) return best;
  auto consider = [&](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  consider(Vertical(row, toRow) + Horizontal(col, toCol));
  consider("\r" + Vertical(row, toRow) + Horizontal(1, toCol));
  if (toRow == row + 1) consider("\r\n" + Horizontal(1, toCol));
  return best;
}

// The length of Move's answer, worked out without building it: the order of the changes asks
// it for several places at every step.
size_t Digits(int n) {
  return n < 10 ? 1 : n < 100 ? 2 : 3;
}
size_t CsiLength(int n) {
  return 3 + (n == 1 ? 0 : Digits(n));
}
size_t HorizontalLength(int from, int to) {
  if (to == from) return 0;
  if (to > from) return CsiLength(to - from);
  return from - to <= 3 ? static_cast<size_t>(from - to) : CsiLength(from - to);
}
size_t MoveLength(bool known, Place from, Place to) {
  const auto [row, col] = from;
  const auto [toRow, toCol] = to;
  size_t best = 3 + Digits(toRow) + (toCol > 1 ? 1 + Digits(toCol) : 0);
  if (!known) return best;
  const size_t vertical = toRow == row ? 0 : CsiLength(std::abs(toRow - row));
  best = std::min(best, vertical + HorizontalLength(col, toCol));
  best = std::min(best, 1 + vertical + HorizontalLength(1, toCol));
  if (toRow == row + 1) best = std::min(best, 2 + HorizontalLength(1, toCol));
  return best;
}

// From the terminal's attribute to the cell's (from is -1 while the terminal's colour is not
// known). Bright and blink go off only with a reset. A reset names both colours: a VT-style
// terminal resets to its own defaults, which need not be light grey on black.
std::string Recolour(int from, uint8_t to) {
  if (from == to) return {};
  const char fore = kPcToAnsi[to & 7], back = kPcToAnsi[(to >> 4) & 7];
  std::string reset = "\x1b[0";
  if (to & 0x08) reset += ";1";
  if (to & 0x80) reset += ";5";
  ((reset += ";3") += fore) += ";4";
  (reset += back) += 'm';
  if (from < 0 || (from & ~to & 0x88) != 0) return reset;
  std::string change = "\x1b[";
  auto add = [&](char a, char b) {
    if (change.size() > 2) change += ';';
    change += a;
    if (b) change += b;
  };
  if ((to & 0x08) && !(from & 0x08)) add('1', 0);
  if ((to & 0x80) && !(from & 0x80)) add('5', 0);
  if ((to & 7) != (from & 7)) add('3', fore);
  if ((to & 0x70) != (from & 0x70)) add('4', back);
  change += 'm';
  return change.size() < reset.size() ? change : reset;
}

}  // namespace

// The sink's whole state: the caller's screen as the exact stream leaves it, and for a lean
// stream what the terminal shows now.
struct CallerOutput::Encoder {
  Encoder(const CallerRecord& caller, const RunOptions& options, LocalConsole& console,
          Sender send);

  void Text(int row, int col, const std::vector<Piece>& coloured, std::string_view plain,
            bool bell);
  void Clear(Pen pen);
  void LineEnds(int local, CallerEnds caller);
  void EraseToEol(int row, int col, Pen pen);
  void EraseBack();
  void Picture(std::string_view bytes);
  void Control(std::string_view bytes);
  void Flush();

  bool Lean() const;
  void ToCaller(std::string_view bytes);
  void Emit(std::string_view bytes);
  void StartLeanFallback();
  struct TermCursor {
    int attr, row, col;
    bool known;
    int wrapRow;
  };
  std::string LeanChanges(TermCursor& t);
  std::string CursorAsExact(TermCursor& t) const;
  std::string Owed() const;
  void SyncedTerminal();

  const CallerRecord& caller_;
  const RunOptions& options_;
  LocalConsole& console_;
  Sender send_;
  ScreenModel model_;
  AnsiInterpreter interpreter_{model_};
  bool utf8_ = false;
  // UTF-8 encoding: where in an escape sequence the last byte left off.
  enum class Seq : uint8_t { Ground, Escape, Csi } seq_ = Seq::Ground;

  // Lean: the caller's screen and terminal state when the last output left.
  ScreenModel shown_;
  int termRow_ = 1, termCol_ = 1;
  bool termKnown_ = false;
  // The row whose column 80 was the terminal's last glyph (0: none): the cursor waits to wrap
  // there as it does in the exact stream after the same glyph.
  int termWrapRow_ = 0;
  int termAttr_ = -1;  // -1: not known
  // Where the exact stream left the cursor and colour when this interval began; owed_ while the
  // terminal's differ.
  bool owed_ = false;
  uint8_t startAttr_ = 0x07;
  int startRow_ = 1, startCol_ = 1;
  bool startWrap_ = false;
  std::string pending_;  // this interval's exact bytes, from the state at its start
  // A clear in this interval: sent ahead of the changes, in the colour the exact stream had.
  bool cleared_ = false;
  std::string clearBytes_;
  uint8_t attrBeforeClear_ = 0x07, attrAfterClear_ = 0x07;
  int bells_ = 0;
  bool fallback_ = false;      // this interval goes out exact
  bool longInterval_ = false;  // its exact bytes passed kMaxLeanPending and are not kept
  uint64_t scrollsAtStart_ = 0;
  // A plain (non-ANSI) caller: the row of the last text on his current line (0: at a line's
  // start).
  int plainRow_ = 0;
};

CallerOutput::Encoder::Encoder(const CallerRecord& caller, const RunOptions& options,
                               LocalConsole& console, Sender send)
    : caller_(caller), options_(options), console_(console), send_(std::move(send)) {
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenCols; ++c) model_.Put(r, c, kUnwritten);
  shown_ = model_;
}

OutputMode ChosenOutput(const RunOptions& options, const CallerRecord& caller) {
  if (options.output != OutputMode::Auto) return options.output;
  if (caller.LocalMode) return OutputMode::Exact;
  // Drop files give the speed as a number, sometimes with words after it ("9600 ARQ").
  int32_t bps = 0;
  const std::string& speed = caller.ConnectSpeed;
  const char* begin = speed.data() + std::min(speed.find_first_not_of(' '), speed.size());
  std::from_chars(begin, speed.data() + speed.size(), bps);
  return bps > 0 && bps < kLeanBelowBps ? OutputMode::Lean : OutputMode::Exact;
}

std::string ChosenOutputReason(const RunOptions& options, const CallerRecord& caller) {
  const bool lean = ChosenOutput(options, caller) == OutputMode::Lean;
  if (options.output != OutputMode::Auto) return lean ? "--output=lean" : "--output=exact";
  if (caller.LocalMode) return "auto: a local call";
  return "auto: connect speed " + (caller.ConnectSpeed.empty() ? "unknown" : caller.ConnectSpeed) +
         (lean ? ", below " : ", not below ") + std::to_string(kLeanBelowBps);
}

bool CallerOutput::Encoder::Lean() const {
  return caller_.AnsiEnabled && ChosenOutput(options_, caller_) == OutputMode::Lean;
}

void CallerOutput::Encoder::Text(int row, int col, const std::vector<Piece>& coloured,
                                 std::string_view plain, bool bell) {
  std::string out, lead;
  if (caller_.AnsiEnabled) {
    out = "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "f";
    if (caller_.ColorEnabled)
      out += PiecesBytes(coloured);
    else
      out += plain;
    out += kReset;
  } else {
    // A plain terminal cannot be placed: a text lower down than the last starts a line of its
    // own instead of running on from it.
    out = plain;
    if (plainRow_ != 0 && row > plainRow_) lead = "\r\n";
    plainRow_ = row;
  }
  if (caller_.LocalDisplay) {
    console_.Locate(row, col);
    // The caller's terminal was reset by the previous string's closing ESC[0m; the local
    // console's colour was set to white since, so reset it too before a setting such as
    // ESC[5;31;40m that keeps the bright bit.
    if (caller_.AnsiEnabled) console_.Write(kReset);
    console_.Write(out);
  }
  if (caller_.LocalMode) return;
  if (bell) out += '\a';
  ToCaller(lead + out);
}

void CallerOutput::Encoder::Clear(Pen pen) {
  const std::string t = PenBytes(pen) + "\x1b[2J";
  if (!caller_.LocalMode) {
    if (caller_.AnsiEnabled && Lean() && !fallback_) {
      // Everything before the clear is gone: the clear goes out first, in the colour the exact
      // stream had for it, and the changes after it.
      if (!longInterval_) pending_ += t;
      cleared_ = true;
      clearBytes_ = t;
      attrBeforeClear_ = model_.Attr();
      interpreter_.Write(t);
      attrAfterClear_ = model_.Attr();
      shown_ = model_;
    } else {
      ToCaller(caller_.AnsiEnabled ? t : std::string("\f"));
    }
  }
  plainRow_ = 0;
  if (caller_.LocalDisplay) {
    console_.Locate(1, 1);
    if (caller_.AnsiEnabled)
      console_.Write(t + "\r\n");
    else
      console_.ClearWindow();
  }
}

void CallerOutput::Encoder::LineEnds(int local, CallerEnds caller) {
  const auto [moves, scrolls] = caller;
  if (caller_.LocalDisplay)
    for (int i = 0; i < local; ++i) console_.Write("\r\n");
  plainRow_ = 0;
  if (caller_.LocalMode || moves + scrolls < 1) return;
  std::string out;
  for (int i = 0; i < moves; ++i) out += "\r\n";
  if (scrolls > 0 && caller_.AnsiEnabled) {
    // A line end from row 23 would only reach row 24 or 25 of a 25-row screen, and the next
    // text, placed on row 23 again, would land on the line before it. From the bottom row each
    // line end scrolls, wherever the cursor was. The colours are named first: a VT-style
    // terminal fills the new rows with its own after a reset, an ANSI-BBS one with grey on black.
    if (caller_.ColorEnabled) out += Recolour(-1, model_.Attr());
    out += "\x1b[25;1H";
    for (int i = 0; i < scrolls; ++i) out += "\r\n";
  } else {
    // A plain terminal scrolls by itself: two line ends a line, to stay clear of the bottom.
    for (int i = 0; i < 2 * scrolls; ++i) out += "\r\n";
  }
  ToCaller(out);
}

void CallerOutput::Encoder::EraseToEol(int row, int col, Pen pen) {
  const std::string t = PenBytes(pen) + "\x1b[0K";
  // No line end after the erase locally: on row 23 it would scroll the local window.
  if (caller_.LocalDisplay) {
    console_.Locate(row, col);
    console_.Write(t);
  }
  if (!caller_.LocalMode) ToCaller(t);
}

void CallerOutput::Encoder::EraseBack() {
  if (!caller_.LocalMode) ToCaller("\b \b");
}

void CallerOutput::Encoder::Picture(std::string_view bytes) {
  if (caller_.LocalDisplay) console_.Write(bytes);
  if (caller_.LocalMode) return;
  // A picture may move and scroll as it likes: its interval goes out as it is.
  if (Lean()) {
    // Without the interval's exact bytes, what it changed goes out first.
    if (longInterval_) Flush();
    StartLeanFallback();
  }
  ToCaller(bytes);
}

void CallerOutput::Encoder::Control(std::string_view bytes) {
  if (caller_.LocalMode) return;
  Flush();
  Emit(bytes);
}

void CallerOutput::Encoder::ToCaller(std::string_view bytes) {
  // A bell rings; it leaves nothing on the screen.
  const auto bells = std::count(bytes.begin(), bytes.end(), '\a');
  if (bells == 0) {
    interpreter_.Write(bytes);
  } else {
    std::string screen(bytes);
    std::erase(screen, '\a');
    interpreter_.Write(screen);
  }
  if (Lean() && !fallback_) {
    bells_ = std::min(bells_ + static_cast<int>(bells), kMaxLeanBells);
    if (longInterval_) return;  // a scroll too: the changes repaint the rows it moved
    pending_ += bytes;
    if (model_.Scrolls() != scrollsAtStart_) {
      StartLeanFallback();
    } else if (pending_.size() > kMaxLeanPending) {
      longInterval_ = true;
      std::string().swap(pending_);
    }
    return;
  }
  Emit(bytes);
}

void CallerOutput::Encoder::StartLeanFallback() {
  if (fallback_) return;
  fallback_ = true;
  Emit(Owed() + pending_);
  pending_.clear();
  cleared_ = false;
  bells_ = 0;
}

void CallerOutput::Encoder::Emit(std::string_view bytes) {
  if (bytes.empty()) return;
  if (!utf8_) {
    send_(bytes);
    return;
  }
  // Glyph bytes go as the UTF-8 of what a CP437 terminal shows; controls and escape sequences
  // stay as they are.
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    switch (seq_) {
      case Seq::Ground:
        if (b == 27)
          seq_ = Seq::Escape;
        else if (!IsLineControl(b)) {
          AppendUtf8(out, Cp437ToUnicode(b));
          continue;
        }
        break;
      case Seq::Escape:
        seq_ = b == '[' ? Seq::Csi : Seq::Ground;
        break;
      case Seq::Csi:
        if (b < 0x20 || b > 0x3F) seq_ = Seq::Ground;
        break;
    }
    out += c;
  }
  send_(out);
}

void CallerOutput::Encoder::Flush() {
  if (!Lean()) return;
  if (fallback_) {
    fallback_ = false;
    SyncedTerminal();
  } else if (!pending_.empty() || longInterval_) {
    TermCursor t{termAttr_, termRow_, termCol_, termKnown_, termWrapRow_};
    std::string changes = LeanChanges(t);
    // The caller's cursor block waits where the exact stream leaves it.
    changes += CursorAsExact(t);
    std::string exact = longInterval_ ? std::string() : Owed() + pending_;
    // A lean string is never longer than the exact one.
    if (longInterval_ || changes.size() < exact.size()) {
      Emit(changes);
      // The terminal's colour stays as the changes left it, until exact bytes need the exact
      // stream's.
      termAttr_ = t.attr;
      termRow_ = t.row;
      termCol_ = t.col;
      termKnown_ = t.known;
      termWrapRow_ = t.wrapRow;
      owed_ = true;
    } else {
      Emit(exact);
      SyncedTerminal();
    }
  } else {
    return;
  }
  pending_.clear();
  longInterval_ = false;
  cleared_ = false;
  bells_ = 0;
  shown_ = model_;
  startAttr_ = model_.Attr();
  startRow_ = model_.Row();
  startCol_ = model_.Col();
  startWrap_ = model_.PendingWrap();
  scrollsAtStart_ = model_.Scrolls();
}

void CallerOutput::Encoder::SyncedTerminal() {
  termAttr_ = model_.Attr();
  termRow_ = model_.Row();
  termCol_ = model_.Col();
  termKnown_ = !model_.PendingWrap();
  termWrapRow_ = model_.PendingWrap() ? model_.Row() : 0;
  owed_ = false;
}

// To the exact stream's cursor. Where it waits to wrap after column 80, the glyph there is
// written again from column 79, so that the next glyph wraps as it would after exact bytes.
std::string CallerOutput::Encoder::CursorAsExact(TermCursor& t) const {
  const int row = model_.Row(), col = model_.Col();
  if (model_.PendingWrap()) {
    if (t.wrapRow == row) return {};
    const Cell& last = model_.At(row, kScreenCols);
    if (last == kUnwritten) {
      // Nothing of ours to write again there: a move leaves the cursor in the same column.
      std::string out = Move(t.known, {t.row, t.col}, {row, kScreenCols});
      t.row = row;
      t.col = kScreenCols;
      t.known = true;
      t.wrapRow = 0;
      return out;
    }
    std::string out = Move(t.known, {t.row, t.col}, {row, kScreenCols - 1});
    out += Recolour(t.attr, last.attr);
    out += static_cast<char>(last.ch);
    t.attr = last.attr;
    t.known = false;
    t.wrapRow = row;
    return out;
  }
  if (t.known && t.row == row && t.col == col) return {};
  std::string out = Move(t.known, {t.row, t.col}, {row, col});
  t.row = row;
  t.col = col;
  t.known = true;
  t.wrapRow = 0;
  return out;
}

// The lean stream leaves the terminal's colour as its last cell needed it and its cursor where
// the exact stream's is; exact bytes expect the exact stream's colour too.
std::string CallerOutput::Encoder::Owed() const {
  if (!owed_) return {};
  std::string out;
  const bool sameWrap = startWrap_ ? termWrapRow_ == startRow_ : termWrapRow_ == 0;
  if (!sameWrap || (!startWrap_ && (!termKnown_ || termRow_ != startRow_ || termCol_ != startCol_)))
    out = Move(termKnown_, {termRow_, termCol_}, {startRow_, startCol_});
  return out + Recolour(termAttr_, startAttr_);
}

std::string CallerOutput::Encoder::LeanChanges(TermCursor& t) {
  std::string out;
  int& attr = t.attr;
  int& row = t.row;
  int& col = t.col;
  bool& known = t.known;
  if (cleared_) {
    // A VT-style terminal leaves the cursor where it was; an ANSI-BBS one homes it.
    out = Recolour(attr, attrBeforeClear_) + clearBytes_;
    attr = attrAfterClear_;
    known = false;
    t.wrapRow = 0;
  }
  auto fits = [&](const Cell& cell) {
    return attr >= 0 && LooksSame(cell, Cell{cell.ch, static_cast<uint8_t>(attr)});
  };
  std::vector<std::pair<int, int>> changed;
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenCols; ++c) {
      const Cell& want = model_.At(r, c);
      if (!LooksSame(want, shown_.At(r, c)) && want != kUnwritten) changed.emplace_back(r, c);
    }
  // One cell at the terminal's cursor, moving there first; last ends the run it belongs to.
  auto write = [&](size_t i, size_t last) {
    const auto [r, c] = changed[i];
    const Cell& want = model_.At(r, c);
    if (!known || row != r || col != c) {
      std::string move = Move(known, {row, col}, {r, c});
      // Rewriting a short unchanged stretch in the same colour is cheaper than a move.
      if (known && row == r && col < c && c - col <= static_cast<int>(move.size())) {
        bool same = true;
        for (int k = col; k < c && same; ++k)
          same = model_.At(r, k) != kUnwritten && fits(model_.At(r, k));
        if (same) {
          move.clear();
          for (int k = col; k < c; ++k) move += static_cast<char>(model_.At(r, k).ch);
        }
      }
      out += move;
    }
    if (!fits(want)) {
      uint8_t to = want.attr;
      if (want.ch == ' ' && attr >= 0) {
        // A blank needs only its background: take the foreground that costs least, counting
        // the change the run's next glyph will need.
        int next = -1;
        for (size_t j = i + 1; j <= last && next < 0; ++j) {
          const Cell& later = model_.At(changed[j].first, changed[j].second);
          if (later.ch != ' ') next = later.attr;
        }
        auto cost = [&](uint8_t pen) {
          size_t n = Recolour(attr, pen).size();
          if (next >= 0 && next != pen) n += Recolour(pen, static_cast<uint8_t>(next)).size();
          return n;
        };
        const auto back = static_cast<uint8_t>(want.attr & 0xF0);
        for (int fore : {attr & 0x0F, next >= 0 ? next & 0x0F : -1}) {
          if (fore < 0) continue;
          const auto pen = static_cast<uint8_t>(fore | back);
          if (cost(pen) < cost(to)) to = pen;
        }
      }
      out += Recolour(attr, to);
      attr = to;
    }
    out += static_cast<char>(want.ch);
    row = r;
    col = c + 1;
    known = c < kScreenCols;
    t.wrapRow = known ? 0 : r;
  };

  // Runs of changed cells side by side, taken row by row, except that of the next few the one
  // that is cheapest to start goes first: the rows of figures in one colour (the robots' heads,
  // bodies, feet) then go out together instead of changing colour on every row.
  struct Run {
    size_t first, last;  // in changed
  };
  std::vector<Run> runs;
  for (size_t i = 0; i < changed.size(); ++i) {
    if (!runs.empty() && changed[i].first == changed[runs.back().last].first &&
        changed[i].second == changed[runs.back().last].second + 1)
      runs.back().last = i;
    else
      runs.push_back({i, i});
  }
  auto startCost = [&](const Run& run) {
    const auto [r, c] = changed[run.first];
    size_t n = known && row == r && col == c ? 0 : MoveLength(known, {row, col}, {r, c});
    const Cell& want = model_.At(r, c);
    if (!fits(want)) n += Recolour(attr, want.attr).size();
    return n;
  };
  constexpr size_t kChoices = 4;
  std::vector<bool> done(runs.size());
  size_t first = 0;
  for (size_t n = 0; n < runs.size(); ++n) {
    while (done[first]) ++first;
    size_t best = first, bestCost = startCost(runs[first]);
    for (size_t j = first + 1, seen = 1; j < runs.size() && seen < kChoices; ++j) {
      if (done[j]) continue;
      ++seen;
      if (const size_t cost = startCost(runs[j]); cost < bestCost) {
        best = j;
        bestCost = cost;
      }
    }
    done[best] = true;
    for (size_t i = runs[best].first; i <= runs[best].last; ++i) write(i, runs[best].last);
  }
  out.append(static_cast<size_t>(bells_), '\a');
  return out;
}

CallerOutput::CallerOutput(const CallerRecord& caller, const RunOptions& options,
                           LocalConsole& console, Sender send)
    : encoder_(std::make_unique<Encoder>(caller, options, console, std::move(send))) {}
CallerOutput::~CallerOutput() = default;

void CallerOutput::Text(int row, int col, const std::vector<Piece>& coloured,
                        std::string_view plain, bool bell) {
  encoder_->Text(row, col, coloured, plain, bell);
}
void CallerOutput::Clear(Pen pen) {
  encoder_->Clear(pen);
}
void CallerOutput::LineEnds(int local, CallerEnds caller) {
  encoder_->LineEnds(local, caller);
}
void CallerOutput::EraseToEol(int row, int col, Pen pen) {
  encoder_->EraseToEol(row, col, pen);
}
void CallerOutput::EraseBack() {
  encoder_->EraseBack();
}
void CallerOutput::Picture(std::string_view bytes) {
  encoder_->Picture(bytes);
}
void CallerOutput::Control(std::string_view bytes) {
  encoder_->Control(bytes);
}
void CallerOutput::Flush() {
  encoder_->Flush();
}

bool CallerOutput::LocalOnly() const {
  return encoder_->caller_.LocalMode;
}
bool CallerOutput::LocalShown() const {
  return encoder_->caller_.LocalDisplay;
}
bool CallerOutput::Coloured() const {
  return encoder_->caller_.ColorEnabled;
}

void CallerOutput::SetUtf8(bool on) {
  encoder_->utf8_ = on;
}
bool CallerOutput::Utf8() const {
  return encoder_->utf8_;
}
const ScreenModel& CallerOutput::CallerScreen() const {
  return encoder_->model_;
}

}  // namespace grhunt
