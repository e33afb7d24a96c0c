// A door on the fake platform: a remote ANSI caller with an hour left, files in a temporary
// directory that is the current directory (GTPOST.ERR lands there).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "door/door.h"
#include "door/door_state.h"
#include "platform/fake/fake.h"
#include "session/caller_record.h"
#include "session/run_settings.h"
#include "session/session.h"
#include "tests/support/temp_dir.h"

namespace grhunt::door_test {

// The fake caller, also telling each send apart and letting a test look in on every pass of a
// waiting InputLine (it polls the carrier once a pass).
class TestLine : public fake::FakeLine {
 public:
  using FakeLine::FakeLine;
  std::vector<size_t> sends;
  std::function<void()> onCarrierPoll;

  void PortSendString(std::string_view bytes) override {
    sends.push_back(bytes.size());
    FakeLine::PortSendString(bytes);
  }
  bool PortCarrierLost() override {
    if (onCarrierPoll) onCarrierPoll();
    return FakeLine::PortCarrierLost();
  }
  // The next so many readiness checks answer no: a byte that arrives just after the door asked.
  int hideReady = 0;
  bool PortReceiveReady() override {
    if (hideReady > 0) {
      --hideReady;
      return false;
    }
    return FakeLine::PortReceiveReady();
  }
};

inline void WriteFile(const std::string& name, std::string_view contents) {
  std::ofstream(name, std::ios::binary) << contents;
}

inline std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

inline int64_t Sec(double seconds) {
  return static_cast<int64_t>(seconds * 1000);
}

class DoorTest : public ::testing::Test {
 protected:
  explicit DoorTest(LocalTime start = {1995, 1, 15, 12, 0, 0, 0})
      : p(start), line(p.clock), s(p.clock, p.console, line) {}

  void SetUp() override {
    dir_.emplace("door_test", testing::TempDir::Cwd::Enter);

    CallerRecord& c = s.caller;
    c.UserName = "JANE CALLER";
    c.ConnectSpeed = "2400";
    c.ComPort = 1;
    c.BbsName = "Test BBS";
    c.LocalDisplay = c.AnsiEnabled = c.ColorEnabled = true;
    c.MinutesLeftAtStart = c.MinutesLeft = 60;
    c.DropFileKind = DropFormat::GtuserBbs;  // written back as nothing: the exit stays quiet
    s.settings.DoorTitle = "Gearhunt";
    s.settings.DoorVersion = "v1.1";
    s.settings.InactivitySeconds = 180;
    s.display.DoorStartMinute = MinuteOfDay(s);
    s.door.CommandLine = "DOOR.CFG";
    s.onCarrierEvent = [this] { CarrierLost(s); };
    s.door.CarrierTrap = true;
  }

  void TearDown() override { dir_.reset(); }

  // Runs f; the exit code when the run ended inside it, -1 when it returned.
  int Ends(const std::function<void()>& f) {
    try {
      f();
    } catch (const ProgramEnd& end) {
      return end.exitCode;
    }
    return -1;
  }

  // A one-key read as the game makes it.
  void ReadKey(int32_t waitLimit) {
    InputLine(s, {.maxLen = 1, .waitLimit = waitLimit, .autoReturn = true, .promptFore = 11});
  }
  // A line read as the chat makes it, echo in 10 on 0.
  void ReadLine(int16_t maxLen = 0, bool autoReturn = false, bool echo = true) {
    InputLine(s, {.maxLen = maxLen,
                  .echoFore = 10,
                  .autoReturn = autoReturn,
                  .promptFore = 11,
                  .echo = echo});
  }

  const std::string& Sent() const { return line.Sent(); }
  const std::string& Text() const { return s.door.InputText; }
  bool SentHas(std::string_view text) const { return Sent().find(text) != std::string::npos; }
  // What the caller reads: the stream without its ESC [ sequences.
  std::string SentText() const {
    std::string out;
    const std::string& all = Sent();
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i] == '\x1b' && i + 1 < all.size() && all[i + 1] == '[') {
        i += 2;
        while (i < all.size() && !(all[i] >= 0x40 && all[i] <= 0x7E)) ++i;
        continue;
      }
      out += all[i];
    }
    return out;
  }
  int64_t Now() { return p.clock.NowMs(); }

  fake::FakePlatform p;
  TestLine line;
  Session s;

 private:
  std::optional<testing::TempDir> dir_;
};

}  // namespace grhunt::door_test
