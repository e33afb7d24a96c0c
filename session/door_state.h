// The door's own settings, state and options for one run: what the game sets, what the door
// layer keeps between its routines, the display's status-row state and the "--" options.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace grhunt {

// Set by the game before DoorStartup.
struct DoorSettings {
  std::string DoorTitle;
  std::string DoorShortName;
  std::string DoorVersion;
  int16_t InactivitySeconds = 0;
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

// A run without a line, as the sysop starts one: LOCAL as a word of its own on the DOS-style
// command line, in any case. Inside a path (a door under /usr/local) it is part of the path.
inline bool IsLocalRun(std::string_view commandLine) {
  std::string line = Upper(commandLine);
  for (size_t at = line.find("LOCAL"); at != std::string::npos; at = line.find("LOCAL", at + 1)) {
    bool starts = at == 0 || line[at - 1] == ' ' || line[at - 1] == '\t';
    size_t end = at + 5;
    if (starts && (end == line.size() || line[end] == ' ' || line[end] == '\t')) return true;
  }
  return false;
}

// Owned by the door layer.
struct DoorState {
  std::string CommandLine;  // the DOS-style line, upper-cased, leading blanks removed
  bool LocalRun() const { return IsLocalRun(CommandLine); }
  bool FossilMode = false;  // "/FD": without --port the caller is on standard input/output
  int16_t IrqNumber = 0;
  bool ArrowKeyWords = false;
  int32_t LastKeyTime = 0;
  std::string InputText;
  bool NoNewlineOnce = false;
  bool CarrierTrap = false;
  // Set once start-up has read the record and opened the line: a failure from then on still
  // writes the record back.
  bool WriteBackOnFailure = false;
  bool InCarrierLost = false;
  bool ChatActive = false;
  // While ChatActive: what the chat changed for its own time, for its end or an exit inside it
  // to give back.
  bool ChatLocalDisplay = false;
  int16_t ChatStartMinute = 0;
  ConfigChannel Config;
  // Set while a game runs: the time limit ends the call only after this has kept the game's
  // score. Called once, from the time-limit check, before its message and the exit.
  std::function<void()> BeforeTimeExpiredExit;
};

// Owned by the display layer: what the status rows keep between draws.
struct DisplayState {
  int16_t DoorStartMinute = 0;  // the minute of day the door started, for the time left
  bool HelpShown = false;       // the rows show the sysop's key help, not the caller's figures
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
