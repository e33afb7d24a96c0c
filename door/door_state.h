// The door layer's state for one run: the command line, the line's mode, the input routine's
// memory, the carrier trap, the chat and the configuration file start-up leaves open.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "session/run_settings.h"

namespace grhunt {

// Whether the command line holds word (upper case) as a word of its own, in any case: inside a
// path the same letters are part of the path (/usr/local, /bbs/fdoors).
inline bool HasWord(std::string_view commandLine, std::string_view word) {
  std::string line = Upper(commandLine);
  for (size_t at = line.find(word); at != std::string::npos; at = line.find(word, at + 1)) {
    bool starts = at == 0 || line[at - 1] == ' ' || line[at - 1] == '\t';
    size_t end = at + word.size();
    if (starts && (end == line.size() || line[end] == ' ' || line[end] == '\t')) return true;
  }
  return false;
}

// A run without a line, as the sysop starts one: LOCAL as a word of its own on the DOS-style
// command line, in any case. Inside a path (a door under /usr/local) it is part of the path.
inline bool IsLocalRun(std::string_view commandLine) {
  return HasWord(commandLine, "LOCAL");
}

// "/FD": the BBS relays the caller on standard input/output.
inline bool IsFossilRun(std::string_view commandLine) {
  return HasWord(commandLine, "/FD");
}

// What the door layer keeps between its routines for one run.
struct DoorState {
  std::string CommandLine;  // the DOS-style line, upper-cased, leading blanks removed
  bool LocalRun() const { return IsLocalRun(CommandLine); }
  bool FossilMode = false;  // "/FD": without --port the caller is on standard input/output
  // Why the run ended before the game with no error number ("path: why; fix"), for --check.
  std::string EndedBecause;
  std::string ConfigPath;  // the configuration file, resolved
  int16_t IrqNumber = 0;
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

}  // namespace grhunt
