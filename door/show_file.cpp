// ShowFile sends a prepared text or ANSI picture unchanged to both screens; PressEnter waits for
// Enter on row 23.
#include <algorithm>
#include <cerrno>
#include <string>

#include "display/display.h"
#include "door/door.h"
#include "door/door_state.h"
#include "door/internal.h"
#include "session/caller_record.h"

namespace grhunt {

using namespace door_internal;

namespace {

constexpr size_t kBlockSize = 256;

bool IsStopKey(uint8_t b) {
  const char c = Upper(static_cast<char>(b));
  return c == 'Q' || c == 'X' || c == ' ';
}

// A byte from the caller, 0 when none came; the carrier trap runs if the line is gone.
uint8_t ReadCallerByte(Session& s) {
  uint8_t b = s.port->PortReadByte();
  s.CheckCarrierEvent();
  return b;
}

// After the picture: until the caller sends Q, X or a blank or the sysop presses a key. It keeps
// watching the carrier, the inactivity and the time left, so that a caller who has gone does
// not hold the node.
void WaitForStopKey(Session& s) {
  s.door.LastKeyTime = SecondsOfDay(s);
  int32_t redrawnSecond = -1;
  while (true) {
    const int32_t now = BeginWaitPass(s, redrawnSecond);
    bool came = false;
    if (!s.caller.LocalMode) {
      if (s.port->PortCarrierLost()) CarrierLost(s);
      // Ask first, then read: a byte that arrives in between waits for the next pass instead
      // of being read and thrown away.
      came = s.port->PortReceiveReady();
      s.CheckCarrierEvent();
      if (came) {
        uint8_t b = ReadCallerByte(s);
        if (b > 31 && b < 127) s.door.LastKeyTime = now;
        if (IsStopKey(b)) return;
      }
    }
    if (s.console.ReadKey() != 0) return;
    int64_t nowMs = s.clock.NowMs();
    if (!came) WaitForNextEvent(s, nowMs, WaitTimers{SecondsOfDay(s), -1, 0, redrawnSecond});
  }
}

}  // namespace

void ShowFile(Session& s, std::string& fileName, AfterFile mode, bool noAbort) {
  fileName = Trim(fileName);
  if (CanOpenFile(s.paths, fileName) == 0) {
    NewLines(s, 1);
    Display(s, "File not found!", {.fore = 12, .beep = true, .newline = true, .centre = true});
    DelaySeconds(s, 2);
    return;
  }
  const std::string path = s.paths.Resolve(fileName);
  std::optional<std::string> contents = ReadWholeFile(path);
  if (!contents) throw RunTimeError{error::kFileNotFound, 0, FileErrorDetail(path, errno)};

  LocalConsole& con = s.console;
  con.SetWindow(1, 25);
  std::string_view rest = *contents;
  while (!rest.empty()) {
    if (!s.caller.LocalMode && !noAbort && IsStopKey(ReadCallerByte(s))) break;
    if (con.ReadKey() != 0 && !noAbort) break;
    std::string_view block = rest.substr(0, std::min(kBlockSize, rest.size()));
    rest.remove_prefix(block.size());
    s.output.out.Picture(block);
  }
  con.SetWindow(1, 23);

  if (mode == AfterFile::PressEnter) PressEnter(s);
  if (mode == AfterFile::WaitForStopKey) WaitForStopKey(s);
}

void PressEnter(Session& s) {
  if (s.output.CursorRow == 23) NewLines(s, 1);
  int16_t row = s.output.CursorRow, col = s.output.CursorCol;
  if (s.caller.AnsiEnabled) {
    ClrEol(s, Pos{23, 1}, 0);
    Display(s, " Press (%}ENTER}) to Continue ",
            {.fore = 12, .row = 23, .col = 1, .centre = true, .markup = true});
  } else {
    if (s.output.CursorRow < 23) NewLines(s, 1);
    Display(s, std::string(27, ' ') + " Press (ENTER) to Continue ");
  }
  s.door.NoNewlineOnce = true;
  InputLine(s, {.maxLen = 80, .promptFore = 11});
  if (s.caller.AnsiEnabled) {
    ClrEol(s, Pos{23, 1}, 0);
    s.output.CursorRow = row;
    s.output.CursorCol = col;
  }
}

}  // namespace grhunt
