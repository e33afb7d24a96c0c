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

namespace {

double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Reads from fd into seen until text appears or timeoutMs passes; answers the ANSI probe.
bool WaitFor(int fd, std::string& seen, const std::string& text, double timeoutMs) {
  double end = NowMs() + timeoutMs;
  size_t probes = 0;
  while (seen.find(text) == std::string::npos) {
    double left = end - NowMs();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left) + 1) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, static_cast<size_t>(n));
    for (size_t at = seen.find("\x1b[6n", probes); at != std::string::npos;
         at = seen.find("\x1b[6n", probes)) {
      probes = at + 4;
      [[maybe_unused]] ssize_t w = write(fd, "\x1b[24;80R", 8);
    }
  }
  return true;
}

long ResidentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  char tmpl[] = "/tmp/grhunt-startbench-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string title = ReadFile(GRHUNT_SOURCE_DIR "/data/GRHUNT11.DAT");
  WriteFile(dir + "/GRHUNT11.DAT", title);
  WriteFile(dir + "/INSTRUCT.DAT", ReadFile(GRHUNT_SOURCE_DIR "/data/INSTRUCT.DAT"));
  WriteFile(dir + "/DOOR.CFG", dir + "/DOOR.SYS\r\nBench BBS\r\nSy\r\nSop\r\n4\r\n");
  std::string doorSys =
      "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nBench Caller\r\nTown\r\n"
      "555\r\n555\r\npw\r\n30\r\n5\r\n01-01-24\r\n3600\r\n60\r\nGR\r\n24\r\nN\r\n";
  const std::string titleStart = title.substr(0, std::min<size_t>(16, title.size()));

  std::vector<double> startMs;
  std::vector<double> rssKb;
  for (int i = 0; i < runs; ++i) {
    WriteFile(dir + "/DOOR.SYS", doorSys);
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    std::string slave = ptsname(master);
    int keep = open(slave.c_str(), O_RDWR | O_NOCTTY);  // the pty lives until the door has it
    double t0 = NowMs();
    pid_t pid = fork();
    if (pid == 0) {
      [[maybe_unused]] int c = chdir(dir.c_str());
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      std::string port = "--port=" + slave;
      execl(GRHUNT_BINARY, "grhunt", port.c_str(), "--console=none", "DOOR.CFG",
            static_cast<char*>(nullptr));
      _exit(127);
    }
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
  std::printf("resident memory at the menu: median %.0f KB (goal under 8192 KB)\n",
              Median(rssKb));
  std::string rm = "rm -rf '" + dir + "'";
  return std::system(rm.c_str()) == 0 && !startMs.empty() ? 0 : 1;
}
