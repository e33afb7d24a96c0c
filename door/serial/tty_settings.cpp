/*
 * Switches terminals to raw mode and gives their settings back however the program ends. A line
 * derives its settings with RawSettings, applies them with SetTty and registers both states with
 * RememberForExit, whose slot it later hands to ForgetForExit. The exit and fatal-signal handlers
 * walk the same slots without the mutex, so a slot counts as filled only while its fd is not
 * negative.
 */
#include "door/serial/tty_settings.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <mutex>

#include "platform/platform.h"

namespace grhunt::serial {

termios RawSettings(const termios& bbs) {
  termios t = bbs;
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY |
                 IUCLC | IMAXBEL);
  t.c_oflag &= ~OPOST;
  // With ICANON off a key can be read before Enter is pressed, and with ISIG off Ctrl-C arrives as
  // byte 3 instead of raising SIGINT.
  t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag |= CREAD;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

bool SetTty(int fd, const termios& t) {
  // A door started in the background must not be stopped by SIGTTOU for touching its line.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTTOU, &ignore, &old);
  int r;
  do {
    r = tcsetattr(fd, TCSANOW, &t);
  } while (r != 0 && errno == EINTR);
  // Putting the old handler back may overwrite errno, which callers turn into the error log's
  // reason.
  int e = errno;
  sigaction(SIGTTOU, &old, nullptr);
  errno = e;
  return r == 0;
}

namespace {

struct Remembered {
  std::atomic<int> fd{-1};
  bool hasTermios = false;
  termios saved{};
  termios ours{};
  int flags = 0;
};

Remembered g_slots[4];
std::mutex g_slotsMutex;  // between threads only; the handlers read fd atomically

void PutBack(const Remembered& r) {
  int fd = r.fd.load(std::memory_order_acquire);
  if (fd < 0) return;
  if (r.hasTermios) tcsetattr(fd, TCSANOW, &r.saved);
  fcntl(fd, F_SETFL, r.flags);
}

void TakeAgain(const Remembered& r) {
  int fd = r.fd.load(std::memory_order_acquire);
  if (fd < 0) return;
  if (r.hasTermios) tcsetattr(fd, TCSANOW, &r.ours);
  fcntl(fd, F_SETFL, r.flags | O_NONBLOCK);
}

void TakeAllAgain() {
  for (const Remembered& r : g_slots) TakeAgain(r);
}

void InstallOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::atexit(RestoreRemembered);
    // Should an earlier handler let the program run on, the line is the door's again.
    RememberForFatalSignal(RestoreRemembered, TakeAllAgain);
  });
}

}  // namespace

int RememberForExit(int fd, const termios* saved, const termios* ours, int savedFlags) {
  InstallOnce();
  std::lock_guard lock(g_slotsMutex);
  for (Remembered& r : g_slots) {
    if (r.fd.load(std::memory_order_relaxed) >= 0) continue;
    r.hasTermios = saved != nullptr;
    if (saved) r.saved = *saved;
    r.ours = ours ? *ours : r.saved;
    r.flags = savedFlags;
    // Stored last, with release: a handler that loads this fd with acquire also sees the fields
    // written above, never a half-filled slot.
    r.fd.store(fd, std::memory_order_release);
    return static_cast<int>(&r - g_slots);
  }
  // All four slots taken: nothing is remembered for this descriptor, and ForgetForExit ignores the
  // -1.
  return -1;
}

void ForgetForExit(int slot) {
  if (slot < 0 || slot >= static_cast<int>(std::size(g_slots))) return;
  std::lock_guard lock(g_slotsMutex);
  g_slots[slot].fd.store(-1, std::memory_order_release);
}

void RestoreRemembered() {
  for (const Remembered& r : g_slots) PutBack(r);
}

}  // namespace grhunt::serial
