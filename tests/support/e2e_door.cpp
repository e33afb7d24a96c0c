/*
 * Runs the door as a child process on descriptors the test chooses, and plays the caller's end of
 * its line. A node directory is filled with drop, configuration and data files, then the child is
 * forked with its environment, descriptors and working directory set, and its exit is collected
 * once and kept in status_. Caller gathers the line's bytes in seen_, with matched_ marking how
 * far searches have got, so waits must follow the order in which the door sends its texts.
 * ReachMenu and QuitFromMenu chain such waits and are called in that order.
 */
#include "tests/support/e2e_door.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/patience.h"
#include "tests/support/wait_status.h"

namespace grhunt::e2e {

namespace fs = std::filesystem;

// Monotonic, so a deadline built on it does not move when the system's date is set. 2 s and
// 345678901 ns give 2345.
int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A value's position is its meaning, so an entry may be replaced but not inserted or dropped:
// ShowTheCallerLocally overwrites index 5. The time left appears twice, in seconds and in minutes:
// 60 minutes give 3600 and 60.
std::vector<std::string> DoorSysLines(int node, const std::string& name, int minutes) {
  // On COM1 at 38400, colour on; lines 33 and 34 are set so that the whole 52-line file is
  // written back.
  return {
      "COM1:",
      "38400",
      "8",
      std::to_string(node),
      "38400",
      "N",
      "N",
      "N",
      "N",
      name,
      "Testville",
      "555-1234",
      "555-1234",
      "secret",
      "100",
      "5",
      NodeDir::kLastCallDate,
      std::to_string(minutes * 60),
      std::to_string(minutes),
      "GR",
      "24",
      "N",
      "1",
      "1",
      "12/31/99",
      "1",
      "Z",
      "0",
      "0",
      "0",
      "9999",
      "01/01/70",
      "C:\\BBS\\MAIN",
      "C:\\BBS\\GEN",
      "Sy Op",
      "Tester",
      "00:00",
      "Y",
      "Y",
      "Y",
      "7",
      "0",
      "01/01/95",
      "12:00",
      "12:00",
      "100",
      "0",
      "0",
      "0",
      "none",
      "0",
      "0",
  };
}

namespace {

std::string CrLfLines(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view l : lines) (out += l) += "\r\n";
  return out;
}

}  // namespace

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, std::string_view contents) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before a door can open it.
  std::ofstream(path, std::ios::binary) << contents;
}

std::string CrLf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) (out += l) += "\r\n";
  return out;
}

// dir_ and path_ are initialised before this body runs, so Write already has its directory. The
// title picture clears the screen, homes the cursor and carries kTitleText, which ReachMenu waits
// for by default.
NodeDir::NodeDir() {
  Write("DOOR.SYS", CrLf(DoorSysLines(1, "Test Caller", 60)));
  Write("DOOR.CFG", CrLfLines({"DOOR.SYS", "Test BBS", "Sy", "Op", "4"}));
  Write("GRHUNT11.DAT", std::string("\x1b[2J\x1b[1;1H") + kTitleText + "\r\n");
  Write("INSTRUCT.DAT", CrLfLines({"Keep away from the robots.", "Leave through the EXIT."}));
}

std::string NodeDir::Read(const std::string& name) const {
  return ReadFile(path_ + "/" + name);
}

void NodeDir::Write(const std::string& name, std::string_view contents) const {
  std::ofstream(path_ + "/" + name, std::ios::binary) << contents;
}

// Rewrites the whole file, so it must come before the door reads it, and whatever a door wrote
// back is lost.
void NodeDir::ShowTheCallerLocally(int minutesLeft) const {
  std::vector<std::string> lines = DoorSysLines(1, "Test Caller", minutesLeft);
  lines[5] = "Y";
  Write("DOOR.SYS", CrLf(lines));
}

DoorProcess::DoorProcess(const NodeDir& dir, Setup setup) : DoorProcess(dir.Path(), setup) {}

