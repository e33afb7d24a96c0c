// What every layer of one run reads: the settings the game gives the door, the configuration
// file's lines, and the "--" options. The door's own state is in door/door_state.h, the status
// rows' in display/display.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace grhunt {

// Set by the game before DoorStartup.
struct DoorSettings {
  std::string DoorTitle;
  std::string DoorShortName;
  std::string DoorVersion;
  int16_t InactivitySeconds = 0;
  // Off after start-up; the game switches it on: arrows then come back from input as words
  // (UP, DOWN, ...) instead of being the sysop's time keys.
  bool ArrowKeyWords = false;
};

// The configuration file, left open by start-up after its own lines for the host program.
struct ConfigChannel {
  bool open = false;
  std::vector<std::string> lines;  // the whole file, lines without their ends
  size_t next = 0;                 // index of the next line to read
  bool ReadLine(std::string& line) {
    if (!open || next >= lines.size()) return false;
    line = lines[next++];
    return true;
  }
  bool AtEnd() const { return !open || next >= lines.size(); }
  void Close() { open = false; }
};

// How the caller's terminal reads characters. A session built without the command line (tests,
// tools) speaks CP437 as the door always did; grhunt's own default is Auto.
enum class Charset { Auto, Cp437, Utf8 };
// Exact: every byte as the door's routines make it. Lean: at each wait, only what changed.
// Auto: lean on a slow line (the caller's connect speed below kLeanBelowBps), else exact. A
// session built without the command line is exact; grhunt's own default is Auto.
enum class OutputMode { Exact, Lean, Auto };
inline constexpr int32_t kLeanBelowBps = 38400;

// Platform choices from the "--" options.
struct RunOptions {
  // --port: "", "stdio", "socket:N", "connect:HOST:PORT" or a device path
  std::string port;
  std::string console;                    // --console: "", "none", "tty"
  bool check = false;                     // --check
  Charset charset = Charset::Cp437;       // --charset
  OutputMode output = OutputMode::Exact;  // --output
  // The node has no sysop terminal: its console is offered to grhunt --attach.
  bool offerConsoles = false;
};

}  // namespace grhunt
