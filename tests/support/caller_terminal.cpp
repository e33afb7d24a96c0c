/*
 * Plays a script of cues and keys against the door, and lists the cells in which two screens
 * differ. Bytes the door sends go through the terminal model, whose screen decides whether the
 * next cue is met; its keys are then typed after their delay. A step with keys holds the script
 * until they are read, and the first read of each batch keeps a copy of the screen.
 */
#include "tests/support/caller_terminal.h"

namespace grhunt::testing {

std::string ScreenDifferences(const ScreenModel& a, const ScreenModel& b) {
  auto known = [](const Cell& c) { return c == CallerOutput::kUnwritten ? Cell{} : c; };
  std::string out;
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenCols; ++c) {
      Cell x = known(a.At(r, c)), y = known(b.At(r, c));
      if (LooksSame(x, y)) continue;
      out += std::to_string(r) + "," + std::to_string(c) + ": " + std::to_string(x.ch) + "/" +
             std::to_string(x.attr) + " vs " + std::to_string(y.ch) + "/" + std::to_string(y.attr) +
             "\n";
      if (out.size() > 2000) return out + "...\n";
    }
  return out;
}

void TerminalCaller::PortSendString(std::string_view bytes) {
  FakeLine::PortSendString(bytes);
  if (std::string answers = terminal.Receive(bytes); !answers.empty())
    Type(answers, clock_.NowMs() + 30);
  TypeNextIf(next_ < steps_.size() && ScreenShows(steps_[next_].cue));
}

bool TerminalCaller::PortReceiveReady() {
  TypeNextIf(next_ < steps_.size() && steps_[next_].cue.empty());
  return FakeLine::PortReceiveReady();
}

void TerminalCaller::TypeNextIf(bool cueMet) {
  if (waiting_ || !cueMet) return;
  Type(steps_[next_].keys, clock_.NowMs() + steps_[next_].delayMs);
  // A step without keys leaves nothing to read, so it must not hold up the step after it.
  waiting_ = !steps_[next_].keys.empty();
  ++next_;
}

uint8_t TerminalCaller::PortReadByte() {
  const bool ready = PortReceiveReady();
  uint8_t b = FakeLine::PortReadByte();
  if (ready) {
    // Once per batch of typed bytes: a key and its sequence, or the probe's answers.
    if (!inBatch_) screensAtKeys.push_back(terminal.Screen());
    inBatch_ = PortReceiveReady();
    // Cleared after the readiness check above, so that check cannot type the next step into the
    // batch being read.
    if (!inBatch_) waiting_ = false;
  }
  return b;
}

bool TerminalCaller::ScreenShows(const std::string& text) const {
  for (int r = 1; r <= kScreenRows; ++r)
    if (terminal.Row(r).find(text) != std::string::npos) return true;
  return false;
}

}  // namespace grhunt::testing
