// The carrier watch, the ANSI probe and the key flush.
#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "display/display.h"
#include "door/door.h"
#include "door/door_state.h"
#include "door/internal.h"
#include "session/caller_record.h"
#include "session/run_settings.h"

namespace grhunt {

void CarrierLost(Session& s) {
  // A send inside the exit may find the carrier gone again; the first loss finishes the run.
  if (s.door.InCarrierLost) throw ProgramEnd{0};
  s.door.InCarrierLost = true;
  if (s.caller.LocalDisplay) {
    ClearScreen(s, 0);
    LocalConsole& con = s.console;
    con.Locate(10, 20);
    con.SetColor(12, 0);
    con.Write("Carrier lost ...");
    con.SetColor(11, 0);
    con.Write(" Loading ");
    con.Write(s.caller.BbsName);
    con.Write("\r\n");
    con.SetColor(15, 0);
  }
  DoorExit(s, false);
}

namespace {

// Asked with --charset=auto in the same round trip as the ANSI probe: one UTF-8 character
// between two cursor-position requests. A UTF-8 terminal moves one column; a CP437 one shows two
// glyphs (and a BBS that turns the door's CP437 into UTF-8 shows them too). Two columns right and
// two back, which a terminal stops at its margin, start it at column 78 at the latest, so that
// it has room wherever the BBS left the cursor (in column 80 both reports would read 80). The
// saved cursor and an erase from the probe's start leave nothing of it on the screen.
constexpr std::string_view kCharsetProbe =
    "\x1b[s\x1b[2C\x1b[2D\x1b[6n\xC3\xA9\x1b[6n\x1b[u\x1b[2C\x1b[2D\x1b[K\x1b[u";
// After the first report, how long the second may take.
constexpr int64_t kSecondReportMs = 500;

// ESC [ row ; col R, read byte by byte.
struct ReportReader {
  int field = -1;  // -1: waiting for "["
  int row = 0, col = 0;
  std::vector<std::pair<int, int>> reports;
  int completed = 0;  // an "R" after a "[", well formed or not

  void Feed(uint8_t b) {
    if (b == '[') {
      field = 0;
      row = col = 0;
    } else if (field >= 0 && b >= '0' && b <= '9') {
      int& n = field == 0 ? row : col;
      n = std::min(n * 10 + (b - '0'), 9999);
    } else if (field == 0 && b == ';') {
      field = 1;
    } else if (field >= 0 && b == 'R') {
      ++completed;
      if (field == 1) reports.emplace_back(row, col);
      field = -1;
    } else if (b != 27) {
      field = -1;
    }
  }
};

}  // namespace

void DetectAnsi(Session& s) {
  if (s.caller.LocalMode) {
    s.caller.AnsiEnabled = true;
    return;
  }
  const bool askCharset = s.options.charset == Charset::Auto;
  if (s.options.charset == Charset::Utf8) s.output.out.SetUtf8(true);
  CallerLine& line = *s.port;
  for (int attempt = 0; attempt < 2; ++attempt) {
    line.PortFlushInput();
    s.output.out.Control(askCharset ? kCharsetProbe : std::string_view("\x1b[6n"));
    // A terminal answers ESC [ row ; col R. The attempt ends when the report is complete (both
    // reports when the charset is asked), or after 2 seconds for a terminal that stays silent.
    const int wanted = askCharset ? 2 : 1;
    int64_t deadline = s.clock.NowMs() + 2000;
    bool bracket = false;
    ReportReader reader;
    while (true) {
      while (reader.completed < wanted && line.PortReceiveReady()) {
        uint8_t b = line.PortReadByte();
        if (b == '[') bracket = true;
        if (bracket) reader.Feed(b);
      }
      s.CheckCarrierEvent();
      if (line.PortCarrierLost()) CarrierLost(s);
      if (reader.completed == 1 && wanted == 2)
        deadline = std::min(deadline, s.clock.NowMs() + kSecondReportMs);
      if (reader.completed >= wanted || s.clock.NowMs() >= deadline) break;
      s.WaitForInput(deadline);
    }
    if (bracket) {
      s.caller.AnsiEnabled = true;
      if (askCharset && reader.reports.size() == 2) {
        auto [row1, col1] = reader.reports[0];
        auto [row2, col2] = reader.reports[1];
        s.output.out.SetUtf8(row2 == row1 && col2 == col1 + 1);
      }
      line.PortFlushInput();
      return;
    }
  }
}

void FlushKeys(Session& s, KeysFrom which) {
  if (which != KeysFrom::Local) door_internal::DiscardCallerKeys(s);
  if (which != KeysFrom::Caller) FlushLocalKeys(s);
}

}  // namespace grhunt
