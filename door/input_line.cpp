// InputLine, the one routine that reads the caller and the sysop, and the inactivity and time
// checks it runs while it waits.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "display/display.h"
#include "door/door.h"
#include "door/door_state.h"
#include "door/internal.h"
#include "session/caller_record.h"
#include "session/run_settings.h"

namespace grhunt {

using namespace door_internal;

namespace {

constexpr size_t kMaxWrappedLines = 20;
// How long an ESC waits for the rest of a terminal's key sequence, and each byte of it for the
// next. A whole key leaves a terminal in one write and takes about 1 ms a byte at 9600 bps; a
// lone ESC types nothing, so the margin costs nobody a key.
constexpr int64_t kEscapeWaitMs = 100;
constexpr size_t kMaxSequenceLength = 16;
// A flush reads at most this many keys whole before it drops the rest unread.
constexpr int kMaxFlushedKeys = 4096;

// One key from the caller: a byte, or a terminal's escape sequence taken whole.
struct CallerKey {
  bool came = false;            // something was read from the line
  uint8_t byte = 0;             // 0 when the key types nothing
  const char* arrow = nullptr;  // a cursor key's word
  uint8_t digit = 0;            // a direction key's keypad digit ('1' to '9'), else 0
};

// The next byte within ms, or -1.
int NextByteWithin(Session& s, int64_t ms) {
  CallerLine& line = *s.port;
  int64_t deadline = s.clock.NowMs() + ms;
  while (true) {
    if (line.PortReceiveReady()) return line.PortReadByte();
    if (line.PortCarrierLost() || s.clock.NowMs() >= deadline) return -1;
    s.output.out.Flush();
    s.clock.WaitUntil(deadline, {&line});
  }
}

// The keys terminals send for the cursor keys and the keypad: ESC [ number final (CSI) and
// ESC O final (SS3). A letter final matches whatever numbers come before it (the modifiers of
// Shift or Ctrl); a "~" final matches its first number only.
struct SequenceKey {
  char introducer;
  int number;  // -1: any
  char final;
  const char* arrow;
  char digit;
};
constexpr SequenceKey kSequenceKeys[] = {
    {'[', -1, 'A', "UP", '8'},
    {'[', -1, 'B', "DOWN", '2'},
    {'[', -1, 'C', "RIGHT", '6'},
    {'[', -1, 'D', "LEFT", '4'},
    {'O', -1, 'A', "UP", '8'},
    {'O', -1, 'B', "DOWN", '2'},
    {'O', -1, 'C', "RIGHT", '6'},
    {'O', -1, 'D', "LEFT", '4'},
    // The keypad with NumLock off: Home, End, PgUp, PgDn and the middle key.
    {'[', -1, 'H', nullptr, '7'},
    {'[', 1, '~', nullptr, '7'},
    {'O', -1, 'H', nullptr, '7'},
    {'[', -1, 'F', nullptr, '1'},
    {'[', 4, '~', nullptr, '1'},
    {'O', -1, 'F', nullptr, '1'},
    {'[', 5, '~', nullptr, '9'},
    {'[', 6, '~', nullptr, '3'},
    {'[', -1, 'E', nullptr, '5'},
    {'[', -1, 'G', nullptr, '5'},
    {'O', -1, 'E', nullptr, '5'},
    // The application keypad's digits.
    {'O', -1, 'q', nullptr, '1'},
    {'O', -1, 'r', nullptr, '2'},
    {'O', -1, 's', nullptr, '3'},
    {'O', -1, 't', nullptr, '4'},
    {'O', -1, 'u', nullptr, '5'},
    {'O', -1, 'v', nullptr, '6'},
    {'O', -1, 'w', nullptr, '7'},
    {'O', -1, 'x', nullptr, '8'},
    {'O', -1, 'y', nullptr, '9'},
};

// A sequence as read: its introducer, its first number (-1 when none) and its final byte.
struct SequenceRead {
  char introducer;
  int number;
  int final;
};

void LookUpSequence(CallerKey& key, const SequenceRead& read) {
  for (const SequenceKey& k : kSequenceKeys) {
    if (k.introducer != read.introducer || k.final != read.final) continue;
    if (k.number >= 0 && k.number != read.number) continue;
    key.arrow = k.arrow;
    key.digit = static_cast<uint8_t>(k.digit);
    return;
  }
}

// After ESC [ or ESC O. Any other sequence is swallowed whole and types nothing.
CallerKey ReadSequence(Session& s, int introducer) {
  CallerKey key;
  key.came = true;
  int b = NextByteWithin(s, kEscapeWaitMs);
  int number = -1;
  if (introducer == '[') {
    bool first = true;
    size_t length = 0;
    while (b >= 0x20 && b <= 0x3F && ++length < kMaxSequenceLength) {
      if (b >= '0' && b <= '9' && first)
        number = std::min(std::max(number, 0) * 10 + (b - '0'), 99999);
      if (b == ';') first = false;
      b = NextByteWithin(s, kEscapeWaitMs);
    }
  }
  LookUpSequence(key, {.introducer = static_cast<char>(introducer), .number = number, .final = b});
  return key;
}

// A DOS-era terminal's extended keys by scan code: the cursor keys and the keypad's.
struct ScanKey {
  uint8_t scan;
  const char* arrow;
  char digit;
  bool hotKey;  // on the local keyboard a sysop key while the game runs (the arrows are theirs
                // only while they give no words)
};
constexpr ScanKey kScanKeys[] = {
    {0x48, "UP", '8', false},    {0x50, "DOWN", '2', false}, {0x4B, "LEFT", '4', false},
    {0x4D, "RIGHT", '6', false}, {0x47, nullptr, '7', true}, {0x4F, nullptr, '1', false},
    {0x49, nullptr, '9', true},  {0x51, nullptr, '3', true}, {0x4C, nullptr, '5', false},
};

const ScanKey* FindScanKey(int scan) {
  for (const ScanKey& k : kScanKeys)
    if (k.scan == scan) return &k;
  return nullptr;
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
    if (const ScanKey* k = FindScanKey(NextByteWithin(s, kEscapeWaitMs))) {
      key.arrow = k->arrow;
      key.digit = static_cast<uint8_t>(k->digit);
    }
    return key;
  }
  while (b == 27) {
    int next = NextByteWithin(s, kEscapeWaitMs);
    if (next == '[' || next == 'O') return ReadSequence(s, next);
    if (next < 0) break;  // a lone ESC
    b = next;             // ESC before an ordinary byte: the byte counts
  }
  if (b >= 0x80 && s.output.out.Utf8()) b = Utf8Key(s, b);
  key.byte = static_cast<uint8_t>(b);
  return key;
}

// The sysop's direction keys in a direction read. In a LOCAL run the sysop is the player and the
// whole keypad plays; with a caller on the line the keys the sysop works the door with (Home,
// PgUp and PgDn, and the arrows while they are his time and level keys) keep their meaning.
uint16_t LocalDirectionKey(const Session& s, uint16_t code) {
  if (code == 0 || (code & 0xFF) != 0) return code;
  const ScanKey* k = FindScanKey(code >> 8);
  if (!k) return code;
  bool sysopsKey = k->hotKey || (k->arrow && !s.settings.ArrowKeyWords);
  if (sysopsKey && !s.caller.LocalMode) return code;
  return static_cast<uint16_t>(k->digit);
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
      s.output.CursorRow = row;
      s.output.CursorCol = col;
    } else if (s.output.CursorCol > 1) {
      // The tracked cursor must follow the caller's even while the local screen is off.
      --s.output.CursorCol;
    } else if (s.output.CursorRow > 1) {
      --s.output.CursorRow;
      s.output.CursorCol = 80;
    }
    s.output.out.EraseBack();
    text.pop_back();
    s.console.Locate(s.output.CursorRow, s.output.CursorCol);
  }
  if (text.empty() && !call.wrapped.empty()) {
    text = call.wrapped.back();
    call.wrapped.pop_back();
    call.wrappedLength -= text.size();
    int32_t col = static_cast<int32_t>(text.size()) + (call.wrapped.empty() ? call.startCol : 1);
    Display(s, "",
            {.row = static_cast<int16_t>(s.output.CursorRow - 1),
             .col = static_cast<int16_t>(std::min(col, 80))});
  }
}

