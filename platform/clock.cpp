// The real clock and the one wait: poll() on the line, the keyboard, the hang-up pipe and the
// deadline. Nothing here spins.
#include <poll.h>
#include <time.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

#include "platform/platform.h"

namespace grhunt {

namespace {

class RealClock final : public Clock {
 public:
  int64_t NowMs() override { return MonotonicMs(); }

  LocalTime Local() override {
    // Asked several times in every pass of a wait loop; the time zone's rules are applied once
    // a second, which is all the answer can change by.
    time_t now = time(nullptr);
    if (now != localAt_) {
      tm t{};
      localtime_r(&now, &t);
      local_ = LocalTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                         t.tm_min,         t.tm_sec,     t.tm_wday};
      localAt_ = now;
    }
    return local_;
  }

  void WaitUntil(int64_t deadlineMs, std::initializer_list<WaitSource*> sources) override {
    // Taken before the sources are asked: a hang-up that comes while they are asked (or
    // while their output goes out) must still wake the poll below through the pipe.
    const bool hungUp = HangupReceived();
    for (WaitSource* s : sources) s->BeforeWait();
    for (WaitSource* s : sources)
      if (s->InputReady()) return;
    int64_t now = NowMs();
    if (deadlineMs <= now) return;
    std::vector<pollfd> fds;
    for (WaitSource* s : sources)
      if (int fd = s->PollFd(); fd >= 0) fds.push_back(pollfd{fd, POLLIN, 0});
    // Once a hang-up has been seen the pipe stays readable; the line reports the loss itself.
    if (!hungUp) fds.push_back(pollfd{HangupFd(), POLLIN, 0});
    int timeout = -1;
    if (deadlineMs != kForever) {
      int64_t left = deadlineMs - now;
      timeout = left > INT_MAX ? INT_MAX : static_cast<int>(left);
    }
    if (fds.empty() && timeout < 0) return;  // nothing could ever wake us
    poll(fds.data(), fds.size(), timeout);
  }

 private:
  time_t localAt_ = -1;
  LocalTime local_{};
};

}  // namespace

int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::unique_ptr<Clock> MakeRealClock() {
  return std::make_unique<RealClock>();
}

int32_t SecondsOfDay(const LocalTime& t) {
  return t.hour * 3600 + t.minute * 60 + t.second;
}

int16_t MinuteOfDay(const LocalTime& t) {
  return static_cast<int16_t>(t.hour * 60 + t.minute);
}

std::string LogTime(const LocalTime& when) {
  char text[48];
  std::snprintf(text, sizeof text, " ON %02d-%02d-%04d AT %02d:%02d:%02d", when.month, when.day,
                when.year, when.hour, when.minute, when.second);
  return text;
}

std::string ClockHHMM(const LocalTime& t) {
  return TwoDigits(t.hour) + ":" + TwoDigits(t.minute);
}

}  // namespace grhunt
