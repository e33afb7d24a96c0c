// The door's side of the sysop consoles on real sockets: the socket's life in the door
// directory, who may attach, what a console sees and sends, and the consoles the door drops.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace std::string_literals;

#include "platform/platform.h"
#include "tests/support/patience.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_status.h"

namespace grhunt {
namespace {

namespace fs = std::filesystem;
namespace link = console_link;
using testing::WaitStatusText;

// A shell that starts the suite in the background leaves SIGINT and SIGQUIT ignored, and the
// door leaves an ignored signal ignored. The process takes the defaults before any test installs
// the door's handlers, so that the signals below end a child the way they end a door.
[[maybe_unused]] const bool kFatalSignalsAtDefault = [] {
  for (int sig : {SIGINT, SIGQUIT, SIGTERM}) {
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) &&
        now.sa_handler == SIG_IGN)
      signal(sig, SIG_DFL);
  }
  return true;
}();

// The door directory of one test.
class SocketDir {
 public:
  std::string Socket() const { return dir_.PathOf("GRHUNT1.SCK"); }
  std::string Path() const { return dir_.Path().string(); }

 private:
  testing::TempDir dir_{"grhunt-console"};
};

int Connect(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A console as the test drives it: raw frames both ways.
class TestConsole {
 public:
  explicit TestConsole(const std::string& path) : fd_(Connect(path)) {}
  ~TestConsole() {
    if (fd_ >= 0) close(fd_);
  }
  bool Connected() const { return fd_ >= 0; }
  void SendRaw(std::string_view bytes) {
    [[maybe_unused]] ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  void Attach() { SendRaw(link::Frame(link::Kind::Attach, std::string(1, char(link::kVersion)))); }
  void Key(uint16_t code) {
    std::string p{static_cast<char>(code & 0xFF), static_cast<char>(code >> 8)};
    SendRaw(link::Frame(link::Kind::Keys, p));
  }
  // The next frame, serving the door (publish) while it waits; false when none came or the
  // door closed the connection.
  bool Next(link::Kind& kind, std::string& payload, const std::function<void()>& serve,
            int timeoutMs = testing::kPatienceMs) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
      if (frames_.Next(kind, payload) == link::FrameReader::Result::Frame) return true;
      serve();
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 10) > 0) {
        char buf[8192];
        ssize_t n = recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) {
          closed_ = true;
          return false;
        }
        frames_.Feed(std::string_view(buf, static_cast<size_t>(n)));
      }
    }
    return false;
  }
  // Reads until kind comes; applies screens to the copy.
  bool Until(link::Kind want, const std::function<void()>& serve,
             std::string* payloadOut = nullptr) {
    link::Kind kind{};
    std::string payload;
    while (Next(kind, payload, serve)) {
      if (kind == link::Kind::Screen) link::ApplyScreen(payload, screen);
      if (kind == link::Kind::Info) link::DecodeInfo(payload, info);
      if (kind == want) {
        if (payloadOut) *payloadOut = payload;
        return true;
      }
    }
    return false;
  }
  bool Closed() const { return closed_; }
  int Fd() const { return fd_; }
  ScreenModel screen;
  link::NodeInfo info;

 private:
  int fd_;
  link::FrameReader frames_;
  bool closed_ = false;
};

std::unique_ptr<ConsoleServer> Listen(const std::string& path) {
  std::string error;
  auto server = MakeConsoleServer(
      path,
      [] {
        return link::NodeInfo{1, 42, "Hank Upton"};
      },
      error);
  EXPECT_TRUE(server) << error;
  return server;
}

TEST(ConsoleServerTest, TheSocketIsPrivateAndGoesWithTheServer) {
  SocketDir dir;
  {
    auto server = Listen(dir.Socket());
    struct stat st {};
    ASSERT_EQ(lstat(dir.Socket().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.Socket())));
}

