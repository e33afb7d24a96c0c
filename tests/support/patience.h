// How long a test waits for what must come. Only a hang runs it out: a machine running the
// whole suite at once, sanitizers and all, can be ten times slower than a quiet one, and a wait
// that passes in a second there must not fail. What must not come is watched for over a short,
// fixed time of its own instead, and the figures themselves are measured in the benchmarks.
#pragma once

namespace grhunt::testing {

constexpr int kPatienceMs = 30000;

}  // namespace grhunt::testing
