// door_start_and_memory [RUNS]: starts the real grhunt binary as a BBS would, with the caller
// on a pty that answers the ANSI probe at once, and measures the time from start to the first
// byte of the title picture (goal: under 100 ms) and the resident memory of the door waiting at
// the menu (goal: under 8 MB). Medians over RUNS runs.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/door_run.h"

namespace {

using bench::Median;
using bench::NowMs;
using bench::WaitFor;
using bench::WriteFile;

long ResidentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const bench::DoorDir dir("grhunt-startbench");
  if (dir.path.empty()) return 1;
  const std::string titleStart = dir.title.substr(0, std::min<size_t>(16, dir.title.size()));

  std::vector<double> startMs;
  std::vector<double> rssKb;
  for (int i = 0; i < runs; ++i) {
    dir.NewCall();
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    std::string slave = ptsname(master);
    int keep = open(slave.c_str(), O_RDWR | O_NOCTTY);  // the pty lives until the door has it
    double t0 = NowMs();
    pid_t pid = bench::StartDoorOnDevice(dir.path, slave);
    std::string seen;
    bool ok = WaitFor(master, seen, titleStart, 5000);
    double t1 = NowMs();
    if (ok) {
      [[maybe_unused]] ssize_t w = write(master, " ", 1);
      ok = WaitFor(master, seen, "Welcome to", 5000);
      usleep(100000);  // settled at the menu
    }
    if (ok) {
      startMs.push_back(t1 - t0);
      rssKb.push_back(static_cast<double>(ResidentKb(pid)));
    } else {
      std::string tail = seen.size() > 200 ? seen.substr(seen.size() - 200) : seen;
      for (char& ch : tail)
        if (static_cast<unsigned char>(ch) < 32) ch = '.';
      std::fprintf(stderr, "run %d: the door did not reach the menu; last seen: %s\n", i + 1,
                   tail.c_str());
      WriteFile("/tmp/startbench-fail.log", seen);
    }
    kill(pid, SIGHUP);
    waitpid(pid, nullptr, 0);
    close(keep);
    close(master);
  }
  std::printf("runs: %zu of %d reached the menu\n", startMs.size(), runs);
  std::printf("start to first title byte: median %.1f ms (goal under 100 ms)\n", Median(startMs));
  std::printf("resident memory at the menu: median %.0f KB (goal under 8192 KB)\n", Median(rssKb));
  return dir.Remove() && !startMs.empty() ? 0 : 1;
}
