// DOOR32.SYS: eleven lines that name the caller and the line the BBS hands over already open
// (a telnet socket, a serial device, or standard input/output). Read only: no BBS reads it back.
#include <cerrno>

#include "dropfile/common.h"
#include "dropfile/dropfile.h"
#include "session/caller_record.h"
#include "session/run_settings.h"

namespace grhunt::dropfile {

namespace {

constexpr size_t kLines = 11;

// Comm types of line 1.
constexpr int16_t kLocal = 0, kSerial = 1, kTelnet = 2;

[[noreturn]] void Malformed(int16_t code, std::string detail) {
  throw DropFileError{.kind = DropFileError::Kind::Unreadable,
                      .text = "Error reading System File!!",
                      .detail = std::move(detail),
                      .code = code,
                      .location = loc::kDoor32Read};
}

// A whole decimal number, sign allowed: a BBS that writes anything else has written another
// layout, and guessing would put the caller on the wrong line.
bool IsNumber(std::string_view text) {
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (char ch : text)
    if (ch < '0' || ch > '9') return false;
  return true;
}

}  // namespace

void ReadDoor32Sys(const DropFileContext& s) {
  CallerRecord& c = s.caller;
  std::string data = ReadDropFileData(s, c.DropFilePath, loc::kDoor32Read);
  std::vector<std::string> lines = SplitLines(data, kLines);
  if (lines.size() < kLines) {
    Malformed(error::kInputPastEnd,
              "DOOR32.SYS has " + std::to_string(lines.size()) + " lines of the 11 it needs");
  }
  for (std::string& l : lines) l = Trim(l);
  auto line = [&](int k) -> const std::string& { return lines[k - 1]; };
  struct {
    int k;
    const char* what;
  } numbers[] = {{1, "comm type"},     {2, "handle"},         {3, "baud rate"},
                 {5, "record number"}, {8, "security level"}, {9, "minutes left"},
                 {10, "emulation"},    {11, "node"}};
  for (auto n : numbers) {
    if (!IsNumber(line(n.k)))
      Malformed(error::kTypeMismatch,
                "DOOR32.SYS line " + std::to_string(n.k) + ", " + n.what + ", is not a number");
  }
  int16_t commType = ToNumber16(line(1));
  if (commType < kLocal || commType > kTelnet)
    Malformed(error::kIllegalFunctionCall, "DOOR32.SYS line 1, comm type, is not 0, 1 or 2");
  int32_t handle = ToNumber32(line(2));

  c.ConnectSpeed = c.PortSpeed = line(3);
  c.UserRecordNumber = ToNumber16(line(5));
  c.UserName = line(6);
  c.Alias = line(7);
  c.SecurityLevel = ToNumber32(line(8));
  c.MinutesLeftAtStart = ToNumber16(line(9));
  c.ColorEnabled = ToNumber16(line(10)) >= 1;
  c.NodeNumber = ToNumber16(line(11));

  using Kind = CallerRecord::OpenLine::Kind;
  if (commType == kLocal) {
    // A BBS that relays a remote caller may still write comm type 0 (WWIV on a socket); with
    // the line named by --port he is on it, at the file's speed, not local.
    if (s.options.port.empty()) c.ConnectSpeed = "LOCAL";
  } else if (commType == kSerial) {
    c.HandedLine = {Kind::Serial, static_cast<int>(handle)};
  } else if (handle >= 0) {
    c.HandedLine = {Kind::Socket, static_cast<int>(handle)};
  } else {
    // A BBS that runs the door on a pty writes telnet with no handle: the caller is on stdio.
    c.HandedLine = {Kind::Stdio, -1};
  }

  // The file names no local display and no logon time: the door's own defaults. It carries
  // no call count and no last call either, which stay empty (0 and "") rather than made up.
  c.LocalDisplay = true;
  LogonNow(s);
  c.TimesOn = 0;
  c.LastCallDate.clear();
}

}  // namespace grhunt::dropfile