DoorProcess::DoorProcess(const std::string& cwd, Setup setup) {
  logPath_ = setup.errorLog.empty() ? cwd + "/door-stderr.log" : setup.errorLog;
  // Everything the child needs is made before fork: it only calls async-signal-safe functions.
  std::vector<std::string> args = {setup.binary};
  args.insert(args.end(), setup.args.begin(), setup.args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must not change after this loop. execve
  // needs the null entry as the end of the list.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  int log = open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int in = setup.in >= 0 ? setup.in : devNull;
  int out = setup.out >= 0 ? setup.out : devNull;
  int err = setup.err >= 0 ? setup.err : log;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view name(*e, std::string_view(*e).find('='));
    // The whole name must match. A setup entry TERMINFO=/x begins with the inherited name TERM,
    // but has 'I' where '=' must stand, so TERM is kept.
    bool replaced = std::any_of(setup.env.begin(), setup.env.end(), [&](const std::string& v) {
      return v.size() > name.size() && v.compare(0, name.size(), name) == 0 &&
             v[name.size()] == '=';
    });
    if (!replaced) env.emplace_back(*e);
  }
  env.insert(env.end(), setup.env.begin(), setup.env.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t parent = getpid();

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Had the test died before prctl took effect, no death signal would ever come, so the child
    // checks its parent and leaves by itself.
    if (getppid() != parent) _exit(126);
    // Makes the child leader of a process group whose id is its pid, which the destructor and
    // GroupEmpty rely on when they use -pid_. It must precede TIOCSCTTY, since only a session
    // leader can acquire a controlling terminal.
    setsid();
    if (setup.controllingTty >= 0) ioctl(setup.controllingTty, TIOCSCTTY, 0);
    // Descriptors to pass on must survive the dup2s onto 0-2 and the exec.
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // A stray copy of the test's end of a line in the door would keep the door from seeing a
    // hang-up. Descriptors in inherit stay open and lose their close-on-exec flag.
    for (int fd = 3; fd < 1024; ++fd) {
      if (std::find(setup.inherit.begin(), setup.inherit.end(), fd) != setup.inherit.end())
        fcntl(fd, F_SETFD, 0);
      else
        close(fd);
    }
    // An ignored signal stays ignored across exec, so the default is restored in case the test
    // ignores SIGPIPE.
    signal(SIGPIPE, SIG_DFL);
    if (chdir(cwd.c_str()) != 0) _exit(125);
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve fails. _exit keeps the test's exit handlers and buffered output
    // from running twice, and 125, 126 and 127 tell the causes apart.
    _exit(127);
  }
  if (devNull >= 0) close(devNull);
  if (log >= 0) close(log);
  // Becomes readable when the child ends, so WaitExit can sleep in poll. If the kernel refuses the
  // call this is -1 and WaitExit uses short sleeps.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

// Once status_ is set the child has been reaped and its pid may be reused, so no signal is sent.
// The second kill covers a child that has not reached setsid yet and has no group of its own.
DoorProcess::~DoorProcess() {
  if (!status_ && pid_ > 0) {
    kill(-pid_, SIGKILL);  // the door and anything it started
    kill(pid_, SIGKILL);
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (pidfd_ >= 0) close(pidfd_);
}

// Asks for the child before looking at the clock, so a timeout of 0 still reports a door that has
// ended. A child can be reaped only once, hence the stored status for later calls.
std::optional<int> DoorProcess::WaitExit(int timeoutMs) {
  if (status_) return status_;
  int64_t deadline = NowMs() + timeoutMs;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      status_ = status;
      return status_;
    }
    int64_t left = deadline - NowMs();
    if (left <= 0) return std::nullopt;
    if (pidfd_ >= 0) {
      pollfd p{pidfd_, POLLIN, 0};
      poll(&p, 1, static_cast<int>(left));
    } else {
      // At most 10 ms at a time: 250 ms left sleeps 10000 microseconds, 4 ms left sleeps 4000.
      usleep(static_cast<useconds_t>(std::min<int64_t>(left, 10) * 1000));
    }
  }
}

void DoorProcess::Signal(int sig) {
  if (!status_) kill(pid_, sig);
}

// Signal 0 delivers nothing and only tests for a receiver. Call it after WaitExit has returned a
// status: an unreaped door still counts as a member of its group.
bool DoorProcess::GroupEmpty() const {
  return kill(-pid_, 0) != 0 && errno == ESRCH;
}

