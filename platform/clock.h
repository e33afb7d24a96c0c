// Time and waiting: the clock and the one wait primitive every wait goes through.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

namespace grhunt {

struct LocalTime {
  int year = 1995, month = 1, day = 1;  // month 1-12, day 1-31
  int hour = 0, minute = 0, second = 0;
  int weekday = 0;  // 0 = Sunday
};

// Something a wait can wake up for: the caller's line or the local keyboard.
class WaitSource {
 public:
  virtual ~WaitSource() = default;
  // True when input is waiting now (a wait returns at once).
  virtual bool InputReady() = 0;
  // Descriptor to poll for input; -1 when there is none.
  virtual int PollFd() const { return -1; }
  // Virtual-clock sources (fake platform): time (ms) of the next scripted event, if any.
  virtual std::optional<int64_t> NextEventMs() const { return std::nullopt; }
  // Called before the process goes to sleep: send buffered output, draw the screen.
  virtual void BeforeWait() {}
};

inline constexpr int64_t kForever = INT64_MAX;

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds on a steady clock; only differences mean anything.
  virtual int64_t NowMs() = 0;
  // Wall-clock local time.
  virtual LocalTime Local() = 0;
  // The one wait: sleeps until deadlineMs (NowMs scale) or until one of the sources has input,
  // or a hang-up signal arrives. May return early; callers re-check their state.
  virtual void WaitUntil(int64_t deadlineMs, std::initializer_list<WaitSource*> sources) = 0;
};

// The real clock: CLOCK_MONOTONIC, localtime_r and poll().
std::unique_ptr<Clock> MakeRealClock();
// Milliseconds of CLOCK_MONOTONIC, the real clock's NowMs scale (timerfds run on it too).
int64_t MonotonicMs();

// The time of day as every layer counts it.
int32_t SecondsOfDay(const LocalTime& t);
int16_t MinuteOfDay(const LocalTime& t);
std::string ClockHHMM(const LocalTime& t);  // "hh:mm"
// The error log's time: " ON mm-dd-yyyy AT hh:mm:ss".
std::string LogTime(const LocalTime& when);

}  // namespace grhunt
