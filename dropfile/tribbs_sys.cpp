// TRIBBS.SYS: 18 lines, used as read (blanks kept); the last two name the BBS and its sysop.
#include "dropfile/common.h"
#include "dropfile/dropfile.h"

namespace grhunt::dropfile {

void ReadTribbsSys(Session& s) {
  CallerRecord& c = s.caller;
  DropFileItems& p = Items(c);
  std::vector<std::string> lines =
      ReadTextDropFile(s, c.DropFilePath, 18, loc::kTribbsRead, /*keepBlanks=*/true);
  auto line = [&](int k) -> const std::string& { return lines[k - 1]; };

  c.UserRecordNumber = ToNumber16(line(1));
  c.UserName = line(2);
  if (size_t blank = c.UserName.find(' '); blank != std::string::npos)
    c.FirstName = c.UserName.substr(0, blank);
  c.Password = line(3);
  c.SecurityLevel = ToNumber32(line(4));
  c.ExpertMode = Trim(line(5));
  c.AnsiEnabled = Trim(line(6)) == "Y";
  c.MinutesLeftAtStart = ToNumber16(line(7));
  c.HomePhone = line(8);
  c.City = line(9);
  c.BirthDate = line(10);
  c.NodeNumber = ToNumber16(line(11));
  c.ComPort = ToNumber16(line(12));
  c.ConnectSpeed = line(13) == "0" ? "LOCAL" : line(13);
  c.PortSpeed = line(14) == "0" ? c.ConnectSpeed : line(14);
  p.TribbsLine15 = line(15);
  c.ErrorCorrected = Trim(line(16)) == "Y";
  p.DropBbsName = line(17);
  c.SysopName = Trim(line(18));
  if (size_t blank = c.SysopName.find(' '); blank != std::string::npos) {
    c.SysopFirstName = c.SysopName.substr(0, blank);
    c.SysopLastName = c.SysopName.substr(blank + 1);
  }

  c.LocalDisplay = true;
  LogonNow(s);
  c.TimesOn = 1;
  c.LastCallDate = "01-01-80";
}

void WriteTribbsSys(Session& s) {
  const CallerRecord& c = s.caller;
  const DropFileItems& p = Items(c);
  WriteTextDropFile(s,
                    {
                        Number(c.UserRecordNumber),
                        c.UserName,
                        c.Password,
                        Number(c.SecurityLevel),
                        c.ExpertMode,
                        YesNo(c.AnsiEnabled),
                        Number(c.MinutesLeft),
                        c.HomePhone,
                        c.City,
                        c.BirthDate,
                        Number(c.NodeNumber),
                        Number(c.ComPort),
                        c.ConnectSpeed == "LOCAL" ? "0" : c.ConnectSpeed,
                        c.PortSpeed == "LOCAL" ? "0" : c.PortSpeed,
                        p.TribbsLine15,
                        YesNo(c.ErrorCorrected),
                        p.DropBbsName,
                        c.SysopName,
                    },
                    loc::kTribbsWrite);
}

}  // namespace grhunt::dropfile
