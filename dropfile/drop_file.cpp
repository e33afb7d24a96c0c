// The table of drop-file kinds, the normalisations after a reader, and the choice of writer.
#include <string>

#include "dropfile/common.h"
#include "dropfile/dropfile.h"
#include "session/caller_record.h"
#include "session/output.h"
#include "session/run_settings.h"

namespace grhunt {

using namespace dropfile;

namespace {

// GTUSER.BBS names neither port nor node: configuration lines 5 and 6 give them.
void GtuserPortAndNode(const DropFileContext& s) {
  CallerRecord& c = s.caller;
  std::string line;
  if (s.config.ReadLine(line)) {
    c.ComPortName = line;
    c.ComPort = ToNumber16(line);
  }
  if (s.config.ReadLine(line)) c.NodeNumber = ToNumber16(line);
  if (c.ComPort < 1) c.ComPort = 1;
  if (c.NodeNumber < 1) c.NodeNumber = 1;
}

// No two matches take the same path, so the order of the table is the order the sysop reads
// the names in.
constexpr DropFileKindEntry kKinds[] = {
    {"USERS.SYS", DropFormat::UsersSys, [](std::string_view p) { return p.ends_with("USERS.SYS"); },
     ReadUsersSys, WritePcboard, PcboardFilesWritten, ""},
    {"PCBOARD.SYS", DropFormat::PcboardSys,
     [](std::string_view p) { return p.ends_with("PCBOARD.SYS"); }, ReadPcboardSys, WritePcboard,
     PcboardFilesWritten, ""},
    {"DOOR.SYS", DropFormat::DoorSys, [](std::string_view p) { return p.ends_with("DOOR.SYS"); },
     [](const DropFileContext& s) { ReadDoorSys(s, s.caller.DropFilePath); }, WriteDoorSys, nullptr,
     ""},
    {"DOOR32.SYS", DropFormat::Door32Sys,
     [](std::string_view p) { return p.ends_with("DOOR32.SYS"); }, ReadDoor32Sys, nullptr, nullptr,
     "not written back"},
    {"CALLINFO.BBS", DropFormat::CallinfoBbs,
     [](std::string_view p) { return p.ends_with("CALLINFO.BBS"); }, ReadCallinfoBbs,
     WriteCallinfoBbs, nullptr, ""},
    {"USERINFO.DAT", DropFormat::UserinfoDat,
     [](std::string_view p) { return p.ends_with("USERINFO.DAT"); },
     [](const DropFileContext& s) {
       const std::string& p = s.caller.DropFilePath;
       ReadDoorSys(s, p.substr(0, p.size() - 12) + "DOOR.SYS");
       ReadUserinfoDat(s);
     },
     WriteUserinfoDat, nullptr, "read with the DOOR.SYS beside it"},
    {"DORINFOx.DEF", DropFormat::DorinfoDef,
     [](std::string_view p) { return Right(p, 12).find("DORINFO") != std::string::npos; },
     ReadDorinfoDef, WriteDorinfoDef, nullptr, ""},
    {"SFDOORS.DAT", DropFormat::SfdoorsDat,
     [](std::string_view p) { return p.ends_with("SFDOORS.DAT"); }, ReadSfdoorsDat, WriteSfdoorsDat,
     nullptr, ""},
    {"GTUSER.BBS", DropFormat::GtuserBbs,
     [](std::string_view p) { return p.ends_with("GTUSER.BBS"); },
     [](const DropFileContext& s) {
       GtuserPortAndNode(s);
       ReadGtuserBbs(s);
     },
     nullptr, nullptr, "not written back"},
    {"TRIBBS.SYS", DropFormat::TribbsSys,
     [](std::string_view p) { return p.ends_with("TRIBBS.SYS"); }, ReadTribbsSys, WriteTribbsSys,
     nullptr, ""},
};

// "A, B, C or D", cut into lines of at most width characters after a comma or blank.
std::string NameList(size_t width) {
  std::string out, line;
  const size_t n = std::size(kKinds);
  for (size_t i = 0; i < n; ++i) {
    std::string word = kKinds[i].name;
    if (i + 2 < n) word += ",";
    if (i + 2 == n) word += " or";
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\r\n";
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  return out + line + "\r\n";
}

// The names as one line, for the log.
std::string OneLineNameList() {
  std::string names = NameList(SIZE_MAX);
  names.resize(names.size() - 2);  // its CR LF
  return names;
}

void Normalise(CallerRecord& c) {
  if (c.FirstName.empty()) {
    if (size_t blank = c.UserName.find(' '); blank != std::string::npos)
      c.FirstName = c.UserName.substr(0, blank);
  }
  // In any case, as the game's own test of a local call reads it.
  c.LocalMode = Upper(c.ConnectSpeed) == "LOCAL";
}

}  // namespace

std::span<const DropFileKindEntry> DropFileKinds() {
  return kKinds;
}

const DropFileKindEntry* DropFileKindOf(DropFormat kind) {
  for (const DropFileKindEntry& k : kKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

void ReadDropFile(const DropFileContext& s) {
  const DropFileKindEntry* kind = nullptr;
  for (const DropFileKindEntry& k : kKinds) {
    if (k.matches(s.caller.DropFilePath)) {
      kind = &k;
      break;
    }
  }
  if (!kind) {
    const std::string& named = s.caller.DropFilePath;
    throw DropFileError{
        .kind = DropFileError::Kind::UnknownName,
        .text = "\r\nConfiguration error!  You must specify the path to one of the following:\r\n" +
                NameList(72),
        // An empty name is the configuration's fault; the door layer knows that file.
        .detail = named.empty()
                      ? std::string()
                      : ShownPath(Resolved(s, named)) +
                            ": no drop file this door reads (the name must be one of " +
                            OneLineNameList() +
                            "); line 1 of the configuration must name the drop file the BBS "
                            "writes"};
  }
  s.caller.DropFileKind = kind->kind;
  kind->read(s);
  Normalise(s.caller);
  // A Linux BBS that relays the caller on standard input/output or a socket may still write the
  // drop file of a local call (COM0:, port 0). The line named with --port carries the caller
  // all the same; taking the call for local would leave him facing a silent door.
  if (!s.options.port.empty()) s.caller.LocalMode = false;
}

bool WriteDropFile(const DropFileContext& s) {
  const DropFileKindEntry* kind = DropFileKindOf(s.caller.DropFileKind);
  if (!kind) return false;
  if (kind->write) kind->write(s);
  return true;
}

std::vector<std::string> DropFilesWritten(const DropFileContext& s) {
  const DropFileKindEntry* kind = DropFileKindOf(s.caller.DropFileKind);
  if (!kind || !kind->write) return {};
  if (kind->written) return kind->written(s);
  return {Resolved(s, s.caller.DropFilePath)};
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

std::string CheckReport(const DropFileContext& s, std::string_view callerLine) {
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

  number("DropFileKind", static_cast<int16_t>(c.DropFileKind));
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
  const bool lean = ChosenOutput(s.options, c) == OutputMode::Lean;
  text("Output",
       std::string(lean ? "lean" : "exact") + " (" + ChosenOutputReason(s.options, c) + ")");
  if (!callerLine.empty()) text("CallerLine", std::string(callerLine));

  std::vector<std::string> files = DropFilesWritten(s);
  if (const DropFileKindEntry* kind = DropFileKindOf(c.DropFileKind); kind && !kind->write) {
    out += std::string("Writes: nothing (") + kind->name + " is not written back)\n";
  } else if (files.empty()) {
    out += "Writes: nothing (no drop file was read)\n";
  }
  for (const std::string& f : files) text("Writes", f);
  return out;
}

}  // namespace grhunt