void WordWrap(Session& s, InputCall& call, int16_t echoFore, int16_t echoBack) {
  std::string& text = s.door.InputText;
  size_t blank = text.rfind(' ');
  if (s.output.CursorCol < 80 || blank == std::string::npos) return;
  std::string head = text.substr(0, blank + 1);
  std::string word = text.substr(blank + 1);
  // Past twenty lines the text joins the last one: nothing typed is lost.
  if (call.wrapped.size() < kMaxWrappedLines)
    call.wrapped.push_back(head);
  else
    call.wrapped.back() += head;
  call.wrappedLength += head.size();
  s.output.CursorCol =
      static_cast<int16_t>(std::max<int32_t>(1, s.output.CursorCol - int32_t(word.size())));
  Display(s, std::string(word.size(), ' '), {.fore = echoFore, .back = echoBack, .newline = true});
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
  call.startCol = s.output.CursorCol;
  Display(s, read.prompt,
          {.fore = read.promptFore,
           .back = read.promptBack,
           .row = read.promptRow,
           .col = read.promptCol,
           .markup = true});

  int32_t redrawnSecond = -1;
  const int64_t limit = std::llabs(static_cast<int64_t>(read.waitLimit));
  while (true) {
    const int32_t now = BeginWaitPass(s, redrawnSecond);

    CallerKey remote;
    if (!s.caller.LocalMode) {
      if (s.port->PortCarrierLost()) CarrierLost(s);
      remote = ReadCallerKey(s);
      s.CheckCarrierEvent();
      if (read.directionDigits && remote.digit != 0) {
        remote.byte = remote.digit;
        remote.arrow = nullptr;
      }
      if (s.door.FossilMode && remote.byte == '*') remote.byte = 0;
    }
    uint16_t localKey = s.console.ReadKey();
    if (read.directionDigits) localKey = LocalDirectionKey(s, localKey);
    int localChar = localKey < 256 ? localKey : 0;

    if (s.settings.ArrowKeyWords) {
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
      if (read.maxLen > 0 && !read.autoReturn && call.Total(text) >= size_t(read.maxLen)) {
        Display(s, "", {.beep = true});
      } else {
        char c = static_cast<char>(Printable(localChar) ? localChar : remote.byte);
        // Echoes (here and in the wrap) leave markup off: a typed colour code is text.
        if (read.echo)
          Display(s, std::string_view(&c, 1), {.fore = read.echoFore, .back = read.echoBack});
        text += c;
        WordWrap(s, call, read.echoFore, read.echoBack);
        if (read.maxLen > 0 && read.autoReturn && call.Total(text) >= size_t(read.maxLen)) {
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
      if (HoldsTheCaller(s.settings, localKey)) call.startTime = SecondsOfDay(s);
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

void door_internal::DiscardCallerKeys(Session& s) {
  // Read key by key, so that a sequence cut by the flush goes whole and its tail is not read as
  // letters and digits by the next read.
  for (int keys = 0; keys < kMaxFlushedKeys; ++keys)
    if (!ReadCallerKey(s).came) return;
  s.port->PortFlushInput();
}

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
    Display(s, message, {.fore = 12, .beep = true, .newline = true, .centre = true});
    DelaySeconds(s, 3);
    DoorExit(s, true);
  }
  if (s.caller.MinutesLeft < 2) {
    if (auto keep = std::exchange(s.door.BeforeTimeExpiredExit, nullptr)) keep();
    // On a screen of its own: at the first key wait it would stand over the title picture.
    ClearScreen(s, 0);
    NewLines(s, 1);
    Display(s, "Sorry, but your time has expired!",
            {.fore = 12, .beep = true, .newline = true, .centre = true});
    DoorExit(s, true);
  }
  s.console.Locate(s.output.CursorRow, s.output.CursorCol);

  if (!s.caller.LocalMode && InPortResetWindow(idle)) {
    s.door.CarrierTrap = false;
    s.output.out.Flush();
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
