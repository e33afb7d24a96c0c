// Start-up: the operating-system check, the command line, the configuration file, the local-mode
// values, the status rows and the caller's line.
#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "display/display.h"
#include "door/door.h"
#include "door/door_state.h"
#include "door/internal.h"
#include "dropfile/dropfile.h"
#include "platform/console_link.h"
#include "session/caller_record.h"
#include "session/run_settings.h"

namespace grhunt {

using namespace door_internal;

namespace door_internal {

void OpenCallerPort(Session& s) {
  int16_t irqOrResult = s.door.FossilMode ? 0 : s.door.IrqNumber;
  s.port->PortOpen(s.caller.ComPort, irqOrResult, LineSettings{.handshake = 3}, s.door.FossilMode);
  if (s.door.FossilMode && irqOrResult != 0x1954) {
    ClearScreen(s, 0);
    Display(s, "Fossil driver not initialized!",
            {.fore = 12, .blink = true, .row = 10, .newline = true, .centre = true});
    DelaySeconds(s, 5);
    DoorExit(s, true);
  }
}

}  // namespace door_internal

namespace {

void ReplaceFirst(std::string& text, std::string_view token, const std::string& value) {
  if (size_t at = text.find(token); at != std::string::npos) text.replace(at, token.size(), value);
}

void SetLocalModeValues(Session& s) {
  CallerRecord& c = s.caller;
  c.UserName = c.FirstName = "SysOp";
  c.MinutesLeftAtStart = 999;
  c.TimesOn = 1;
  c.BbsName = "Local";
  c.ComPort = c.NodeNumber = 1;
  c.LocalMode = true;
  c.LocalDisplay = c.AnsiEnabled = c.ColorEnabled = true;
  c.LogonTime = ClockHHMM(s);
  c.LogonMinute = MinuteOfDay(s);
  LocalTime t = s.clock.Local();
  char date[16];
  std::snprintf(date, sizeof date, "%02d%02d%02d", t.month % 100, t.day % 100, t.year % 100);
  c.LastCallDate = date;
  c.ConnectSpeed = c.PortSpeed = "LOCAL";
}

// Every node offers its screen to grhunt --attach, from the sysop's own shell. The name is
// exactly the one --attach looks for, in the door directory. A node that cannot be offered
// still serves its caller; the error log says why, so that the sysop can mend it.
void OfferConsoles(Session& s) {
  std::string error;
  auto server = MakeConsoleServer(
      ConsoleSocketName(s.settings.DoorShortName, s.caller.NodeNumber),
      [&s] {
        return console_link::NodeInfo{s.caller.NodeNumber, s.caller.MinutesLeft, s.caller.UserName};
      },
      error);
  if (server) {
    s.console.OfferToConsoles(std::move(server));
    return;
  }
  // The node plays on without one; stderr may be the caller's line, so only the log hears it.
  std::string why;
  AppendErrorLog(s.paths,
                 "Gatepost: no sysop console on node " + std::to_string(s.caller.NodeNumber) +
                     ": " + error + LogTime(s.clock.Local()) + "\r\n",
                 why);
}

// A drop file of a local call (WWIV writes comm type 0 for every call) where there is no
// sysop's terminal: nobody could play it, and the caller would wait on a silent line.
[[noreturn]] void NoTerminalForLocalCall(Session& s) {
  std::string detail = ShownPath(s.paths.Resolve(s.caller.DropFilePath)) + ": " +
                       kLocalCallWithoutTerminal + "; " + kNameTheCallersLine;
  std::fprintf(stderr, "grhunt: %s\n", detail.c_str());
  s.door.WriteBackOnFailure = true;  // his time goes back to the BBS as it came
  ErrorTrap(s, 0, error::kDeviceUnavailable, detail);
}

void ReadConfiguration(Session& s, const std::string& configPath) {
  const std::string resolved = s.door.ConfigPath = s.paths.Resolve(configPath);
  std::optional<std::string> text = ReadWholeFile(resolved, kMaxReadFileBytes);
  if (!text) throw FileError(resolved, errno, FileStep::Read, 0);
  // An editor's byte-order mark would become part of the drop file's path.
  if (text->starts_with("\xEF\xBB\xBF"))
    throw RunTimeError{
        error::kBadFileName, 0,
        ShownPath(resolved) + ": begins with a UTF-8 byte-order mark; save it as plain text"};
  ConfigChannel& cfg = s.door.Config;
  cfg.lines = SplitDosLines(*text);
  cfg.next = 0;
  cfg.open = true;
  if (cfg.lines.size() < 4) {
    cfg.Close();
    throw RunTimeError{error::kInputPastEnd, 0,
                       ShownPath(resolved) + ": has " + std::to_string(cfg.lines.size()) +
                           " lines; it needs 4 (drop file, BBS name, sysop's first and last name)"};
  }
  std::string line;
  cfg.ReadLine(line);
  std::string path = Upper(Trim(line));
  ReplaceFirst(path, "%PCBDRIVE%", GetEnv("PCBDRIVE"));
  ReplaceFirst(path, "%PCBDIR%", GetEnv("PCBDIR"));
  ReplaceFirst(path, "%PCBNODE%", GetEnv("PCBNODE"));
  ReplaceFirst(path, "%WCNODEID%", GetEnv("WCNODEID"));
  s.caller.DropFilePath = path;
  cfg.ReadLine(line);
  s.caller.BbsName = Trim(line);
  cfg.ReadLine(line);
  s.caller.SysopFirstName = Trim(line);
  cfg.ReadLine(line);
  s.caller.SysopLastName = Trim(line);
  s.caller.SysopName = s.caller.SysopFirstName + " " + s.caller.SysopLastName;
}

}  // namespace

void AlertScreen(Session& s, std::string_view message) {
  LocalConsole& con = s.console;
  con.SetWindow(1, kScreenRows);
  con.SetColor(7, 0);
  con.ClearWindow();
  con.Bell();
  BigText(s, "ERROR!", "#", Pos{8, 20}, 207);
  con.Locate(20, 20);
  if (!message.empty()) {
    con.SetColor(12, 0);
    con.Write(message);
    con.SetColor(15, 0);
  }
}

void ReadDropFileShown(Session& s) {
  try {
    ReadDropFile(s);
  } catch (const DropFileError& e) {
    LocalConsole& con = s.console;
    std::string detail = e.detail;
    if (e.kind == DropFileError::Kind::UnknownName && s.caller.DropFilePath.empty())
      detail = ShownPath(s.door.ConfigPath) +
               ": line 1, the drop file's path, is empty; name the drop file the BBS writes there";
    if (e.kind != DropFileError::Kind::Unreadable && !detail.empty()) {
      // No error number for these: the log still says why the run ended (stderr may be the
      // caller's line).
      s.door.EndedBecause = detail;
      std::string why;
      if (!s.options.check)
        AppendErrorLog(s.paths,
                       "Gatepost: the door ended before the game" + LogTime(s.clock.Local()) +
                           "\r\n  " + detail + "\r\n",
                       why);
    }
    switch (e.kind) {
      case DropFileError::Kind::UnknownName:
        con.Bell();
        con.Write(e.text);
        DelaySeconds(s, 3);
        break;
      case DropFileError::Kind::Unreadable:
        con.SetColor(7, 0);
        con.ClearWindow();
        con.Bell();
        con.SetColor(12, 0);
        con.Locate(19, 20);
        con.Write(e.text);
        if (!e.detail.empty()) {
          con.Locate(20, 20);
          con.Write(e.detail);
        }
        con.SetColor(7, 0);
        DelaySecondsOrKey(s, 4);
        throw RunTimeError{e.code, e.location, e.detail};
      case DropFileError::Kind::ShortPcboardSys:
        con.Bell();
        con.Write(e.text);
        DelaySecondsOrKey(s, 4);
        break;
      case DropFileError::Kind::NoCaller:
        break;
    }
    // Not a normal end: the BBS must not take it for a game played.
    throw ProgramEnd{1};
  }
}

void ReadCommandLineAndConfiguration(Session& s) {
  std::string& line = s.door.CommandLine;
  line = Upper(line);
  line.erase(0, std::min(line.find_first_not_of(' '), line.size()));

  if (line.find_first_of("/*") != std::string::npos) {
    if (line.find("%IRQ%") != std::string::npos) {
      s.door.IrqNumber = ToNumber16(GetEnv("IRQ"));
    } else {
      size_t slash = line.find('/');
      std::string_view digits = slash == std::string::npos
                                    ? std::string_view(line).substr(0, 2)
                                    : std::string_view(line).substr(slash + 1, 2);
      s.door.IrqNumber = ToNumber16(digits);
    }
  }
  if (IsFossilRun(line)) s.door.FossilMode = true;
  std::string configPath = line.substr(0, line.find(' '));

  if (s.door.LocalRun()) {
    SetLocalModeValues(s);
    return;
  }
  configPath = Trim(configPath);
  if (configPath.empty()) {
    AlertScreen(s, "No Configuration file has been specified!");
    DelaySeconds(s, 3);
    // The BBS learns from the exit status that the door never ran.
    throw ProgramEnd{1};
  }
  ReadConfiguration(s, configPath);
}

void DoorStartup(Session& s) {
  s.onCarrierEvent = [&s] { CarrierLost(s); };
  try {
    int16_t major = 0, minor = 0;
    DosVersion(major, minor);
    if (major < 3) {
      s.console.Bell();
      s.console.SetColor(7, 0);
      s.console.ClearWindow();
      s.console.Write("\r\nThis program requires the use of DOS 3.x and above!!\r\n");
      s.console.Bell();
      DelaySeconds(s, 3);
      DoorExit(s, false);
    }

    s.caller.TimeAdjust = 0;
    s.display.DoorStartMinute = MinuteOfDay(s);
    s.door.LastKeyTime = SecondsOfDay(s);
    s.settings.ArrowKeyWords = false;
    s.output.CursorRow = s.output.CursorCol = 1;

    ReadCommandLineAndConfiguration(s);
    if (!s.door.LocalRun()) ReadDropFileShown(s);

    if (s.caller.LocalMode && !s.door.LocalRun() && s.OpensLineFromRecord() &&
        !s.console.HasTerminal())
      NoTerminalForLocalCall(s);

    StatusLine(s);
    s.output.CursorRow = static_cast<int16_t>(std::min(s.console.Model().Row(), 23));
    s.output.CursorCol = static_cast<int16_t>(s.console.Model().Col());

    if (!s.caller.LocalMode) {
      std::unique_ptr<CallerLine> made;
      if (s.test.makeLine)
        made = s.test.makeLine(s);
      else if (s.OpensLineFromRecord())
        made = MakeCallerLine(s.options, s.caller, s.door.FossilMode);
      if (made) {
        s.ownedLine = std::move(made);
        s.port = s.ownedLine.get();
      }
      OpenCallerPort(s);
      s.door.CarrierTrap = true;
    }
    // After the line: a handed descriptor is checked before the door makes any of its own.
    if (s.options.offerConsoles && !s.caller.LocalMode) OfferConsoles(s);
    s.door.WriteBackOnFailure = !s.door.LocalRun();
  } catch (const RunTimeError& e) {
    ErrorTrap(s, e.location, e.code, e.detail);
  }
}

}  // namespace grhunt
