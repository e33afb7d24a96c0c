// The Linux stand-ins for the PC and DOS services the door assumes: the clock and the one
// wait primitive, the caller's line as an interface, the sysop's local console (screen model,
// ANSI interpreter, renderer, keyboard), DOS paths and the operating system.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace grhunt {

// ---------------------------------------------------------------------------------------------
// Time and waiting

struct LocalTime {
  int year = 1995, month = 1, day = 1;  // month 1-12, day 1-31
  int hour = 0, minute = 0, second = 0;
  int weekday = 0;  // 0 = Sunday
};

// Something a wait can wake up for: the caller's line or the local keyboard.
class WaitSource {
 public:
  virtual ~WaitSource() = default;
  // True when input is waiting now (a wait returns at once).
  virtual bool InputReady() = 0;
  // Descriptor to poll for input; -1 when there is none.
  virtual int PollFd() const { return -1; }
  // Virtual-clock sources (fake platform): time (ms) of the next scripted event, if any.
  virtual std::optional<int64_t> NextEventMs() const { return std::nullopt; }
  // Called before the process goes to sleep: send buffered output, draw the screen.
  virtual void BeforeWait() {}
};

inline constexpr int64_t kForever = INT64_MAX;

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds on a steady clock; only differences mean anything.
  virtual int64_t NowMs() = 0;
  // Wall-clock local time.
  virtual LocalTime Local() = 0;
  // The one wait: sleeps until deadlineMs (NowMs scale) or until one of the sources has input,
  // or a hang-up signal arrives. May return early; callers re-check their state.
  virtual void WaitUntil(int64_t deadlineMs, std::initializer_list<WaitSource*> sources) = 0;
};

// The real clock: CLOCK_MONOTONIC, localtime_r and poll().
std::unique_ptr<Clock> MakeRealClock();

// ---------------------------------------------------------------------------------------------
// The caller's line: the eight port operations of the door layer. Backends live in door/serial;
// the interface sits here so that the display can send without reaching upward.

class CallerLine : public WaitSource {
 public:
  virtual void PortOpen(int16_t port, int16_t& irqOrResult, int16_t dataBits, int16_t parity,
                        int32_t speed, int16_t handshake, bool useFossil) = 0;
  virtual void PortClose() = 0;
  virtual void PortFlushInput() = 0;
  virtual bool PortReceiveReady() = 0;
  virtual uint8_t PortReadByte() = 0;  // 0 when nothing is waiting; never waits
  virtual void PortSendString(std::string_view bytes) = 0;
  virtual bool PortCarrierLost() = 0;
  virtual void PortSetDtr(bool on) = 0;
  // Sends whatever output is still buffered.
  virtual void Flush() {}

  bool InputReady() override { return PortReceiveReady(); }
  void BeforeWait() override { Flush(); }

  // The carrier-lost event: raised by PortReceiveReady/PortSendString when they find the
  // carrier gone. Taking it clears it.
  bool TakeCarrierEvent() {
    bool was = carrierEvent_;
    carrierEvent_ = false;
    return was;
  }

 protected:
  void RaiseCarrierEvent() { carrierEvent_ = true; }

 private:
  bool carrierEvent_ = false;
};

// No line at all (a local run): sends go nowhere, the carrier is never lost.
std::unique_ptr<CallerLine> MakeNullLine();

// ---------------------------------------------------------------------------------------------
// The local console: a screen model we own, an ANSI-BBS interpreter writing into it, a renderer
// showing it on the sysop's terminal and a keyboard giving PC key codes.

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;  // bits 0-3 fore, 4-6 back, 7 blink
  bool operator==(const Cell&) const = default;
};
// Whether two cells look the same: a blank (space, NUL or no-break space) shows its background
// (and blink, which some terminals show as a bright background), not its foreground.
inline bool LooksSame(const Cell& a, const Cell& b) {
  auto blank = [](uint8_t ch) { return ch == ' ' || ch == 0 || ch == 0xFF; };
  if (blank(a.ch) && blank(b.ch)) return (a.attr & 0xF0) == (b.attr & 0xF0);
  return a == b;
}

// 80x25 cells, a text window, a cursor and the current attribute. Rows and columns from 1.
class ScreenModel {
 public:
  ScreenModel();

  const Cell& At(int row, int col) const { return cells_[row - 1][col - 1]; }
  void Put(int row, int col, uint8_t ch, uint8_t attr);

