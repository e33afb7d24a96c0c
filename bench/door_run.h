// What the benchmarks that run the real grhunt binary share: the clock, files, and a caller on
// a pty who answers the ANSI probe.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

inline double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Reads from fd into seen until text appears or timeoutMs passes; answers the ANSI probe.
inline bool WaitFor(int fd, std::string& seen, const std::string& text, double timeoutMs) {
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

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Starts grhunt in dir with the caller on the device slave and no sysop screen, with the options
// in extra; the child closes the descriptors in closeInChild first (the benchmark's own ends of
// the line).
inline pid_t StartDoorOnDevice(const std::string& dir, const std::string& slave,
                               std::initializer_list<int> closeInChild = {},
                               const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {"grhunt", "--port=" + slave, "--console=none"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back("DOOR.CFG");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    for (int fd : closeInChild) close(fd);
    [[maybe_unused]] int c = chdir(dir.c_str());
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execv(GRHUNT_BINARY, argv.data());
    _exit(127);
  }
  return pid;
}

// A door directory with the bundled data files and a DOOR.SYS caller with an hour left.
struct DoorDir {
  explicit DoorDir(const std::string& prefix) {
    std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
    if (!mkdtemp(tmpl.data())) return;
    path = tmpl;
    title = ReadFile(GRHUNT_SOURCE_DIR "/data/GRHUNT11.DAT");
    WriteFile(path + "/GRHUNT11.DAT", title);
    WriteFile(path + "/INSTRUCT.DAT", ReadFile(GRHUNT_SOURCE_DIR "/data/INSTRUCT.DAT"));
    WriteFile(path + "/DOOR.CFG", path + "/DOOR.SYS\r\nBench BBS\r\nSy\r\nSop\r\n4\r\n");
  }
  // Before each run: the caller's drop file as the BBS writes it.
  void NewCall() const {
    WriteFile(path + "/DOOR.SYS",
              "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nBench Caller\r\nTown\r\n"
              "555\r\n555\r\npw\r\n30\r\n5\r\n01-01-24\r\n3600\r\n60\r\nGR\r\n24\r\nN\r\n");
  }
  bool Remove() const {
    return !path.empty() && std::system(("rm -rf '" + path + "'").c_str()) == 0;
  }
  std::string path, title;
};

}  // namespace bench
