// The sysop's local console: the screen model, a renderer showing it on the sysop's terminal
// and a keyboard giving PC key codes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/screen_model.h"

namespace grhunt {

// Shows the model on a terminal.
class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual void Draw(const ScreenModel& model) = 0;
  virtual void Bell() {}
  // Give the terminal back (shell) and take it again.
  virtual void Suspend() {}
  virtual void Resume() {}
  // Whether the terminal is still there to draw on (not hung up, not given up).
  virtual bool Usable() const { return true; }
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
inline constexpr uint16_t kCentre = 0x4C00;  // the keypad's 5 with NumLock off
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

  // Every node offers the console to sysop consoles too: they see the model and their keys
  // are the local keyboard, beside this terminal's (when there is one).
  void OfferToConsoles(std::unique_ptr<ConsoleServer> server);
  bool OffersToConsoles() const { return server_ != nullptr; }
  // The sysop's command shell: in the terminal of the console whose key was read last, else on
  // this terminal. Returns false when there is nowhere to run it. watchFd (the caller's line,
  // or -1) ends the wait for a console's shell when the line hangs up.
  bool RunShell(int watchFd);
  // When the key read last came from a console: once that console has gone and no other is
  // attached, key is read next as if typed (a chat it opened must not outlive it). 0 forgets.
  void KeyWhenConsoleLeaves(uint16_t key);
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
  uint16_t NextKey(bool& fromServer);

  uint16_t pendingKey_ = 0;
  bool pendingFromServer_ = false;
  bool lastFromServer_ = false;
  uint64_t drawn_ = ~0ull;
  // The wait's one descriptor when both this terminal and consoles give keys.
  mutable int bothFd_ = -1;
  mutable int bothKeyFd_ = -1;
};

// The console on the sysop's terminal (ncursesw): renderer and keyboard. Returns null parts when
// the terminal cannot be used. The terminal is restored when they are destroyed, and on
// fatal signals. A terminal that takes no output for some seconds is given up for good: the
// parts then draw nothing and give no keys (the key source's PollFd is -1), error output on
// the same terminal goes to /dev/null, and a line saying so is appended to stallLog (a file
// in the current directory, names matched without regard to case; none when empty).
struct TerminalConsoleParts {
  std::unique_ptr<Renderer> renderer;
  std::unique_ptr<KeySource> keys;
};
TerminalConsoleParts MakeTerminalConsole(const std::string& stallLog = {});

// CP437 byte to the Unicode character it shows (one table for the renderer and for callers
// on UTF-8 terminals).
char32_t Cp437ToUnicode(uint8_t b);
// The byte that shows c, or -1 when code page 437 has none.
int UnicodeToCp437(char32_t c);
void AppendUtf8(std::string& out, char32_t c);
// The bytes a caller's terminal obeys rather than shows: BEL, BS, TAB, LF, FF, CR and ESC.
// Every other byte the door sends is a glyph.
bool IsLineControl(uint8_t b);

}  // namespace grhunt
