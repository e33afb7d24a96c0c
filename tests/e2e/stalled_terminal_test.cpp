// A door started on a terminal of its own that nobody reads (a BBS's pty, a stalled ssh session)
// never hangs on it: once the terminal takes no output it gives up its screen there, serves the
// caller to the end and writes his drop file back; a fatal signal ends it at once either way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "tests/support/e2e_door.h"
#include "tests/support/e2e_player.h"
#include "tests/support/patience.h"
#include "tests/support/serial_wire.h"

namespace grhunt::e2e {
namespace {

// The caller on an inherited telnet socket; the door's standard input, output and error and
// its controlling terminal one pty whose other end the test never reads.
class NodeOnAnUnreadTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.ShowTheCallerLocally();
    tcgetattr(local.slave, &before);
    door = StartOnItsOwnTerminal(dir, GRHUNT_BINARY, local.slave, tcp.line);
    ASSERT_TRUE(player.WaitForText("\x1b[6n", testing::kPatienceMs)) << player.Describe();
    player.Send("\x1b[24;80R");
    ASSERT_TRUE(player.WaitForText(NodeDir::kTitleText, testing::kPatienceMs)) << player.Describe();
    player.Send(" ");
    ASSERT_TRUE(player.WaitForView(View::Menu, testing::kPatienceMs)) << player.Describe();
  }

  // The instructions and back to the menu: two whole screens on the door's terminal.
  ::testing::AssertionResult ReadTheInstructions() {
    player.Send("I");
    if (!player.WaitForView(View::Instructions, testing::kPatienceMs))
      return ::testing::AssertionFailure() << "no instructions\n" << player.Describe();
    player.Send("\r");
    if (!player.WaitForView(View::Menu, testing::kPatienceMs))
      return ::testing::AssertionFailure() << "no menu after them\n" << player.Describe();
    return ::testing::AssertionSuccess();
  }

  bool TerminalGivenUp() const {
    return dir.Read("GTPOST.ERR").find("is given up") != std::string::npos;
  }

  // The line settings the door found on its terminal are there again.
  bool TerminalRestored() const {
    termios now{};
    tcgetattr(local.slave, &now);
    return now.c_lflag == before.c_lflag && now.c_iflag == before.c_iflag &&
           now.c_oflag == before.c_oflag;
  }

  NodeDir dir;
  wiring::Pty local;
  wiring::SocketPair tcp{true};
  Player player{tcp.peer, true, 1};
  std::unique_ptr<DoorProcess> door;
  termios before{};
};

// Screen after screen until the terminal is full and given up; the caller plays on and quits,
// and the run ends as any other: exit 0, his drop file written back.
TEST_F(NodeOnAnUnreadTerminal, GivesUpItsScreenThereAndEndsTheCallNormally) {
  int screens = 0;
  while (!TerminalGivenUp() && screens < 400) {
    ASSERT_TRUE(ReadTheInstructions()) << "after " << screens << " screens";
    screens += 2;
  }
  ASSERT_TRUE(TerminalGivenUp()) << screens << " screens drawn and the terminal still taken";
  ASSERT_TRUE(ReadTheInstructions()) << "the caller's screens go on";

  std::string before = dir.Read("DOOR.SYS");
  player.Send("Q");
  ASSERT_TRUE(player.WaitForView(View::PressEnter, testing::kPatienceMs)) << player.Describe();
  player.Send("\r");
  auto status = door->WaitExit(testing::kPatienceMs);
  ASSERT_TRUE(status) << "the door hangs on its terminal";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_NE(dir.Read("DOOR.SYS"), before) << "the drop file is written back";
  EXPECT_NE(dir.Read("DOOR.SYS").find("12-24-93"), std::string::npos) << dir.Read("DOOR.SYS");
  EXPECT_TRUE(TerminalRestored());
}

// A door blocked on the full terminal (before it gives the terminal up, or after) ends at once
// on SIGTERM, its terminal's line settings put back.
TEST_F(NodeOnAnUnreadTerminal, EndsOnSigtermWhileTheTerminalIsFull) {
  // Until a key goes unanswered for a moment: the door is writing to the full terminal.
  for (int screens = 0; screens < 400 && !TerminalGivenUp(); ++screens) {
    player.Send(screens % 2 ? "\r" : "I");
    if (!player.WaitForView(screens % 2 ? View::Menu : View::Instructions, 1000)) break;
  }
  door->Signal(SIGTERM);
  auto status = door->WaitExit(testing::kPatienceMs);
  ASSERT_TRUE(status) << "SIGTERM did not end the door";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
  EXPECT_TRUE(TerminalRestored());
}

}  // namespace
}  // namespace grhunt::e2e
