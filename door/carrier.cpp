// The carrier watch, the ANSI probe and the key flush.
#include "display/display.h"
#include "door/door.h"
#include "door/internal.h"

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
  DoorExit(s, "N");
}

void DetectAnsi(Session& s) {
  if (s.caller.LocalMode) {
    s.caller.AnsiEnabled = true;
    return;
  }
  CallerLine& line = *s.port;
  for (int attempt = 0; attempt < 2; ++attempt) {
    line.PortFlushInput();
    s.SendToCaller("\x1b[6n");
    // A terminal answers ESC [ row ; col R. The attempt ends when the report is complete, or
    // after 2 seconds for a terminal that stays silent.
    int64_t deadline = s.clock.NowMs() + 2000;
    bool bracket = false, complete = false;
    while (true) {
      while (!complete && line.PortReceiveReady()) {
        uint8_t b = line.PortReadByte();
        if (b == '[')
          bracket = true;
        else if (bracket && b == 'R')
          complete = true;
      }
      s.CheckCarrierEvent();
      if (line.PortCarrierLost()) CarrierLost(s);
      if (complete || s.clock.NowMs() >= deadline) break;
      s.WaitForInput(deadline);
    }
    if (bracket) {
      s.caller.AnsiEnabled = true;
      line.PortFlushInput();
      return;
    }
  }
}

void FlushKeys(Session& s, int16_t which) {
  if (which != 2) s.port->PortFlushInput();
  if (which != 1) FlushLocalKeys(s);
}

}  // namespace grhunt
