// The console on the sysop's terminal: ncursesw draws the screen model and reads the local
// keyboard as PC key codes. The key decoder is a pure function beside the I/O.
//
// The terminal is given back on every way out: the parts' destructors end curses, std::atexit
// covers exit() with the parts still alive, and on a fatal signal the door's one set of handlers
// writes the terminal's saved reset sequences and puts back the saved line settings.
//
// A terminal that takes no output (a pty nobody reads, a stalled ssh session) never holds the
// door: it is given up for the rest of the run, and the door serves its caller without it.
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/platform.h"

namespace grhunt {

// ---------------------------------------------------------------------------------------------
// Key decoding

namespace {

constexpr uint16_t kEsc = 27;

// PC scan codes of the letters, for Alt and a letter.
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

uint16_t FunctionKeyNumber(int n) {  // F1-F10
  return n >= 1 && n <= 10 ? static_cast<uint16_t>(keys::kF1 + (n - 1) * 0x100) : 0;
}

uint16_t CursesKeyCode(int32_t k) {
  switch (k) {
    case KEY_UP:
      return keys::kUp;
    case KEY_DOWN:
      return keys::kDown;
    case KEY_LEFT:
      return keys::kLeft;
    case KEY_RIGHT:
      return keys::kRight;
    case KEY_HOME:
    case KEY_A1:
    case KEY_FIND:
      return keys::kHome;
    case KEY_END:
    case KEY_C1:
    case KEY_SELECT:
      return keys::kEnd;
    case KEY_PPAGE:
    case KEY_A3:
      return keys::kPgUp;
    case KEY_NPAGE:
    case KEY_C3:
      return keys::kPgDn;
    case KEY_B2:
    case KEY_BEG:
      return keys::kCentre;
    case KEY_IC:
      return keys::kIns;
    case KEY_DC:
      return keys::kDel;
    case KEY_BACKSPACE:
      return 8;
    case KEY_ENTER:
      return 13;
    default:
      if (k >= KEY_F(1) && k <= KEY_F(10)) return FunctionKeyNumber(k - KEY_F0);
      return 0;
  }
}

// A typed character as the byte the PC would have given: ASCII as it is, other characters
// through code page 437 (a character it does not hold gives no key).
uint16_t CharacterCode(int32_t c) {
  if (c == 127) return 8;
  if (c >= 0 && c < 128) return static_cast<uint16_t>(c);
  // The glyphs of the control range typed as characters give their bytes too, as Alt and the
  // keypad do on the PC.
  int b = UnicodeToCp437(static_cast<char32_t>(c));
  return static_cast<uint16_t>(b < 0 ? 0 : b);
}

// "ESC [ n ~" key numbers (vt220 and xterm).
uint16_t TildeKeyCode(int n) {
  switch (n) {
    case 1:
    case 7:
      return keys::kHome;
    case 2:
      return keys::kIns;
    case 3:
      return keys::kDel;
    case 4:
    case 8:
      return keys::kEnd;
    case 5:
      return keys::kPgUp;
    case 6:
      return keys::kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return FunctionKeyNumber(n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return FunctionKeyNumber(n - 11);
    default:
      return 0;
  }
}

uint16_t FinalLetterCode(int32_t f) {  // "ESC [ A" and "ESC O A" families
  switch (f) {
    case 'A':
      return keys::kUp;
    case 'B':
      return keys::kDown;
    case 'C':
      return keys::kRight;
    case 'D':
      return keys::kLeft;
    case 'H':
      return keys::kHome;
    case 'F':
      return keys::kEnd;
    case 'E':
    case 'G':
      return keys::kCentre;
    case 'P':
      return keys::kF1;
    case 'Q':
      return keys::kF2;
    case 'R':
      return keys::kF3;
    case 'S':
      return keys::kF4;
    default:
      return 0;
  }
}

bool IsChar(const TerminalKey& k) {
  return !k.function;
}

// keys[0] is ESC. Returns used == 0 when what follows is no sequence we take.
DecodedKey DecodeEscape(std::span<const TerminalKey> keys) {
  if (keys.size() < 2 || !IsChar(keys[1])) return {};
  int32_t c = keys[1].value;
  if (c == '[') {
    // Linux console F1-F5: ESC [ [ A-E.
    if (keys.size() >= 4 && IsChar(keys[2]) && keys[2].value == '[' && IsChar(keys[3]) &&
        keys[3].value >= 'A' && keys[3].value <= 'E')
      return {FunctionKeyNumber(keys[3].value - 'A' + 1), 4};
    int first = -1;
    bool inFirst = true;
    for (size_t i = 2; i < keys.size() && i < 16; ++i) {
      if (!IsChar(keys[i])) return {};
      int32_t b = keys[i].value;
      if (b >= '0' && b <= '9') {
        if (inFirst) first = (first < 0 ? 0 : first) * 10 + (b - '0');
        continue;
      }
      if (b == ';') {
        inFirst = false;  // modifiers (Shift, Ctrl) are not told apart
        continue;
      }
      if (b >= 0x40 && b <= 0x7E) {
        uint16_t code = b == '~' ? TildeKeyCode(first) : FinalLetterCode(b);
        return {code, i + 1};  // an unknown sequence is swallowed whole
      }
      return {};
    }
    return {};  // cut short: the bytes count as typed
  }
  if (c == 'O' && keys.size() >= 3 && IsChar(keys[2])) {
    // The application keypad's digits, as the PC's keypad gives them with NumLock on.
    int32_t f = keys[2].value;
    if (f >= 'p' && f <= 'y') return {static_cast<uint16_t>('0' + (f - 'p')), 3};
    if (uint16_t code = FinalLetterCode(f)) return {code, 3};
  }
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
    int letter = (c | 0x20) - 'a';
    return {static_cast<uint16_t>(kLetterScan[letter] << 8), 2};
  }
  return {};
}

}  // namespace

DecodedKey DecodeTerminalKey(std::span<const TerminalKey> keys) {
  if (keys.empty()) return {0, 0};
  const TerminalKey& k = keys[0];
  if (k.function) return {CursesKeyCode(k.value), 1};
  if (k.value == kEsc)
    if (DecodedKey d = DecodeEscape(keys); d.used > 0) return d;
  return {CharacterCode(k.value), 1};
}

// ---------------------------------------------------------------------------------------------
// The terminal

namespace {

// What a signal handler needs to give the terminal back; written before it is armed.
struct SignalRestore {
  int inFd = -1, outFd = -1;
  int quietFd = -1;  // the same terminal opened anew without blocking, when it could be
  termios saved{};
  bool haveSaved = false;
  char reset[512] = {};
  size_t resetLength = 0;
};
SignalRestore g_restore;
volatile sig_atomic_t g_armed = 0;
int g_fatalSignalHandle = -1;  // the restore below, registered while a terminal is open

// curses retries a write that fails with EINTR or EAGAIN, so neither a non-blocking terminal
// nor a bare timer frees a door blocked on a terminal that takes nothing. Each curses call that
// may write runs under a one-shot timer instead; when it runs out, its handler points the output
// descriptor at /dev/null, the retried write goes there and returns, and the terminal is given
// up. Generous: a slow link still takes a whole screen well within it.
constexpr int kStallSeconds = 8;

struct StallWatch {
  bool ready = false;
  timer_t timer{};
  int nullFd = -1;
  int outFd = -1;
  int depth = 0;  // watched calls in progress (they nest)
  volatile sig_atomic_t watching = 0;
  volatile sig_atomic_t stalled = 0;  // the output descriptor is /dev/null from now on
};
StallWatch g_watch;

constexpr int kSignalWriteMs = 1000;
constexpr int kLastScreenWriteMs = 2000;

// Writes to the terminal without ever waiting more than budgetMs in all; what it has not taken
// by then is dropped. Async-signal-safe. Without a descriptor of its own the shared one is made
// non-blocking for this write only: the BBS may share it.
void WriteWithoutBlocking(const char* p, size_t left, int budgetMs) {
  int fd = g_restore.quietFd, flags = -1;
  if (fd < 0) {
    fd = g_restore.outFd;
    flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return;
  }
  const int64_t start = MonotonicMs();  // clock_gettime alone: safe in a signal handler
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EINTR && errno != EAGAIN) break;
    int remaining = budgetMs - static_cast<int>(MonotonicMs() - start);
    if (remaining <= 0) break;
    pollfd out{fd, POLLOUT, 0};
    poll(&out, 1, remaining);
  }
  if (flags >= 0) fcntl(fd, F_SETFL, flags);
}

