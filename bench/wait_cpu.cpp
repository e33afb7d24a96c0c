// wait_cpu [SECONDS]: waits for a key on the local console through the real clock's wait, as
// the door does between turns, and prints the CPU time the wait took. A door waiting for a key
// should use next to none. Run it on a terminal to wait on the keyboard; without one it waits
// on the deadline alone.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace {

double CpuMs() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000.0 +
         (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  if (seconds <= 0) seconds = 5;
  grhunt::InstallSignalHandlers();
  auto clock = grhunt::MakeRealClock();
  double cpu = 0;
  int64_t wall = 0, wakeups = 0;
  uint16_t key = 0;
  bool terminal = false;
  {
    auto parts = grhunt::MakeTerminalConsole();
    grhunt::LocalConsole console(std::move(parts.renderer), std::move(parts.keys));
    terminal = console.HasTerminal();
    console.Write("Waiting for a key (or the time limit) ...");
    console.Present();
    double cpuStart = CpuMs();
    int64_t start = clock->NowMs();
    int64_t deadline = start + seconds * 1000;
    while (clock->NowMs() < deadline) {
      clock->WaitUntil(deadline, {&console});
      ++wakeups;
      if ((key = console.ReadKey()) != 0) break;
    }
    wall = clock->NowMs() - start;
    cpu = CpuMs() - cpuStart;
  }  // the terminal is given back before the figures are printed
  std::printf("console: %s\n", terminal ? "terminal" : "none (no terminal on stdin/stdout)");
  std::printf("waited: %lld ms, woke %lld time(s), %s\n", static_cast<long long>(wall),
              static_cast<long long>(wakeups), key ? "ended by a key" : "no key");
  std::printf("cpu: %.3f ms (%.4f%% of the wait)\n", cpu, wall > 0 ? 100.0 * cpu / wall : 0.0);
  return 0;
}
