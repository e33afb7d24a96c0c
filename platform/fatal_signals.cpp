// One set of fatal-signal handlers for every part that must put something back.
#include "platform/fatal_signals.h"

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <mutex>

namespace grhunt {

namespace {

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGSEGV,
                                 SIGBUS, SIGFPE,  SIGILL,  SIGABRT};
constexpr size_t kSignalCount = std::size(kFatalSignals);

// What each signal did before the handlers came: the course it takes after the restores.
struct sigaction g_previous[kSignalCount];

struct Slot {
  std::atomic<void (*)()> restore{nullptr};
  std::atomic<void (*)()> resume{nullptr};
  std::atomic<uint64_t> order{0};  // registration order; 0 while the slot is free
};
Slot g_slots[8];
std::atomic<uint64_t> g_nextOrder{1};
std::mutex g_registerMutex;  // between threads registering; the handler only reads atomics

// The slot registered last before order `below`, or null.
const Slot* Before(uint64_t below) {
  const Slot* best = nullptr;
  uint64_t bestOrder = 0;
  for (const Slot& s : g_slots) {
    uint64_t o = s.order.load(std::memory_order_acquire);
    if (o != 0 && o < below && o > bestOrder) {
      best = &s;
      bestOrder = o;
    }
  }
  return best;
}

// The slot registered first after order `above`, or null.
const Slot* After(uint64_t above) {
  const Slot* best = nullptr;
  uint64_t bestOrder = UINT64_MAX;
  for (const Slot& s : g_slots) {
    uint64_t o = s.order.load(std::memory_order_acquire);
    if (o != 0 && o > above && o < bestOrder) {
      best = &s;
      bestOrder = o;
    }
  }
  return best;
}

void OnFatalSignal(int sig, siginfo_t* info, void* context) {
  int saved = errno;
  uint64_t below = UINT64_MAX;
  while (const Slot* s = Before(below)) {
    below = s->order.load(std::memory_order_acquire);
    if (auto restore = s->restore.load(std::memory_order_acquire)) restore();
  }
  size_t i = 0;
  while (i < kSignalCount && kFatalSignals[i] != sig) ++i;
  const struct sigaction* prev = i < kSignalCount ? &g_previous[i] : nullptr;
  bool siginfo = prev && (prev->sa_flags & SA_SIGINFO);
  if (siginfo && prev->sa_sigaction) {
    prev->sa_sigaction(sig, info, context);
  } else if (prev && !siginfo && prev->sa_handler != SIG_DFL && prev->sa_handler != SIG_IGN) {
    prev->sa_handler(sig);
  } else {
    signal(sig, SIG_DFL);
    // A signal that was sent is sent again, to take effect once this handler returns; a fault
    // (si_code > 0) happens again by itself when the faulting instruction is retried.
    if (!info || info->si_code <= 0) raise(sig);
    errno = saved;
    return;
  }
  // The earlier handler let the program run on: every part takes what it restored again.
  uint64_t above = 0;
  while (const Slot* s = After(above)) {
    above = s->order.load(std::memory_order_acquire);
    if (auto resume = s->resume.load(std::memory_order_acquire)) resume();
  }
  errno = saved;
}

}  // namespace

void InstallFatalSignalHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa {};
    sa.sa_sigaction = OnFatalSignal;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < kSignalCount; ++i) {
      struct sigaction prev {};
      if (sigaction(kFatalSignals[i], nullptr, &prev) != 0) continue;
      if (!(prev.sa_flags & SA_SIGINFO) && prev.sa_handler == SIG_IGN)
        continue;  // an ignored signal does not end the program
      g_previous[i] = prev;
      sigaction(kFatalSignals[i], &sa, nullptr);
    }
  });
}

int RememberForFatalSignal(void (*restore)(), void (*resume)()) {
  InstallFatalSignalHandlers();
  std::lock_guard lock(g_registerMutex);
  for (Slot& s : g_slots) {
    if (s.order.load(std::memory_order_relaxed) != 0) continue;
    s.restore.store(restore, std::memory_order_relaxed);
    s.resume.store(resume, std::memory_order_relaxed);
    s.order.store(g_nextOrder.fetch_add(1), std::memory_order_release);
    return static_cast<int>(&s - g_slots);
  }
  return -1;
}

void ForgetForFatalSignal(int handle) {
  if (handle < 0 || handle >= static_cast<int>(std::size(g_slots))) return;
  std::lock_guard lock(g_registerMutex);
  g_slots[handle].order.store(0, std::memory_order_release);
}

}  // namespace grhunt