  int Row() const { return row_; }
  int Col() const { return col_; }
  void Locate(int row, int col);  // clamped to the screen
  uint8_t Attr() const { return attr_; }
  void SetAttr(uint8_t attr) { attr_ = attr; }
  int WindowTop() const { return top_; }
  int WindowBottom() const { return bottom_; }
  void SetWindow(int top, int bottom);
  bool CursorVisible() const { return cursorVisible_; }
  void ShowCursor(bool on) {
    if (cursorVisible_ != on) ++version_;  // a renderer must see a cursor-only change
    cursorVisible_ = on;
  }

  // Cursor-level operations used by the interpreter.
  void WriteGlyph(uint8_t ch);  // at the cursor, advancing, wrapping at column 80
  void LineFeed();              // down one row, scrolling inside the window at its bottom
  void ClearWindow();           // window rows in the current attribute, cursor to its top left
  void ClearToEol();
  void ScrollUp();

  // 2000 cells row by row, low byte the character, high byte the attribute.
  std::array<uint16_t, kScreenRows * kScreenCols> Save() const;
  // Monotonic change counter, so a renderer can skip unchanged frames.
  uint64_t Version() const { return version_; }
  // How often the window has scrolled; and whether the cursor waits to wrap at column 80.
  uint64_t Scrolls() const { return scrolls_; }
  bool PendingWrap() const { return pendingWrap_; }

 private:
  std::array<std::array<Cell, kScreenCols>, kScreenRows> cells_;
  int row_ = 1, col_ = 1;
  int top_ = 1, bottom_ = kScreenRows;
  uint8_t attr_ = 0x07;
  bool cursorVisible_ = true;
  bool pendingWrap_ = false;
  uint64_t version_ = 0;
  uint64_t scrolls_ = 0;
  friend class AnsiInterpreter;
};

// Turns the door's ANSI-BBS byte stream into changes of the model. Every byte that is not a
// control it interprets is a glyph.
class AnsiInterpreter {
 public:
  explicit AnsiInterpreter(ScreenModel& model) : model_(model) {}
  void Write(std::string_view bytes);

 private:
  void Byte(uint8_t b);
  void Dispatch(uint8_t final);
  ScreenModel& model_;
  enum class State { Ground, Escape, Csi } state_ = State::Ground;
  std::vector<int> params_;
  int savedRow_ = 1, savedCol_ = 1;
};

// Shows the model on a terminal.
class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual void Draw(const ScreenModel& model) = 0;
  virtual void Bell() {}
  // Give the terminal back (shell) and take it again.
  virtual void Suspend() {}
  virtual void Resume() {}
};

// Local keyboard: PC key codes, the character code or the scan code x 256.
class KeySource : public WaitSource {
 public:
  virtual uint16_t ReadKey() = 0;  // 0 when no key is waiting; never waits
};

// One key as the sysop's terminal reported it: a character, or (function) a curses key code
// such as KEY_UP. Keys the terminal description does not know arrive as their bytes.
struct TerminalKey {
  bool function = false;
  int32_t value = 0;
};
struct DecodedKey {
  uint16_t code = 0;  // 0: a key with no PC code (ignored)
  size_t used = 0;    // keys taken from the front; at least 1 unless there were none
};
// Turns the front of the waiting terminal keys into one PC key code: ESC and a letter is that
// Alt key, escape sequences the curses layer left undecoded are decoded here.
DecodedKey DecodeTerminalKey(std::span<const TerminalKey> keys);

// Key codes of the extended keys (scan code x 256).
namespace keys {
inline constexpr uint16_t kUp = 0x4800, kDown = 0x5000, kLeft = 0x4B00, kRight = 0x4D00;
inline constexpr uint16_t kPgUp = 0x4900, kPgDn = 0x5100, kHome = 0x4700, kEnd = 0x4F00;
inline constexpr uint16_t kIns = 0x5200, kDel = 0x5300;
inline constexpr uint16_t kF1 = 0x3B00, kF2 = 0x3C00, kF3 = 0x3D00, kF4 = 0x3E00;
inline constexpr uint16_t kF5 = 0x3F00, kF6 = 0x4000, kF7 = 0x4100, kF8 = 0x4200;
inline constexpr uint16_t kF9 = 0x4300, kF10 = 0x4400;
inline constexpr uint16_t kAltX = 0x2D00, kAltN = 0x3100;
}  // namespace keys

class ConsoleServer;

class LocalConsole : public WaitSource {
 public:
  // Either part may be null: no terminal to draw on, no keys to read.
  LocalConsole(std::unique_ptr<Renderer> renderer, std::unique_ptr<KeySource> keys);
  ~LocalConsole() override;

  // Bytes through the ANSI interpreter.
  void Write(std::string_view bytes);
  void Locate(int row, int col) { model_.Locate(row, col); }
  void SetWindow(int top, int bottom) { model_.SetWindow(top, bottom); }
  void SetColor(int fore, int back);  // fore 16-31 blinks
  void ShowCursor(bool on) { model_.ShowCursor(on); }
  void ClearWindow() { model_.ClearWindow(); }
  void Bell();