// Runs inside the fatal-signal handler.
void RestoreFromSignal() {
  if (!g_armed) return;
  g_armed = 0;
  // Not to a terminal given up: the reset would only wait.
  if (!g_watch.stalled)
    WriteWithoutBlocking(g_restore.reset, g_restore.resetLength, kSignalWriteMs);
  if (g_restore.haveSaved) tcsetattr(g_restore.inFd, TCSANOW, &g_restore.saved);
}

int StallSignal() {
  return SIGRTMIN + 4;  // used for nothing else
}

void OnStall(int) {
  if (!g_watch.watching || g_watch.stalled) return;
  int saved = errno;
  if (dup2(g_watch.nullFd, g_watch.outFd) >= 0) g_watch.stalled = 1;
  errno = saved;
}

// Once per process; the signal goes to this thread, the one that draws. Where the watch cannot
// be had the terminal is used as before, unwatched.
void PrepareStallWatch(int outFd) {
  g_watch.outFd = outFd;
  if (g_watch.ready) return;
  int nullFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nullFd < 0) return;
  struct sigaction sa {};
  sa.sa_handler = OnStall;
  sa.sa_flags = 0;  // no SA_RESTART: the blocked write must return
  sigemptyset(&sa.sa_mask);
  sigevent ev{};
  ev.sigev_notify = SIGEV_THREAD_ID;
  ev.sigev_signo = StallSignal();
  ev._sigev_un._tid = gettid();
  if (sigaction(StallSignal(), &sa, nullptr) != 0 ||
      timer_create(CLOCK_MONOTONIC, &ev, &g_watch.timer) != 0) {
    close(nullFd);
    return;
  }
  g_watch.nullFd = nullFd;
  g_watch.ready = true;
}

