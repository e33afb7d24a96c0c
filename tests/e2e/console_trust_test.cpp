// The sysop's console on every node, end to end: a door that draws on a terminal of its own
// still offers its socket; the console trusts only a door it has checked and shows its text as
// glyphs; a chat ends with the console that opened it; a paste arrives whole; whatever takes
// the socket's name is logged and named; a handed socket that is no connection is error 68.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tests/support/e2e_door.h"
#include "tests/support/e2e_screen.h"
#include "tests/support/e2e_tmux.h"
#include "tests/support/patience.h"
#include "tests/support/serial_wire.h"

namespace grhunt::e2e {
namespace {

namespace fs = std::filesystem;
namespace link = console_link;
using namespace std::string_literals;

std::string ListNodes(const std::string& dir) {
  return Shell("cd " + Quote(dir) + " && " + GRHUNT_BINARY + " --attach; echo EXIT=$?");
}

std::string AttachOnce(const std::string& dir, int node) {
  return Shell("cd " + Quote(dir) + " && " + GRHUNT_BINARY + " --attach=" + std::to_string(node) +
               " </dev/null; echo EXIT=$?");
}

// Bytes a terminal would obey rather than show, other than the line ends of the output.
bool HasControl(const std::string& text) {
  for (char c : text) {
    auto b = static_cast<uint8_t>(c);
    if ((b < 0x20 && b != '\n') || b == 0x7F) return true;
  }
  return false;
}

// A caller on an inherited telnet socket, the door on a terminal of its own that it draws the
// sysop's screen on (one that nobody watches: a thread reads it away).
class NodeWithItsOwnTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    dir.ShowTheCallerLocally();
    drain = std::thread([this] {
      char buf[4096];
      while (!stop) {
        pollfd p{local.master, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
          ssize_t n = read(local.master, buf, sizeof buf);
          if (n <= 0) break;
          localBytes += static_cast<size_t>(n);
        }
      }
    });
    door = StartOnItsOwnTerminal(dir, GRHUNT_BINARY, local.slave, tcp.line);
    ASSERT_TRUE(caller.WaitFor("\x1b[6n", testing::kPatienceMs)) << caller.Tail();
    caller.Send("\x1b[24;80R");
    ASSERT_TRUE(caller.WaitFor(NodeDir::kTitleText, testing::kPatienceMs)) << caller.Tail();
    caller.Send(" ");
    ASSERT_TRUE(view.Sees("Welcome to")) << view.Text();
  }
  void TearDown() override {
    stop = true;
    if (drain.joinable()) drain.join();
  }

  // Takes in what the caller got within timeoutMs.
  void Refresh(int timeoutMs) {
    caller.Pump(timeoutMs);
    view.Update();
  }
  std::string Attach() const { return std::string(GRHUNT_BINARY) + " --attach=1"; }

  NodeDir dir;
  wiring::Pty local;
  wiring::SocketPair tcp{true};
  Caller caller{tcp.peer, true};
  std::unique_ptr<DoorProcess> door;
  e2e::CallerView view{caller};
  std::atomic<bool> stop{false};
  std::atomic<size_t> localBytes{0};
  std::thread drain;
};