  ScreenModel& Model() { return model_; }
  const ScreenModel& Model() const { return model_; }

  uint16_t ReadKey();  // 0 when none
  bool KeyReady();
  void FlushKeys();

  // Draw now (also done before every wait).
  void Present();
  void Suspend();
  void Resume();
  bool HasTerminal() const { return renderer_ != nullptr; }

  // A node without a terminal of its own offers the console to sysop consoles instead: they
  // see the model and their keys are the local keyboard.
  void OfferToConsoles(std::unique_ptr<ConsoleServer> server);
  bool OffersToConsoles() const { return server_ != nullptr; }
  // The sysop's command shell: on this terminal, or in the terminal of the console whose key
  // was read last. Returns false when there is nowhere to run it. watchFd (the caller's line,
  // or -1) ends the wait for a console's shell when the line hangs up.
  bool RunShell(int watchFd);
  // The run is over: consoles get the closing screen and the exit status, and the socket goes.
  void CallEnded(int exitCode);

  bool InputReady() override { return KeyReady(); }
  int PollFd() const override;
  std::optional<int64_t> NextEventMs() const override;
  void BeforeWait() override { Present(); }

 private:
  ScreenModel model_;
  AnsiInterpreter interpreter_{model_};
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<KeySource> keys_;
  std::unique_ptr<ConsoleServer> server_;
  uint16_t pendingKey_ = 0;
  uint64_t drawn_ = ~0ull;
};

// The console on the sysop's terminal (ncursesw): renderer and keyboard. Returns null parts when
// the terminal cannot be used. The terminal is restored when they are destroyed, and on
// fatal signals.
struct TerminalConsoleParts {
  std::unique_ptr<Renderer> renderer;
  std::unique_ptr<KeySource> keys;
};
TerminalConsoleParts MakeTerminalConsole();

// CP437 byte to the Unicode character it shows (one table for the renderer and for callers
// on UTF-8 terminals).
char32_t Cp437ToUnicode(uint8_t b);
// The byte that shows c, or -1 when code page 437 has none.
int UnicodeToCp437(char32_t c);
void AppendUtf8(std::string& out, char32_t c);
// The bytes a caller's terminal obeys rather than shows: BEL, BS, TAB, LF, FF, CR and ESC.
// Every other byte the door sends is a glyph.
bool IsLineControl(uint8_t b);

// ---------------------------------------------------------------------------------------------
// DOS paths

class DosPaths {
 public:
  // "C:" -> "/srv/bbs". A drive without a map is dropped.
  void MapDrive(char letter, std::string directory);
  // A DOS or Linux path to the Linux path to open: "\" becomes "/", drive letters mapped, and
  // each component that does not exist as given is matched without regard to case. Components
  // that match nothing keep the name as given (so a new file gets it).
  std::string Resolve(std::string_view path) const;

 private:
  std::map<char, std::string> drives_;
};

// ---------------------------------------------------------------------------------------------
// Operating system

std::string GetEnv(const std::string& name);  // "" when unset
void KernelVersion(int& major, int& minor);   // of the running kernel
bool FileExists(const std::string& path);     // after Resolve
bool CanRead(const std::string& path);        // open for reading and close
// Replaces the file whole: writes a temporary file beside it and renames it over the old one.
// A symbolic link stays a link: the file it ends at is the one replaced. When no file can be
// made in that folder but the file itself is writable, it is written over in place. Returns
// false when anything fails (the old file stays as it was unless it was written in place).
bool WriteFileAtomic(const std::string& path, std::string_view contents);
// The lines of a DOS text file, at most maxLines: a line ends at CR, CR LF or a lone LF (files
// written on Linux), and a DOS end-of-file mark (^Z) ends the text.
std::vector<std::string> SplitDosLines(std::string_view text, size_t maxLines = SIZE_MAX);
// Reads a whole file; nullopt when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// SIGHUP: installed once; the flag stays set after a hang-up and the descriptor becomes readable
// so that a wait wakes at once. SIGPIPE is ignored.
void InstallSignalHandlers();
bool HangupReceived();
int HangupFd();
void ClearHangupForTests();

// Runs the sysop's shell ($SHELL, else /bin/sh) on the terminal and waits for it.
int RunCommandShell();

// ---------------------------------------------------------------------------------------------
// Sysop consoles over a Unix-domain socket (grhunt --attach)
//
// One socket per node in the door directory. A frame is a kind byte, a 16-bit little-endian
// payload length and the payload. The door greets every connection with Info; a console that
// sends Attach gets the whole screen (one Screen frame), then Screen frames with the cells that
// changed, and sends Keys (PC key codes, 16 bits each) back. RunShell asks the console to run
// the sysop's shell in its own terminal; it answers ShellDone. Ended carries the door's exit
// status when the call is over.

