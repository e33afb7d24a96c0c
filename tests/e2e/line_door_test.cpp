// The real door on each kind of line: the ANSI probe answered, a key read, and the caller's
// hang-up ending the run at once with the drop file written back (DOOR32.SYS: left as it was).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/fake/fake.h"
#include "tests/support/e2e_door.h"
#include "tests/support/patience.h"
#include "tests/support/serial_wire.h"

namespace grhunt::e2e {
namespace {

class LineEndToEnd : public ::testing::Test {
 protected:
  DoorProcess::Setup Door(std::vector<std::string> args) {
    args.insert(args.begin(), "--console=none");
    return {GRHUNT_BINARY, args};
  }

  // The caller answers the ANSI probe, sees the title picture and leaves it with a key.
  void PlayToTheMenu(Caller& caller, DoorProcess& door) {
    ASSERT_TRUE(e2e::ReachMenu(caller)) << "\nstderr: " << door.ErrorOutput();
    ASSERT_FALSE(door.WaitExit(0)) << "the door ended by itself";
  }

  // Called right after the hang-up. A door that missed it would wait at the menu for its status
  // redraw or its inactivity limit; how fast it ends is measured in bench/door_hangup_exit.
  void ExpectRunEndedAndDropFileWrittenBack(DoorProcess& door) {
    int64_t start = e2e::NowMs();
    auto status = door.WaitExit(testing::kPatienceMs);
    ASSERT_TRUE(status) << "the door still runs 5 seconds after the hang-up";
    EXPECT_TRUE(WIFEXITED(*status)) << "status " << *status << "\nstderr: " << door.ErrorOutput();
    RecordProperty("hangup_to_exit_ms", std::to_string(e2e::NowMs() - start));
    // The door stores the last-call date back as MM-DD-YY.
    EXPECT_NE(dir.Read("DOOR.SYS").find("\r\n12-24-93\r\n"), std::string::npos)
        << "DOOR.SYS not written back:\n"
        << dir.Read("DOOR.SYS");
  }

  NodeDir dir;
};

TEST_F(LineEndToEnd, SerialDeviceOnAPty) {
  wiring::Pty pty;
  Caller caller(pty.master);
  DoorProcess door(dir, Door({"--port=" + pty.path, "DOOR.CFG"}));
  PlayToTheMenu(caller, door);
  pty.CloseMaster();  // the modem drops the line
  ExpectRunEndedAndDropFileWrittenBack(door);
}

// As a Linux BBS starts a native door: fds 0-2 one cooked pty, the door's controlling terminal;
// the hang-up comes as SIGHUP alone and the pty stays open.
TEST_F(LineEndToEnd, StandardInputOutputLikeALinuxBbs) {
  wiring::Pty pty;
  termios cooked{};
  ASSERT_EQ(tcgetattr(pty.slave, &cooked), 0);
  Caller caller(pty.master);
  DoorProcess::Setup setup = Door({"DOOR.CFG", "/FD"});  // /FD without --port: stdin/stdout
  setup.OnTerminal(pty.slave);
  DoorProcess door(dir, setup);
  PlayToTheMenu(caller, door);

  termios during{};
  ASSERT_EQ(tcgetattr(pty.slave, &during), 0);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u) << "the door works in raw mode";

  door.Signal(SIGHUP);
  ExpectRunEndedAndDropFileWrittenBack(door);
  termios after{};
  ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
  EXPECT_EQ(after.c_lflag, cooked.c_lflag) << "the BBS's terminal settings are back";
  EXPECT_EQ(after.c_iflag, cooked.c_iflag);
  EXPECT_EQ(after.c_oflag, cooked.c_oflag);
}

TEST_F(LineEndToEnd, InheritedTelnetSocket) {
  wiring::SocketPair tcp(true);
  Caller caller(tcp.peer, true);
  DoorProcess::Setup setup = Door({"--port=socket:" + std::to_string(tcp.line), "DOOR.CFG"});
  setup.inherit = {tcp.line};
  DoorProcess door(dir, setup);
  close(tcp.line);  // the door holds the only copy now, as after a BBS hands it over
  tcp.line = -1;
  PlayToTheMenu(caller, door);
  tcp.ClosePeer();  // the client disconnects
  ExpectRunEndedAndDropFileWrittenBack(door);
}

// DOOR32.SYS names the line itself; no --port is given.
class Door32EndToEnd : public LineEndToEnd {
 protected:
  // The node's configuration names door32.sys, written as the BBS would (lower case here, as
  // ENiGMA writes it); the start of the door's command line.
  std::vector<std::string> UseDoor32(const std::string& commType, const std::string& handle,
                                     const char* eol) {
    door32.clear();
    for (const std::string& line :
         {commType, handle, std::string("38400"), std::string("Test BBS"), std::string("1"),
          std::string("Test Caller"), std::string("tester"), std::string("30"), std::string("60"),
          std::string("1"), std::string("1")})
      door32 += line + eol;
    dir.Write("door32.sys", door32);
    dir.Write("DOOR32.CFG", "door32.sys\r\nTest BBS\r\nSy\r\nOp\r\n4\r\n");
    return {"--console=none", "DOOR32.CFG"};
  }

  void ExpectRunEndedAndDropFileUnchanged(DoorProcess& door) {
    auto status = door.WaitExit(1000);
    ASSERT_TRUE(status) << "the door still runs a second after the hang-up";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << "status " << *status << "\nstderr: " << door.ErrorOutput();
    EXPECT_EQ(dir.Read("door32.sys"), door32);
    EXPECT_EQ(dir.Read("GTPOST.ERR"), "");
  }

