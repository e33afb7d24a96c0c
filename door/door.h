// The door layer: start-up from the command line and configuration file, the caller's line,
// the carrier watch, the one input routine with its limits, the sysop's hot keys, chat and
// shell, the exit with write-back, the error log, file display and the Enter prompt.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "session/errors.h"

namespace grhunt {

class CallerLine;
class Session;
struct CallerRecord;
struct LocalTime;
struct RunOptions;

// ---- Start-up

// Reads s.door.CommandLine (already without the "--" options), the configuration file and the
// drop file, draws the status rows and opens the line. Returns normally or ends the run.
void DoorStartup(Session& s);

// A local call where there is no terminal to play it on: what is wrong, and what mends it (the
// start-up's error and --check say the same).
inline constexpr const char* kLocalCallWithoutTerminal =
    "a local call, and there is no terminal to play it on";
inline constexpr const char* kNameTheCallersLine =
    "name the caller's line with --port (--port=stdio when the BBS relays him on standard "
    "input/output, --port=socket:N for its socket)";
// Steps of start-up up to the drop file, shared with --check: the command line, then (unless
// LOCAL) the configuration file into s.door.Config and the record's DropFilePath, BbsName and
// sysop names. Ends the run like a real start on failure.
void ReadCommandLineAndConfiguration(Session& s);
// The drop-file entry points on this session's parts.
void ReadDropFile(Session& s);
bool WriteDropFile(Session& s);
std::vector<std::string> DropFilesWritten(const Session& s);
std::string CheckReport(const Session& s, std::string_view callerLine = {});
// ReadDropFile, its failures shown on the local screen as a real start shows them: a
// RunTimeError (for ErrorTrap) after the unreadable-file message, else ProgramEnd{1}.
void ReadDropFileShown(Session& s);
// The alert screen on the local screen only: "ERROR!" in block letters, then message at 20,20.
void AlertScreen(Session& s, std::string_view message);

// ---- Carrier watch, terminal probe, key flush

[[noreturn]] void CarrierLost(Session& s);
void DetectAnsi(Session& s);
// Which keys FlushKeys throws away: the caller's, the local keyboard's, or both.
enum class KeysFrom { Both, Caller, Local };
void FlushKeys(Session& s, KeysFrom which);

// ---- Input

// How InputLine reads. A field left out is 0, as in the game's key reads: no length or wait
// limit, an empty prompt at the tracked cursor, nothing echoed, colours 0 on 0. A read that shows
// its prompt or echo names their colours.
struct InputLineOptions {
  int16_t maxLen = 0;     // characters at most; 0 = no limit
  int32_t waitLimit = 0;  // seconds until the read gives up with "-1"; 0 = wait for ever
  int16_t echoFore = 0;   // colours of the echoed characters (and of a word wrap)
  int16_t echoBack = 0;
  bool autoReturn = false;  // ends by itself at maxLen; else further characters ring the bell
  std::string prompt;       // may carry colour markup
  int16_t promptFore = 0;
  int16_t promptBack = 0;
  int16_t promptRow = 0;  // 0 = the tracked row or column
  int16_t promptCol = 0;
  bool echo = false;  // typed characters are shown
  // The game's move and aim reads: the arrows and the keypad keys, from the caller's terminal or
  // the local keyboard, read as the keypad digit of their direction.
  bool directionDigits = false;
};

// Returns the text read (also left in s.door.InputText, the door-wide result).
std::string InputLine(Session& s, const InputLineOptions& read = {});
void CheckIdleAndTime(Session& s, int32_t& lastKeyTime);

// ---- Sysop keys

// Dispatches one local key while InputLine waits; true when it ends the call.
bool SysopKey(Session& s, uint16_t code);
void ScreenReplay(Session& s, const std::array<uint16_t, 2000>& cells);

// ---- Exit and error log

// sayFarewell: the caller is thanked and told the BBS reloads.
[[noreturn]] void DoorExit(Session& s, bool sayFarewell);
// detail, when given ("path: reason"), is shown and logged on an indented line of its own.
// After start-up the caller is told, and his record written back, before the line closes.
[[noreturn]] void ErrorTrap(Session& s, int32_t location, int16_t code,
                            std::string_view detail = {});
// Appends the failure's line (and detail's, indented, when given) to GTPOST.ERR without ending
// the run; on stderr when the log cannot be written.
void LogFailure(Session& s, int16_t code, int32_t location, std::string_view detail = {});
// The GTPOST.ERR line (without its CR LF) for a failure at the given time.
std::string ErrorLogLine(int16_t code, int32_t location, const LocalTime& when);
std::string_view ErrorMessage(int16_t code);
// The failure code for an exception that is not the door's own: Out of Memory (7) for a
// failed allocation, Device I/O Error (57) for a failed system call, 51 (an internal error,
// "Undefined error" in the table) for anything else.
int16_t ExceptionErrorCode(std::exception_ptr e);
// Runs body with ErrorTrap armed: a RunTimeError from it, or any other std::exception (a
// library's failure: out of memory, a system call), ends the run through ErrorTrap.
template <class Body>
void WithErrorTrap(Session& s, Body&& body) {
  try {
    body();
  } catch (const RunTimeError& e) {
    ErrorTrap(s, e.location, e.code, e.detail);
  } catch (const std::exception&) {
    ErrorTrap(s, 0, ExceptionErrorCode(std::current_exception()));
  }
}

// ---- File display and Enter prompt

// What ShowFile does once the file is shown: return at once, PressEnter, or wait until the caller
// sends Q, X or a blank or the sysop presses a key.
enum class AfterFile { Return, PressEnter, WaitForStopKey };
// fileName is trimmed in the caller's variable. noAbort: the caller's Q, X or blank and the
// sysop's key do not cut the file short.
void ShowFile(Session& s, std::string& fileName, AfterFile mode, bool noAbort);
void PressEnter(Session& s);

// ---- The line itself

// Builds the backend the options and the record ask for: --port, else the line the drop file
// says the BBS handed over, else /FD (stdin/stdout), else ComPort n as /dev/ttyS(n-1); a null
// line for LOCAL.
std::unique_ptr<CallerLine> MakeCallerLine(const RunOptions& options, const CallerRecord& caller,
                                           bool fossil);
// The line MakeCallerLine would build, as --check names it: stdio, socket:N, serial:N (a
// device the BBS left open), connect:HOST:PORT, the device's path, or none.
std::string CallerLineName(const RunOptions& options, const CallerRecord& caller, bool fossil);

}  // namespace grhunt
