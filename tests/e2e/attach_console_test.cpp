// The sysop's console for a headless node, end to end: the caller on stdin/stdout of a pty as a
// Linux BBS runs the door, grhunt --attach in a tmux pane as the sysop's terminal.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/e2e_door.h"
#include "tests/support/e2e_screen.h"
#include "tests/support/e2e_tmux.h"
#include "tests/support/patience.h"
#include "tests/support/serial_wire.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_status.h"

namespace grhunt::e2e {
namespace {

namespace fs = std::filesystem;

class AttachConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    dir.ShowTheCallerLocally();
    DoorProcess::Setup setup{GRHUNT_BINARY, {"--port=stdio", "DOOR.CFG"}};
    if (noRoomForFiles)  // every file write fails as on a full disk
      setup = {
          "/bin/sh",
          {"-c", std::string("ulimit -f 0; exec ") + GRHUNT_BINARY + " --port=stdio DOOR.CFG"}};
    setup.OnTerminal(pty.slave);
    door = std::make_unique<DoorProcess>(dir, setup);
    ASSERT_TRUE(caller.WaitFor("\x1b[6n", testing::kPatienceMs)) << caller.Tail();
    caller.Send("\x1b[24;80R");
    ASSERT_TRUE(caller.WaitFor(NodeDir::kTitleText, testing::kPatienceMs)) << caller.Tail();
    caller.Send(" ");
    ASSERT_TRUE(view.Sees("Welcome to")) << view.Text();
  }

  std::string Attach(const std::string& node = "1") const {
    return std::string(GRHUNT_BINARY) + " --attach=" + node;
  }

  // Line 19 of the drop file: the minutes left the door wrote back.
  int MinutesWrittenBack() const {
    std::istringstream in(dir.Read("DOOR.SYS"));
    std::string line;
    for (int i = 0; i < 19 && std::getline(in, line); ++i) {
    }
    return std::atoi(line.c_str());
  }

  bool noRoomForFiles = false;
  NodeDir dir;
  wiring::Pty pty;
  Caller caller{pty.master};
  std::unique_ptr<DoorProcess> door;
  e2e::CallerView view{caller};
};

TEST_F(AttachConsole, TheSysopWatchesGivesTimeChatsRunsAShellAndSendsTheCallerBack) {
  std::string list = Shell("cd " + Quote(dir.Path()) + " && " + GRHUNT_BINARY + " --attach");
  EXPECT_NE(list.find("Test Caller"), std::string::npos) << list;
  EXPECT_NE(list.find("    1 "), std::string::npos) << list;

  auto console = std::make_unique<TmuxPane>(dir.Path(), Attach());
  ASSERT_TRUE(console->WaitFor("Test Caller")) << console->Screen();
  ASSERT_TRUE(console->WaitFor("Welcome to")) << console->Screen();
  EXPECT_NE(console->Row(25).find("HOME=Help"), std::string::npos) << "the status rows show";
  EXPECT_TRUE(fs::is_socket(dir.Path() + "/GRHUNT1.SCK"));

  // The time key (PgUp while the game reads arrows as words): five more minutes.
  int before = std::atoi(console->Row(25).substr(69, 4).c_str());
  console->Keys("PPage");
  EXPECT_TRUE(testing::Eventually([&] {
    return std::atoi(console->Row(25).substr(69, 4).c_str()) >= before + 4;
  })) << console->Screen();

  console->Keys("Home");
  EXPECT_TRUE(console->WaitFor("Add Time")) << "the key help; " << console->Screen();
  console->Keys("Home");
  EXPECT_TRUE(console->WaitFor("HOME=Help")) << console->Screen();

  console->Keys("F10");
  ASSERT_TRUE(view.Sees("Sysop CHAT active")) << view.Text();
  ASSERT_TRUE(console->WaitFor("Sysop CHAT active")) << console->Screen();
  caller.Send("hello sysop\r");
  EXPECT_TRUE(console->WaitFor("hello sysop")) << console->Screen();
  console->Keys("'hi caller' Enter");
  EXPECT_TRUE(view.Sees("hi caller")) << view.Text();
  console->Keys("Escape");
  EXPECT_TRUE(view.Sees("Sysop CHAT ended")) << view.Text();
  EXPECT_TRUE(console->WaitFor("Sysop CHAT ended")) << console->Screen();
  caller.Send("\r");  // the Enter prompt after the chat
  EXPECT_TRUE(view.Sees("Welcome to")) << "the menu is repainted; " << view.Text();

  // The shell runs in the console's terminal while the door waits.
  console->Keys("F5");
  EXPECT_TRUE(view.Sees("Sysop has exited to DOS")) << view.Text();
  ASSERT_TRUE(console->WaitForAny({"#", "$"})) << console->Screen();
  console->Keys("'echo SHELL_$((6*7))' Enter");
  EXPECT_TRUE(console->WaitFor("SHELL_42")) << console->Screen();
  console->Keys("'exit' Enter");
  EXPECT_TRUE(view.Sees("Thanks for waiting")) << view.Text();
  EXPECT_TRUE(console->WaitFor("Thanks for waiting")) << console->Screen();
  caller.Send("\r");
  EXPECT_TRUE(view.Sees("Welcome to")) << view.Text();

  console->Keys("C-]");
  EXPECT_TRUE(console->WaitFor("detached from node 1")) << console->Screen();
  EXPECT_TRUE(console->WaitFor("CONSOLE_EXIT=0")) << console->Screen();
  EXPECT_FALSE(door->WaitExit(300)) << "detaching changes nothing for the caller";

  {
    // A console whose terminal closes goes away; the call goes on.
    TmuxPane closing(dir.Path(), Attach());
    ASSERT_TRUE(closing.WaitFor("Welcome to")) << closing.Screen();
  }
  EXPECT_FALSE(door->WaitExit(300)) << "a closed console's terminal changes nothing for the caller";

  // Two consoles at once, both watching; the second sends the caller back.
  console = std::make_unique<TmuxPane>(dir.Path(), Attach());
  TmuxPane second(dir.Path(), Attach());
  ASSERT_TRUE(console->WaitFor("Welcome to")) << console->Screen();
  ASSERT_TRUE(second.WaitFor("Welcome to")) << second.Screen();
  second.Keys("F8");
  auto status = door->WaitExit(testing::kPatienceMs);
  ASSERT_TRUE(status) << "F8 from a console ends the call";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  for (const TmuxPane* pane : {console.get(), &second}) {
    EXPECT_TRUE(pane->WaitFor("the call on node 1 ended")) << pane->Screen();
    EXPECT_TRUE(pane->WaitFor("CONSOLE_EXIT=0")) << pane->Screen();
    EXPECT_NE(pane->Screen().find("reloads."), std::string::npos)
        << "the closing screen stays in the terminal; " << pane->Screen();
  }
  EXPECT_GE(MinutesWrittenBack(), 64) << dir.Read("DOOR.SYS");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.Path() + "/GRHUNT1.SCK")));
}

