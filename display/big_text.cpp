// BigText: block letters on the local screen, 8x8 cells per character.
#include "block_font.h"
#include "display/display.h"

namespace grhunt {

void BigText(OutputContext& s, std::string_view text, std::string_view fill, Pos at, int16_t attr) {
  if (text.empty()) return;
  const auto [row, col] = at;
  const uint8_t fillChar = fill.empty() ? 219 : static_cast<uint8_t>(fill.front());
  ScreenModel& m = s.console.Model();
  for (int line = 0; line < 8; ++line) {
    int c = col;
    for (char ch : text) {
      const auto code = static_cast<uint8_t>(ch);
      // The font holds codes 0-127; others draw as blank cells.
      const uint8_t bits = code < 128 ? kBlockFont[code * 8 + line] : 0;
      for (int bit = 7; bit >= 0; --bit, ++c)
        if (bits & (1 << bit)) m.Put(row + line, c, Cell{fillChar, static_cast<uint8_t>(attr)});
    }
  }
}

}  // namespace grhunt