TEST(ConsoleServerTest, AStaleSocketIsReplacedALiveOneAndOtherFilesAreLeftAlone) {
  SocketDir dir;
  {
    // What a killed door leaves: the name bound, nobody listening.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, dir.Socket().c_str(), sizeof addr.sun_path - 1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
  }
  auto first = Listen(dir.Socket());
  ASSERT_TRUE(first);
  std::string error;
  auto second = MakeConsoleServer(dir.Socket(), {}, error);
  EXPECT_FALSE(second) << "a live door keeps its node";
  EXPECT_NE(error.find("another door"), std::string::npos) << error;
  TestConsole c(dir.Socket());
  EXPECT_TRUE(c.Connected()) << "the first door's socket is still there";

  std::string file = dir.Path() + "/GRHUNT2.SCK";
  std::ofstream(file) << "the sysop's own file";
  EXPECT_FALSE(MakeConsoleServer(file, {}, error));
  EXPECT_EQ(fs::file_size(file), 20u) << "a file that is not a socket is not removed";
}

TEST(ConsoleServerTest, AConsoleSeesTheScreenAndItsKeysAreRead) {
  SocketDir dir;
  auto server = Listen(dir.Socket());
  ScreenModel model;
  AnsiInterpreter ansi(model);
  ansi.Write("\x1b[1;1HHello");
  auto serve = [&] { server->Publish(model); };
  serve();

  TestConsole c(dir.Socket());
  ASSERT_TRUE(c.Until(link::Kind::Info, serve));
  EXPECT_EQ(c.info.name, "Hank Upton");
  EXPECT_EQ(c.info.minutesLeft, 42);
  c.Attach();
  ASSERT_TRUE(c.Until(link::Kind::Screen, serve));
  EXPECT_EQ(c.screen.At(1, 1).ch, 'H');
  EXPECT_EQ(c.screen.At(1, 5).ch, 'o');
  EXPECT_EQ(server->Attached(), 1u);

  ansi.Write("\x1b[25;80H!");
  ASSERT_TRUE(c.Until(link::Kind::Screen, serve));
  EXPECT_EQ(c.screen.At(25, 80).ch, '!');
  EXPECT_EQ(c.screen.Row(), 25);

  c.Key(keys::kF10);
  c.Key('x');
  uint16_t first = 0;
  testing::Eventually([&] { return (first = server->ReadKey()) != 0; });
  EXPECT_EQ(first, keys::kF10);
  EXPECT_EQ(server->ReadKey(), 'x');
  EXPECT_TRUE(server->ShellPossible()) << "the key's console can run a shell";
  server->Bell();
  EXPECT_TRUE(c.Until(link::Kind::Bell, serve));

  server->End(model, 0);
  std::string status;
  ASSERT_TRUE(c.Until(link::Kind::Ended, serve, &status));
  EXPECT_EQ(status, std::string(2, '\0'));
}

