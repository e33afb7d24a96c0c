// A scripted caller on a terminal of the fake platform, and how two caller screens differ.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/fake/fake.h"
#include "session/session.h"

namespace grhunt::testing {

using fake::CallerTerminal;

// The cells of two screens that look different, as "row,col: a vs b" lines; cells the door never
// wrote (CallerOutput::kUnwritten) count as the blank a terminal starts with.
std::string ScreenDifferences(const ScreenModel& a, const ScreenModel& b);

// A scripted caller (cues and keys) whose terminal reads everything sent, answers the probe
// from its own cursor and keeps a copy of its screen each time the door reads a key.
class TerminalCaller : public fake::FakeLine {
 public:
  TerminalCaller(fake::FakeClock& clock, CallerTerminal::Kind kind,
                 Dialect dialect = Dialect::AnsiBbs)
      : FakeLine(clock), terminal(kind, dialect), clock_(clock) {}

  // After the caller's screen shows cue (anywhere, after the previous step), keys are typed
  // delayMs later. An empty cue is met as soon as the door sends or waits for a key once the
  // previous step's keys were read (a screen that did not change sends nothing).
  void On(std::string cue, std::string keys, int64_t delayMs = 200) {
    steps_.push_back(Step{std::move(cue), std::move(keys), delayMs});
  }
  size_t StepsLeft() const { return steps_.size() - next_; }

  void PortSendString(std::string_view bytes) override;
  bool PortReceiveReady() override;
  uint8_t PortReadByte() override;

  CallerTerminal terminal;
  std::vector<ScreenModel> screensAtKeys;

 private:
  struct Step {
    std::string cue, keys;
    int64_t delayMs;
  };
  bool ScreenShows(const std::string& text) const;
  void TypeNextIf(bool cueMet);
  fake::FakeClock& clock_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  bool waiting_ = false;  // keys of the last step not yet read
  bool inBatch_ = false;
};

}  // namespace grhunt::testing
