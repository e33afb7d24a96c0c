// The end of a run: the farewell and the drop file written back, or for a failure the alert,
// the error log line and, once start-up has read the record, the caller told and his record
// written back.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <system_error>
#include <utility>

#include "display/display.h"
#include "door/door.h"
#include "door/door_state.h"
#include "door/internal.h"
#include "session/caller_record.h"
#include "session/run_settings.h"

namespace grhunt {

using namespace door_internal;

namespace {

struct ErrorText {
  int16_t code;
  const char* message;
};

constexpr ErrorText kErrorTable[] = {
    {error::kNextWithoutFor, "NEXT without FOR"},
    {error::kSyntaxError, "Syntax Error"},
    {error::kReturnWithoutGosub, "RETURN without GOSUB"},
    {error::kOutOfData, "Out of DATA"},
    {error::kIllegalFunctionCall, "Illegal Function Call"},
    {error::kOverflow, "Overflow"},
    {error::kOutOfMemory, "Out of Memory"},
    {error::kSubscriptOutOfRange, "Subscript out of range"},
    {error::kDuplicateDefinition, "Duplicate Definition"},
    {error::kDivisionByZero, "Division by Zero"},
    {error::kTypeMismatch, "Type Mismatch"},
    {error::kOutOfStringSpace, "Out of String Space"},
    {error::kDeviceTimeout, "Device Timeout"},
    {error::kForWithoutNext, "FOR without NEXT"},
    {error::kWhileWithoutWend, "WHILE without WEND"},
    {error::kWendWithoutWhile, "WEND without WHILE"},
    {error::kFieldOverflow, "FIELD overflow"},
    {error::kBadFileNumber, "Bad File Number"},
    {error::kFileNotFound, "File not found"},
    {error::kBadFileMode, "Bad File Mode"},
    {error::kFileAlreadyOpen, "File already OPEN"},
    {error::kDeviceIo, "Device I/O Error"},
    {error::kFileAlreadyExists, "File Already Exists"},
    {error::kDiskFull, "Disk Full"},
    {error::kInputPastEnd, "Input Past End"},
    {error::kBadRecordNumber, "Bad record number"},
    {error::kBadFileName, "Bad file name"},
    {error::kDeviceUnavailable, "Device unavailable"},
    {error::kPermissionDenied, "Permission denied"},
    {error::kPathFileAccess, "Path/File access error"},
    {error::kPathNotFound, "Path not found"},
};

// A number as the log writes it: a blank in place of the plus sign, and a blank after.
std::string LogNumber(int32_t n) {
  std::string digits = std::to_string(std::llabs(static_cast<int64_t>(n)));
  return (n < 0 ? "-" : " ") + digits + " ";
}

// The farewell lines are centred by Display for an ANSI caller, by leading blanks otherwise.
void FarewellLine(Session& s, const std::string& text, int16_t fore, bool newline) {
  if (s.caller.AnsiEnabled) {
    Display(s, text, {.fore = fore, .newline = newline, .centre = true, .markup = true});
    return;
  }
  size_t n = std::min<size_t>(MarkupWidth(s, text), 78);
  Display(s, std::string((80 - n) / 2, ' ') + text,
          {.fore = fore, .newline = newline, .markup = true});
}

void Farewell(Session& s) {
  NewLines(s, 1);
  const std::string& title = s.settings.DoorTitle;
  FarewellLine(s, "Thank you for using ^" + title + "^", 14, 1);
  NewLines(s, 1);
  std::string bbs = Trim(s.caller.BbsName);
  FarewellLine(s, "Please wait while |" + bbs + "| reloads.", 11, 0);
  Display(s, " ", {.newline = true});
}

void ClosePort(Session& s) {
  if (s.caller.LocalMode) return;
  s.output.out.Flush();
  s.port->Flush();
  s.port->PortClose();
}

}  // namespace

bool door_internal::AppendErrorLog(const DosPaths& paths, const std::string& text,
                                   std::string& why) {
  const std::string path = paths.Resolve("GTPOST.ERR");
  if (AppendToFile(path, text)) return true;
  why = FileErrorDetail(path, errno);
  return false;
}

// Where the log cannot be written, the lines go to stderr, which the BBS's log or the journal
// keeps.
void LogFailure(Session& s, int16_t code, int32_t location, std::string_view detail) {
  LocalConsole& con = s.console;
  std::string line = ErrorLogLine(code, location, s.clock.Local());
  std::string text = line + "\r\n";
  if (!detail.empty()) text += "  " + std::string(detail) + "\r\n";
  if (std::string why; !AppendErrorLog(s.paths, text, why)) {
    con.SetColor(12, 0);
    con.Write("The error log GTPOST.ERR could not be written.\r\n");
    con.SetColor(15, 0);
    con.Present();
    std::string out = "grhunt: the error log cannot be written: " + why + "\n" + line + "\n";
    if (!detail.empty()) out += "  " + std::string(detail) + "\n";
    std::fputs(out.c_str(), stderr);
    std::fflush(stderr);
  }
}

namespace {

// After a failure in a run whose record was read, the caller is told before the line closes,
// and his record still goes back to the BBS: the time he has left is not lost with the game.
void EndCallAfterFailure(Session& s) {
  if (!std::exchange(s.door.WriteBackOnFailure, false)) return;
  try {
    Display(s, "", {.newline = true});
    Display(s, "Sorry, the door has failed and must end: your game cannot be saved.",
            {.fore = 12, .newline = true});
  } catch (const RunTimeError&) {
  } catch (const std::exception&) {
  }
  try {
    WriteDropFile(s);
  } catch (const RunTimeError& e) {
    LogFailure(s, e.code, e.location, e.detail);
  } catch (const std::exception&) {
  }
}

}  // namespace

std::string_view ErrorMessage(int16_t code) {
  for (const ErrorText& e : kErrorTable)
    if (e.code == code) return e.message;
  return "Undefined error";
}

int16_t ExceptionErrorCode(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    return error::kOutOfMemory;
  } catch (const std::system_error&) {
    return error::kDeviceIo;
  } catch (...) {
    return error::kInternalError;
  }
}

