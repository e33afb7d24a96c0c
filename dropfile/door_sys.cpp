// DOOR.SYS (52 lines) and USERINFO.DAT (19 lines, read after the DOOR.SYS beside it).
#include "dropfile/common.h"
#include "dropfile/dropfile.h"
#include "session/caller_record.h"

namespace grhunt::dropfile {

// Moves DOOR.SYS and USERINFO.DAT between their numbered lines and the caller record. Each reader
// keeps the whole set of lines in the drop-file items and copies the known ones into the record;
// each writer starts from a copy of those kept lines and overlays the record's current values, so
// lines it does not touch go back as read. For USERINFO.DAT the DOOR.SYS reader must run first,
// since the second reader replaces only a few fields and leaves the rest from DOOR.SYS.
void ReadDoorSys(const DropFileContext& s, const std::string& path) {
  CallerRecord& c = s.caller;
  DropFileItems& p = s.items;
  p.DoorSysLines = TextLines(ReadTextDropFile(s, path, 52, loc::kDoorSysRead));
  auto line = [&](size_t k) -> const std::string& { return p.DoorSysLines.Line(k); };

  c.ComPortName = line(1);
  c.ConnectSpeed = line(2);
  if (Upper(c.ComPortName) == "LOCAL") c.ComPortName = "COM0:";
  PortItem(s, path, 1, loc::kDoorSysRead);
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
  // A date is brought to MM-DD-YY: "12/31/1999" becomes "12-31-99". Other text is kept whole,
  // because cutting it by position would garble it.
  c.LastCallDate = IsDate(line(17))
                       ? Left(line(17), 2) + "-" + Mid(line(17), 4, 2) + "-" + Right(line(17), 2)
                       : line(17);
  c.MinutesLeftAtStart = ToNumber16(line(19));
  c.GraphicsMode = Upper(line(20));
  c.ColorEnabled = c.GraphicsMode == "GR" || c.GraphicsMode == "RIP";
  c.PageLength = ToNumber16(line(21));
  c.ExpertMode = line(22);
  c.ExpirationDate = line(25);
  c.UserRecordNumber = ToNumber16(line(26));
  c.Protocol = line(27);
  c.Uploads = ToNumber32(line(28));
  c.Downloads = ToNumber32(line(29));
  c.DailyDownloadK = ToNumber32(line(30));
  c.DailyDownloadLimitK = ToNumber32(line(31));
  c.BirthDate = line(32);
  c.Alias = line(36);
  c.ErrorCorrected = line(38) == "Y";
  c.LastFileScanDate = line(43);
  c.LogonTime = line(44);
  c.LogonMinute = TimeItemMinute(c.LogonTime);
  c.FilesToday = ToNumber32(line(47));
  c.UploadK = ToNumber32(line(48));
  c.DownloadK = ToNumber32(line(49));
  c.UserComment = line(50);
  c.MessagesLeft = ToNumber32(line(52));

  if (c.LogonTime.empty()) LogonNow(s);
}

void WriteDoorSys(const DropFileContext& s) {
  const CallerRecord& c = s.caller;
  // A copy, so the kept lines stay as they were read even though this one is overlaid and
  // shortened.
  TextLines out = s.items.DoorSysLines;
  out.Resize(52);
  out.Set({
      {1, c.ComPortName},
      {4, Number(c.NodeNumber)},
      {5, c.PortSpeed},
      {6, YesNo(c.LocalDisplay)},
      {7, YesNo(c.PrinterOn)},
      {8, YesNo(c.PageBell)},
      {9, YesNo(c.CallerAlarm)},
      {10, c.UserName},
      {11, c.City},
      {12, c.HomePhone},
      {13, c.DataPhone},
      {14, c.Password},
      {15, Number(c.SecurityLevel)},
      {16, Number(c.TimesOn)},
      {17, c.LastCallDate},
      {19, Number(c.MinutesLeft)},
      {20, c.GraphicsMode},
      {21, Number(c.PageLength)},
      {22, c.ExpertMode},
      {25, c.ExpirationDate},
      {26, Number(c.UserRecordNumber)},
      {27, c.Protocol},
      {28, Number(c.Uploads)},
      {29, Number(c.Downloads)},
      {30, Number(c.DailyDownloadK)},
      {31, Number(c.DailyDownloadLimitK)},
      {32, c.BirthDate},
      {36, c.Alias},
      {38, YesNo(c.ErrorCorrected)},
      {43, c.LastFileScanDate},
      {44, c.LogonTime},
      {47, Number(c.FilesToday)},
      {48, Number(c.UploadK)},
      {49, Number(c.DownloadK)},
      {50, c.UserComment},
      {52, Number(c.MessagesLeft)},
  });
  out.Renumber16({3, 41, 42, 51});
  out.Renumber32({46});
  // Older BBSes write the short forms: keep the lines the file had (the directory lines 33, 34).
  const bool mainDir = !out.Line(33).empty(), genDir = !out.Line(34).empty();
  out.Resize(!mainDir ? 32 : !genDir ? 33 : 52);
  WriteTextDropFile(s, out.All(), loc::kDoorSysWrite);
}

// Runs on a record already filled from DOOR.SYS and overrides it. The ConnectSpeed stored here is
// the one Normalise then uses to decide LocalMode.
void ReadUserinfoDat(const DropFileContext& s) {
  CallerRecord& c = s.caller;
  DropFileItems& p = s.items;
  p.UserinfoLines = TextLines(ReadTextDropFile(s, c.DropFilePath, 19, loc::kUserinfoRead));
  auto line = [&](size_t k) -> const std::string& { return p.UserinfoLines.Line(k); };

  c.UserName = line(1);
  c.ConnectSpeed = line(2);
  c.ErrorCorrected = line(5) == "Y";
  // Only the first five characters count, so "13:45:10" is stored as "13:45" and becomes minute
  // 825.
  c.LogonTime = Trim(Left(line(6), 5));
  c.LogonMinute = TimeItemMinute(c.LogonTime);
  c.MinutesLeftAtStart = ToNumber16(line(8));
  c.Alias = line(15);
}

void WriteUserinfoDat(const DropFileContext& s) {
  const CallerRecord& c = s.caller;
  TextLines out = s.items.UserinfoLines;
  out.Resize(19);
  out.Set({
      {1, c.UserName},
      {2, c.ConnectSpeed},
      {5, YesNo(c.ErrorCorrected)},
      {8, Number(c.MinutesLeft)},
      {15, c.Alias},
  });
  out.Renumber16({10, 11, 13});
  out.Renumber32({17, 18});
  WriteTextDropFile(s, out.All(), loc::kUserinfoWrite);
}

}  // namespace grhunt::dropfile
