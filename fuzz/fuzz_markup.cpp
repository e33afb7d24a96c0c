// Display and its colour markup on fuzzed texts, colours, positions and switches. The input is
// a series of calls, each 19 bytes of arguments and switches, then a length byte and the text.
// After every call the tracked cursor lies on the caller's screen (rows 1-23, columns 1-80)
// and the local console's cursor inside its window.
#include <cstdlib>
#include <cstring>

#include "display/display.h"
#include "fuzz/fuzz_support.h"
#include "platform/fake/fake.h"
#include "session/caller_record.h"
#include "session/run_settings.h"
#include "session/session.h"

namespace {

using namespace grhunt;

// Switches of one call.
// 16 is left unused, so that the corpus keeps its meaning.
constexpr uint8_t kAnsi = 1, kColor = 2, kLocalDisplay = 4, kLocalMode = 8, kCaseVariable = 32;

struct Reader {
  const uint8_t* data;
  size_t left;
  uint8_t Byte() {
    if (left == 0) return 0;
    --left;
    return *data++;
  }
  int16_t Small() { return static_cast<int8_t>(Byte()); }  // -128 to 127
  int16_t Wide() {
    uint16_t lo = Byte();
    return static_cast<int16_t>(lo | Byte() << 8);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fake::FakePlatform p;
  Session s(p.clock, p.console, p.line);
  s.settings.DoorTitle = "Gearhunt";
  s.caller.MinutesLeft = s.caller.MinutesLeftAtStart = 60;
  Reader in{data, size};
  while (in.left >= 20) {
    const uint8_t how = in.Byte();
    s.caller.AnsiEnabled = how & kAnsi;
    s.caller.ColorEnabled = how & kColor;
    s.caller.LocalDisplay = how & kLocalDisplay;
    s.caller.LocalMode = how & kLocalMode;
    int16_t fore = in.Small(), back = in.Small(), blink = in.Small(), beep = in.Small();
    int16_t row = in.Wide(), col = in.Wide();
    int16_t newline = in.Small(), centre = in.Small(), caseMode = in.Small(), markup = in.Small();
    // Any tracked position, as another routine may have left it.
    const bool setCursor = in.Byte() & 1;
    const int16_t trackedRow = in.Wide(), trackedCol = in.Wide();
    if (setCursor) {
      s.output.CursorRow = trackedRow;
      s.output.CursorCol = trackedCol;
    }
    size_t length = std::min<size_t>(in.Byte() * 8u, in.left);
    std::string text(reinterpret_cast<const char*>(in.data), length);
    in.data += length;
    in.left -= length;

    const DisplayOptions options{.fore = fore,
                                 .back = back,
                                 .blink = blink != 0,
                                 .beep = beep != 0,
                                 .row = row,
                                 .col = col,
                                 .newline = newline != 0,
                                 .centre = centre == 1,
                                 .caseMode = caseMode == 1    ? TextCase::Upper
                                             : caseMode == -1 ? TextCase::Lower
                                                              : TextCase::AsWritten,
                                 .markup = markup != 0};
    if (how & kCaseVariable)
      Display(s, text, options);
    else
      Display(s, std::string_view(text), options);

    if (s.output.CursorCol < 1 || s.output.CursorCol > 80)
      fuzz::Fault("tracked column off the screen");
    if (s.output.CursorRow < 1 || s.output.CursorRow > 23)
      fuzz::Fault("tracked row off the caller's screen");
    const ScreenModel& m = p.console.Model();
    if (m.Row() < m.WindowTop() || m.Row() > m.WindowBottom() || m.Col() < 1 ||
        m.Col() > kScreenCols)
      fuzz::Fault("local cursor outside the window");
  }
  return 0;
}
