// The choice of reader by the drop file's name, the normalisations after it, and the choice
// of writer by DropFileKind.
#include <string>

#include "display/display.h"
#include "dropfile/common.h"
#include "dropfile/dropfile.h"

namespace grhunt {

using namespace dropfile;

namespace {

[[noreturn]] void ConfigurationError(Session& s) {
  s.console.Bell();
  s.console.Write(
      "\r\n"
      "Configuration error!  You must specify the path to one of the following:\r\n"
      "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,\r\n"
      "DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS or TRIBBS.SYS\r\n");
  DelaySeconds(s, 3);
  // Not a normal end: the BBS must not take it for a game played.
  throw ProgramEnd{1};
}

// GTUSER.BBS names neither port nor node: configuration lines 5 and 6 give them.
void GtuserPortAndNode(Session& s) {
  CallerRecord& c = s.caller;
  std::string line;
  if (s.door.Config.ReadLine(line)) {
    c.ComPortName = line;
    c.ComPort = ToNumber16(line);
  }
  if (s.door.Config.ReadLine(line)) c.NodeNumber = ToNumber16(line);
  if (c.ComPort < 1) c.ComPort = 1;
  if (c.NodeNumber < 1) c.NodeNumber = 1;
}

void Normalise(CallerRecord& c) {
  if (c.FirstName.empty()) {
    if (size_t blank = c.UserName.find(' '); blank != std::string::npos)
      c.FirstName = c.UserName.substr(0, blank);
  }
  c.LocalMode = c.ConnectSpeed == "LOCAL";
}

}  // namespace

void ReadDropFile(Session& s) {
  const std::string& p = s.caller.DropFilePath;
  if (EndsWith(p, "PCBOARD.SYS")) {
    ReadPcboardSys(s);
  } else if (EndsWith(p, "USERS.SYS")) {
    ReadUsersSys(s);
  } else if (EndsWith(p, "DOOR.SYS")) {
    ReadDoorSys(s, p);
  } else if (EndsWith(p, "CALLINFO.BBS")) {
    ReadCallinfoBbs(s);
  } else if (Right(p, 12).find("DORINFO") != std::string::npos) {
    ReadDorinfoDef(s);
  } else if (EndsWith(p, "SFDOORS.DAT")) {
    ReadSfdoorsDat(s);
  } else if (EndsWith(p, "USERINFO.DAT")) {
    ReadDoorSys(s, p.substr(0, p.size() - 12) + "DOOR.SYS");
    ReadUserinfoDat(s);
  } else if (EndsWith(p, "GTUSER.BBS")) {
    GtuserPortAndNode(s);
    ReadGtuserBbs(s);
  } else if (EndsWith(p, "TRIBBS.SYS")) {
    ReadTribbsSys(s);
  } else {
    ConfigurationError(s);
  }
  Normalise(s.caller);
  // A Linux BBS that relays the caller on standard input/output or a socket may still write the
  // drop file of a local call (COM0:, port 0). The line named with --port carries the caller
  // all the same; taking the call for local would leave him facing a silent door.
  if (!s.options.port.empty()) s.caller.LocalMode = false;
}

bool WriteDropFile(Session& s) {
  switch (s.caller.DropFileKind) {
    case 1:
    case 2:
      WritePcboard(s);
      return true;
    case 3:
      WriteDoorSys(s);
      return true;
    case 4:
      WriteCallinfoBbs(s);
      return true;
    case 6:
      WriteDorinfoDef(s);
      return true;
    case 7:
      WriteSfdoorsDat(s);
      return true;
    case 8:
      WriteUserinfoDat(s);
      return true;
    case 9:
      return true;  // GTUSER.BBS is read only
    case 10:
      WriteTribbsSys(s);
      return true;
    default:
      return false;
  }
}

std::vector<std::string> DropFilesWritten(const Session& s) {
  switch (s.caller.DropFileKind) {
    case 1:
    case 2:
      return PcboardFilesWritten(s);
    case 3:
    case 4:
    case 6:
    case 7:
    case 8:
    case 10:
      return {Resolved(s, s.caller.DropFilePath)};
    default:
      return {};
  }
}

namespace {

// A value as the sysop's terminal may show it: a control byte (a NUL padding a record, an ESC
// in a caller's name) is written out as \xNN, never sent raw.
std::string Visible(const std::string& value) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char ch : value) {
    auto b = static_cast<unsigned char>(ch);
    if (b < 32 || b == 127) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

std::string CheckReport(const Session& s) {
  const CallerRecord& c = s.caller;
  std::string out;
  auto text = [&](const char* name, const std::string& value) {
    out += name;
    out += ": ";
    out += Visible(value);
    out += '\n';
  };
  auto number = [&](const char* name, int32_t value) { text(name, std::to_string(value)); };
  auto flag = [&](const char* name, bool value) { text(name, value ? "true" : "false"); };

  number("DropFileKind", c.DropFileKind);
  text("DropFilePath", c.DropFilePath);
  text("UserName", c.UserName);
  text("FirstName", c.FirstName);
  text("LastName", c.LastName);
  text("Alias", c.Alias);
  text("City", c.City);
  number("UserRecordNumber", c.UserRecordNumber);
  number("SecurityLevel", c.SecurityLevel);
  number("MinutesLeftAtStart", c.MinutesLeftAtStart);
  number("TimeAllowed", c.TimeAllowed);
  number("NodeNumber", c.NodeNumber);
  number("ComPort", c.ComPort);
  text("ComPortName", c.ComPortName);
  text("ConnectSpeed", c.ConnectSpeed);
  text("PortSpeed", c.PortSpeed);
  flag("LocalMode", c.LocalMode);
  flag("AnsiEnabled", c.AnsiEnabled);
  flag("ColorEnabled", c.ColorEnabled);
  text("GraphicsMode", c.GraphicsMode);
  text("LogonTime", c.LogonTime);
  number("LogonMinute", c.LogonMinute);
  number("TimesOn", c.TimesOn);
  text("LastCallDate", c.LastCallDate);
  flag("ErrorCorrected", c.ErrorCorrected);
  flag("LocalDisplay", c.LocalDisplay);

  std::vector<std::string> files = DropFilesWritten(s);
  if (c.DropFileKind == 9) {
    out += "Writes: nothing (GTUSER.BBS is not written back)\n";
  } else if (files.empty()) {
    out += "Writes: nothing (no drop file was read)\n";
  }
  for (const std::string& f : files) text("Writes", f);
  return out;
}

}  // namespace grhunt
