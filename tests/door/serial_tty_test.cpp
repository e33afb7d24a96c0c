// Terminal lines: raw mode while the door has the line, the BBS's settings back afterwards (also
// when the program dies), and the remote's XOFF holding the output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <cstdlib>
#include <thread>
#include <tuple>

#include "door/serial/lines.h"
#include "platform/platform.h"
#include "tests/support/serial_wire.h"

namespace grhunt {
namespace {

using wiring::Backend;
using wiring::OpenLine;
using wiring::ReadFor;
using wiring::ReadLine;
using wiring::ReadQuiet;
using wiring::Wire;
using wiring::WriteAll;

termios Settings(int fd) {
  termios t{};
  EXPECT_EQ(tcgetattr(fd, &t), 0);
  return t;
}

class TerminalLine : public ::testing::TestWithParam<Backend> {};

TEST_P(TerminalLine, RawWhileOpenAndTheBbsSettingsAfterClose) {
  Wire w = GetParam().make(serial::kSendStallMs);
  termios hangsUpOnClose = Settings(w.tty);
  hangsUpOnClose.c_cflag |= HUPCL;
  ASSERT_EQ(tcsetattr(w.tty, TCSANOW, &hangsUpOnClose), 0);
  const termios bbs = Settings(w.tty);
  ASSERT_TRUE(bbs.c_cflag & HUPCL);
  const int bbsFlags = fcntl(w.tty, F_GETFL);
  ASSERT_TRUE(bbs.c_lflag & ICANON) << "a fresh pty starts cooked";

  OpenLine(w);
  termios raw = Settings(w.tty);
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_cflag & HUPCL, 0u);
  EXPECT_EQ(cfgetospeed(&raw), cfgetospeed(&bbs));
  EXPECT_EQ(raw.c_cflag & CSIZE, bbs.c_cflag & CSIZE);

  // No translation: CR stays CR on the way in, LF stays LF on the way out.
  WriteAll(w.peer, "\r");
  EXPECT_EQ(ReadLine(*w.line, 1, 10000), "\r");
  w.line->PortSendString("a\nb");
  w.line->Flush();
  EXPECT_EQ(ReadFor(w.peer, 3, 10000), "a\nb");
  EXPECT_EQ(ReadQuiet(w.peer, 30), "") << "nothing echoed";

  w.line->PortClose();
  const bool opened = GetParam().name == "Device";
  if (!opened) {
    // The BBS's terminal stays raw through the idle reset's close and open, so the caller's
    // keys are not echoed meanwhile; it gets its settings back when the door lets go of it.
    EXPECT_EQ(Settings(w.tty).c_lflag & (ECHO | ICANON), 0u);
    w.line.reset();
  }
  termios after = Settings(w.tty);
  EXPECT_EQ(after.c_lflag, bbs.c_lflag);
  EXPECT_EQ(after.c_iflag, bbs.c_iflag);
  EXPECT_EQ(after.c_oflag, bbs.c_oflag);
  // A device we opened keeps HUPCL off, so that our closing it never hangs up the caller;
  // descriptors the BBS handed over get theirs back.
  EXPECT_EQ(after.c_cflag, opened ? bbs.c_cflag & ~HUPCL : bbs.c_cflag);
  EXPECT_EQ(fcntl(w.tty, F_GETFL), bbsFlags);
}

INSTANTIATE_TEST_SUITE_P(Lines, TerminalLine,
                         ::testing::Values(wiring::DeviceOnPty(), wiring::StdioOnPty()),
                         [](const auto& info) { return info.param.name; });

// The caller's terminal gets its settings back however the program ends.
TEST(StdioLineTest, SettingsComeBackWhenTheProgramDies) {
  struct Ending {
    const char* name;
    void (*end)();
  };
  const Ending endings[] = {
      {"abort", [] { abort(); }},
      {"SIGTERM", [] { raise(SIGTERM); }},
      {"exit", [] { exit(3); }},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.name);
    wiring::Pty pty;
    const termios bbs = Settings(pty.slave);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto line = serial::MakeStdioLine({.in = pty.slave, .out = pty.slave});
      int16_t result = 0;
      line->PortOpen(1, result, LineSettings{.handshake = 3}, false);
      termios t{};
      tcgetattr(pty.slave, &t);
      if (t.c_lflag & ICANON) _exit(99);  // raw mode was not set
      e.end();
      _exit(98);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) >= 98) << "child status " << status;
    termios after = Settings(pty.slave);
    EXPECT_EQ(after.c_lflag, bbs.c_lflag);
    EXPECT_EQ(after.c_iflag, bbs.c_iflag);
    EXPECT_EQ(after.c_oflag, bbs.c_oflag);
  }
}