void SetStallTimer(int seconds) {
  itimerspec when{};
  when.it_value.tv_sec = seconds;
  timer_settime(g_watch.timer, 0, &when, nullptr);
}

// Runs call under the watch; true when the terminal stalled in it (or before).
template <class Call>
bool Watched(Call call) {
  bool outermost = g_watch.depth++ == 0 && g_watch.ready && !g_watch.stalled;
  if (outermost) {
    g_watch.watching = 1;
    SetStallTimer(kStallSeconds);
  }
  call();
  --g_watch.depth;
  if (outermost) {
    g_watch.watching = 0;
    SetStallTimer(0);
  }
  return g_watch.stalled;
}

// Terminfo strings may carry padding ("$<5>") meant for tputs; a raw write must drop it.
void AppendCapability(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return;
  for (; *s; ++s) {
    if (s[0] == '$' && s[1] == '<') {
      const char* close = std::strchr(s, '>');
      if (close) {
        s = close;
        continue;
      }
    }
    if (g_restore.resetLength + 1 >= sizeof g_restore.reset) return;
    g_restore.reset[g_restore.resetLength++] = *s;
  }
}

// Uses the process's locale when it is UTF-8; a BBS often starts doors with none at all.
bool UseUtf8Locale() {
  auto isUtf8 = [] {
    const char* cs = nl_langinfo(CODESET);
    return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
  };
  if (std::setlocale(LC_CTYPE, "") && isUtf8()) return true;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
    if (std::setlocale(LC_CTYPE, name) && isUtf8()) return true;
  return false;
}