// A console that breaks the protocol, vanishes or stops reading is dropped; the others and the
// door go on, and the door never waits for one.
TEST(ConsoleServerTest, BadConsolesAreDroppedTheOthersStay) {
  SocketDir dir;
  auto server = Listen(dir.Socket());
  ScreenModel model;
  auto serve = [&] { server->Publish(model); };
  TestConsole good(dir.Socket()), bad(dir.Socket()), stalled(dir.Socket());
  for (TestConsole* c : {&good, &bad, &stalled}) {
    ASSERT_TRUE(c->Until(link::Kind::Info, serve));
    c->Attach();
  }
  for (int i = 0; i < 100 && server->Attached() < 3; ++i) serve();
  ASSERT_EQ(server->Attached(), 3u);

  bad.SendRaw(link::Frame(link::Kind::Keys, "\x00\x01"s));  // no key has scan code 1 alone
  int fd = stalled.Fd();
  int small = 4096;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  // The stalled console reads nothing from here on while the screen changes all over.
  int64_t longest = 0;
  for (int round = 0; round < 400 && server->Attached() > 1; ++round) {
    for (int r = 1; r <= 25; ++r)
      for (int col = 1; col <= 80; ++col)
        model.Put(r, col, Cell{static_cast<uint8_t>('A' + (round + r + col) % 26), 0x07});
    timespec a{}, b{};
    clock_gettime(CLOCK_MONOTONIC, &a);
    serve();
    clock_gettime(CLOCK_MONOTONIC, &b);
    longest = std::max<int64_t>(longest,
                                (b.tv_sec - a.tv_sec) * 1000 + (b.tv_nsec - a.tv_nsec) / 1000000);
    // The good console keeps reading.
    link::Kind kind{};
    std::string payload;
    while (good.Next(
        kind, payload, [] {}, 0))
      link::ApplyScreen(payload, good.screen);
    char buf[65536];
    while (recv(good.Fd(), buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
  }
  EXPECT_EQ(server->Attached(), 1u) << "the bad and the stalled console are dropped";
  EXPECT_LT(longest, 1000) << "a publish never waits for a console";
  good.Key('g');
  uint16_t key = 0;
  testing::Eventually([&] { return (key = server->ReadKey()) != 0; });
  EXPECT_EQ(key, 'g') << "the good console still counts";
}

// With a console attached and nothing changing, a wait sleeps to its deadline.
TEST(ConsoleServerTest, AnAttachedConsoleMakesNoWakeUps) {
  SocketDir dir;
  LocalConsole console(nullptr, nullptr);
  console.OfferToConsoles(Listen(dir.Socket()));
  auto clock = MakeRealClock();
  TestConsole c(dir.Socket());
  auto serve = [&] { console.Present(); };
  ASSERT_TRUE(c.Until(link::Kind::Info, serve));
  c.Attach();
  ASSERT_TRUE(c.Until(link::Kind::Screen, serve));
  int64_t start = clock->NowMs();
  int wakes = 0;
  while (clock->NowMs() < start + 300) {
    clock->WaitUntil(start + 300, {&console});
    ++wakes;
  }
  EXPECT_EQ(wakes, 1);
  c.Key('k');
  clock->WaitUntil(clock->NowMs() + testing::kPatienceMs, {&console});
  EXPECT_EQ(console.ReadKey(), 'k') << "a key wakes the wait";
  console.CallEnded(0);
  EXPECT_TRUE(c.Until(link::Kind::Ended, [] {}));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.Socket())));
}

// Only the door's own user and root get in, even where the socket's mode would let others.
TEST(ConsoleServerTest, AnotherUserIsRefused) {
  passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || !nobody || nobody->pw_uid == 0)
    GTEST_SKIP() << "needs root and a user nobody to connect as another user";
  SocketDir dir;
  chmod(dir.Path().c_str(), 0755);
  auto server = Listen(dir.Socket());
  ScreenModel model;
  chmod(dir.Socket().c_str(), 0666);  // as a careless umask or a copied socket would leave it
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(2);
    int fd = Connect(dir.Socket());
    if (fd < 0) _exit(3);
    char buf[512];
    ssize_t total = 0;
    for (ssize_t n; (n = read(fd, buf + total, sizeof buf - total)) > 0;) total += n;
    [[maybe_unused]] ssize_t w = write(fds[1], buf, static_cast<size_t>(total));
    _exit(0);
  }
  close(fds[1]);
  std::string got;
  for (int i = 0; i < 300; ++i) {
    server->Publish(model);
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 10) > 0) {
      char buf[512];
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WaitStatusText(status);
  link::FrameReader frames;
  frames.Feed(got);
  link::Kind kind{};
  std::string payload;
  ASSERT_EQ(frames.Next(kind, payload), link::FrameReader::Result::Frame);
  EXPECT_EQ(kind, link::Kind::Refused);
  EXPECT_NE(payload.find("open only to root"), std::string::npos) << payload;
  EXPECT_EQ(server->Attached(), 0u);
}

