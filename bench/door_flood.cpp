// door_flood [MEGABYTES]: a caller on a pty who types far ahead at the menu (MEGABYTES of keys
// the menu does not know, 10 by default, then Q), with the exact and the lean stream. Prints the
// door's CPU time and the bytes it sent back for the flood. Reading keys should cost little more
// than reading them; lean sends the screen as it stands once the keys are used up.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/door_run.h"

namespace {

struct Flooded {
  double cpuMs = -1;
  size_t answered = 0;
  int status = -1;
};

Flooded Flood(const bench::DoorDir& dir, const char* output, size_t bytes) {
  Flooded result;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return result;
  std::string slave = ptsname(master);
  dir.NewCall();
  pid_t pid = bench::StartDoorOnDevice(dir.path, slave, {master},
                                       {"--charset=cp437", std::string("--output=") + output});
  std::string seen;
  bool ok = bench::WaitFor(master, seen, "to enter the maze", 10000);
  if (ok) ok = write(master, " ", 1) == 1 && bench::WaitFor(master, seen, "uit now", 10000);
  if (ok) {
    size_t before = seen.size();
    // The keys and the door's answers at once, so that neither side waits for the other.
    std::string keys(bytes, 'x');
    keys += 'q';
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    size_t sent = 0;
    char buf[65536];
    while (sent < keys.size()) {
      pollfd p{master, POLLIN | POLLOUT, 0};
      if (poll(&p, 1, 5000) <= 0) break;
      if (p.revents & POLLIN) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) seen.append(buf, static_cast<size_t>(n));
      }
      if (p.revents & POLLOUT) {
        ssize_t n = write(master, keys.data() + sent, std::min<size_t>(keys.size() - sent, 4096));
        if (n > 0) sent += static_cast<size_t>(n);
      }
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) & ~O_NONBLOCK);
    if (bench::WaitFor(master, seen, "to Continue", 120000)) {
      result.answered = seen.size() - before;
      [[maybe_unused]] ssize_t w = write(master, "\r", 1);
    }
    bench::WaitFor(master, seen, "\x1b[0m\x1b[?25h never", 3000);  // the farewell, until EOF
  }
  rusage ru{};
  int status = 0;
  if (wait4(pid, &status, 0, &ru) == pid) {
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.cpuMs = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000.0 +
                   (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000.0;
  }
  close(master);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 10;
  const auto bytes = static_cast<size_t>((megabytes > 0 ? megabytes : 10) * 1000 * 1000);
  bench::DoorDir dir("grhunt-flood");
  if (dir.path.empty()) return 1;
  for (const char* output : {"exact", "lean"}) {
    Flooded f = Flood(dir, output, bytes);
    std::printf(
        "%-5s %zu keys: door CPU %.0f ms (%.2f us a key), %zu bytes back (%.1f a key), exit "
        "%d\n",
        output, bytes, f.cpuMs, f.cpuMs * 1000 / static_cast<double>(bytes), f.answered,
        static_cast<double>(f.answered) / static_cast<double>(bytes), f.status);
  }
  return dir.Remove() ? 0 : 1;
}
