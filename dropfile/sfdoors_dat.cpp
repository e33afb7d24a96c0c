// SFDOORS.DAT: 33 lines; a zero speed marks a local call, the logon time is seconds after
// midnight.
#include "dropfile/common.h"
#include "dropfile/dropfile.h"

namespace grhunt::dropfile {

void ReadSfdoorsDat(Session& s) {
  CallerRecord& c = s.caller;
  DropFileItems& p = Items(c);
  c.LocalDisplay = true;
  c.LastCallDate = TodayMMDDYY(s);
  // The door counts the caller's minutes from its own start, whatever line 15 says.
  LogonNow(s);
  c.TimesOn = 1;

  std::vector<std::string> lines = ReadTextDropFile(s, c.DropFilePath, 33, loc::kSfdoorsRead);
  auto line = [&](int k) -> const std::string& { return lines[k - 1]; };

  c.UserRecordNumber = ToNumber16(line(1));
  c.UserName = line(2);
  c.Password = line(3);
  c.FirstName = line(4);
  c.ConnectSpeed = ToNumber32(line(5)) == 0 ? "LOCAL" : line(5);
  c.ComPort = ToNumber16(line(6));
  c.MinutesLeftAtStart = ToNumber16(line(7));
  p.SfdoorsLine8 = ToNumber32(line(8));
  p.SfdoorsLine9 = line(9);
  p.SfdoorsAnsiText = line(10);
  if (Upper(p.SfdoorsAnsiText) == "TRUE") c.AnsiEnabled = c.ColorEnabled = true;
  c.SecurityLevel = ToNumber32(line(11));
  c.Uploads = ToNumber32(line(12));
  c.Downloads = ToNumber32(line(13));
  c.TimeAllowed = ToNumber16(line(14));
  p.SfdoorsLogonSeconds = ToNumber32(line(15));
  c.LogonTime =
      Number(p.SfdoorsLogonSeconds / 3600) + ":" + Number(p.SfdoorsLogonSeconds % 3600 / 60);
  p.SfdoorsLine16 = ToNumber32(line(16));
  p.SfdoorsLine17 = line(17);
  p.SfdoorsLine18 = line(18);
  p.SfdoorsLine19 = line(19);
  p.SfdoorsLine20 = line(20);
  c.ErrorCorrected = Upper(line(21)) == "TRUE";
  p.SfdoorsLine22 = line(22);
  p.SfdoorsLine23 = line(23);
  c.NodeNumber = ToNumber16(line(24));
  p.SfdoorsLine25 = ToNumber32(line(25));
  c.FilesToday = ToNumber32(line(26));
  c.DailyDownloadLimitK = ToNumber32(line(27));
  c.DailyDownloadK = ToNumber32(line(28));
  c.UploadK = ToNumber32(line(29));
  c.DownloadK = ToNumber32(line(30));
  c.HomePhone = line(31);
  c.City = line(32);
  if (!line(33).empty()) p.SfdoorsLine33 = line(33);
}

void WriteSfdoorsDat(Session& s) {
  const CallerRecord& c = s.caller;
  const DropFileItems& p = Items(c);
  std::vector<std::string> lines = {
      Number(c.UserRecordNumber),
      c.UserName,
      c.Password,
      c.FirstName,
      c.ConnectSpeed == "LOCAL" ? "0" : c.ConnectSpeed,
      Number(c.ComPort),
      Number(c.MinutesLeft),
      Number(p.SfdoorsLine8),
      p.SfdoorsLine9,
      p.SfdoorsAnsiText,
      Number(c.SecurityLevel),
      Number(c.Uploads),
      Number(c.Downloads),
      Number(c.TimeAllowed),
      Number(p.SfdoorsLogonSeconds),
      Number(p.SfdoorsLine16),
      p.SfdoorsLine17,
      p.SfdoorsLine18,
      p.SfdoorsLine19,
      p.SfdoorsLine20,
      c.ErrorCorrected ? "TRUE" : "FALSE",
      p.SfdoorsLine22,
      p.SfdoorsLine23,
      Number(c.NodeNumber),
      Number(p.SfdoorsLine25),
      Number(c.FilesToday),
      Number(c.DailyDownloadLimitK),
      Number(c.DailyDownloadK),
      Number(c.UploadK),
      Number(c.DownloadK),
      c.HomePhone,
      c.City,
  };
  if (!p.SfdoorsLine33.empty()) lines.push_back(p.SfdoorsLine33);
  WriteTextDropFile(s, lines, loc::kSfdoorsWrite);
}

}  // namespace grhunt::dropfile