// A door killed by a signal takes its socket with it.
TEST(ConsoleServerTest, FatalSignalsRemoveTheSocket) {
  for (int sig : {SIGTERM, SIGINT, SIGQUIT, SIGSEGV, SIGABRT}) {
    SCOPED_TRACE(strsignal(sig));
    SocketDir dir;
    pid_t pid = fork();
    if (pid == 0) {
      // The handlers stay as this process has them: installed once, maybe by an earlier test.
      std::string error;
      auto server = MakeConsoleServer(dir.Socket(), {}, error);
      if (!server) _exit(2);
      if (sig == SIGSEGV) {
        // A real fault, not a sent signal: a write to a read-only page.
        void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile char*>(page) = 1;
      }
      raise(sig);
      _exit(3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A sanitizer build reports the fault its own way after the socket is gone.
    if (sig == SIGSEGV)
      EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 1))
          << WaitStatusText(status);
    else
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << WaitStatusText(status);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.Socket())));
  }
}

// Keys as a console frames them, 64 a frame.
std::string KeyFrames(const std::vector<uint16_t>& keys) {
  std::string out, payload;
  for (size_t i = 0; i < keys.size(); ++i) {
    payload += static_cast<char>(keys[i] & 0xFF);
    payload += static_cast<char>(keys[i] >> 8);
    if (payload.size() / 2 == link::kMaxKeysPerFrame || i + 1 == keys.size()) {
      out += link::Frame(link::Kind::Keys, payload);
      payload.clear();
    }
  }
  return out;
}

// What a paste brings beyond the door's queue waits in the socket: every key comes, in order,
// and a door busy elsewhere is not woken by the keys it has no room for.
TEST(ConsoleServerTest, APasteLargerThanTheQueueArrivesWholeAndInOrder) {
  SocketDir dir;
  auto server = Listen(dir.Socket());
  ScreenModel model;
  auto serve = [&] { server->Publish(model); };
  TestConsole c(dir.Socket());
  ASSERT_TRUE(c.Until(link::Kind::Info, serve));
  c.Attach();
  for (int i = 0; i < 100 && server->Attached() == 0; ++i) serve();
  std::vector<uint16_t> paste;
  for (int i = 0; i < 3000; ++i) paste.push_back(static_cast<uint16_t>('a' + i % 26));
  paste.back() = keys::kF10;
  c.SendRaw(KeyFrames(paste));

  // Not read for a while: once the queue is full the socket no longer wakes the door.
  bool quiet = false;
  for (int i = 0; i < 100 && !quiet; ++i) {
    server->KeyReady();
    pollfd p{server->PollFd(), POLLIN, 0};
    quiet = poll(&p, 1, 10) == 0;
  }
  EXPECT_TRUE(quiet) << "keys the door has no room for keep waking it";

  std::vector<uint16_t> got;
  for (int idle = 0; got.size() < paste.size() && idle < 300;) {
    if (uint16_t k = server->ReadKey()) {
      got.push_back(k);
      idle = 0;
      continue;
    }
    pollfd p{server->PollFd(), POLLIN, 0};
    if (poll(&p, 1, 10) == 0) ++idle;
  }
  EXPECT_EQ(got, paste);
}

// A connection that never attaches gives its slot back; one that attached keeps it.
TEST(ConsoleServerTest, AConsoleThatNeverAttachesIsDropped) {
  SocketDir dir;
  std::string error;
  auto server = MakeConsoleServer(dir.Socket(), {}, error, 100);
  ASSERT_TRUE(server) << error;
  ScreenModel model;
  auto serve = [&] { server->Publish(model); };
  TestConsole idle(dir.Socket()), attached(dir.Socket());
  ASSERT_TRUE(idle.Until(link::Kind::Info, serve));
  ASSERT_TRUE(attached.Until(link::Kind::Info, serve));
  attached.Attach();
  // The door's wait wakes for the limit by itself: only the descriptor is polled here.
  bool dropped = false;
  for (int i = 0; i < 100 && !dropped; ++i) {
    pollfd p{server->PollFd(), POLLIN, 0};
    poll(&p, 1, 100);
    serve();
    char buf[256];
    ssize_t n;
    while ((n = recv(idle.Fd(), buf, sizeof buf, MSG_DONTWAIT)) > 0) {
    }
    dropped = n == 0;
  }
  EXPECT_TRUE(dropped) << "the idle connection is still held";
  EXPECT_EQ(server->Attached(), 1u);
  pollfd p{server->PollFd(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 300), 0) << "nothing left to wake the door";
}

