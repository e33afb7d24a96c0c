// door_hangup_exit [RUNS]: starts the real grhunt binary on a pty device as a BBS would, plays
// to the menu or into a turn's key wait, and hangs up: the modem drops the line (pty master
// closed) or the BBS sends SIGHUP and keeps the line open. Measures the time from the hang-up to
// the door's end, the drop file written back (goal: under 1000 ms); median and longest for each
// moment and way, over RUNS runs of each.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/door_run.h"

namespace {

using bench::NowMs;
using bench::WaitFor;

enum class Way { LineDropped, Sighup };

// One call; the milliseconds from the hang-up to the door's end, or a negative figure when the
// door did not get to the moment (-1) or did not end within 10 seconds (-2).
double Call(const bench::DoorDir& dir, bool inTurn, Way way) {
  dir.NewCall();
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  grantpt(master);
  unlockpt(master);
  std::string slave = ptsname(master);
  int keep = open(slave.c_str(), O_RDWR | O_NOCTTY);  // the pty lives until the door has it
  // Only the door's own opening of the device stays: a dropped line is the master closed.
  pid_t pid = bench::StartDoorOnDevice(dir.path, slave, {master, keep});
  std::string seen;
  bool there = WaitFor(master, seen, dir.title.substr(0, 16), 5000);
  close(keep);
  if (there) {
    [[maybe_unused]] ssize_t w = write(master, " ", 1);
    there = WaitFor(master, seen, "Welcome to", 5000);
  }
  if (there && inTurn) {
    [[maybe_unused]] ssize_t w = write(master, "S", 1);
    there = WaitFor(master, seen, "Ammo:", 5000);
  }
  if (there) {
    // Settled: the door is in its wait for the next key.
    std::string rest;
    WaitFor(master, rest, "\x01never\x01", 200);
  }
  double result = -1;
  if (there) {
    double hungUp = NowMs();
    if (way == Way::LineDropped) {
      close(master);
      master = -1;
    } else {
      kill(pid, SIGHUP);
    }
    result = -2;
    while (NowMs() - hungUp < 10000) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        result = NowMs() - hungUp;
        pid = -1;
        break;
      }
      usleep(200);
    }
  }
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (master >= 0) close(master);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const bench::DoorDir dir("grhunt-hangupbench");
  if (dir.path.empty()) return 1;
  bool allEnded = true;
  for (bool inTurn : {false, true}) {
    for (Way way : {Way::LineDropped, Way::Sighup}) {
      std::vector<double> ms;
      int missed = 0, hung = 0;
      for (int i = 0; i < runs; ++i) {
        double took = Call(dir, inTurn, way);
        if (took == -1) ++missed;
        if (took == -2) ++hung;
        if (took >= 0) ms.push_back(took);
      }
      allEnded = allEnded && missed == 0 && hung == 0;
      std::printf(
          "hang-up %-7s %-12s: median %6.1f ms, longest %6.1f ms over %zu runs "
          "(goal under 1000 ms)%s%s\n",
          inTurn ? "in turn" : "at menu", way == Way::LineDropped ? "line dropped" : "SIGHUP",
          bench::Median(ms), ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()), ms.size(),
          missed ? ", some never got there" : "", hung ? ", some did not end" : "");
    }
  }
  return dir.Remove() && allEnded ? 0 : 1;
}
