// One run of the door: the caller record, the door's settings and state, the tracked cursor, the
// line, the local console, the clock and the random source, all in one Session that main owns.
// Each part has its own header, so a unit includes only what it uses: the record
// (session/caller_record.h), the settings and options every layer reads (session/run_settings.h),
// the output path and the drawing context (session/output.h), the error codes
// (session/errors.h). The parts a layer keeps for itself are defined by that layer: the status
// rows' (display/display.h), the drop file's kept items (dropfile/items.h), the door's state
// (door/door_state.h). The door layer, which sees every part, makes the session
// (door/session.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string_view>

#include "platform/caller_line.h"
#include "platform/clock.h"
#include "platform/dos_paths.h"
#include "platform/local_console.h"
#include "session/output.h"

namespace grhunt {

class Session;
struct CallerRecord;
struct DoorSettings;
struct DoorState;
struct DisplayState;
struct RunOptions;
namespace dropfile {
struct DropFileItems;
}

// One uniform generator in [0, 1).
class Random {
 public:
  void Seed(uint32_t seed) { engine_.seed(seed); }
  double Next() { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }

 private:
  std::mt19937 engine_{1};
};

// What tests, benchmarks and fuzzers put in place of the real thing. The door sets none of it
// but the seed, from GRHUNT_TEST_SEED in its environment for end-to-end tests; left empty, every
// run behaves as the door's own. The process's own seams (the hang-up
// flag) are in platform/test_seams.h.
struct TestSeams {
  // The seed every new game takes instead of one from the time of day.
  std::optional<uint32_t> fixedSeed;
  // Builds the caller's line once the record names it, in place of the line start-up would
  // keep or open.
  std::function<std::unique_ptr<CallerLine>(const Session&)> makeLine;
};

// The session owns its parts; its drawing part is the output context, which the display's and the
// game's print routines take. A Session converts to it where such a routine is called, so the
// routine sees only the output inside.
class Session {
  // The record, the settings, the states and the kept drop-file items, each defined in a header
  // of its own: a unit that reads one includes it, and a change to one rebuilds only those units.
  struct Parts;
  std::unique_ptr<Parts> parts_;

 public:
  // The door's own run: start-up opens the line the record names; until then the door talks to
  // nobody.
  Session(Clock& clock, LocalConsole& console);
  // A run on this line, kept for the whole run (tests, tools, benchmarks).
  Session(Clock& clock, LocalConsole& console, CallerLine& line);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  CallerRecord& caller;
  DoorSettings& settings;
  DoorState& door;
  DisplayState& display;
  RunOptions& options;
  // The items of the caller's drop file kept only to be written back; their layout is the
  // drop-file layer's.
  dropfile::DropFileItems& dropItems;
  DosPaths paths;
  Random random;
  TestSeams test;

  LocalConsole& console;
  // The tracked cursor, the sink to the caller's screen and the local console, for drawing.
  OutputContext output;
  operator OutputContext&() { return output; }
  operator const OutputContext&() const { return output; }

  Clock& clock;
  // The line start-up opened (or the run's own null line before it), when port points at it.
  std::unique_ptr<CallerLine> ownedLine;
  CallerLine* port;  // never null; a closed or absent line ignores sends

  // Set by the door layer: runs CarrierLost when the trap is on.
  std::function<void()> onCarrierEvent;

  // Sends to the caller and runs the carrier trap if the send found the carrier gone.
  void SendToCaller(std::string_view bytes) {
    port->PortSendString(bytes);
    CheckCarrierEvent();
  }
  void CheckCarrierEvent();
  // Waits until deadlineMs or input from the caller or the local keyboard; output is sent and
  // the local screen drawn first.
  void WaitForInput(int64_t deadlineMs) {
    output.out.Flush();
    clock.WaitUntil(deadlineMs, {port, &console});
  }
  // Waits without waking for input (output is still sent first).
  void Sleep(int64_t deadlineMs) {
    output.out.Flush();
    port->BeforeWait();
    console.BeforeWait();
    clock.WaitUntil(deadlineMs, {});
  }

  // Whether start-up opens the line the record names (the door's own run).
  bool OpensLineFromRecord() const { return opensLineFromRecord_; }

 private:
  // line null: the door's own run, on its null line until start-up opens one.
  Session(Clock& clock, LocalConsole& console, CallerLine* line);
  // The sink's way to the line: through SendToCaller, so a send that finds the carrier gone
  // runs the trap. The sink keeps references to the record and the options and reads them only
  // when called.
  static CallerOutput::Sender SenderTo(Session* self) {
    return [self](std::string_view bytes) { self->SendToCaller(bytes); };
  }
  bool opensLineFromRecord_ = false;
};

// The clock helpers of every layer, on the session's clock.
inline int32_t SecondsOfDay(Session& s) {
  return SecondsOfDay(s.clock.Local());
}
inline int16_t MinuteOfDay(Session& s) {
  return MinuteOfDay(s.clock.Local());
}
inline std::string ClockHHMM(Session& s) {
  return ClockHHMM(s.clock.Local());
}

}  // namespace grhunt
