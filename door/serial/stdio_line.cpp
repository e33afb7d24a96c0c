// Standard input and output relayed by the BBS: usually one pty, the door's controlling
// terminal, left in cooked mode. The door sets raw mode on it and gives the settings back at
// close and on every way out.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "door/serial/buffered_line.h"
#include "door/serial/lines.h"
#include "door/serial/tty_settings.h"

namespace grhunt::serial {

namespace {

bool SameTty(int a, int b) {
  struct stat sa {
  }, sb{};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) &&
         sa.st_rdev == sb.st_rdev;
}

class StdioLine final : public BufferedLine {
 public:
  StdioLine(StdioFds fds, int64_t stallMs) : BufferedLine(stallMs) {
    inFd_ = fds.in;
    outFd_ = fds.out;
  }
  ~StdioLine() override {
    Shutdown();
    Release();
  }

 protected:
  // The terminal stays in raw mode from the first open until the door lets go of the line: in
  // the idle reset's pause the kernel would otherwise echo the caller's keys and turn his
  // Enter into a line feed.
  bool Attach(const LineSettings&) override {
    if (taken_[0].fd >= 0) return true;
    int inFlags = fcntl(inFd_, F_GETFL);
    int outFlags = fcntl(outFd_, F_GETFL);
    if (inFlags < 0 || outFlags < 0)
      return NotAttached(std::string("the caller's line (standard ") +
                         (inFlags < 0 ? "input" : "output") + "): " + std::strerror(errno));
    taken_[0] = Take(inFd_, inFlags, true);
    taken_[1] = Take(outFd_, outFlags, inFd_ != outFd_ && !SameTty(inFd_, outFd_));
    // Reads and writes must never block the door: a blocked write would outlast the stall limit.
    fcntl(inFd_, F_SETFL, inFlags | O_NONBLOCK);
    fcntl(outFd_, F_SETFL, outFlags | O_NONBLOCK);
    return true;
  }

  void Detach() override {}

 private:
  void Release() {
    for (int i = 1; i >= 0; --i) {
      Taken& t = taken_[i];
      if (t.fd < 0) continue;
      if (t.tty) SetTty(t.fd, t.saved);
      fcntl(t.fd, F_SETFL, t.flags);
      ForgetForExit(t.slot);
      t = Taken{};
    }
  }

  struct Taken {
    int fd = -1;
    int flags = 0;
    bool tty = false;
    termios saved{};
    int slot = -1;
  };

  // Raw mode on a terminal (once per terminal), and the way back remembered.
  static Taken Take(int fd, int flags, bool setTerminal) {
    Taken t;
    t.fd = fd;
    t.flags = flags;
    termios ours{};
    if (setTerminal && isatty(fd) && tcgetattr(fd, &t.saved) == 0) {
      ours = RawSettings(t.saved);
      ours.c_cflag &= ~HUPCL;  // while the door holds the line, only the BBS hangs up
      t.tty = SetTty(fd, ours);
    }
    t.slot = RememberForExit(fd, t.tty ? &t.saved : nullptr, t.tty ? &ours : nullptr, flags);
    return t;
  }

  Taken taken_[2];
};

}  // namespace

std::unique_ptr<CallerLine> MakeStdioLine(StdioFds fds, int64_t stallMs) {
  return std::make_unique<StdioLine>(fds, stallMs);
}

}  // namespace grhunt::serial