// The node draws its local screen, and the sysop's console lists it, attaches, and its keys
// count; the chat it opens ends when it detaches.
TEST_F(NodeWithItsOwnTerminal, IsListedAndAttachedAndAChatEndsWithItsConsole) {
  EXPECT_GT(localBytes.load(), 0u) << "the door draws on its own terminal";
  std::string list = ListNodes(dir.Path());
  EXPECT_NE(list.find("    1 "), std::string::npos) << list;
  EXPECT_NE(list.find("Test Caller"), std::string::npos) << list;

  TmuxPane console(dir.Path(), Attach());
  ASSERT_TRUE(console.WaitFor("Welcome to")) << console.Screen();
  EXPECT_NE(console.Row(25).find("HOME=Help"), std::string::npos) << console.Screen();
  size_t before = localBytes.load();
  console.Keys("F10");
  ASSERT_TRUE(view.Sees("Sysop CHAT active")) << view.Text();
  ASSERT_TRUE(console.WaitFor("Sysop CHAT active")) << console.Screen();
  EXPECT_TRUE(testing::Eventually([&] { return localBytes.load() > before; }))
      << "the local screen goes on as before";

  console.Keys("C-]");
  EXPECT_TRUE(console.WaitFor("detached from node 1")) << console.Screen();
  EXPECT_TRUE(view.Sees("Sysop CHAT ended")) << "the chat ends with its console; " << view.Text();
  caller.Send("\r");
  EXPECT_TRUE(view.Sees("Welcome to")) << view.Text();
  caller.Send("Q");
  EXPECT_FALSE(view.Sees("Sysop CHAT", 300)) << "his keys are the game's again";

  tcp.ClosePeer();
  auto status = door->WaitExit(testing::kPatienceMs);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

// A paste of 1,000 characters into the chat reaches the caller whole; a console whose terminal
// is killed ends the chat it opened.
TEST_F(NodeWithItsOwnTerminal, APasteIntoChatArrivesWholeAndAKilledConsoleEndsTheChat) {
  TmuxPane console(dir.Path(), Attach());
  ASSERT_TRUE(console.WaitFor("Welcome to")) << console.Screen();
  console.Keys("F10");
  ASSERT_TRUE(view.Sees("Sysop CHAT active")) << view.Text();
  // Short words, so that the chat's word wrap moves whole words to the next line.
  std::string paste;
  for (int i = 0; i < 100; ++i) paste += "qqqqqqqqq ";
  ASSERT_EQ(paste.size(), 1000u);
  console.Keys("-l " + Quote(paste));
  auto shown = [&] {
    int q = 0;
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) q += view.Screen().At(row, col) == 'q';
    return q;
  };
  for (int64_t end = e2e::NowMs() + testing::kPatienceMs; shown() < 900 && e2e::NowMs() < end;)
    Refresh(100);
  Refresh(300);  // and whatever is still on its way
  EXPECT_EQ(shown(), 900) << view.Text();

  console.Kill();
  EXPECT_TRUE(view.Sees("Sysop CHAT ended")) << view.Text();
  caller.Send("\r");
  EXPECT_TRUE(view.Sees("Welcome to")) << view.Text();
}

// The shell F5 runs in a console's terminal belongs to that console: killed, it takes the
// shell along, and the caller gets his game back.
TEST_F(NodeWithItsOwnTerminal, AShellEndsWithTheConsoleThatRunsIt) {
  TmuxPane console(dir.Path(), Attach());
  ASSERT_TRUE(console.WaitFor("Welcome to")) << console.Screen();
  console.Keys("F5");
  ASSERT_TRUE(view.Sees("Sysop has exited to DOS")) << view.Text();
  ASSERT_TRUE(console.WaitForAny({"#", "$"})) << console.Screen();
  console.Keys("'echo $$ > shell.pid; echo $PPID > console.pid' Enter");
  testing::Eventually([&] { return !dir.Read("console.pid").empty(); });
  pid_t shell = std::atoi(dir.Read("shell.pid").c_str());
  pid_t attach = std::atoi(dir.Read("console.pid").c_str());
  ASSERT_GT(shell, 1);
  ASSERT_GT(attach, 1);
  ASSERT_EQ(kill(attach, SIGKILL), 0);
  EXPECT_TRUE(testing::Eventually([&] { return kill(shell, 0) != 0; }))
      << "the shell outlived its console";
  EXPECT_TRUE(view.Sees("Thanks for waiting")) << view.Text();
  caller.Send("\r");
  EXPECT_TRUE(view.Sees("Welcome to")) << view.Text();
}

// A program listening at a node's socket name, as a fake door would: it greets every console
// with the given frames and records whether a console sent it anything.
class FakeDoor {
 public:
  FakeDoor(const std::string& path, std::string greeting, uid_t runAs) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(heard_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(heard_[0]);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      mode_t old = umask(0);
      if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(2);
      umask(old);
      // The credentials a console sees are those of the process that listens.
      if (runAs != geteuid() && setuid(runAs) != 0) _exit(3);
      if (listen(fd, 4) != 0) _exit(4);
      [[maybe_unused]] ssize_t w = write(ready[1], "r", 1);
      for (;;) {
        int c = accept(fd, nullptr, nullptr);
        if (c < 0) _exit(5);
        [[maybe_unused]] ssize_t g = send(c, greeting.data(), greeting.size(), MSG_NOSIGNAL);
        char buf[64];
        pollfd p{c, POLLIN, 0};
        if (poll(&p, 1, 500) > 0 && recv(c, buf, sizeof buf, 0) > 0) w = write(heard_[1], "h", 1);
        close(c);
      }
    }
    close(ready[1]);
    close(heard_[1]);
    char r = 0;
    ready_ = read(ready[0], &r, 1) == 1;
    close(ready[0]);
  }
  ~FakeDoor() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(heard_[0]);
  }
  bool Ready() const { return ready_; }
  // Whether any console sent it a frame so far.
  bool Heard() const {
    pollfd p{heard_[0], POLLIN, 0};
    return poll(&p, 1, 600) > 0;
  }

 private:
  pid_t pid_ = -1;
  int heard_[2] = {-1, -1};
  bool ready_ = false;
};