namespace console_link {

enum class Kind : uint8_t {
  // door to console
  Info = 1,      // u16 node, i16 minutes left, u8 length, the caller's name (CP437)
  Screen = 2,    // u8 cursor row, u8 cursor col, u8 cursor shown, then runs: u16 first cell
                 // (row-major from 0), u16 count, count x (character, attribute)
  Bell = 3,      // empty
  RunShell = 4,  // empty
  Ended = 5,     // i16 exit status
  Refused = 6,   // the reason, as text
  // console to door
  Attach = 0x41,     // u8 protocol version
  Keys = 0x42,       // 1 to kMaxKeysPerFrame key codes
  ShellDone = 0x43,  // empty
};

inline constexpr uint8_t kVersion = 1;
inline constexpr size_t kHeaderSize = 3;
inline constexpr size_t kMaxPayload = 8192;
inline constexpr size_t kMaxKeysPerFrame = 64;

std::string Frame(Kind kind, std::string_view payload);

// Cuts a byte stream into frames. A length above kMaxPayload breaks the stream for good.
class FrameReader {
 public:
  enum class Result { Frame, NeedMore, Bad };
  void Feed(std::string_view bytes) { buffer_.append(bytes); }
  Result Next(Kind& kind, std::string& payload);
  size_t Buffered() const { return buffer_.size() - used_; }

 private:
  std::string buffer_;
  size_t used_ = 0;
  bool bad_ = false;
};

// True for the codes the local keyboard can give: a character (1-255) or one of the extended
// keys it knows. A console may send nothing else.
bool IsKeyboardCode(uint16_t code);

// What the door reads from one console: the frames decoded and checked. Once a frame breaks
// the rules (unknown kind, wrong length, a key no keyboard gives, keys before Attach) the
// console is to be dropped, and nothing more comes out.
class ConsoleReader {
 public:
  struct Event {
    enum class What { Attach, Key, ShellDone } what;
    uint16_t key = 0;
  };
  // Appends what the console sent and the events it makes; false once the console broke a rule.
  bool Feed(std::string_view bytes, std::vector<Event>& events);
  bool Attached() const { return attached_; }

 private:
  FrameReader frames_;
  bool attached_ = false;
  bool bad_ = false;
};

struct NodeInfo {
  int node = 0;
  int minutesLeft = 0;
  std::string name;
};
std::string EncodeInfo(const NodeInfo& info);
bool DecodeInfo(std::string_view payload, NodeInfo& info);

// Screen frames for the cells of now that differ from before (all of them when before is
// null), cursor included; each frame within kMaxPayload.
std::vector<std::string> EncodeScreen(const std::array<Cell, kScreenRows * kScreenCols>* before,
                                      const std::array<Cell, kScreenRows * kScreenCols>& now,
                                      int row, int col, bool cursorShown);
// Applies a Screen payload to a model; false when it is malformed (the model may then hold
// part of it).
bool ApplyScreen(std::string_view payload, ScreenModel& model);

}  // namespace console_link

// The door's side: the listening socket and every console attached to it, all behind one
// descriptor for the wait.
class ConsoleServer {
 public:
  virtual ~ConsoleServer() = default;
  virtual int PollFd() const = 0;
  // Accepts, reads and writes what is waiting, then sends what changed on the screen.
  virtual void Publish(const ScreenModel& model) = 0;
  virtual void Bell() = 0;
  virtual uint16_t ReadKey() = 0;  // 0 when no console key is waiting
  virtual bool KeyReady() = 0;
  virtual void FlushKeys() = 0;
  // Whether the console whose key was read last is still there to run a shell.
  virtual bool ShellPossible() const = 0;
  virtual void RunShell(int watchFd) = 0;
  virtual void End(const ScreenModel& model, int exitCode) = 0;
  virtual size_t Attached() const = 0;
};

// The socket's name in the door directory: shortName, the node number and ".SCK".
std::string ConsoleSocketName(std::string_view shortName, int node);

// Listens on path (a socket made with mode 0600; a stale one left by a killed door is
// replaced). Null, with the reason in error, when the node cannot be offered: another live
// door holds it, or something that is not a socket has its name. The socket is removed when
// the server goes, at exit and on fatal signals. info gives what Info frames say.
std::unique_ptr<ConsoleServer> MakeConsoleServer(const std::string& path,
                                                 std::function<console_link::NodeInfo()> info,
                                                 std::string& error);

}  // namespace grhunt
