// InputLine, the one routine that reads the caller and the sysop, and the inactivity and time
// checks it runs while it waits.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "display/display.h"
#include "door/door.h"
#include "door/internal.h"

namespace grhunt {

using namespace door_internal;

namespace {

constexpr size_t kMaxWrappedLines = 20;
// How long a lone ESC waits for the rest of a terminal's key sequence.
constexpr int64_t kEscapeWaitMs = 50;
constexpr size_t kMaxSequenceLength = 16;

// One key from the caller: a byte, or a terminal's escape sequence taken whole.
struct CallerKey {
  bool came = false;            // something was read from the line
  uint8_t byte = 0;             // 0 when the key types nothing
  const char* arrow = nullptr;  // a cursor key's word
};

// The next byte within ms, or -1.
int NextByteWithin(Session& s, int64_t ms) {
  CallerLine& line = *s.port;
  int64_t deadline = s.clock.NowMs() + ms;
  while (true) {
    if (line.PortReceiveReady()) return line.PortReadByte();
    if (line.PortCarrierLost() || s.clock.NowMs() >= deadline) return -1;
    s.out.Flush();
    s.clock.WaitUntil(deadline, {&line});
  }
}

const char* CursorKeyWord(int final) {
  switch (final) {
    case 'A':
      return "UP";
    case 'B':
      return "DOWN";
    case 'C':
      return "RIGHT";
    case 'D':
      return "LEFT";
    default:
      return nullptr;
  }
}

// ESC [ params final, or ESC O final: the caller's cursor keys and function keys.
CallerKey ReadSequence(Session& s, int introducer) {
  CallerKey key;
  key.came = true;
  int b = NextByteWithin(s, kEscapeWaitMs);
  if (introducer == '[') {
    size_t length = 0;
    while (b >= 0x20 && b <= 0x3F && ++length < kMaxSequenceLength)
      b = NextByteWithin(s, kEscapeWaitMs);
  }
  key.arrow = CursorKeyWord(b);
  return key;
}

const char* DosArrowWord(int scanCode) {
  switch (scanCode) {
    case 'H':
      return "UP";
    case 'P':
      return "DOWN";
    case 'K':
      return "LEFT";
    case 'M':
      return "RIGHT";
    default:
      return nullptr;
  }
}

// A UTF-8 caller's character whose first byte was lead: the CP437 byte that shows it, or 0
// (a key that types nothing) when CP437 has none above 127 or the sequence is broken.
int Utf8Key(Session& s, int lead) {
  int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (more < 0 || lead > 0xF4) return 0;  // a stray continuation byte, or no such lead
  char32_t c = static_cast<char32_t>(lead & (0x3F >> more));
  for (; more > 0; --more) {
    int b = NextByteWithin(s, kEscapeWaitMs);
    if (b < 0x80 || b > 0xBF) return 0;
    c = (c << 6) | static_cast<char32_t>(b & 0x3F);
  }
  // The glyphs of the control range would act as Enter, backspace or ESC: they type nothing.
  int cp = UnicodeToCp437(c);
  return cp < 0x80 ? 0 : cp;
}

CallerKey ReadCallerKey(Session& s) {
  CallerKey key;
  CallerLine& line = *s.port;
  if (!line.PortReceiveReady()) return key;
  key.came = true;
  int b = line.PortReadByte();
  if (b == 0) {
    // A DOS-era terminal sends an extended key as NUL and its scan code, taken whole; H, P, K
    // and M on their own are letters.
    key.arrow = DosArrowWord(NextByteWithin(s, kEscapeWaitMs));
    return key;
  }
  while (b == 27) {
    int next = NextByteWithin(s, kEscapeWaitMs);
    if (next == '[' || next == 'O') return ReadSequence(s, next);
    if (next < 0) break;  // a lone ESC
    b = next;             // ESC before an ordinary byte: the byte counts
  }
  if (b >= 0x80 && s.out.Utf8()) b = Utf8Key(s, b);
  key.byte = static_cast<uint8_t>(b);
  return key;
}

bool Printable(int c) {
  return c > 31 && c < 127;
}

struct InputCall {
  int16_t startCol = 1;
  int32_t startTime = 0;
  std::vector<std::string> wrapped;
  size_t wrappedLength = 0;