class Terminal;
Terminal* g_open = nullptr;  // the one terminal in use, for the exit handler
void RestoreAtExit();

// The colour scheme the terminal allows.
enum class Palette { None, Eight, Sixteen };

constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// With eight colours and only 64 pairs (xterm, the Linux console) one of the 64 combinations
// must live in pair 0, the terminal's own colours, which we cannot set. Magenta on magenta
// goes there: its glyphs are invisible anyway, so it is drawn as a blank in another pair.
constexpr int kDroppedCombination = 5 * 8 + 5;

class Terminal {
 public:
  static std::shared_ptr<Terminal> Open(const std::string& stallLog);
  ~Terminal() {
    Shutdown();
    if (screen_) delscreen(screen_);
  }

  // Usable for drawing and reading: open, not suspended, not hung up, not given up.
  bool Usable() const { return !shut_ && !suspended_ && !gone_; }
  int InFd() const { return inFd_; }

  void Draw(const ScreenModel& model);
  void Bell() {
    if (Usable()) Watch([] { beep(); });
  }
  void Suspend();
  void Resume();
  void Shutdown();

  // Reads every key waiting, without waiting, into the queue (bounded).
  void FillKeys(std::vector<TerminalKey>& queue);

 private:
  Terminal() = default;
  void PutCell(int row, int col, Cell cell);
  void Repaint();
  void LeaveLastScreen() const;
  void Arm();
  void Disarm() { g_armed = 0; }
  // Runs a curses call that may write; the terminal is given up when it stalls in it.
  template <class Call>
  void Watch(Call call) {
    if (Watched(call) && !stalled_) GiveUp();
  }
  void GiveUp();

  SCREEN* screen_ = nullptr;
  int inFd_ = -1;
  dev_t device_ = 0;
  std::string deviceName_;
  std::string stallLog_;  // where giving the terminal up is noted; none when empty
  bool shut_ = false, suspended_ = false, gone_ = false;
  bool stalled_ = false;  // given up: it took no output
  Palette palette_ = Palette::None;
  std::array<Cell, kScreenRows * kScreenCols> shadow_{};
  bool shadowValid_ = false;
  bool fullRepaint_ = false;
  const ScreenModel* drawnModel_ = nullptr;
  uint64_t drawnVersion_ = 0;
  int cursorShown_ = -1;  // -1: not set yet
};

