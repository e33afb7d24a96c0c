// The timers of a waiting door turned into one deadline for the wait primitive.
#include <algorithm>
#include <cstdlib>

#include "display/display.h"
#include "door/door.h"
#include "door/door_state.h"
#include "door/internal.h"
#include "session/caller_record.h"
#include "session/run_settings.h"

namespace grhunt::door_internal {

namespace {

constexpr int32_t kDay = 86400;

// Idle seconds (bounds included) in which the line is re-initialised.
constexpr struct { int32_t from, to; } kPortResetWindows[] = {{50, 55}, {110, 115}};

}  // namespace

int32_t SecondsSince(int32_t earlier, int32_t later) {
  int32_t d = later - earlier;
  return d < 0 ? d + kDay : d;
}

int32_t SecondsToNextEvent(const Session& s, const WaitTimers& t) {
  // The redraw on every 30-second boundary renews MinutesLeft; once it has run low, the next
  // check ends the call.
  if (s.caller.MinutesLeft < 2) return 0;
  int32_t into = t.now % 30;
  int64_t next = into != 0 ? 30 - into : (t.lastRedrawSecond == t.now ? 30 : 0);

  if (t.waitLimit != 0 && t.startTime >= 0) {
    int64_t limit = std::llabs(static_cast<int64_t>(t.waitLimit));
    next = std::min(next, limit + 1 - SecondsSince(t.startTime, t.now));
  }

  int32_t inactivity = s.settings.InactivitySeconds < 60 ? 300 : s.settings.InactivitySeconds;
  int32_t last = s.door.LastKeyTime < 1 ? t.now : s.door.LastKeyTime;
  int32_t idle = SecondsSince(last, t.now);
  next = std::min<int64_t>(next, inactivity + 1 - idle);

  if (!s.caller.LocalMode) {
    for (auto w : kPortResetWindows) {
      if (idle < w.from) {
        next = std::min<int64_t>(next, w.from - idle);
        break;
      }
      if (idle <= w.to) {
        next = 0;
        break;
      }
    }
  }
  return static_cast<int32_t>(std::max<int64_t>(next, 0));
}

void WaitForNextEvent(Session& s, int64_t nowMs, const WaitTimers& t) {
  int32_t seconds = SecondsToNextEvent(s, t);
  if (seconds > 0) s.WaitForInput(nowMs + int64_t{seconds} * 1000);
}

int32_t BeginWaitPass(Session& s, int32_t& redrawnSecond) {
  CheckIdleAndTime(s, s.door.LastKeyTime);
  int32_t now = SecondsOfDay(s);
  if (now % 30 == 0) {
    if (redrawnSecond != now) StatusLine(s);
    redrawnSecond = now;
  }
  return now;
}

bool InPortResetWindow(int32_t idle) {
  for (auto w : kPortResetWindows)
    if (idle >= w.from && idle <= w.to) return true;
  return false;
}

}  // namespace grhunt::door_internal
