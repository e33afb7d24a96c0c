// A caller's terminal for tests and fuzzing, CP437 or UTF-8.
#include "platform/fake/fake.h"

namespace grhunt::fake {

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

}  // namespace grhunt::fake