TEST_F(AttachConsole, NoNodeAndAStaleNodeSayWhy) {
  std::string none = Shell("cd " + Quote(dir.Path()) + " && " + Attach("7") + "; echo EXIT=$?");
  EXPECT_NE(none.find("no door is running on node 7"), std::string::npos) << none;
  EXPECT_NE(none.find("EXIT=1"), std::string::npos) << none;
  {
    // What a killed door on node 5 left behind.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string stale = dir.Path() + "/GRHUNT5.SCK";
    std::strncpy(addr.sun_path, stale.c_str(), sizeof addr.sun_path - 1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
  }
  std::string gone = Shell("cd " + Quote(dir.Path()) + " && " + Attach("5") + "; echo EXIT=$?");
  EXPECT_NE(gone.find("the door on node 5 is gone"), std::string::npos) << gone;
  EXPECT_NE(gone.find("EXIT=1"), std::string::npos) << gone;
  std::string list = Shell("cd " + Quote(dir.Path()) + " && " + GRHUNT_BINARY + " --attach");
  EXPECT_NE(list.find("Test Caller"), std::string::npos) << list;
  EXPECT_EQ(list.find("    5 "), std::string::npos) << "a stale node is not listed; " << list;
  std::string elsewhere = Shell("cd / && " + Attach() + "; echo EXIT=$?");
  EXPECT_NE(elsewhere.find("run grhunt --attach in the door directory"), std::string::npos)
      << elsewhere;
}

// A console started as another user is refused, whether the file system stops it or the door
// does, and the caller sees nothing of it.
TEST_F(AttachConsole, AConsoleOfAnotherUserIsRefused) {
  passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || !nobody || nobody->pw_uid == 0)
    GTEST_SKIP() << "needs root and a user nobody to attach as another user";
  // The build tree may sit in a private folder (as /root is): nobody runs a copy of the door
  // from a folder he can reach.
  const testing::TempDir copyDir("grhunt-door-copy");
  chmod(copyDir.Path().c_str(), 0755);
  const std::string binary = copyDir.PathOf("grhunt");
  fs::copy_file(GRHUNT_BINARY, binary);
  chmod(binary.c_str(), 0755);
  chmod(dir.Path().c_str(), 0755);
  // Runs what as nobody in the door directory, the output of both streams with the status.
  auto asNobody = [&](const std::function<void()>& what) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      dup2(out[1], 2);
      close(out[0]);
      if (chdir(dir.Path().c_str()) != 0 || setgroups(0, nullptr) != 0 ||
          setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) {
        std::fprintf(stderr, "cannot become nobody: %s\n", std::strerror(errno));
        _exit(99);
      }
      what();
      _exit(0);
    }
    close(out[1]);
    std::string text = wiring::ReadQuiet(out[0], testing::kPatienceMs);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return std::make_pair(status, text);
  };
  auto [reach, why] = asNobody([&] {
    if (access(binary.c_str(), X_OK) != 0) {
      std::fprintf(stderr, "%s: %s\n", binary.c_str(), std::strerror(errno));
      _exit(1);
    }
  });
  if (!WIFEXITED(reach) || WEXITSTATUS(reach) != 0)
    GTEST_SKIP() << "user nobody cannot run a copy of the door in the temporary folder ("
                 << testing::WaitStatusText(reach) << "): " << why;

  caller.Pump(200);
  size_t seen = caller.Seen().size();
  auto attachAsNobody = [&] {
    return asNobody([&] {
      execl(binary.c_str(), "grhunt", "--attach=1", static_cast<char*>(nullptr));
      std::fprintf(stderr, "cannot run %s: %s\n", binary.c_str(), std::strerror(errno));
      _exit(98);
    });
  };
  // A door directory open to others: the socket's own mode (0600) keeps them out.
  auto [status, text] = attachAsNobody();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
      << testing::WaitStatusText(status) << ": " << text;
  EXPECT_NE(text.find("open only to root"), std::string::npos) << text;
  // A socket open to all: the door itself checks who is asking.
  chmod((dir.Path() + "/GRHUNT1.SCK").c_str(), 0666);
  std::tie(status, text) = attachAsNobody();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
      << testing::WaitStatusText(status) << ": " << text;
  EXPECT_NE(text.find("the door refused"), std::string::npos) << text;
  EXPECT_NE(text.find("not to nobody"), std::string::npos) << text;

  caller.Pump(300);
  EXPECT_EQ(caller.Seen().size(), seen) << "the caller's line is untouched";
  EXPECT_FALSE(door->WaitExit(0));
  caller.Send("Q");
  EXPECT_TRUE(view.Sees("Press")) << "the call goes on; " << view.Text();
}

