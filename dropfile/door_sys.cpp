// DOOR.SYS (52 lines) and USERINFO.DAT (19 lines, read after the DOOR.SYS beside it).
#include "dropfile/common.h"
#include "dropfile/dropfile.h"

namespace grhunt::dropfile {

namespace {

// MM/DD/YY (or a four-digit year, any one separator): the only text the date rule may cut. A
// BBS's own word there (WWIV's first call reads "Never.") goes back as it came.
bool IsDate(std::string_view text) {
  if (text.size() != 8 && text.size() != 10) return false;
  auto digit = [&](size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  for (size_t i = 0; i < text.size(); ++i) {
    bool separator = i == 2 || i == 5;
    if (separator ? digit(i) : !digit(i)) return false;
  }
  return text[2] == text[5];
}

}  // namespace

void ReadDoorSys(Session& s, const std::string& path) {
  CallerRecord& c = s.caller;
  DropFileItems& p = Items(c);
  std::vector<std::string> lines = ReadTextDropFile(s, path, 52, loc::kDoorSysRead);
  auto line = [&](int k) -> const std::string& { return lines[k - 1]; };

  c.ComPortName = line(1);
  p.DoorSysBaud = c.ConnectSpeed = line(2);
  if (Upper(c.ComPortName) == "LOCAL") c.ComPortName = "COM0:";
  PortItem(c, c.ComPortName, loc::kDoorSysRead);
  p.DoorSysParity = ToNumber16(line(3));
  c.NodeNumber = ToNumber16(line(4));
  c.PortSpeed = line(5);
  c.LocalDisplay = line(6) == "Y";
  c.PrinterOn = line(7) == "Y";
  c.PageBell = line(8) == "Y";
  c.CallerAlarm = line(9) == "Y";
  c.UserName = line(10);
  c.City = line(11);
  c.HomePhone = line(12);
  c.DataPhone = line(13);
  c.Password = line(14);
  c.SecurityLevel = ToNumber32(line(15));
  c.TimesOn = ToNumber16(line(16));
  c.LastCallDate = IsDate(line(17))
                       ? Left(line(17), 2) + "-" + Mid(line(17), 4, 2) + "-" + Right(line(17), 2)
                       : line(17);
  p.SecondsLeft = line(18);
  c.MinutesLeftAtStart = ToNumber16(line(19));
  c.GraphicsMode = Upper(line(20));
  c.ColorEnabled = c.GraphicsMode == "GR" || c.GraphicsMode == "RIP";
  c.PageLength = ToNumber16(line(21));
  c.ExpertMode = line(22);
  p.ConferencesJoined = line(23);
  p.Conference = line(24);
  c.ExpirationDate = line(25);
  c.UserRecordNumber = ToNumber16(line(26));
  c.Protocol = line(27);
  c.Uploads = ToNumber32(line(28));
  c.Downloads = ToNumber32(line(29));
  c.DailyDownloadK = ToNumber32(line(30));
  c.DailyDownloadLimitK = ToNumber32(line(31));
  c.BirthDate = line(32);
  p.MainDirPath = line(33);
  p.GenDirPath = line(34);
  p.DoorSysSysopName = line(35);
  c.Alias = line(36);
  p.EventTime = line(37);
  c.ErrorCorrected = line(38) == "Y";
  p.AnsiSupported = line(39);
  p.RecordLocking = line(40);
  p.DefaultColor = ToNumber16(line(41));
  p.TimeCredits = ToNumber16(line(42));
  c.LastFileScanDate = line(43);
  c.LogonTime = line(44);
  c.LogonMinute = TimeItemMinute(c.LogonTime);
  p.LastCallTimeText = line(45);
  p.DailyFileLimit = ToNumber32(line(46));
  c.FilesToday = ToNumber32(line(47));
  c.UploadK = ToNumber32(line(48));
  c.DownloadK = ToNumber32(line(49));
  c.UserComment = line(50);
  p.DoorsOpened = ToNumber16(line(51));
  c.MessagesLeft = ToNumber32(line(52));

  if (c.LogonTime.empty()) LogonNow(s);
}

void WriteDoorSys(Session& s) {
  const CallerRecord& c = s.caller;
  const DropFileItems& p = Items(c);
  std::vector<std::string> lines = {
      c.ComPortName,
      p.DoorSysBaud,
      Number(p.DoorSysParity),
      Number(c.NodeNumber),
      c.PortSpeed,
      YesNo(c.LocalDisplay),
      YesNo(c.PrinterOn),
      YesNo(c.PageBell),
      YesNo(c.CallerAlarm),
      c.UserName,
      c.City,
      c.HomePhone,
      c.DataPhone,
      c.Password,
      Number(c.SecurityLevel),
      Number(c.TimesOn),
      c.LastCallDate,
      p.SecondsLeft,
      Number(c.MinutesLeft),
      c.GraphicsMode,
      Number(c.PageLength),
      c.ExpertMode,
      p.ConferencesJoined,
      TrimLeft(p.Conference),
      c.ExpirationDate,
      Number(c.UserRecordNumber),
      c.Protocol,
      Number(c.Uploads),
      Number(c.Downloads),
      Number(c.DailyDownloadK),
      Number(c.DailyDownloadLimitK),
      c.BirthDate,
  };
  // Older BBSes write the short forms: keep the lines the file had.
  if (!p.MainDirPath.empty()) lines.push_back(p.MainDirPath);
  if (!p.MainDirPath.empty() && !p.GenDirPath.empty()) {
    lines.insert(lines.end(), {
                                  p.GenDirPath,
                                  p.DoorSysSysopName,
                                  c.Alias,
                                  p.EventTime,
                                  YesNo(c.ErrorCorrected),
                                  p.AnsiSupported,
                                  p.RecordLocking,
                                  Number(p.DefaultColor),
                                  Number(p.TimeCredits),
                                  c.LastFileScanDate,
                                  c.LogonTime,
                                  p.LastCallTimeText,
                                  Number(p.DailyFileLimit),
                                  Number(c.FilesToday),
                                  Number(c.UploadK),
                                  Number(c.DownloadK),
                                  c.UserComment,
                                  Number(p.DoorsOpened),
                                  Number(c.MessagesLeft),
                              });
  }
  WriteTextDropFile(s, lines, loc::kDoorSysWrite);
}

void ReadUserinfoDat(Session& s) {
  CallerRecord& c = s.caller;
  DropFileItems& p = Items(c);
  std::vector<std::string> lines = ReadTextDropFile(s, c.DropFilePath, 19, loc::kUserinfoRead);
  auto line = [&](int k) -> const std::string& { return lines[k - 1]; };

  c.UserName = line(1);
  c.ConnectSpeed = line(2);
  p.UserinfoLine3 = line(3);
  p.UserinfoLine4 = line(4);
  c.ErrorCorrected = line(5) == "Y";
  p.UserinfoLine6 = line(6);
  c.LogonTime = Trim(Left(p.UserinfoLine6, 5));
  c.LogonMinute = TimeItemMinute(c.LogonTime);
  p.UserinfoLine7 = line(7);
  c.MinutesLeftAtStart = ToNumber16(line(8));
  p.UserinfoLine9 = line(9);
  p.UserinfoLine10 = ToNumber16(line(10));
  p.UserinfoLine11 = ToNumber16(line(11));
  p.UserinfoLine12 = line(12);
  p.UserinfoLine13 = ToNumber16(line(13));
  p.UserinfoLine14 = line(14);
  c.Alias = line(15);
  p.UserinfoLine16 = line(16);
  p.UserinfoLine17 = ToNumber32(line(17));
  p.UserinfoLine18 = ToNumber32(line(18));
  p.UserinfoLine19 = line(19);
}

void WriteUserinfoDat(Session& s) {
  const CallerRecord& c = s.caller;
  const DropFileItems& p = Items(c);
  WriteTextDropFile(s,
                    {
                        c.UserName,
                        c.ConnectSpeed,
                        p.UserinfoLine3,
                        p.UserinfoLine4,
                        YesNo(c.ErrorCorrected),
                        p.UserinfoLine6,
                        p.UserinfoLine7,
                        Number(c.MinutesLeft),
                        p.UserinfoLine9,
                        Number(p.UserinfoLine10),
                        Number(p.UserinfoLine11),
                        p.UserinfoLine12,
                        Number(p.UserinfoLine13),
                        p.UserinfoLine14,
                        c.Alias,
                        p.UserinfoLine16,
                        Number(p.UserinfoLine17),
                        Number(p.UserinfoLine18),
                        Trim(p.UserinfoLine19),
                    },
                    loc::kUserinfoWrite);
}

}  // namespace grhunt::dropfile
