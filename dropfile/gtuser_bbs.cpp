// GTUSER.BBS: one line of blank-separated fields; read only. Port and node come from the
// configuration file.
#include <algorithm>
#include <array>
#include <cstdint>

#include "dropfile/common.h"
#include "dropfile/dropfile.h"
#include "session/caller_record.h"

namespace grhunt::dropfile {

namespace {

// 1-based position of the first blank at or after start; 0 when there is none.
size_t BlankFrom(const std::string& text, size_t start) {
  if (start < 1 || start > text.size()) return 0;
  size_t at = text.find(' ', start - 1);
  return at == std::string::npos ? 0 : at + 1;
}

int32_t SecurityFromLetter(unsigned char ch) {
  if (ch >= '0' && ch <= '9') return 110 - ch;
  if (ch >= 'A' && ch <= 'Z') return 117 - ch;
  if (ch >= 'a' && ch <= 'z') return 123 - ch;
  return 63;
}

}  // namespace

void ReadGtuserBbs(const DropFileContext& s) {
  CallerRecord& c = s.caller;
  const std::string line = ReadTextDropFile(s, c.DropFilePath, 1, loc::kGtuserRead)[0];
  if (line.empty())
    FailOn(Resolved(s, c.DropFilePath), error::kIllegalFunctionCall, loc::kGtuserRead,
           "line 1, the caller's, is empty");

  c.SecurityLevel = SecurityFromLetter(static_cast<unsigned char>(line[0]));

  // Nine blanks; one character after the sixth is skipped (the date may begin with a blank).
  std::array<size_t, 10> b{};
  b[1] = BlankFrom(line, 1);
  for (int k = 2; k <= 9; ++k) b[k] = BlankFrom(line, b[k - 1] + (k == 7 ? 2 : 1));
  // A line with too few blanks is cut at odd places, but never beyond the line.
  auto field = [&](int k) -> std::string {
    if (b[k] == 0 || b[k + 1] < b[k]) return {};
    return Trim(Mid(line, b[k], b[k + 1] - b[k]));
  };

  c.FirstName = field(1);
  c.LastName = field(2) == ";" ? " " : field(2);
  c.UserName = c.FirstName + " " + c.LastName;
  std::string speed = field(4);
  if (size_t comma = speed.find(','); comma != std::string::npos) {
    c.PortSpeed = TrimLeft(speed.substr(0, comma));
    c.ConnectSpeed = TrimRight(speed.substr(comma + 1));
  } else {
    c.ConnectSpeed = speed;
  }
  if (speed.find("LOCAL") != std::string::npos) c.ConnectSpeed = "LOCAL";
  if (field(5) == "ANSI") c.ColorEnabled = true;
  c.LastCallDate = field(6);
  int16_t a = ToNumber16(field(7));
  int16_t bMinutes = ToNumber16(field(8));

  c.LogonTime = Right(line, 5);
  c.LogonMinute = TimeItemMinute(c.LogonTime);
  int32_t elapsed = MinuteOfDay(s.clock.Local()) - c.LogonMinute;
  if (elapsed < 0) elapsed += 1440;
  c.MinutesLeftAtStart =
      static_cast<int16_t>(std::max<int32_t>(INT16_MIN, std::min(a, bMinutes) - elapsed));
  c.LocalDisplay = true;
  c.TimesOn = 1;  // the file has no count of calls
}

}  // namespace grhunt::dropfile