  std::string door32;
};

TEST_F(Door32EndToEnd, InheritedTelnetSocket) {
  wiring::SocketPair tcp(true);
  Caller caller(tcp.peer, true);
  DoorProcess::Setup setup = {GRHUNT_BINARY, UseDoor32("2", std::to_string(tcp.line), "\n")};
  setup.inherit = {tcp.line};
  DoorProcess door(dir, setup);
  close(tcp.line);
  tcp.line = -1;
  PlayToTheMenu(caller, door);
  tcp.ClosePeer();
  ExpectRunEndedAndDropFileUnchanged(door);
}

// ENiGMA runs the door on a pty and writes telnet with no handle: the caller is on stdin/stdout,
// and no sysop screen may be drawn there.
TEST_F(Door32EndToEnd, StandardInputOutputOnAPty) {
  wiring::Pty pty;
  Caller caller(pty.master);
  std::vector<std::string> args = UseDoor32("2", "-1", "\r\n");
  args.erase(args.begin());  // not even --console=none: the door must see that it is headless
  DoorProcess::Setup setup = {GRHUNT_BINARY, args};
  setup.OnTerminal(pty.slave);
  setup.env = {"TERM=xterm"};
  DoorProcess door(dir, setup);
  PlayToTheMenu(caller, door);
  EXPECT_EQ(caller.Seen().find("\x1b[?1049h"), std::string::npos) << "a sysop screen was drawn";
  door.Signal(SIGHUP);
  ExpectRunEndedAndDropFileUnchanged(door);
}

// A handle that is no socket ends the start as an unusable line: logged, nothing sent.
TEST_F(Door32EndToEnd, HandleThatIsNoSocketIsAnUnusableLine) {
  DoorProcess door(dir, {GRHUNT_BINARY, UseDoor32("2", "77", "\r\n")});
  auto status = door.WaitExit(testing::kPatienceMs);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  EXPECT_NE(dir.Read("GTPOST.ERR").find("ERROR #  68 "), std::string::npos)
      << dir.Read("GTPOST.ERR");
}

// A BBS that listens for its door and relays plain bytes (it speaks telnet to the caller itself).
TEST_F(LineEndToEnd, ConnectToARelay) {
  wiring::Listener relay;
  DoorProcess door(dir,
                   Door({"--port=connect:127.0.0.1:" + std::to_string(relay.port), "DOOR.CFG"}));
  int fd = relay.Accept(testing::kPatienceMs);
  ASSERT_GE(fd, 0) << "the door did not connect; stderr: " << door.ErrorOutput();
  Caller caller(fd);
  PlayToTheMenu(caller, door);
  EXPECT_EQ(caller.Seen().find('\xff'), std::string::npos) << "telnet bytes sent";
  close(relay.accepted);  // the relay ends the call
  relay.accepted = -1;
  ExpectRunEndedAndDropFileWrittenBack(door);
}

TEST_F(LineEndToEnd, ConnectionRefusedIsAnUnusableLine) {
  int port = 0;
  {
    wiring::Listener gone;
    port = gone.port;
  }
  DoorProcess door(dir, Door({"--port=connect:127.0.0.1:" + std::to_string(port), "DOOR.CFG"}));
  auto status = door.WaitExit(testing::kPatienceMs);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  EXPECT_NE(dir.Read("GTPOST.ERR").find("ERROR #  68 "), std::string::npos);
}

// A UTF-8 terminal that answers the start-up test, on the lean stream: the door finds it out and
// sends each glyph as UTF-8.
TEST_F(LineEndToEnd, AUtf8TerminalOnTheLeanStream) {
  wiring::Pty pty;
  Caller caller(pty.master);
  DoorProcess door(dir,
                   Door({"--port=" + pty.path, "--charset=auto", "--output=lean", "DOOR.CFG"}));
  fake::CallerTerminal terminal(fake::CallerTerminal::Kind::Utf8);
  size_t read = 0;
  auto screenShows = [&](const std::string& text, int timeoutMs) {
    for (int64_t end = e2e::NowMs() + timeoutMs; e2e::NowMs() < end;) {
      caller.Pump(100);
      if (std::string answers = terminal.Receive(std::string_view(caller.Seen()).substr(read));
          !answers.empty())
        caller.Send(answers);
      read = caller.Seen().size();
      for (int row = 1; row <= kScreenRows; ++row)
        if (terminal.Row(row).find(text) != std::string::npos) return true;
    }
    return false;
  };
  ASSERT_TRUE(screenShows(NodeDir::kTitleText, 10000))
      << "no title; seen: " << caller.Tail() << "\nstderr: " << door.ErrorOutput();
  caller.Send(" ");
  ASSERT_TRUE(screenShows("Welcome to", 5000)) << caller.Tail();
  // The menu's frame, sent as UTF-8, is the CP437 corner on the terminal.
  EXPECT_EQ(terminal.Screen().At(1, 2).ch, 0xDA);
  EXPECT_NE(caller.Seen().find("\xE2\x94\x8C"), std::string::npos);  // ┌
  pty.CloseMaster();
  ExpectRunEndedAndDropFileWrittenBack(door);
}

}  // namespace
}  // namespace grhunt::e2e
