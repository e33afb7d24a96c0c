// CALLINFO.BBS: 36 lines, the connect speed as a one-digit code.
#include <algorithm>
#include <array>
#include <utility>

#include "dropfile/common.h"
#include "dropfile/dropfile.h"
#include "session/caller_record.h"

namespace grhunt::dropfile {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kSpeedCodes = {{
    {"0", "2400"},
    {"1", "300"},
    {"2", "1200"},
    {"3", "9600"},
    {"4", "19200"},
    {"5", "LOCAL"},
}};

// A line that is no known code is kept as it stands, so a speed written out in full, such as
// "14400", survives reading and writing.
std::string SpeedFromCode(const std::string& line) {
  for (auto [code, speed] : kSpeedCodes)
    if (line == code) return std::string(speed);
  return line;
}

std::string CodeFromSpeed(const std::string& speed) {
  for (auto [code, s] : kSpeedCodes)
    if (speed == s) return std::string(code);
  return speed;
}

}  // namespace

// The whole file stays in CallInfoLines as well as in the record, because WriteCallinfoBbs starts
// from that copy.
void ReadCallinfoBbs(const DropFileContext& s) {
  CallerRecord& c = s.caller;
  DropFileItems& p = s.items;
  p.CallInfoLines = TextLines(ReadTextDropFile(s, c.DropFilePath, 36, loc::kCallInfoRead));
  auto line = [&](size_t k) -> const std::string& { return p.CallInfoLines.Line(k); };

  c.UserName = line(1);
  c.ConnectSpeed = SpeedFromCode(line(2));
  c.City = line(3);
  c.SecurityLevel = ToNumber32(line(4));
  c.MinutesLeftAtStart = ToNumber16(line(5));
  c.GraphicsMode = line(6);
  // Only the exact text "COLOR" counts; any other spelling or case leaves colour off.
  c.ColorEnabled = c.GraphicsMode == "COLOR";
  c.Password = line(7);
  c.UserRecordNumber = ToNumber16(line(8));
  c.MinutesUsed = ToNumber16(line(9));
  c.LogonTime = Trim(Left(line(11), 5));
  c.LogonMinute = TimeItemMinute(c.LogonTime);
  c.FilesToday = ToNumber32(line(13));
  c.DailyDownloadLimitK = ToNumber32(line(14));
  c.DailyDownloadK = ToNumber32(line(15));
  c.HomePhone = line(17);
  c.LastCallDate = Left(line(18), 8);
  for (char& ch : c.LastCallDate)
    if (ch == '/') ch = '-';
  c.ExpertMode = line(19);
  c.Protocol = line(20);
  c.LastFileScanDate = line(21);
  c.TimesOn = ToNumber16(line(22));
  c.PageLength = ToNumber16(line(23));
  c.Uploads = ToNumber32(line(25));
  c.Downloads = ToNumber32(line(26));
  if (Upper(line(28)) == "LOCAL") c.ConnectSpeed = "LOCAL";
  c.ComPortName = line(29);
  PortItem(s, c.DropFilePath, 29, loc::kCallInfoRead);
  c.BirthDate = line(30);

  c.NodeNumber = 1;
  if (!line(31).empty()) c.PortSpeed = line(31);
  if (line(33).find("MNP") != std::string::npos) c.ErrorCorrected = true;
  if (!line(35).empty()) c.NodeNumber = std::max<int16_t>(1, ToNumber16(line(35)));
  c.LocalDisplay = true;
}

void WriteCallinfoBbs(const DropFileContext& s) {
  const CallerRecord& c = s.caller;
  TextLines out = s.items.CallInfoLines;
  // Sized before Set, so that every line number up to 35 has a place.
  out.Resize(36);
  out.Set({
      {1, c.UserName},
      {2, CodeFromSpeed(c.ConnectSpeed)},
      {3, c.City},
      {4, Number(c.SecurityLevel)},
      {5, Number(c.MinutesLeft)},
      {6, c.GraphicsMode},
      {7, c.Password},
      {8, Number(c.UserRecordNumber)},
      {9, Number(c.MinutesUsed)},
      {13, Number(c.FilesToday)},
      {14, Number(c.DailyDownloadLimitK)},
      {15, Number(c.DailyDownloadK)},
      {17, c.HomePhone},
      {19, c.ExpertMode},
      {20, c.Protocol},
      {21, c.LastFileScanDate},
      {22, Number(c.TimesOn)},
      {23, Number(c.PageLength)},
      {25, Number(c.Uploads)},
      {26, Number(c.Downloads)},
      {29, c.ComPortName},
      {30, c.BirthDate},
      {31, c.PortSpeed},
      {35, Number(c.NodeNumber)},
  });
  out.Renumber32({16});
  WriteTextDropFile(s, out.All(), loc::kCallInfoWrite);
}

}  // namespace grhunt::dropfile