std::shared_ptr<Terminal> Terminal::Open(const std::string& stallLog) {
  if (g_open) return nullptr;  // curses drives one terminal per process
  int inFd = fileno(stdin), outFd = fileno(stdout);
  if (!isatty(inFd) || !isatty(outFd)) return nullptr;
  const char* term = std::getenv("TERM");
  if (!term || !*term) return nullptr;
  if (!UseUtf8Locale()) return nullptr;

  termios saved{};
  bool haveSaved = tcgetattr(inFd, &saved) == 0;
  // Before curses, which would otherwise put its own handlers for SIGINT and SIGTERM there;
  // they are not safe in a signal handler.
  InstallFatalSignalHandlers();

  std::shared_ptr<Terminal> t(new Terminal);
  t->inFd_ = inFd;
  t->stallLog_ = stallLog;
  if (struct stat st{}; fstat(outFd, &st) == 0) t->device_ = st.st_rdev;
  if (const char* name = ttyname(outFd)) t->deviceName_ = name;
  PrepareStallWatch(outFd);

  // Setting the line up waits for what is still on its way out, and the keypad mode is
  // written: a terminal full from the start is given up here.
  SCREEN* screen = nullptr;
  bool canPlace = false;
  Palette palette = Palette::None;
  bool stalled = Watched([&] {
    screen = newterm(nullptr, stdout, stdin);
    if (!screen) return;
    set_term(screen);
    const char* cup = tigetstr("cup");
    canPlace = cup != nullptr && cup != reinterpret_cast<const char*>(-1);
    if (!canPlace) {
      endwin();
      return;
    }
    // A lone Esc must not feel slow; Alt keys arrive as ESC and the letter together.
    set_escdelay(25);
    raw();  // Ctrl-C is a key here: a stray one must not end the call without its write-back
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    if (has_colors() && start_color() == OK) {
      if (COLORS >= 16 && COLOR_PAIRS > 16 * 8) {
        palette = Palette::Sixteen;
        for (int back = 0; back < 8; ++back)
          for (int fore = 0; fore < 16; ++fore)
            init_pair(static_cast<short>(back * 16 + fore + 1),
                      static_cast<short>(kPcToCurses[fore & 7] + (fore & 8)), kPcToCurses[back]);
      } else if (COLOR_PAIRS >= 64) {
        palette = Palette::Eight;
        for (int combo = 0; combo < 64; ++combo) {
          int pair = (combo + 64 - kDroppedCombination) % 64;
          if (pair == 0) continue;
          init_pair(static_cast<short>(pair), kPcToCurses[combo % 8], kPcToCurses[combo / 8]);
        }
      }
    }
  });
  if (!screen || !canPlace) t->shut_ = true;  // nothing for the destructor to end
  if (!screen) return nullptr;
  if (!canPlace) {  // cannot place the cursor
    delscreen(screen);
    if (haveSaved) tcsetattr(inFd, TCSANOW, &saved);
    return nullptr;
  }
  t->screen_ = screen;
  t->palette_ = palette;

  g_restore = SignalRestore{};
  g_restore.inFd = inFd;
  g_restore.outFd = outFd;
  g_restore.saved = saved;
  g_restore.haveSaved = haveSaved;
  // A descriptor of its own, so that the last writes never wait and leave the shared one as
  // the BBS set it.
  std::string self = "/proc/self/fd/" + std::to_string(outFd);
  g_restore.quietFd = open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  for (const char* cap : {"sgr0", "cnorm", "rmkx", "rmcup"}) AppendCapability(cap);

  if (g_fatalSignalHandle < 0) g_fatalSignalHandle = RememberForFatalSignal(RestoreFromSignal);
  static bool atExitRegistered = false;
  if (!atExitRegistered) atExitRegistered = std::atexit(RestoreAtExit) == 0;

  g_open = t.get();
  t->Arm();
  if (stalled) t->GiveUp();
  return t;
}

void Terminal::Arm() {
  if (g_open == this) g_armed = 1;
}

void Terminal::Shutdown() {
  if (shut_) return;
  shut_ = true;
  Disarm();
  if (!suspended_) {
    set_term(screen_);
    const char* rmcup = tigetstr("rmcup");
    bool alternateScreen = rmcup != nullptr && rmcup != reinterpret_cast<const char*>(-1);
    Watch([] { endwin(); });
    // Leaving the alternate screen takes the door's last screen (the farewell, "Carrier
    // lost", an error) away with it: the sysop gets it once more as plain lines.
    if (alternateScreen && !gone_) LeaveLastScreen();
  }
  // curses set the line through the output descriptor, which is /dev/null once given up.
  if (stalled_ && g_restore.haveSaved) tcsetattr(inFd_, TCSANOW, &g_restore.saved);
  if (g_open == this) {
    ForgetForFatalSignal(g_fatalSignalHandle);
    g_fatalSignalHandle = -1;
    g_open = nullptr;
    if (g_restore.quietFd >= 0) close(g_restore.quietFd);
    g_restore.quietFd = -1;
  }
}

