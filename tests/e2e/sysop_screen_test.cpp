// The sysop's own terminal at the end of a run: the door's last words (the farewell, "Carrier
// lost ...", the ANSI refusal) are drawn, and stay readable once the terminal is given back.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "tests/support/e2e_door.h"
#include "tests/support/patience.h"
#include "tests/support/serial_wire.h"

namespace grhunt::e2e {
namespace {

// A pty of 25 by 80 as the sysop's terminal, everything it is sent kept.
class SysopTerminal {
 public:
  SysopTerminal() {
    winsize size{25, 80, 0, 0};
    ioctl(pty_.slave, TIOCSWINSZ, &size);
    reader_ = std::thread([this] {
      while (!stop_) {
        std::string got = wiring::ReadQuiet(pty_.master, 20);
        std::lock_guard<std::mutex> lock(mutex_);
        seen_ += got;
      }
    });
  }
  ~SysopTerminal() {
    stop_ = true;
    reader_.join();
  }
  int Slave() const { return pty_.slave; }
  void Press(std::string_view keys) { wiring::WriteAll(pty_.master, keys); }
  // What reached the terminal after it was last given back (curses left the alternate screen).
  std::string AfterRestore() {
    std::string all = Seen();
    size_t at = all.rfind("\x1b[?1049l");
    return at == std::string::npos ? std::string() : all.substr(at);
  }
  std::string Seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  wiring::Pty pty_;
  std::mutex mutex_;
  std::string seen_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

// A call on a pty with the sysop's screen on his own terminal (DOOR.SYS line 6 says it is on).
struct SysopScreenCall {
  explicit SysopScreenCall(int minutesLeft) {
    dir.ShowTheCallerLocally(minutesLeft);
    DoorProcess::Setup setup{GRHUNT_BINARY, {"--console=tty", "--port=" + line.path, "DOOR.CFG"}};
    setup.OnTerminal(sysop.Slave());
    setup.env = {"TERM=xterm", "LANG=C.UTF-8"};
    door.emplace(dir, setup);
  }
  NodeDir dir;
  SysopTerminal sysop;
  wiring::Pty line;
  Caller caller{line.master};
  std::optional<DoorProcess> door;
};

enum class Ending { Quit, HangUp, NoAnsi };

struct EndingCase {
  const char* name;
  Ending ending;
  const char* lastWords;
};

class SysopScreenEnd : public ::testing::TestWithParam<EndingCase> {};

TEST_P(SysopScreenEnd, LastWordsStayOnTheSysopsTerminal) {
  SysopScreenCall call(60);
  auto& [dir, sysop, line, caller, door] = call;

  ASSERT_TRUE(caller.WaitFor("\x1b[6n", testing::kPatienceMs)) << caller.Tail();
  if (GetParam().ending == Ending::NoAnsi) {
    // A terminal that never answers the probe.
  } else {
    caller.Send("\x1b[24;80R");
    ASSERT_TRUE(caller.WaitFor(NodeDir::kTitleText, testing::kPatienceMs)) << caller.Tail();
    caller.Send(" ");
    ASSERT_TRUE(caller.WaitFor("Welcome to", testing::kPatienceMs)) << caller.Tail();
    if (GetParam().ending == Ending::HangUp) {
      line.CloseMaster();
    } else {
      caller.Send("q");
      ASSERT_TRUE(caller.WaitFor("Press", testing::kPatienceMs)) << caller.Tail();
      caller.Send("\r");
    }
  }
  auto status = door->WaitExit(testing::kPatienceMs);
  ASSERT_TRUE(status) << "the door did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  usleep(100 * 1000);  // the reader takes in the last bytes

  std::string after = sysop.AfterRestore();
  EXPECT_NE(after.find(GetParam().lastWords), std::string::npos)
      << "not on the sysop's terminal after the end:\n"
      << after << "\n--- everything:\n"
      << sysop.Seen().substr(sysop.Seen().size() > 3000 ? sysop.Seen().size() - 3000 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, SysopScreenEnd,
    ::testing::Values(EndingCase{"Farewell", Ending::Quit, "Thank you for using Gearhunt"},
                      EndingCase{"CarrierLost", Ending::HangUp, "Carrier lost ..."},
                      EndingCase{"AnsiRefusal", Ending::NoAnsi,
                                 "Gearhunt requires ANSI.SYS compatibility!"}),
    [](const auto& info) { return std::string(info.param.name); });

// The sysop takes five of the caller's six minutes while he plays (PgDn): the door ends the call
// for his time, and the game's score has gone to the top ten first.
TEST(SysopTakesTime, TheGameInPlayKeepsItsScore) {
  SysopScreenCall call(6);
  auto& [dir, sysop, line, caller, door] = call;

  ASSERT_TRUE(e2e::ReachMenu(caller));
  caller.Send("s");
  ASSERT_TRUE(caller.WaitFor("Ammo:", testing::kPatienceMs)) << caller.Tail();
  ASSERT_FALSE(dir.Read("GRHUNT.BUL").size()) << "no top ten before the game ends";
  // PgDn takes five minutes. Pressed once the level is drawn and the turn waits for its key
  // (a turn's start flushes keys typed ahead); pressed again should a slow machine still lose it.
  std::optional<int> status;
  for (int press = 0; press < 5 && !status; ++press) {
    while (caller.Pump(300) > 0) {
    }
    sysop.Press("\x1b[6~");
    status = door->WaitExit(4000);
  }
  ASSERT_TRUE(status) << "the door did not end; seen: " << caller.Tail();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  caller.Pump(200);
  const std::string& seen = caller.Seen();
  size_t timeOut = seen.find("Time is Out!");
  size_t expired = seen.find("Sorry, but your time has expired!");
  ASSERT_NE(timeOut, std::string::npos) << caller.Tail();
  ASSERT_NE(expired, std::string::npos) << caller.Tail();
  EXPECT_LT(timeOut, expired);
  EXPECT_NE(seen.find("Thank you for using"), std::string::npos) << caller.Tail();
  // The game's score was handed in: the top ten was written.
  EXPECT_NE(dir.Read("GRHUNT.BUL").find("GRHUNT.BLT"), std::string::npos);
  EXPECT_NE(dir.Read("GRHUNT.BLT").find("Gearhunt Top Ten Scores"), std::string::npos);
  EXPECT_NE(dir.Read("DOOR.SYS").find("\r\n12-24-93\r\n"), std::string::npos) << "written back";
}

}  // namespace
}  // namespace grhunt::e2e
