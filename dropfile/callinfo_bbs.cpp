// CALLINFO.BBS: 36 lines, the connect speed as a one-digit code.
#include <algorithm>
#include <array>
#include <utility>

#include "dropfile/common.h"
#include "dropfile/dropfile.h"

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

void ReadCallinfoBbs(Session& s) {
  CallerRecord& c = s.caller;
  DropFileItems& p = Items(c);
  std::vector<std::string> lines = ReadTextDropFile(s, c.DropFilePath, 36, loc::kCallInfoRead);
  auto line = [&](int k) -> const std::string& { return lines[k - 1]; };

  c.UserName = line(1);
  c.ConnectSpeed = SpeedFromCode(line(2));
  c.City = line(3);
  c.SecurityLevel = ToNumber32(line(4));
  c.MinutesLeftAtStart = ToNumber16(line(5));
  c.GraphicsMode = line(6);
  c.ColorEnabled = c.GraphicsMode == "COLOR";
  c.Password = line(7);
  c.UserRecordNumber = ToNumber16(line(8));
  c.MinutesUsed = ToNumber16(line(9));
  p.CallInfoLine10 = line(10);
  p.CallInfoLine11 = line(11);
  c.LogonTime = Trim(Left(p.CallInfoLine11, 5));
  c.LogonMinute = TimeItemMinute(c.LogonTime);
  p.ConferencesJoined = line(12);
  c.FilesToday = ToNumber32(line(13));
  c.DailyDownloadLimitK = ToNumber32(line(14));
  c.DailyDownloadK = ToNumber32(line(15));
  p.CallInfoLine16 = ToNumber32(line(16));
  c.HomePhone = line(17);
  p.LastCallDateText = line(18);
  c.LastCallDate = Left(p.LastCallDateText, 8);
  for (char& ch : c.LastCallDate)
    if (ch == '/') ch = '-';
  c.ExpertMode = line(19);
  c.Protocol = line(20);
  c.LastFileScanDate = line(21);
  c.TimesOn = ToNumber16(line(22));
  c.PageLength = ToNumber16(line(23));
  p.CallInfoLine24 = line(24);
  c.Uploads = ToNumber32(line(25));
  c.Downloads = ToNumber32(line(26));
  p.CallInfoLine27 = line(27);
  p.CallInfoLine28 = line(28);
  if (Upper(p.CallInfoLine28) == "LOCAL") c.ConnectSpeed = "LOCAL";
  c.ComPortName = line(29);
  PortItem(c, c.ComPortName, loc::kCallInfoRead);
  c.BirthDate = line(30);

  c.NodeNumber = 1;
  if (!line(31).empty()) c.PortSpeed = line(31);
  if (!line(32).empty()) p.CallInfoLine32 = line(32);
  if (!line(33).empty()) {
    p.ConnectString = line(33);
    if (p.ConnectString.find("MNP") != std::string::npos) c.ErrorCorrected = true;
  }
  if (!line(34).empty()) p.CallInfoLine34 = line(34);
  if (!line(35).empty()) c.NodeNumber = std::max<int16_t>(1, ToNumber16(line(35)));
  if (!line(36).empty()) p.CallInfoLine36 = line(36);
  c.LocalDisplay = true;
}

void WriteCallinfoBbs(Session& s) {
  const CallerRecord& c = s.caller;
  const DropFileItems& p = Items(c);
  WriteTextDropFile(s,
                    {
                        c.UserName,
                        CodeFromSpeed(c.ConnectSpeed),
                        c.City,
                        Number(c.SecurityLevel),
                        Number(c.MinutesLeft),
                        c.GraphicsMode,
                        c.Password,
                        Number(c.UserRecordNumber),
                        Number(c.MinutesUsed),
                        p.CallInfoLine10,
                        p.CallInfoLine11,
                        p.ConferencesJoined,
                        Number(c.FilesToday),
                        Number(c.DailyDownloadLimitK),
                        Number(c.DailyDownloadK),
                        Number(p.CallInfoLine16),
                        c.HomePhone,
                        p.LastCallDateText,
                        c.ExpertMode,
                        c.Protocol,
                        c.LastFileScanDate,
                        Number(c.TimesOn),
                        Number(c.PageLength),
                        p.CallInfoLine24,
                        Number(c.Uploads),
                        Number(c.Downloads),
                        p.CallInfoLine27,
                        p.CallInfoLine28,
                        c.ComPortName,
                        c.BirthDate,
                        c.PortSpeed,
                        p.CallInfoLine32,
                        p.ConnectString,
                        p.CallInfoLine34,
                        Number(c.NodeNumber),
                        p.CallInfoLine36,
                    },
                    loc::kCallInfoWrite);
}

}  // namespace grhunt::dropfile
