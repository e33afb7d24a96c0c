// Time from a caller's key to the door's answer on the caller's line: the door side waits in
// the real wait primitive, reads the key and answers with a short screen update (sent when it
// waits again, as the door does); the caller side writes one key and reads until the whole
// answer has come. Reported: the median per key (goal: under 2 ms).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "door/serial/lines.h"
#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

// What a turn sends back for one key: erase the figure, draw it one column on, the panel.
const std::string kAnswer = "\x1b[10;20H  \x1b[10;22H\x1b[1;33m\xdb\xdb\x1b[22;65H 42\x1b[0m";

struct Ends {
  std::unique_ptr<grhunt::CallerLine> line;
  int caller = -1;
  std::vector<int> fds;
  size_t greeting = 0;  // bytes the line sends by itself first
  ~Ends() {
    line.reset();
    for (int fd : fds) close(fd);
  }
};

std::unique_ptr<Ends> OnPty() {
  auto e = std::make_unique<Ends>();
  int master, slave;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("pty");
  e->line = grhunt::serial::MakeDeviceLine(ttyname(slave));
  e->caller = master;
  e->fds = {master, slave};
  return e;
}

std::unique_ptr<Ends> OnLoopbackTelnet() {
  auto e = std::make_unique<Ends>();
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(listener, 1);
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  int client = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    throw std::runtime_error("connect");
  int server = accept(listener, nullptr, nullptr);
  close(listener);
  int one = 1;
  setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // a client answering keys
  e->line = grhunt::serial::MakeSocketLine(server);
  e->caller = client;
  e->fds = {client, server};
  e->greeting = 6;  // WILL ECHO, WILL SGA
  return e;
}

void ReadExactly(int fd, size_t n) {
  char buf[4096];
  while (n > 0) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) throw std::runtime_error("no answer from the door side");
    ssize_t got = read(fd, buf, std::min(n, sizeof buf));
    if (got <= 0) throw std::runtime_error("line closed");
    n -= static_cast<size_t>(got);
  }
}

void KeyToAnswer(benchmark::State& state, std::unique_ptr<Ends> (*make)()) {
  auto ends = make();
  grhunt::CallerLine& line = *ends->line;
  int16_t result = 0;
  line.PortOpen(1, result, grhunt::LineSettings{.handshake = 3}, false);
  line.Flush();
  ReadExactly(ends->caller, ends->greeting);

  // The door: wait, take every key, answer each one; 'q' ends it.
  std::thread door([&line] {
    auto clock = grhunt::MakeRealClock();
    for (;;) {
      clock->WaitUntil(grhunt::kForever, {&line});
      while (line.PortReceiveReady()) {
        if (line.PortReadByte() == 'q') return;
        line.PortSendString(kAnswer);
      }
    }
  });

  std::vector<double> micros;
  for (auto _ : state) {
    auto start = Clock::now();
    if (write(ends->caller, "6", 1) != 1) throw std::runtime_error("key not written");
    ReadExactly(ends->caller, kAnswer.size());
    std::chrono::duration<double> took = Clock::now() - start;
    state.SetIterationTime(took.count());
    micros.push_back(took.count() * 1e6);
  }
  [[maybe_unused]] ssize_t n = write(ends->caller, "q", 1);
  door.join();

  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  }
}

BENCHMARK_CAPTURE(KeyToAnswer, Pty, &OnPty)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(KeyToAnswer, LoopbackTelnet, &OnLoopbackTelnet)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