// The terminal took no output for the watch's time: nothing more is drawn there or read from
// it for the rest of the run, the door goes on without it.
void Terminal::GiveUp() {
  stalled_ = gone_ = true;
  // Error output on the same terminal would hold the door's last words the same way.
  struct stat err {};
  if (device_ != 0 && fstat(STDERR_FILENO, &err) == 0 && S_ISCHR(err.st_mode) &&
      err.st_rdev == device_)
    dup2(g_watch.nullFd, STDERR_FILENO);
  if (stallLog_.empty()) return;
  const std::string when = LogTime(MakeRealClock()->Local());
  std::string text = "Gatepost: the sysop's screen on " +
                     (deviceName_.empty() ? std::string("this terminal") : deviceName_) +
                     " is given up for this call: it took no output for " +
                     std::to_string(kStallSeconds) + " seconds (use --console=none where " +
                     "nobody reads it)" + when + "\r\n";
  // A log that cannot be written has nowhere to say so either: the run goes on.
  AppendToFile(DosPaths().Resolve(stallLog_), text);
}

void Terminal::LeaveLastScreen() const {
  if (!shadowValid_) return;
  std::string text;
  // The door's own rows, not the two status rows under them: the last words stay in view.
  constexpr int kRows = kScreenRows - 2;
  int lastRow = 0;
  std::array<std::string, kRows> rows;
  for (int r = 1; r <= kRows; ++r) {
    std::string& row = rows[static_cast<size_t>(r - 1)];
    size_t used = 0;
    for (int c = 1; c <= kScreenCols; ++c) {
      uint8_t ch = shadow_[(r - 1) * kScreenCols + (c - 1)].ch;
      char32_t u = ch == 0 ? U' ' : Cp437ToUnicode(ch);
      AppendUtf8(row, u);
      if (u != U' ') used = row.size();
    }
    row.resize(used);
    if (used) lastRow = r;
  }
  for (int r = 0; r < lastRow; ++r) (text += rows[static_cast<size_t>(r)]) += "\r\n";
  WriteWithoutBlocking(text.data(), text.size(), kLastScreenWriteMs);
}

void RestoreAtExit() {
  if (g_open) g_open->Shutdown();
}

void Terminal::PutCell(int row, int col, Cell cell) {
  char32_t glyph = Cp437ToUnicode(cell.ch);
  // A glyph the terminal would draw wide (or not at all) would shift the rest of the row.
  if (wcwidth(static_cast<wchar_t>(glyph)) != 1) glyph = U'?';
  int fore = cell.attr & 15, back = (cell.attr >> 4) & 7;
  attr_t attrs = (cell.attr & 0x80) ? A_BLINK : A_NORMAL;
  short pair = 0;
  switch (palette_) {
    case Palette::Sixteen:
      pair = static_cast<short>(back * 16 + fore + 1);
      break;
    case Palette::Eight: {
      int combo = back * 8 + (fore & 7);
      if (fore & 8) attrs |= A_BOLD;
      if (combo == kDroppedCombination) {
        if (fore & 8) {
          combo = back * 8 + 7;  // bright magenta on magenta: white is the nearest we have
        } else {
          combo = back * 8;
          glyph = U' ';
        }
      }
      pair = static_cast<short>((combo + 64 - kDroppedCombination) % 64);
      break;
    }
    case Palette::None:
      if (fore & 8) attrs |= A_BOLD;
      if (back != 0) attrs |= A_REVERSE;
      break;
  }
  wchar_t text[2] = {static_cast<wchar_t>(glyph), 0};
  cchar_t cc;
  setcchar(&cc, text, attrs, pair, nullptr);
  mvwadd_wch(stdscr, row - 1, col - 1, &cc);
}

void Terminal::Draw(const ScreenModel& model) {
  if (!Usable()) return;
  if (!fullRepaint_ && drawnModel_ == &model && drawnVersion_ == model.Version()) return;
  set_term(screen_);
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenCols; ++c) {
      Cell cell = model.At(r, c);
      Cell& seen = shadow_[(r - 1) * kScreenCols + (c - 1)];
      if (shadowValid_ && !fullRepaint_ && seen == cell) continue;
      PutCell(r, c, cell);
      seen = cell;
    }
  shadowValid_ = true;
  int show = model.CursorVisible() ? 1 : 0;
  Watch([&] {
    if (show != cursorShown_ || fullRepaint_) {
      curs_set(show);
      cursorShown_ = show;
    }
    wmove(stdscr, model.Row() - 1, model.Col() - 1);
    if (fullRepaint_) clearok(curscr, TRUE);
    fullRepaint_ = false;
    wrefresh(stdscr);
  });
  drawnModel_ = &model;
  drawnVersion_ = model.Version();
}

