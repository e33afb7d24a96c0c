// The console on a real terminal (a pty): what reaches the screen, the keys that come back, the
// terminal given back on every way out, and no spinning once the terminal hangs up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace grhunt {
namespace {

using Clk = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerHandlesFaults = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizerHandlesFaults = true;
#else
constexpr bool kSanitizerHandlesFaults = false;
#endif
#else
constexpr bool kSanitizerHandlesFaults = false;
#endif

// A child process whose stdin, stdout and controlling terminal are a new pty. It reports back
// through a pipe, one line per item; the parent drains the pty's output meanwhile.
class PtyChild {
 public:
  explicit PtyChild(const std::function<int(int report)>& body) {
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) return;
    tcgetattr(slave, &initial_);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      close(pipeFds[0]);
      login_tty(slave);
      setenv("TERM", "xterm-256color", 1);
      rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      _exit(body(pipeFds[1]));
    }
    slave_ = slave;  // kept, so the child's line settings can be read after it ends
    close(pipeFds[1]);
    report_ = pipeFds[0];
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~PtyChild() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    if (report_ >= 0) close(report_);
  }

  bool Started() const { return pid_ > 0; }
  const std::string& Output() const { return output_; }
  const termios& Initial() const { return initial_; }

  void Send(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // The next line of the child's report ("" when none comes within five seconds).
  std::string NextLine() {
    auto until = Clk::now() + std::chrono::seconds(5);
    while (true) {
      if (auto nl = reported_.find('\n'); nl != std::string::npos) {
        std::string line = reported_.substr(0, nl);
        reported_.erase(0, nl + 1);
        return line;
      }
      if (Clk::now() >= until || !Pump(until)) return "";
    }
  }

  // Waits for the child to end (five seconds at most), draining its output.
  int Wait() {
    auto until = Clk::now() + std::chrono::seconds(5);
    while (!exited_ && Clk::now() < until) {
      Pump(Clk::now() + std::chrono::milliseconds(20));
      if (waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
    }
    while (Pump(Clk::now())) {
    }
    return status_;
  }

  // The line settings of the pty as the child's side sees them.
  termios Settings() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }

  void Signal(int sig) { kill(pid_, sig); }

  void HangUp() {
    close(master_);
    master_ = -1;
  }

 private:
  // One round of reading both descriptors; false when neither can give anything more.
  bool Pump(Clk::time_point until) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clk::now()).count();
    pollfd fds[2] = {{report_, POLLIN, 0}, {master_, POLLIN, 0}};
    int n = poll(fds, master_ >= 0 ? 2 : 1, left > 0 ? static_cast<int>(left) : 0);
    if (n <= 0) return n == 0 && left > 0;
    char buf[4096];
    bool any = false;
    if (fds[0].revents) {
      ssize_t got = read(report_, buf, sizeof buf);
      if (got > 0) reported_.append(buf, static_cast<size_t>(got)), any = true;
    }
    if (master_ >= 0 && fds[1].revents) {
      ssize_t got = read(master_, buf, sizeof buf);
      if (got > 0) output_.append(buf, static_cast<size_t>(got)), any = true;
    }
    return any;
  }

  int master_ = -1, slave_ = -1, report_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = -1;
  std::string output_, reported_;
  termios initial_{};
};

void Report(int fd, const std::string& line) {
  std::string s = line + "\n";
  [[maybe_unused]] ssize_t n = write(fd, s.data(), s.size());
}

bool HaveTerminfo() {
  return access("/usr/share/terminfo/x/xterm-256color", R_OK) == 0 ||
         access("/lib/terminfo/x/xterm-256color", R_OK) == 0 ||
         access("/etc/terminfo/x/xterm-256color", R_OK) == 0;
}

std::string Utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

class TerminalConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTerminfo()) GTEST_SKIP() << "no xterm-256color terminal description";
  }
};

TEST_F(TerminalConsole, DrawsTheDoorsGlyphsAndColours) {
  const uint8_t glyphs[] = {1,   16,  17,  24,  25,  127, 153, 177, 179, 196, 233, 235,
                            240, 201, 187, 200, 188, 205, 186, 218, 191, 192, 217};
  PtyChild child([&](int report) {
    auto parts = MakeTerminalConsole();
    if (!parts.renderer || !parts.keys) return 3;
    LocalConsole console(std::move(parts.renderer), std::move(parts.keys));
    int col = 1;
    for (uint8_t b : glyphs) console.Model().Put(1, col++, Cell{b, 0x07});
    console.Model().Put(3, 1, Cell{'R', 0x41});  // blue on red
    console.Present();
    Report(report, "drawn");
    return 0;
  });
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.NextLine(), "drawn");
  int status = child.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "no terminal console on the pty";
  for (uint8_t b : glyphs)
    EXPECT_NE(child.Output().find(Utf8(Cp437ToUnicode(b))), std::string::npos) << "byte " << int(b);
  // PC blue is ANSI colour 4, PC red is ANSI colour 1.
  EXPECT_NE(child.Output().find("34m"), std::string::npos);
  EXPECT_NE(child.Output().find("41m"), std::string::npos);
}