// A console killed by a signal gives its terminal back as it found it; the call goes on and
// the next console attaches.
TEST_F(AttachConsole, AConsoleEndedByASignalRestoresItsTerminal) {
  for (int sig : {SIGTERM, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    wiring::Pty terminal;
    winsize size{25, 80, 0, 0};
    ioctl(terminal.slave, TIOCSWINSZ, &size);
    termios before{};
    tcgetattr(terminal.slave, &before);
    DoorProcess::Setup setup{GRHUNT_BINARY, {"--attach=1"}};
    setup.OnTerminal(terminal.slave);
    setup.env = {"TERM=xterm", "LANG=C.UTF-8"};
    const testing::TempDir logs("grhunt-console-log");
    setup.errorLog = logs.PathOf("console.log");
    DoorProcess console(dir.Path(), setup);
    std::string drawn;
    for (int64_t end = e2e::NowMs() + testing::kPatienceMs;
         drawn.find("Welcome") == std::string::npos && e2e::NowMs() < end;)
      drawn += wiring::ReadQuiet(terminal.master, 50);
    ASSERT_NE(drawn.find("Welcome"), std::string::npos) << "the console drew the menu";
    termios during{};
    tcgetattr(terminal.slave, &during);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u) << "raw while it runs";
    console.Signal(sig);
    auto status = console.WaitExit(testing::kPatienceMs);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == sig) << *status;
    termios after{};
    tcgetattr(terminal.slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
  }
  EXPECT_FALSE(door->WaitExit(0)) << "the call goes on";
}

// The error trap ends the call too: the console sees the alert, hears the exit status, and the
// socket goes.
class AttachConsoleDiskFull : public AttachConsole {
 protected:
  AttachConsoleDiskFull() { noRoomForFiles = true; }
};

TEST_F(AttachConsoleDiskFull, AFailedWriteBackEndsTheConsoleWithTheDoorsStatus) {
  TmuxPane console(dir.Path(), Attach());
  ASSERT_TRUE(console.WaitFor("Welcome to")) << console.Screen();
  console.Keys("F8");  // the write-back of the drop file fails
  auto status = door->WaitExit(testing::kPatienceMs);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  EXPECT_TRUE(console.WaitFor("the door's exit status 1")) << console.Screen();
  EXPECT_NE(console.Screen().find("Aborting"), std::string::npos) << console.Screen();
  EXPECT_TRUE(console.WaitFor("CONSOLE_EXIT=0")) << console.Screen();
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.Path() + "/GRHUNT1.SCK")));
}

}  // namespace
}  // namespace grhunt::e2e