// After a resize or a shell: the terminal's contents are unknown, the shadow still holds
// what should be there.
void Terminal::Repaint() {
  if (!Usable() || !shadowValid_) return;
  set_term(screen_);
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenCols; ++c) PutCell(r, c, shadow_[(r - 1) * kScreenCols + c - 1]);
  Watch([&] {
    if (cursorShown_ >= 0) curs_set(cursorShown_);
    clearok(curscr, TRUE);
    wrefresh(stdscr);
  });
}

void Terminal::Suspend() {
  if (shut_ || suspended_) return;
  Disarm();
  set_term(screen_);
  Watch([] {
    def_prog_mode();
    endwin();
  });
  suspended_ = true;
}

void Terminal::Resume() {
  if (shut_ || !suspended_) return;
  suspended_ = false;
  set_term(screen_);
  Watch([] { reset_prog_mode(); });
  Arm();
  Repaint();
}

void Terminal::FillKeys(std::vector<TerminalKey>& queue) {
  if (!Usable()) return;
  set_term(screen_);
  // Reading may draw: curses refreshes a window it reads from, and takes in a resize.
  Watch([&] {
    while (queue.size() < 32) {
      wint_t w = 0;
      int r = wget_wch(stdscr, &w);
      if (r == ERR) break;
      if (r == KEY_CODE_YES && w == KEY_RESIZE) {
        Repaint();
        continue;
      }
      queue.push_back(TerminalKey{r == KEY_CODE_YES, static_cast<int32_t>(w)});
    }
  });
  if (!queue.empty() || gone_) return;
  // The sysop's terminal hung up: it would poll readable for ever and never give a key.
  pollfd p{inFd_, POLLIN, 0};
  if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
    gone_ = true;
    Disarm();
  }
}

class TerminalRenderer final : public Renderer {
 public:
  explicit TerminalRenderer(std::shared_ptr<Terminal> t) : term_(std::move(t)) {}
  ~TerminalRenderer() override { term_->Shutdown(); }
  void Draw(const ScreenModel& model) override { term_->Draw(model); }
  void Bell() override { term_->Bell(); }
  void Suspend() override { term_->Suspend(); }
  void Resume() override { term_->Resume(); }
  bool Usable() const override { return term_->Usable(); }

 private:
  std::shared_ptr<Terminal> term_;
};

class TerminalKeys final : public KeySource {
 public:
  explicit TerminalKeys(std::shared_ptr<Terminal> t) : term_(std::move(t)) {}
  ~TerminalKeys() override { term_->Shutdown(); }

  uint16_t ReadKey() override {
    if (lookahead_) {
      uint16_t k = lookahead_;
      lookahead_ = 0;
      return k;
    }
    return Next();
  }
  bool InputReady() override {
    if (!lookahead_) lookahead_ = Next();
    return lookahead_ != 0;
  }
  int PollFd() const override { return term_->Usable() ? term_->InFd() : -1; }

 private:
  uint16_t Next() {
    if (!term_->Usable()) return 0;
    term_->FillKeys(queue_);
    while (!queue_.empty()) {
      DecodedKey d = DecodeTerminalKey(queue_);
      queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(d.used));
      if (d.code) return d.code;
    }
    return 0;
  }

  std::shared_ptr<Terminal> term_;
  std::vector<TerminalKey> queue_;
  uint16_t lookahead_ = 0;
};

}  // namespace

TerminalConsoleParts MakeTerminalConsole(const std::string& stallLog) {
  std::shared_ptr<Terminal> t = Terminal::Open(stallLog);
  if (!t) return {};
  return {std::make_unique<TerminalRenderer>(t), std::make_unique<TerminalKeys>(t)};
}

}  // namespace grhunt