// The key a chat asks for when its console leaves: not while another console watches, once when
// the last one has gone, never after it was forgotten.
TEST(ConsoleServerTest, TheLeavingKeyComesWhenTheLastConsoleHasGone) {
  SocketDir dir;
  auto server = Listen(dir.Socket());
  ScreenModel model;
  auto serve = [&] { server->Publish(model); };
  auto readKey = [&] {
    for (int i = 0; i < 50; ++i) {
      if (uint16_t k = server->ReadKey()) return k;
      pollfd p{server->PollFd(), POLLIN, 0};
      poll(&p, 1, 10);
    }
    return uint16_t{0};
  };
  auto opener = std::make_unique<TestConsole>(dir.Socket());
  auto other = std::make_unique<TestConsole>(dir.Socket());
  for (TestConsole* c : {opener.get(), other.get()}) {
    ASSERT_TRUE(c->Until(link::Kind::Info, serve));
    c->Attach();
  }
  opener->Key(keys::kF10);
  ASSERT_EQ(readKey(), keys::kF10);
  server->KeyWhenLeft(27);
  opener.reset();
  EXPECT_EQ(readKey(), 0) << "another console still watches";
  other.reset();
  EXPECT_EQ(readKey(), 27);
  EXPECT_EQ(readKey(), 0) << "once";

  TestConsole again(dir.Socket());
  ASSERT_TRUE(again.Until(link::Kind::Info, serve));
  again.Attach();
  again.Key(keys::kF10);
  ASSERT_EQ(readKey(), keys::kF10);
  server->KeyWhenLeft(27);
  server->KeyWhenLeft(0);
  close(again.Fd());
  EXPECT_EQ(readKey(), 0) << "forgotten";
}

// Whatever holds the socket's name stays as it is and is named; the socket made is 0600
// whatever the umask, with no chmod that a link could redirect.
TEST(ConsoleServerTest, ATakenNameIsNamedAndLeftAlone) {
  passwd* nobody = getpwnam("nobody");
  struct Case {
    const char* name;
    std::function<void(const std::string& path, const std::string& dir)> make;
    const char* said;
  } cases[] = {
      {"file", [](const std::string& p, const std::string&) { std::ofstream(p) << "x"; },
       "is a file"},
      {"directory", [](const std::string& p, const std::string&) { fs::create_directory(p); },
       "is a directory"},
      {"fifo", [](const std::string& p, const std::string&) { mkfifo(p.c_str(), 0600); },
       "is a FIFO"},
      {"link",
       [](const std::string& p, const std::string& d) {
         std::ofstream(d + "/target") << "x";
         chmod((d + "/target").c_str(), 0644);
         fs::create_symlink(d + "/target", p);
       },
       "is a symbolic link"},
      {"another user's socket",
       [nobody](const std::string& p, const std::string&) {
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         std::strncpy(addr.sun_path, p.c_str(), sizeof addr.sun_path - 1);
         int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && nobody &&
             geteuid() == 0) [[maybe_unused]]
           int r = lchown(p.c_str(), nobody->pw_uid, nobody->pw_gid);
         close(fd);
       },
       "is a socket of nobody"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "another user's socket" && (geteuid() != 0 || !nobody)) continue;
    SocketDir dir;
    c.make(dir.Socket(), dir.Path());
    auto before = fs::symlink_status(dir.Socket()).type();
    std::string error;
    EXPECT_FALSE(MakeConsoleServer(dir.Socket(), {}, error));
    EXPECT_NE(error.find(dir.Socket() + " " + c.said), std::string::npos) << error;
    EXPECT_EQ(fs::symlink_status(dir.Socket()).type(), before) << "left as it was";
    if (fs::exists(dir.Path() + "/target")) {
      EXPECT_EQ(fs::status(dir.Path() + "/target").permissions(), fs::perms(0644));
    }
  }
  SocketDir dir;
  mode_t old = umask(0);
  auto server = Listen(dir.Socket());
  umask(old);
  struct stat st {};
  ASSERT_EQ(lstat(dir.Socket().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace grhunt