std::string DoorProcess::ErrorOutput() const {
  std::ifstream in(logPath_, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

::testing::AssertionResult RunToTheEnd(const std::string& cwd, DoorProcess::Setup setup,
                                       const std::string& outPath, int exitCode) {
  int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return ::testing::AssertionFailure() << outPath << ": " << strerror(errno);
  setup.out = out;
  DoorProcess door(cwd, setup);
  std::optional<int> status = door.WaitExit(testing::kPatienceMs);
  close(out);
  // Returning here destroys door, which kills the process that did not end.
  if (!status) return ::testing::AssertionFailure() << "the door did not end";
  // WEXITSTATUS has meaning only after WIFEXITED, so a death by signal fails even when exitCode is
  // 0.
  if (!WIFEXITED(*status) || WEXITSTATUS(*status) != exitCode)
    return ::testing::AssertionFailure() << testing::WaitStatusText(*status) << ", not exited "
                                         << exitCode << ": " << door.ErrorOutput();
  return ::testing::AssertionSuccess();
}

std::unique_ptr<DoorProcess> StartOnItsOwnTerminal(const NodeDir& dir, const std::string& binary,
                                                   int terminal, int& line) {
  winsize size{25, 80, 0, 0};
  ioctl(terminal, TIOCSWINSZ, &size);
  // The number in --port holds in the child because inherit passes line on unchanged.
  DoorProcess::Setup setup{binary, {"--port=socket:" + std::to_string(line), "DOOR.CFG"}};
  setup.OnTerminal(terminal);
  setup.inherit = {line};
  setup.env = {"TERM=xterm", "LANG=C.UTF-8"};
  auto door = std::make_unique<DoorProcess>(dir, setup);
  // The child has had its own copy since the fork. While this one stayed open, the caller's end
  // would see no EOF when the door exits.
  close(line);
  line = -1;
  return door;
}

::testing::AssertionResult ReachMenu(Caller& caller, std::string_view title) {
  if (!caller.WaitFor("\x1b[6n", testing::kPatienceMs))
    return ::testing::AssertionFailure() << "no ANSI probe; seen: " << caller.Tail();
  // The terminal's answer to the cursor position query: row 24, column 80. Each key waits for its
  // prompt, so none reaches an earlier one.
  caller.Send("\x1b[24;80R");
  if (!caller.WaitFor(title, testing::kPatienceMs))
    return ::testing::AssertionFailure() << "no title picture; seen: " << caller.Tail();
  caller.Send(" ");
  if (!caller.WaitFor("Welcome to", testing::kPatienceMs))
    return ::testing::AssertionFailure() << "no menu; seen: " << caller.Tail();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult QuitFromMenu(Caller& caller) {
  caller.Send("q");
  if (!caller.WaitFor("Press", testing::kPatienceMs))
    return ::testing::AssertionFailure() << "no Enter prompt; seen: " << caller.Tail();
  caller.Send("\r");
  return ::testing::AssertionSuccess();
}

bool Caller::WaitFor(std::string_view text, int timeoutMs) {
  int64_t deadline = NowMs() + timeoutMs;
  for (;;) {
    // Starting at matched_ rather than at the newest bytes finds a text split over two reads. In
    // "Press A Press B" two waits for "Press" match at 0 and then at 8.
    if (size_t at = seen_.find(text, matched_); at != std::string::npos) {
      matched_ = at + text.size();
      return true;
    }
    int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n > 0) {
      Take(buf, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      closed_ = true;
      return false;  // the door closed its end
    }
  }
}

// Only the first bytes are waited for; after them the poll timeout is 0 and the loop drains what
// is there. matched_ stays put, so WaitFor can still find this text.
size_t Caller::Pump(int timeoutMs) {
  size_t before = seen_.size();
  int64_t deadline = NowMs() + timeoutMs;
  bool got = false;
  while (!closed_) {
    int left = got ? 0 : static_cast<int>(std::max<int64_t>(deadline - NowMs(), 0));
    pollfd p{fd_, POLLIN, 0};
    int r = poll(&p, 1, left);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[4096];
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n > 0) {
      Take(buf, static_cast<size_t>(n));
      got = true;
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      closed_ = true;
    }
  }
  return seen_.size() - before;
}

// Works byte by byte with pendingCommand_ as its state, kept between calls so that a command cut
// off by one read continues in the next.
void Caller::Take(const char* data, size_t size) {
  constexpr char IAC = '\xff', SB = '\xfa', SE = '\xf0', WILL = '\xfb', DONT = '\xfe', DO = '\xfd';
  for (size_t i = 0; i < size; ++i) {
    char c = data[i];
    if (!telnet_) {
      seen_ += c;
      continue;
    }
    std::string& p = pendingCommand_;
    if (p.empty()) {
      if (c == IAC)
        p += c;
      else
        seen_ += c;
    } else if (p.size() == 1) {
      if (c == IAC) {
        seen_ += c;
        p.clear();
      } else if ((c >= WILL && c <= DONT) || c == SB) {
        p += c;
      } else {
        p.clear();  // a two-byte command
      }
    } else if (p[1] == SB) {
      p += c;
      // FF FA 18 01 FF F0 is collected and then dropped whole at F0, because FF stands before it.
      if (p.size() >= 4 && p[p.size() - 2] == IAC && c == SE) p.clear();
    } else {
      // WILL ECHO and WILL SGA are what a telnet client agrees to.
      if (p[1] == WILL && (c == '\x01' || c == '\x03')) Send(std::string{IAC, DO, c});
      p.clear();
    }
  }
}

void Caller::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // The rest is dropped without a report; a test notices through a later wait.
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

std::string Caller::Tail() const {
  std::string out;
  // Sizes are unsigned, hence the test before subtracting: 200 bytes start at 0, 1000 at 700.
  size_t from = seen_.size() > 300 ? seen_.size() - 300 : 0;
  for (size_t i = from; i < seen_.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(seen_[i]);
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "<%02X>", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace grhunt::e2e