// A console shows a door's text only as glyphs, whoever the door is; one that runs as another
// user (not the directory's owner, not the sysop, not root) is refused before a frame is read.
TEST(ConsoleTrust, AFakeDoorOfAnotherUserIsRefusedOneOfTheSameUserIsHeardAsGlyphs) {
  NodeDir dir;
  chmod(dir.Path().c_str(), 0755);
  const std::string hostile =
      "Eve\x1b]0;pwned\x07\x1b[2J\x9b"
      "31m";
  {
    FakeDoor same(dir.Path() + "/GRHUNT3.SCK",
                  link::Frame(link::Kind::Info, link::EncodeInfo({3, 9, hostile})), geteuid());
    ASSERT_TRUE(same.Ready());
    std::string list = ListNodes(dir.Path());
    EXPECT_NE(list.find("    3 "), std::string::npos) << list;
    EXPECT_NE(list.find("Eve←]0;pwned•←[2J¢31m"), std::string::npos) << list;
    EXPECT_FALSE(HasControl(list)) << list;
  }
  {
    FakeDoor refusing(dir.Path() + "/GRHUNT4.SCK",
                      link::Frame(link::Kind::Refused, "Go away" + hostile), geteuid());
    ASSERT_TRUE(refusing.Ready());
    std::string out = AttachOnce(dir.Path(), 4);
    EXPECT_NE(out.find("the door refused: Go awayEve←]0;pwned"), std::string::npos) << out;
    EXPECT_FALSE(HasControl(out)) << out;
    EXPECT_NE(out.find("EXIT=1"), std::string::npos) << out;
  }

  passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || !nobody || nobody->pw_uid == 0)
    GTEST_SKIP() << "needs root and a user nobody for a door of another user";
  FakeDoor other(dir.Path() + "/GRHUNT5.SCK",
                 link::Frame(link::Kind::Info, link::EncodeInfo({5, 60, "Not Me"})) +
                     link::Frame(link::Kind::RunShell, ""),
                 nobody->pw_uid);
  ASSERT_TRUE(other.Ready());
  std::string out = AttachOnce(dir.Path(), 5);
  EXPECT_NE(out.find("held by a program of nobody"), std::string::npos) << out;
  EXPECT_EQ(out.find("Not Me"), std::string::npos) << "nothing of its greeting is read; " << out;
  EXPECT_NE(out.find("EXIT=1"), std::string::npos) << out;
  std::string list = ListNodes(dir.Path());
  EXPECT_NE(list.find("held by a program of nobody"), std::string::npos) << list;
  EXPECT_EQ(list.find("Not Me"), std::string::npos) << list;
  EXPECT_FALSE(other.Heard()) << "no key and no attach went to the impostor";
}

// A door directory others may write is refused before anything in it is touched, with the chmod
// that mends it.
TEST(ConsoleTrust, ADoorDirectoryOthersMayWriteIsRefused) {
  NodeDir dir;
  for (mode_t mode : {0777, 01777, 0775}) {
    SCOPED_TRACE(mode);
    chmod(dir.Path().c_str(), mode);
    for (const std::string& out : {ListNodes(dir.Path()), AttachOnce(dir.Path(), 1)}) {
      EXPECT_NE(out.find("may be written by other users"), std::string::npos) << out;
      EXPECT_NE(out.find("chmod go-w " + fs::canonical(dir.Path()).string()), std::string::npos)
          << out;
      EXPECT_NE(out.find("EXIT=1"), std::string::npos) << out;
    }
  }
  chmod(dir.Path().c_str(), 0755);
  EXPECT_NE(ListNodes(dir.Path()).find("No node is running"), std::string::npos);
}