TEST_F(TerminalConsole, KeysArriveAsPcKeyCodes) {
  PtyChild child([](int report) {
    auto parts = MakeTerminalConsole();
    if (!parts.renderer || !parts.keys) return 3;
    LocalConsole console(std::move(parts.renderer), std::move(parts.keys));
    auto clock = MakeRealClock();
    Report(report, "ready");
    // Gives up only when the keys stopped coming (the q ends it), however busy the machine.
    int64_t end = clock->NowMs() + 30000;
    while (clock->NowMs() < end) {
      clock->WaitUntil(end, {&console});
      while (uint16_t k = console.ReadKey()) {
        Report(report, std::to_string(k));
        if (k == 'q') return 0;
      }
    }
    return 4;
  });
  ASSERT_TRUE(child.Started());
  ASSERT_EQ(child.NextLine(), "ready");
  // Keys the terminal description knows, and the same keys in the other cursor-key mode.
  child.Send("\x1bOA\x1b[B\x1bOP\x1b[21~\x1b[3~\x1bx\x1bN\x7f\r");
  std::vector<std::string> expected = {"18432", "20480", "15104", "17408", "21248",
                                       "11520", "12544", "8",     "13"};
  for (const std::string& e : expected) EXPECT_EQ(child.NextLine(), e);
  // A lone Esc is Esc, and the letter typed after it is a letter.
  child.Send("\x1b");
  EXPECT_EQ(child.NextLine(), "27");
  child.Send("n");
  EXPECT_EQ(child.NextLine(), "110");
  child.Send("q");
  EXPECT_EQ(child.NextLine(), "113");
  int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// However the program ends, the sysop's terminal gets its line settings and screen back.
TEST_F(TerminalConsole, TerminalRestoredOnEveryEnd) {
  struct Case {
    const char* name;
    char key;    // the key that makes the child end; 0: the parent sends the signal
    int signal;  // the signal it dies of, 0 when it exits
    int exitCode;
  };
  const Case cases[] = {
      {"parts destroyed", 'q', 0, 0}, {"exit()", 'e', 0, 7},        {"SIGTERM", 0, SIGTERM, 0},
      {"SIGINT", 0, SIGINT, 0},       {"abort()", 'a', SIGABRT, 0}, {"SIGSEGV", 's', SIGSEGV, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyChild child([](int report) {
      auto parts = MakeTerminalConsole();
      if (!parts.renderer || !parts.keys) return 3;
      auto console =
          std::make_unique<LocalConsole>(std::move(parts.renderer), std::move(parts.keys));
      console->Write("playing");
      console->ShowCursor(false);  // so that giving it back shows
      console->Present();
      auto clock = MakeRealClock();
      Report(report, "ready");
      while (true) {
        clock->WaitUntil(kForever, {console.get()});
        switch (console->ReadKey()) {
          case 'q':
            console.reset();
            return 0;
          case 'e':
            std::exit(7);
          case 'a':
            std::abort();
          case 's':
            raise(SIGSEGV);
            break;
        }
      }
    });
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.NextLine(), "ready");
    EXPECT_FALSE(child.Settings().c_lflag & (ICANON | ECHO | ISIG)) << "the line was not taken";
    if (c.key)
      child.Send(std::string(1, c.key));
    else
      child.Signal(c.signal);
    int status = child.Wait();
    if (c.signal == SIGSEGV && kSanitizerHandlesFaults) {
      // The sanitizer's report ends the child after the terminal has been given back.
    } else if (c.signal) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exitCode) << "status " << status;
    }
    termios after = child.Settings();
    EXPECT_EQ(after.c_lflag, child.Initial().c_lflag);
    EXPECT_EQ(after.c_iflag, child.Initial().c_iflag);
    EXPECT_EQ(after.c_oflag, child.Initial().c_oflag);
    const std::string& out = child.Output();
    size_t hidden = out.rfind("\x1b[?25l");
    ASSERT_NE(hidden, std::string::npos);
    EXPECT_NE(out.find("\x1b[?25h", hidden), std::string::npos) << "cursor not shown again";
    size_t taken = out.rfind("\x1b[?1049h");
    ASSERT_NE(taken, std::string::npos);
    EXPECT_NE(out.find("\x1b[?1049l", taken), std::string::npos) << "screen not given back";
  }
}

// A sysop's terminal that hangs up must not leave the door polling a dead descriptor.
TEST_F(TerminalConsole, HungUpTerminalDoesNotSpin) {
  PtyChild child([](int report) {
    InstallSignalHandlers();
    auto parts = MakeTerminalConsole();
    if (!parts.renderer || !parts.keys) return 3;
    LocalConsole console(std::move(parts.renderer), std::move(parts.keys));
    auto clock = MakeRealClock();
    Report(report, "ready");
    while (!HangupReceived()) clock->WaitUntil(clock->NowMs() + 100, {&console});
    int64_t end = clock->NowMs() + 1000;
    int waits = 0;
    while (clock->NowMs() < end) {
      clock->WaitUntil(end, {&console});
      console.ReadKey();
      ++waits;
    }
    Report(report, std::to_string(waits));
    return 0;
  });
  ASSERT_TRUE(child.Started());
  ASSERT_EQ(child.NextLine(), "ready");
  child.HangUp();
  std::string waits = child.NextLine();
  ASSERT_FALSE(waits.empty());
  EXPECT_LT(std::stoi(waits), 20) << "the wait returned at once again and again";
  child.Wait();
}

}  // namespace
}  // namespace grhunt