std::string ErrorLogLine(int16_t code, int32_t location, const LocalTime& when) {
  return "Gatepost: ERROR # " + LogNumber(code) + " in Line" + LogNumber(location) + LogTime(when);
}

void DoorExit(Session& s, bool sayFarewell) {
  // The exit runs to its end: a carrier lost while it says goodbye changes nothing.
  s.door.CarrierTrap = false;
  s.door.WriteBackOnFailure = false;  // this exit writes it back, or logs why not
  s.door.Config.Close();
  if (s.door.ChatActive) {
    EndChat(s);
    StatusLine(s);  // MinutesLeft with the chat's minutes given back
  }
  if (s.door.LocalRun()) {
    s.console.SetColor(15, 0);
    s.console.Write("\r\nReturning you to DOS\r\n");
  } else {
    if (sayFarewell) Farewell(s);
    WithErrorTrap(s, [&] {
      if (!WriteDropFile(s)) {
        AlertScreen(s, "Error writing System File!!");
        DelaySeconds(s, 4);
      }
    });
  }
  ClosePort(s);
  throw ProgramEnd{0};
}

void ErrorTrap(Session& s, int32_t location, int16_t code, std::string_view detail) {
  s.door.CarrierTrap = false;
  LocalConsole& con = s.console;
  // A failure while reporting a failure must not hide the first one.
  try {
    AlertScreen(s, "");
    con.Locate(20, 20);
    con.SetColor(28, 0);
    con.Write(ErrorMessage(code));
    con.SetColor(15, 0);
    con.Write("  Aborting.......\r\n");
    if (!detail.empty()) {
      con.SetColor(7, 0);
      con.Write(detail);
      con.Write("\r\n");
    }
    DelaySecondsOrKey(s, 2);
  } catch (const RunTimeError&) {
  } catch (const std::exception&) {
  }
  LogFailure(s, code, location, detail);
  EndCallAfterFailure(s);
  try {
    ClosePort(s);
  } catch (const RunTimeError&) {
  } catch (const std::exception&) {
  }
  // The BBS sees from the exit status that the door failed.
  throw ProgramEnd{1};
}

}  // namespace grhunt