// Whatever takes the node's socket name is left as it is: the door plays on without a console,
// its error log names the path, and --attach says what is there. The same name in another case
// takes nothing: the socket's name is exactly the one --attach looks for.
TEST(ConsoleTrust, ATakenConsoleNameIsLoggedAndNamed) {
  const struct {
    const char* what;  // null: the console is offered all the same
    const char* name;
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"a file", "GRHUNT1.SCK", [](const std::string& p) { std::ofstream(p) << "notes"; }},
      {"a directory", "GRHUNT1.SCK", [](const std::string& p) { fs::create_directory(p); }},
      {"a FIFO", "GRHUNT1.SCK", [](const std::string& p) { mkfifo(p.c_str(), 0600); }},
      {"a symbolic link", "GRHUNT1.SCK",
       [](const std::string& p) { fs::create_symlink("/etc/passwd", p); }},
      {nullptr, "grhunt1.sck", [](const std::string& p) { fs::create_directory(p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what ? c.what : "another case");
    NodeDir dir;
    chmod(dir.Path().c_str(), 0755);
    const std::string path = dir.Path() + "/" + c.name;
    c.make(path);
    auto type = fs::symlink_status(path).type();
    wiring::SocketPair tcp(true);
    Caller caller(tcp.peer, true);
    DoorProcess::Setup setup{
        GRHUNT_BINARY, {"--console=none", "--port=socket:" + std::to_string(tcp.line), "DOOR.CFG"}};
    setup.inherit = {tcp.line};
    DoorProcess door(dir, setup);
    close(tcp.line);
    tcp.line = -1;
    ASSERT_TRUE(caller.WaitFor("\x1b[6n", testing::kPatienceMs)) << caller.Tail();
    caller.Send("\x1b[24;80R");
    ASSERT_TRUE(caller.WaitFor(NodeDir::kTitleText, testing::kPatienceMs)) << caller.Tail();

    std::string log = dir.Read("GTPOST.ERR");
    std::string out = AttachOnce(dir.Path(), 1);
    std::string list = ListNodes(dir.Path());
    if (c.what) {
      std::string is = "GRHUNT1.SCK is " + std::string(c.what);
      EXPECT_NE(log.find("no sysop console on node 1: " + is), std::string::npos) << log;
      EXPECT_NE(out.find(is + ", not a door's socket"), std::string::npos) << out;
      EXPECT_NE(list.find(is), std::string::npos) << list;
    } else {
      EXPECT_EQ(log, "");
      EXPECT_TRUE(fs::is_socket(dir.Path() + "/GRHUNT1.SCK"));
      EXPECT_NE(list.find("Test Caller"), std::string::npos) << list;
      EXPECT_EQ(list.find("GRHUNT1.SCK is"), std::string::npos) << list;
    }
    EXPECT_EQ(fs::symlink_status(path).type(), type) << "left as it was";

    tcp.ClosePeer();
    auto status = door.WaitExit(testing::kPatienceMs);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  }
}

// A DOOR32.SYS handle that is a socket but no connection to a caller ends the start as an
// unusable line: error 68 logged, exit 1, never a caller taken for one who hung up.
TEST(ConsoleTrust, AHandedSocketThatIsNoConnectionIsError68) {
  auto listeningTcp = [] {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd, 1);
    return fd;
  };
  auto listeningUnix = [] {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // An abstract name: nothing on disk.
    std::snprintf(addr.sun_path + 1, sizeof addr.sun_path - 1, "grhunt-test-%d", getpid());
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd, 1);
    return fd;
  };
  const struct {
    const char* name;
    std::function<int()> make;
  } cases[] = {
      {"a listening TCP socket", listeningTcp},
      {"a listening Unix socket", listeningUnix},
      {"an unconnected Unix socket", [] { return socket(AF_UNIX, SOCK_STREAM, 0); }},
      {"a datagram socket", [] { return socket(AF_INET, SOCK_DGRAM, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NodeDir dir;
    int fd = c.make();
    ASSERT_GE(fd, 0);
    std::string door32;
    for (const std::string& line : {"2"s, std::to_string(fd), "38400"s, "Test BBS"s, "1"s,
                                    "Test Caller"s, "tester"s, "30"s, "60"s, "1"s, "1"s})
      door32 += line + "\r\n";
    dir.Write("door32.sys", door32);
    dir.Write("DOOR32.CFG", "door32.sys\r\nTest BBS\r\nSy\r\nOp\r\n");
    DoorProcess::Setup setup{GRHUNT_BINARY, {"--console=none", "DOOR32.CFG"}};
    setup.inherit = {fd};
    DoorProcess door(dir, setup);
    close(fd);
    auto status = door.WaitExit(testing::kPatienceMs);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    EXPECT_NE(dir.Read("GTPOST.ERR").find("ERROR #  68 "), std::string::npos)
        << dir.Read("GTPOST.ERR");
    EXPECT_EQ(dir.Read("door32.sys"), door32);
  }
}

}  // namespace
}  // namespace grhunt::e2e
