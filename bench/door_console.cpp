// door_console [SECONDS]: the real door with its caller on stdin/stdout of a pty, waiting at the
// menu. Measures the door's CPU time and wake-ups (voluntary context switches) over SECONDS
// (default 10) with no sysop console and again with one attached and nothing changing (goal for
// each: at most 10 wake-ups and 20 ms of CPU), then the time from a screen change (a key the
// caller types in a chat) to the attached console: to a console reading the frames itself, and
// to the output of a real grhunt --attach on a pty.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;
namespace link = grhunt::console_link;

// The monotonic clock keeps a change of the system time out of the measured intervals. 2 s and
// 500,000 ns give 2,000,500.
int64_t NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Ends the benchmark with status 1, so the code after a check can count on the check having held.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "door_console: %s\n", what.c_str());
  std::exit(1);
}

// The benchmark keeps its own slave end open, so on Linux reading the master does not fail with
// EIO when the child using the line ends. Close-on-exec keeps both descriptors out of the programs
// started.
struct Pty {
  int master = -1, slave = -1;
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) Fail("no pty");
    slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Rows come first: 25 rows of 80 columns, set before a child starts and can ask for the size.
    winsize ws{25, 80, 0, 0};
    ioctl(slave, TIOCSWINSZ, &ws);
  }
};

// Reads from fd until text has come (true) or timeoutMs passed.
bool ReadUntil(int fd, std::string& seen, const std::string& text, int timeoutMs) {
  int64_t end = NowUs() + timeoutMs * 1000LL;
  // The search covers all of seen, including what earlier calls read, so old text matches at once.
  // Clear seen first when only a new appearance counts.
  while (seen.find(text) == std::string::npos) {
    int64_t left = (end - NowUs()) / 1000;
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the clock check above, which decides when to
    // give up.
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[8192];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, static_cast<size_t>(n));
  }
  return true;
}

// The zero timeout ends the loop as soon as nothing is ready, so it does not wait for bytes still
// on their way. That is why main pauses before calling it.
void Drain(int fd) {
  char buf[8192];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 0) > 0 && read(fd, buf, sizeof buf) > 0) {
  }
}

// The parent gets the process ID for measuring, signalling and waiting. The child either becomes
// grhunt or leaves with 127, so it never runs on into the benchmark's code.
pid_t Start(const std::string& dir, int tty, const std::vector<std::string>& args,
            const std::vector<std::string>& env = {}) {
  pid_t pid = fork();
  if (pid == 0) {
    // Only a session leader without a terminal can take one with TIOCSCTTY, so setsid must come
    // first.
    setsid();
    ioctl(tty, TIOCSCTTY, 0);
    // The copies made by dup2 lack the close-on-exec flag, so descriptors 0 to 2 outlive execv.
    dup2(tty, 0);
    dup2(tty, 1);
    dup2(tty, 2);
    if (chdir(dir.c_str()) != 0) _exit(127);
    // putenv keeps the pointer instead of copying the text, so the strings in env must last until
    // execv.
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(GRHUNT_BINARY));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(GRHUNT_BINARY, argv.data());
    _exit(127);
  }
  return pid;
}

// Totals since the process started; only the difference between two of them says anything about a
// wait.
struct Usage {
  double cpuMs = 0;
  long wakeUps = 0;
};

Usage Measure(pid_t pid) {
  Usage u;
  // The process's CPU clock: finer than the clock ticks of /proc/PID/stat.
  clockid_t cpu{};
  timespec ts{};
  if (clock_getcpuclockid(pid, &cpu) != 0 || clock_gettime(cpu, &ts) != 0) Fail("no CPU clock");
  u.cpuMs = ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  // Matching at position 0 passes over the nonvoluntary_ctxt_switches line, which holds the same
  // words. The label with its colon is 24 characters, and atol skips the blank after it.
  for (std::string line; std::getline(status, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) u.wakeUps = std::atol(line.c_str() + 24);
  return u;
}

// A console that reads the frames itself.
struct RawConsole {
  int fd = -1;
  // Kept between reads, since one read may bring part of a frame or several.
  link::FrameReader frames;
  explicit RawConsole(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The structure starts zeroed and its last byte is left alone, so the path ends in a null even
    // if it is cut.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      Fail("no console socket");
    Send(link::Frame(link::Kind::Attach, std::string(1, char(link::kVersion))));
  }
  void Send(const std::string& bytes) {
    // A short write counts as a failure, since part of a frame would put the stream out of step.
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) Fail("send");
  }
  void Key(uint16_t code) {
    // Low byte first: 27 goes out as 1B 00.
    Send(link::Frame(link::Kind::Keys, std::string{char(code & 0xFF), char(code >> 8)}));
  }
  // Waits for the next Screen frame; its arrival time, or -1.
  int64_t NextScreen(int timeoutMs) {
    link::Kind kind{};
    std::string payload;
    int64_t end = NowUs() + timeoutMs * 1000LL;
    while (NowUs() < end) {
      // Frames already fed are looked at before the socket is read again, and other kinds are
      // dropped. A Screen frame left from earlier would therefore be returned at once.
      while (frames.Next(kind, payload) == link::FrameReader::Result::Frame)
        if (kind == link::Kind::Screen) return NowUs();
      pollfd p{fd, POLLIN, 0};
      // Waits 50 ms at most before looking at the clock again, so the limit can be overrun by
      // about that much.
      if (poll(&p, 1, 50) > 0) {
        char buf[16384];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return -1;
        frames.Feed(std::string_view(buf, static_cast<size_t>(n)));
      }
    }
    return -1;
  }
  void Skip() {
    link::Kind kind{};
    std::string payload;
    Drain(fd);
    while (frames.Next(kind, payload) == link::FrameReader::Result::Frame) {
    }
  }
};

