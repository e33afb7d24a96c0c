#include "tests/support/caller_terminal.h"

namespace grhunt::testing {

std::string CallerTerminal::Receive(std::string_view bytes) {
  std::string answers;
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    switch (kind_) {
      case Kind::Cp437:
        Glyph(b, answers);
        break;
      case Kind::Utf8:
        Utf8Byte(b, answers);
        break;
      case Kind::Utf8BehindConvertingBbs: {
        // The BBS turns every byte but the controls into the UTF-8 of its CP437 glyph.
        std::string converted;
        if (IsLineControl(b) || b < 0x80)
          converted += c;
        else
          AppendUtf8(converted, Cp437ToUnicode(b));
        for (char k : converted) Utf8Byte(static_cast<uint8_t>(k), answers);
        break;
      }
    }
  }
  return answers;
}

// A CP437 terminal: the interpreter, with the bell rung rather than shown and ESC [ 6 n answered.
void CallerTerminal::Glyph(uint8_t b, std::string& answers) {
  if (b == 7) return;
  interpreter_.Write(std::string_view(reinterpret_cast<const char*>(&b), 1));
  constexpr std::string_view kRequest = "\x1b[6n";
  request_ += static_cast<char>(b);
  if (kRequest.substr(0, request_.size()) != request_) request_ = b == 27 ? "\x1b" : "";
  if (request_ == kRequest) {
    answers += "\x1b[" + std::to_string(screen_.Row()) + ";" + std::to_string(screen_.Col()) + "R";
    request_.clear();
  }
}

void CallerTerminal::Utf8Byte(uint8_t b, std::string& answers) {
  if (more_ > 0 && (b & 0xC0) == 0x80) {
    partial_ = (partial_ << 6) | (b & 0x3F);
    if (--more_ == 0) Character(partial_, answers);
    return;
  }
  if (more_ > 0) {
    more_ = 0;
    Character(0xFFFD, answers);
  }
  if (b < 0x80) {
    Character(b, answers);
  } else if (b >= 0xC2 && b <= 0xF4) {
    more_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    partial_ = b & (0x3F >> more_);
  } else {
    Character(0xFFFD, answers);
  }
}

// A UTF-8 terminal obeys the controls and drops the rest of the C0 range and DEL.
void CallerTerminal::Character(char32_t c, std::string& answers) {
  if (c < 0x80) {
    const auto b = static_cast<uint8_t>(c);
    if ((b < 0x20 && !IsLineControl(b)) || b == 0x7F) return;
    Glyph(b, answers);
    return;
  }
  const int cp = UnicodeToCp437(c);
  screen_.WriteGlyph(static_cast<uint8_t>(cp < 0 ? '?' : cp));
}

std::string CallerTerminal::Row(int row) const {
  std::string text;
  for (int col = 1; col <= kScreenCols; ++col) text += static_cast<char>(screen_.At(row, col).ch);
  return text;
}

std::string ScreenDifferences(const ScreenModel& a, const ScreenModel& b) {
  auto known = [](const Cell& c) { return c == CallerOutput::kUnwritten ? Cell{} : c; };
  std::string out;
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenCols; ++c) {
      Cell x = known(a.At(r, c)), y = known(b.At(r, c));
      if (LooksSame(x, y)) continue;
      out += std::to_string(r) + "," + std::to_string(c) + ": " + std::to_string(x.ch) + "/" +
             std::to_string(x.attr) + " vs " + std::to_string(y.ch) + "/" + std::to_string(y.attr) +
             "\n";
      if (out.size() > 2000) return out + "...\n";
    }
  return out;
}

void TerminalCaller::PortSendString(std::string_view bytes) {
  FakeLine::PortSendString(bytes);
  if (std::string answers = terminal.Receive(bytes); !answers.empty())
    Type(answers, clock_.NowMs() + 30);
  if (!waiting_ && next_ < steps_.size() && ScreenShows(steps_[next_].cue)) {
    Type(steps_[next_].keys, clock_.NowMs() + steps_[next_].delayMs);
    waiting_ = !steps_[next_].keys.empty();
    ++next_;
  }
}

uint8_t TerminalCaller::PortReadByte() {
  const bool ready = PortReceiveReady();
  uint8_t b = FakeLine::PortReadByte();
  if (ready) {
    // Once per batch of typed bytes: a key and its sequence, or the probe's answers.
    if (!inBatch_) screensAtKeys.push_back(terminal.Screen());
    inBatch_ = PortReceiveReady();
    if (!inBatch_) waiting_ = false;
  }
  return b;
}

bool TerminalCaller::ScreenShows(const std::string& text) const {
  for (int r = 1; r <= kScreenRows; ++r)
    if (terminal.Row(r).find(text) != std::string::npos) return true;
  return false;
}

}  // namespace grhunt::testing