  size_t Total(const std::string& text) const { return wrappedLength + text.size(); }
};

void Backspace(Session& s, InputCall& call) {
  std::string& text = s.door.InputText;
  if (!text.empty()) {
    if (s.caller.LocalDisplay) {
      int16_t row = 0, col = 0;
      LocalBackspace(s, row, col);
      s.CursorRow = row;
      s.CursorCol = col;
    } else if (s.CursorCol > 1) {
      // The tracked cursor must follow the caller's even while the local screen is off.
      --s.CursorCol;
    } else if (s.CursorRow > 1) {
      --s.CursorRow;
      s.CursorCol = 80;
    }
    s.out.EraseBack();
    text.pop_back();
    s.console.Locate(s.CursorRow, s.CursorCol);
  }
  if (text.empty() && !call.wrapped.empty()) {
    text = call.wrapped.back();
    call.wrapped.pop_back();
    call.wrappedLength -= text.size();
    int32_t col = static_cast<int32_t>(text.size()) + (call.wrapped.empty() ? call.startCol : 1);
    Display(s, "",
            {.row = static_cast<int16_t>(s.CursorRow - 1),
             .col = static_cast<int16_t>(std::min(col, 80))});
  }
}

void WordWrap(Session& s, InputCall& call, int16_t echoFore, int16_t echoBack) {
  std::string& text = s.door.InputText;
  size_t blank = text.rfind(' ');
  if (s.CursorCol < 80 || blank == std::string::npos) return;
  std::string head = text.substr(0, blank + 1);
  std::string word = text.substr(blank + 1);
  // Past twenty lines the text joins the last one: nothing typed is lost.
  if (call.wrapped.size() < kMaxWrappedLines)
    call.wrapped.push_back(head);
  else
    call.wrapped.back() += head;
  call.wrappedLength += head.size();
  s.CursorCol = static_cast<int16_t>(std::max<int32_t>(1, s.CursorCol - int32_t(word.size())));
  Display(s, std::string(word.size(), ' '), {.fore = echoFore, .back = echoBack, .newline = 1});
  Display(s, word, {.fore = echoFore, .back = echoBack});
  text = word;
}

void EndNormally(Session& s, const InputCall& call) {
  if (s.door.NoNewlineOnce)
    s.door.NoNewlineOnce = false;
  else
    NewLines(s, 1);
  if (call.wrapped.empty()) return;
  std::string all;
  for (const std::string& line : call.wrapped) all += line;
  s.door.InputText = all + s.door.InputText;
}

void ReadInput(Session& s, const InputLineOptions& read) {
  std::string& text = s.door.InputText;
  s.console.ShowCursor(true);
  text.clear();
  InputCall call;
  call.startTime = s.door.LastKeyTime = SecondsOfDay(s);
  call.startCol = s.CursorCol;
  Display(s, read.prompt,
          {.fore = read.promptFore,
           .back = read.promptBack,
           .row = read.promptRow,
           .col = read.promptCol,
           .markup = 1});

  int32_t redrawnSecond = -1;
  const int64_t limit = std::llabs(static_cast<int64_t>(read.waitLimit));
  while (true) {
    const int32_t now = BeginWaitPass(s, redrawnSecond);

    CallerKey remote;
    if (!s.caller.LocalMode) {
      if (s.port->PortCarrierLost()) CarrierLost(s);
      remote = ReadCallerKey(s);
      s.CheckCarrierEvent();
      if (s.door.FossilMode && remote.byte == '*') remote.byte = 0;
    }
    uint16_t localKey = s.console.ReadKey();
    int localChar = localKey < 256 ? localKey : 0;

    if (s.door.ArrowKeyWords) {
      const char* word = remote.arrow;
      if (word) {
        text = word;
        EndNormally(s, call);
        return;
      }
    }

    // Today's terminals send DEL for the backspace key.
    if (remote.byte == 8 || remote.byte == 127 || localChar == 8 || localChar == 127)
      Backspace(s, call);

    if (remote.byte == 13 || localChar == 13) {
      EndNormally(s, call);
      return;
    }

    if (Printable(localChar) || Printable(remote.byte)) {
      s.door.LastKeyTime = now;
      if (read.maxLen > 0 && read.autoReturn == 0 && call.Total(text) >= size_t(read.maxLen)) {
        Display(s, "", {.beep = 1});
      } else {
        char c = static_cast<char>(Printable(localChar) ? localChar : remote.byte);
        // Echoes (here and in the wrap) leave markup off: a typed colour code is text.
        if (read.echo == 1)
          Display(s, std::string_view(&c, 1), {.fore = read.echoFore, .back = read.echoBack});
        text += c;
        WordWrap(s, call, read.echoFore, read.echoBack);
        if (read.maxLen > 0 && read.autoReturn == 1 && call.Total(text) >= size_t(read.maxLen)) {
          EndNormally(s, call);
          return;
        }
      }
    }

    if (localKey != 0) {
      s.door.LastKeyTime = now;
      if (SysopKey(s, localKey)) {
        if (text == "\x1b") return;  // the sysop ended the chat
        EndNormally(s, call);
        return;
      }
    }

    int64_t nowMs = s.clock.NowMs();
    WaitTimers timers{SecondsOfDay(s), call.startTime, read.waitLimit, redrawnSecond};
    if (read.waitLimit != 0 && SecondsSince(call.startTime, timers.now) > limit) {
      text = "-1";
      return;
    }
    if (!remote.came && localKey == 0) WaitForNextEvent(s, nowMs, timers);
  }
}

}  // namespace

// The text stays in InputText too: the chat and the Enter prompt read inside a read and give
// the outer one its text back.
std::string InputLine(Session& s, const InputLineOptions& read) {
  ReadInput(s, read);
  return s.door.InputText;
}

void CheckIdleAndTime(Session& s, int32_t& lastKeyTime) {
  int32_t now = SecondsOfDay(s);
  if (lastKeyTime < 1) lastKeyTime = now;
  int32_t idle = SecondsSince(lastKeyTime, now);
  int16_t& inactivity = s.settings.InactivitySeconds;
  if (inactivity < 60) inactivity = 300;

  if (idle > inactivity) {
    NewLines(s, 2);
    std::string message = "Keyboard timeout after " + std::to_string(inactivity / 60) + "." +
                          std::to_string(inactivity % 60 * 100 / 60) + " minutes . . .";
    Display(s, message, {.fore = 12, .beep = 1, .newline = 1, .centre = 1});
    DelaySeconds(s, 3);
    DoorExit(s, "Y");
  }
  if (s.caller.MinutesLeft < 2) {
    if (auto keep = std::exchange(s.door.BeforeTimeExpiredExit, nullptr)) keep();
    NewLines(s, 1);
    Display(s, "Sorry, but your time has expired!",
            {.fore = 12, .beep = 1, .newline = 1, .centre = 1});
    DoorExit(s, "Y");
  }
  s.console.Locate(s.CursorRow, s.CursorCol);

  if (!s.caller.LocalMode && InPortResetWindow(idle)) {
    s.door.CarrierTrap = false;
    s.out.Flush();
    s.port->PortClose();
    DelaySeconds(s, 2);
    try {
      OpenCallerPort(s);
    } catch (const RunTimeError&) {
      // The line worked until the pause: one that cannot be opened again has been hung up
      // meanwhile (a pty whose master went), and the caller's record still goes back.
      CarrierLost(s);
    }
    if (s.port->PortCarrierLost()) CarrierLost(s);
    s.door.CarrierTrap = true;
  }
}

}  // namespace grhunt
