// The fake platform for tests: a virtual clock that jumps to the next deadline or scripted
// event, a caller line fed by scripted bytes that captures everything sent, and a local keyboard
// fed by scripted keys. Nothing here sleeps.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>

#include "platform/platform.h"

namespace grhunt::fake {

// Thrown when a wait could only end by waiting for ever: a test script ran out. Not a
// std::exception, so the door's own error trap never takes it for a failure of the run.
struct WaitedForever {
  const char* what() const { return "fake platform: wait with no deadline and no input left"; }
};

class FakeClock : public Clock {
 public:
  // Starts at the given wall time; virtual milliseconds count from 0.
  explicit FakeClock(LocalTime start = {1995, 1, 15, 12, 0, 0, 0});
  int64_t NowMs() override { return nowMs_; }
  LocalTime Local() override;
  void WaitUntil(int64_t deadlineMs, std::initializer_list<WaitSource*> sources) override;

  void Advance(int64_t ms) { nowMs_ += ms; }
  void SetWall(LocalTime t);  // jumps the wall clock, keeps NowMs
  int64_t WaitCount() const { return waits_; }

 private:
  int64_t nowMs_ = 0;
  int64_t wallBase_ = 0;  // seconds, UTC-based epoch for the start
  int64_t waits_ = 0;
};

// Scripted caller. Bytes become readable at their virtual time; a hang-up drops the carrier at
// its time.
class FakeLine : public CallerLine {
 public:
  explicit FakeLine(FakeClock& clock) : clock_(clock) {}

  // Script
  void Type(std::string_view bytes, int64_t atMs = -1);     // -1: now / after the last
  void TypeAfter(std::string_view bytes, int64_t delayMs);  // relative to the last scripted
  void HangUpAt(int64_t atMs);
  void AnswerAnsiProbe(bool on) { answerProbe_ = on; }  // answers ESC[6n with ESC[24;80R

  // Capture
  const std::string& Sent() const { return sent_; }
  std::string TakeSent();
  bool IsOpen() const { return open_; }
  int OpenCount() const { return opens_; }
  int CloseCount() const { return closes_; }
  bool Dtr() const { return dtr_; }
  int16_t OpenResult = 0x1954;  // what PortOpen reports in irqOrResult with FOSSIL

  void PortOpen(int16_t port, int16_t& irqOrResult, const LineSettings& settings,
                bool useFossil) override;
  void PortClose() override;
  void PortFlushInput() override;
  bool PortReceiveReady() override;
  uint8_t PortReadByte() override;
  void PortSendString(std::string_view bytes) override;
  bool PortCarrierLost() override;
  void PortSetDtr(bool on) override { dtr_ = on; }
  std::optional<int64_t> NextEventMs() const override;

 private:
  struct Pending {
    int64_t atMs;
    std::string bytes;
  };
  bool CarrierGone() const { return hangupAt_ >= 0 && clock_.NowMs() >= hangupAt_; }
  FakeClock& clock_;
  std::deque<Pending> script_;
  int64_t lastAt_ = 0;
  int64_t hangupAt_ = -1;
  std::string sent_;
  bool open_ = false, dtr_ = false, answerProbe_ = false;
  int opens_ = 0, closes_ = 0;
};

// Scripted local keyboard.
class FakeKeys : public KeySource {
 public:
  explicit FakeKeys(FakeClock& clock) : clock_(clock) {}
  void Press(uint16_t code, int64_t atMs = -1);
  void PressText(std::string_view text, int64_t atMs = -1);
  uint16_t ReadKey() override;
  bool InputReady() override;
  std::optional<int64_t> NextEventMs() const override;

 private:
  struct Pending {
    int64_t atMs;
    uint16_t code;
  };
  FakeClock& clock_;
  std::deque<Pending> script_;
  int64_t lastAt_ = 0;
};

// The caller's terminal: reads what the door sends as a CP437 ANSI-BBS terminal, as a UTF-8
// terminal (PuTTY, xterm) or as a UTF-8 terminal behind a BBS that converts the door's CP437 to
// UTF-8 itself; keeps its screen and answers cursor-position requests from it. Either kind reads
// the sequences as an ANSI-BBS terminal does or as a VT-style one (a clear leaves the cursor).
class CallerTerminal {
 public:
  enum class Kind { Cp437, Utf8, Utf8BehindConvertingBbs };
  explicit CallerTerminal(Kind kind, Dialect dialect = Dialect::AnsiBbs)
      : kind_(kind), interpreter_(screen_, dialect) {}

  // Bytes from the door; returns the answers to the cursor-position requests among them.
  std::string Receive(std::string_view bytes);
  const ScreenModel& Screen() const { return screen_; }
  std::string Row(int row) const;  // the characters of one row as CP437 bytes

 private:
  void Utf8Byte(uint8_t b, std::string& answers);
  void Character(char32_t c, std::string& answers);
  void Glyph(uint8_t b, std::string& answers);

  Kind kind_;
  ScreenModel screen_;
  AnsiInterpreter interpreter_;
  std::string request_;  // the part of ESC [ 6 n seen so far
  char32_t partial_ = 0;
  int more_ = 0;
};

// Everything a test session needs: the clock, the caller, the keyboard and a console with no
// terminal. The console owns the key source; keys() reaches it.
class FakePlatform {
  FakeKeys* keys_ = nullptr;  // owned by the console; set while the console is built

 public:
  explicit FakePlatform(LocalTime start = {1995, 1, 15, 12, 0, 0, 0});
  FakeClock clock;
  FakeLine line{clock};
  LocalConsole console;
  FakeKeys& keys() { return *keys_; }

  // The local screen as text, one row (1-25), trailing blanks kept.
  std::string ScreenRow(int row) const;
};

}  // namespace grhunt::fake
