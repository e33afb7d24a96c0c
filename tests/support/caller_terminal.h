// The caller's terminal in tests: reads what the door sends as a CP437 ANSI-BBS terminal, as a
// UTF-8 terminal (PuTTY, xterm) or as a UTF-8 terminal behind a BBS that converts the door's
// CP437 to UTF-8 itself; keeps its screen and answers cursor-position requests from it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/fake/fake.h"
#include "session/session.h"

namespace grhunt::testing {

class CallerTerminal {
 public:
  enum class Kind { Cp437, Utf8, Utf8BehindConvertingBbs };
  explicit CallerTerminal(Kind kind) : kind_(kind) {}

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
  AnsiInterpreter interpreter_{screen_};
  std::string request_;  // the part of ESC [ 6 n seen so far
  char32_t partial_ = 0;
  int more_ = 0;
};

// The cells of two screens that look different, as "row,col: a vs b" lines; cells the door never
// wrote (CallerOutput::kUnwritten) count as the blank a terminal starts with.
std::string ScreenDifferences(const ScreenModel& a, const ScreenModel& b);

// A scripted caller (cues and keys) whose terminal reads everything sent, answers the probe
// from its own cursor and keeps a copy of its screen each time the door reads a key.
class TerminalCaller : public fake::FakeLine {
 public:
  TerminalCaller(fake::FakeClock& clock, CallerTerminal::Kind kind)
      : FakeLine(clock), terminal(kind), clock_(clock) {}

  // After the caller's screen shows cue (anywhere, after the previous step), keys are typed
  // delayMs later.
  void On(std::string cue, std::string keys, int64_t delayMs = 200) {
    steps_.push_back(Step{std::move(cue), std::move(keys), delayMs});
  }
  size_t StepsLeft() const { return steps_.size() - next_; }

  void PortSendString(std::string_view bytes) override;
  uint8_t PortReadByte() override;

  CallerTerminal terminal;
  std::vector<ScreenModel> screensAtKeys;

 private:
  struct Step {
    std::string cue, keys;
    int64_t delayMs;
  };
  bool ScreenShows(const std::string& text) const;
  fake::FakeClock& clock_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  bool waiting_ = false;  // keys of the last step not yet read
  bool inBatch_ = false;
};

}  // namespace grhunt::testing
