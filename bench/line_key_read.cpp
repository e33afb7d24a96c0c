// Time from a caller's key to the door's answer through the door's own one-key read (InputLine,
// as the game's turn reads its key) on a pty: a digit, and the arrow keys as terminals send
// them, read as words (every read but the game's) or as their direction's digit (the turn and
// the aim). Reported: the median and 99th percentile per key; an arrow should cost no more
// than a digit.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "display/display.h"
#include "door/door.h"
#include "door/door_state.h"
#include "door/serial/lines.h"
#include "platform/platform.h"
#include "session/run_settings.h"
#include "session/session.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kAnswer = "\x1b[10;22H\x1b[1;33m\xdb\xdb\x1b[0m";

// Reads until kAnswer has come; what came around it (the read's own line end) is dropped.
void ReadAnswer(int fd, std::string& got) {
  char buf[4096];
  size_t at;
  while ((at = got.find(kAnswer)) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) throw std::runtime_error("no answer from the door");
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) throw std::runtime_error("line closed");
    got.append(buf, static_cast<size_t>(n));
  }
  got.erase(0, at + kAnswer.size());
}

void KeyReadToAnswer(benchmark::State& state, std::string key, bool directionDigits) {
  int master, slave;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("pty");
  auto clock = grhunt::MakeRealClock();
  grhunt::LocalConsole console(nullptr, nullptr);
  auto line = grhunt::serial::MakeDeviceLine(ttyname(slave));
  int16_t result = 0;
  line->PortOpen(1, result, grhunt::LineSettings{.handshake = 3}, false);
  grhunt::Session s(*clock, console, *line);
  grhunt::CallerRecord& c = s.caller;
  c.LocalDisplay = c.AnsiEnabled = c.ColorEnabled = true;
  c.MinutesLeftAtStart = c.MinutesLeft = 600;
  s.settings.InactivitySeconds = 3600;
  s.display.DoorStartMinute = grhunt::MinuteOfDay(s);
  s.settings.ArrowKeyWords = true;

  // The door: a one-key read, the answer, the next read (which sends it as it waits); Q ends.
  std::thread door([&] {
    for (;;) {
      std::string answer = grhunt::InputLine(
          s, {.maxLen = 1, .autoReturn = true, .directionDigits = directionDigits});
      if (answer == "Q") return;
      s.port->PortSendString(kAnswer);
    }
  });

  std::vector<double> micros;
  std::string got;
  for (auto _ : state) {
    auto start = Clock::now();
    if (write(master, key.data(), key.size()) != static_cast<ssize_t>(key.size()))
      throw std::runtime_error("key not written");
    ReadAnswer(master, got);
    std::chrono::duration<double> took = Clock::now() - start;
    state.SetIterationTime(took.count());
    micros.push_back(took.count() * 1e6);
  }
  [[maybe_unused]] ssize_t n = write(master, "Q", 1);
  door.join();
  line->PortClose();
  close(master);
  close(slave);

  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  }
}

BENCHMARK_CAPTURE(KeyReadToAnswer, Digit, std::string("6"), true)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(KeyReadToAnswer, CsiArrowAsDigit, std::string("\x1b[C"), true)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(KeyReadToAnswer, Ss3KeypadAsDigit, std::string("\x1bOv"), true)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(KeyReadToAnswer, CsiArrowAsWord, std::string("\x1b[C"), false)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