// Sorts its own copy. With 200 samples the median is at index 100, the 95th percentile at 190 and
// the worst at 199.
void Report(const char* what, std::vector<int64_t> us) {
  std::sort(us.begin(), us.end());
  if (us.empty()) return;
  std::printf("%s: median %.2f ms, 95th %.2f ms, worst %.2f ms over %zu changes (goal: 50 ms)\n",
              what, us[us.size() / 2] / 1000.0, us[us.size() * 95 / 100] / 1000.0,
              us.back() / 1000.0, us.size());
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  // atoi gives 0 for text that is no number, so that also means 10 seconds.
  if (seconds <= 0) seconds = 10;
  // Writing to a socket whose other end has gone then returns an error that leads to Fail, instead
  // of killing the benchmark.
  signal(SIGPIPE, SIG_IGN);

  char tmpl[] = "/tmp/grhunt-bench-console-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  fs::copy_file(std::string(GRHUNT_SOURCE_DIR) + "/data/GRHUNT11.DAT", dir + "/GRHUNT11.DAT");
  fs::copy_file(std::string(GRHUNT_SOURCE_DIR) + "/data/INSTRUCT.DAT", dir + "/INSTRUCT.DAT");
  fs::copy_file(std::string(GRHUNT_SOURCE_DIR) + "/docs/examples/GUEST.SYS", dir + "/DOOR.SYS");
  // The unnamed stream closes at the end of the statement, so the file is complete before the door
  // starts. Its first line names the drop file relative to dir, where Start changes to.
  std::ofstream(dir + "/DOOR.CFG") << "DOOR.SYS\r\nBench BBS\r\nSy\r\nOp\r\n4\r\n";

  Pty line;
  pid_t door = Start(dir, line.slave, {"--port=stdio", "DOOR.CFG"});
  std::string seen;
  if (!ReadUntil(line.master, seen, "\x1b[6n", 10000)) Fail("no ANSI probe");
  // The terminal's answer to the cursor query: row 24, column 80, in 8 bytes.
  if (write(line.master, "\x1b[24;80R", 8) != 8) Fail("write");
  if (!ReadUntil(line.master, seen, "SPACE", 10000)) Fail("no title");
  if (write(line.master, " ", 1) != 1) Fail("write");
  if (!ReadUntil(line.master, seen, "Welcome to", 10000)) Fail("no menu");
  // Lets the menu finish drawing, so that its work stays out of the first idle figure.
  usleep(300000);
  Drain(line.master);

  auto idle = [&](const char* what) {
    Usage a = Measure(door);
    sleep(static_cast<unsigned>(seconds));
    Usage b = Measure(door);
    std::printf("%s, %d s at the menu: CPU %.2f ms, %ld wake-ups (goal: at most 20 ms, 10)\n", what,
                seconds, b.cpuMs - a.cpuMs, b.wakeUps - a.wakeUps);
  };
  idle("no console");
  RawConsole raw(dir + "/GRHUNT1.SCK");
  if (raw.NextScreen(5000) < 0) Fail("the console got no screen");
  usleep(200000);
  raw.Skip();
  idle("one console attached");

  // Screen changes: the caller types in a chat the console opened.
  raw.Key(grhunt::keys::kF10);
  // Without this, the search would also cover the title and menu text read earlier.
  seen.clear();
  if (!ReadUntil(line.master, seen, "CHAT active", 5000)) Fail("no chat");
  usleep(200000);
  raw.Skip();
  Drain(line.master);
  std::vector<int64_t> toRaw;
  for (int i = 0; i < 200; ++i) {
    // Every 40th key is Enter (i = 39, 79, up to 199), which makes five among the 200.
    const char* key = i % 40 == 39 ? "\r" : "x";
    int64_t sent = NowUs();
    if (write(line.master, key, 1) != 1) Fail("write");
    int64_t got = raw.NextScreen(2000);
    if (got < 0) Fail("a change never reached the console");
    toRaw.push_back(got - sent);
    // Gives the rest of this change time to arrive before it is discarded. The caller's line is
    // read as well, since a full pty buffer could hold up the door.
    usleep(5000);
    raw.Skip();
    Drain(line.master);
  }
  Report("screen change to a console's socket", toRaw);

  // The real console on a pty of its own.
  Pty sysop;
  pid_t console = Start(dir, sysop.slave, {"--attach=1"}, {"TERM=xterm", "LANG=C.UTF-8"});
  std::string drawn;
  ReadUntil(sysop.master, drawn, "CHAT active", 5000);
  usleep(300000);
  Drain(sysop.master);
  std::vector<int64_t> toTerminal;
  for (int i = 0; i < 200; ++i) {
    const char* key = i % 40 == 39 ? "\r" : "y";
    int64_t sent = NowUs();
    if (write(line.master, key, 1) != 1) Fail("write");
    pollfd p{sysop.master, POLLIN, 0};
    // The first output counts as the change, so this times the start of the drawing, not its end.
    // The terminal must be drained before each key.
    if (poll(&p, 1, 2000) <= 0) Fail("the attached console drew nothing");
    toTerminal.push_back(NowUs() - sent);
    usleep(20000);
    Drain(sysop.master);
    // The raw console is still attached here, so its socket must be emptied too, and the figures
    // are for a door with two consoles.
    raw.Skip();
    Drain(line.master);
  }
  Report("screen change to grhunt --attach's terminal", toTerminal);

  raw.Key(27);  // the chat ends
  kill(door, SIGHUP);
  int status = 0;
  waitpid(door, &status, 0);
  // The console gets no signal of its own; this wait counts on it ending once the door has gone.
  waitpid(console, &status, 0);
  fs::remove_all(dir);
  return 0;
}
