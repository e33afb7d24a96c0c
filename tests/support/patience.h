// How long a test waits for what must come. Only a hang runs it out: a machine running the
// whole suite at once, sanitizers and all, can be ten times slower than a quiet one, and a wait
// that passes in a second there must not fail. What must not come is watched for over a short,
// fixed time of its own instead, and the figures themselves are measured in the benchmarks.
#pragma once

#include <chrono>
#include <thread>

namespace grhunt::testing {

constexpr int kPatienceMs = 30000;

// Asks done() every stepMs until it holds or timeoutMs have passed; whether it held.
template <class Done>
bool Eventually(Done done, int timeoutMs = kPatienceMs, int stepMs = 20) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
  }
  return true;
}

}  // namespace grhunt::testing