// A door opens the sysop's terminal before the caller's line. A fatal signal then gives both
// back: putting one back must not take the other again.
TEST(StdioLineTest, BothTerminalsComeBackOnASignalWithTheSysopConsoleOpen) {
  if (access("/usr/share/terminfo/x/xterm-256color", R_OK) != 0 &&
      access("/lib/terminfo/x/xterm-256color", R_OK) != 0)
    GTEST_SKIP() << "no xterm-256color terminal description";
  wiring::Pty sysop, caller;
  const termios sysopBefore = Settings(sysop.slave), callerBefore = Settings(caller.slave);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int callerFd = dup(caller.slave);
    login_tty(dup(sysop.slave));
    setenv("TERM", "xterm-256color", 1);
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    TerminalConsoleParts parts = MakeTerminalConsole();
    if (!parts.renderer) _exit(97);
    auto line = serial::MakeStdioLine({.in = callerFd, .out = callerFd});
    int16_t result = 0;
    line->PortOpen(1, result, LineSettings{.handshake = 3}, false);
    termios t{};
    tcgetattr(callerFd, &t);
    if (t.c_lflag & ICANON) _exit(99);  // raw mode was not set
    raise(SIGTERM);
    _exit(98);
  }
  // The child's curses output is read off meanwhile, so that it never waits on a full pty.
  int status = 0;
  for (int i = 0; i < 1000 && waitpid(child, &status, WNOHANG) != child; ++i) {
    pollfd p{sysop.master, POLLIN, 0};
    char buf[4096];
    if (poll(&p, 1, 10) > 0 && read(sysop.master, buf, sizeof buf) <= 0) usleep(10000);
  }
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "child status " << status;
  for (auto [name, fd, before] : {std::tuple{"caller", caller.slave, callerBefore},
                                  std::tuple{"sysop", sysop.slave, sysopBefore}}) {
    SCOPED_TRACE(name);
    termios after = Settings(fd);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
  }
}

// The remote's XOFF holds our output; an XON in time lets it go, none counts as lost carrier.
TEST(DeviceLineTest, XoffHoldsTheOutputUntilXonOrTheStallLimit) {
  for (bool xon : {true, false}) {
    SCOPED_TRACE(xon ? "XON after 100 ms" : "no XON");
    // With an XON coming, a stall limit no late XON on a busy machine reaches.
    Wire w = wiring::DeviceOnPty().make(xon ? 30000 : 300);
    OpenLine(w);
    // Input is taken in order: once the key after it is read, the XOFF has held the output.
    WriteAll(w.peer, "\x13m");
    ASSERT_EQ(ReadLine(*w.line, 1, 10000), "m");
    std::thread releaser;
    if (xon) {
      releaser = std::thread([fd = w.peer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        WriteAll(fd, "\x11");
      });
    }
    w.line->PortSendString("held");
    w.line->Flush();
    if (releaser.joinable()) releaser.join();
    if (xon) {
      EXPECT_EQ(ReadFor(w.peer, 4, 10000), "held");
      EXPECT_FALSE(w.line->TakeCarrierEvent());
      EXPECT_FALSE(w.line->PortCarrierLost());
    } else {
      EXPECT_TRUE(w.line->TakeCarrierEvent());
      EXPECT_TRUE(w.line->PortCarrierLost());
    }
    // Flow control bytes are the line's business, never the door's keys.
    EXPECT_FALSE(w.line->PortReceiveReady());
  }
}

}  // namespace
}  // namespace grhunt
