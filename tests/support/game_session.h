// Whole runs of the door on the fake platform: a caller who answers what the door shows (a
// cue in the byte stream, then keys a moment later), a temporary directory holding DOOR.CFG,
// DOOR.SYS and the data files, and one Session running GameMain until the run ends.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "door/door_state.h"
#include "game/game.h"
#include "platform/fake/fake.h"
#include "session/session.h"
#include "tests/support/temp_dir.h"

namespace grhunt::testing {

// Types its keys each time the door has sent the next cue, so that a script does not depend
// on how long the door's waits take.
class AnsweringCaller : public fake::FakeLine {
 public:
  explicit AnsweringCaller(fake::FakeClock& clock) : FakeLine(clock), clock_(clock) {}

  // After the door has sent cue (following the previous cue), the caller types keys delayMs
  // later: after the flush that comes before the door's next key read.
  void On(std::string cue, std::string keys, int64_t delayMs = 200) {
    steps_.push_back(Step{std::move(cue), std::move(keys), delayMs});
  }
  // After cue, the line's next send fails with fault (a library's failure inside the run).
  void FailOn(std::string cue, std::exception_ptr fault) {
    steps_.push_back(Step{std::move(cue), {}, 0, std::move(fault)});
  }
  size_t StepsLeft() const { return steps_.size(); }

  void PortSendString(std::string_view bytes) override {
    FakeLine::PortSendString(bytes);
    if (steps_.empty()) return;
    unseen_.append(bytes);
    while (!steps_.empty()) {
      const Step& step = steps_.front();
      size_t at = unseen_.find(step.cue);
      if (at == std::string::npos) break;
      unseen_.erase(0, at + step.cue.size());
      std::exception_ptr fault = step.fault;
      Type(step.keys, clock_.NowMs() + step.delayMs);
      steps_.pop_front();
      if (fault) std::rethrow_exception(fault);
    }
  }

 private:
  struct Step {
    std::string cue, keys;
    int64_t delayMs;
    std::exception_ptr fault = nullptr;
  };
  fake::FakeClock& clock_;
  std::deque<Step> steps_;
  std::string unseen_;
};

// The bytes of a PrintAt in yellow on blue at (column, row): how the panel's figures go out.
inline std::string PanelFigure(int col, int row, const std::string& text) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "f\x1b[1;33;44m" + text +
         "\x1b[0m";
}

inline std::string ReadSourceFile(const std::string& relative) {
  std::ifstream in(std::string(GRHUNT_SOURCE_DIR) + "/" + relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::string> SplitAtLf(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

class GameSessionTest : public ::testing::Test {
 protected:
  // The caller of the sample DOOR.SYS (Jane Doe, 45 minutes, colour, remote at 38400); line
  // numbers from 1 replace its lines.
  void WriteDoorSys(std::vector<std::pair<int, std::string>> changes = {}) {
    std::vector<std::string> lines = SplitAtLf(doorSys_);
    for (auto& [number, text] : changes) lines[static_cast<size_t>(number - 1)] = text;
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    dir.Write("DOOR.SYS", out);
  }
  void WriteConfig(const std::string& crateLine = "4") {
    dir.Write("DOOR.CFG", "DOOR.SYS\r\nTest BBS\r\nSam\r\nSysop\r\n\r\n\r\n" + crateLine + "\r\n");
  }
  void WriteDataFiles() {
    dir.Write("GRHUNT11.DAT", title);
    dir.Write("INSTRUCT.DAT", ReadSourceFile("data/INSTRUCT.DAT"));
  }

  // Runs the door to its end; the exit code.
  int Run() {
    s.door.CommandLine = "DOOR.CFG";
    line.AnswerAnsiProbe(answerProbe);
    try {
      GameMain(s);
    } catch (const ProgramEnd& end) {
      return end.exitCode;
    }
  }
  const std::string& Sent() const { return line.Sent(); }
  bool SentHas(std::string_view bytes) const { return Sent().find(bytes) != std::string::npos; }
  int SentCount(std::string_view bytes) const {
    int n = 0;
    for (size_t at = Sent().find(bytes); at != std::string::npos; at = Sent().find(bytes, at + 1))
      ++n;
    return n;
  }

  TempDir dir{"grhunt-game", TempDir::Cwd::Enter};
  std::string title = ReadSourceFile("data/GRHUNT11.DAT");
  bool answerProbe = true;
  fake::FakePlatform p;
  AnsweringCaller line{p.clock};
  Session s{p.clock, p.console, line};

 private:
  std::string doorSys_ = [] {
    std::ifstream in(std::string(GRHUNT_SAMPLES_DIR) + "/linux-bbs-doorsys/DOOR.SYS",
                     std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
};

}  // namespace grhunt::testing
