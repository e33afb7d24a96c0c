// TRIBBS.SYS: 18 lines, used as read (blanks kept); the last two name the BBS and its sysop.
#include "dropfile/common.h"
#include "dropfile/dropfile.h"
#include "session/caller_record.h"

namespace grhunt::dropfile {

// Moves a caller between the lines of TRIBBS.SYS and the session record, with the read lines kept
// in s.items as the writer's starting point. Since blanks are kept on reading, the one-letter
// answers and the sysop's name are trimmed here.
void ReadTribbsSys(const DropFileContext& s) {
  CallerRecord& c = s.caller;
  DropFileItems& p = s.items;
  p.TribbsLines =
      TextLines(ReadTextDropFile(s, c.DropFilePath, 18, loc::kTribbsRead, /*keepBlanks=*/true));
  auto line = [&](size_t k) -> const std::string& { return p.TribbsLines.Line(k); };

  c.UserRecordNumber = ToNumber16(line(1));
  c.UserName = line(2);
  // A name without a blank leaves FirstName as it was.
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
  // Needs ConnectSpeed from the line above: with "0" in both lines both speeds become LOCAL, while
  // "14400" and "0" make both 14400.
  c.PortSpeed = line(14) == "0" ? c.ConnectSpeed : line(14);
  c.ErrorCorrected = Trim(line(16)) == "Y";
  c.SysopName = Trim(line(18));
  // Splits at the first blank: "Big Bad Wolf" gives "Big" and "Bad Wolf".
  if (size_t blank = c.SysopName.find(' '); blank != std::string::npos) {
    c.SysopFirstName = c.SysopName.substr(0, blank);
    c.SysopLastName = c.SysopName.substr(blank + 1);
  }

  c.LocalDisplay = true;
  LogonNow(s);
  c.TimesOn = 1;
  // No line is read for this date, so it gets a fixed one.
  c.LastCallDate = "01-01-80";
}

void WriteTribbsSys(const DropFileContext& s) {
  const CallerRecord& c = s.caller;
  TextLines out = s.items.TribbsLines;
  out.Resize(18);
  out.Set({
      {1, Number(c.UserRecordNumber)},
      {2, c.UserName},
      {3, c.Password},
      {4, Number(c.SecurityLevel)},
      {5, c.ExpertMode},
      {6, YesNo(c.AnsiEnabled)},
      {7, Number(c.MinutesLeft)},
      {8, c.HomePhone},
      {9, c.City},
      {10, c.BirthDate},
      {11, Number(c.NodeNumber)},
      {12, Number(c.ComPort)},
      {13, c.ConnectSpeed == "LOCAL" ? "0" : c.ConnectSpeed},
      {14, c.PortSpeed == "LOCAL" ? "0" : c.PortSpeed},
      {16, YesNo(c.ErrorCorrected)},
      {18, c.SysopName},
  });
  WriteTextDropFile(s, out.All(), loc::kTribbsWrite);
}

}  // namespace grhunt::dropfile
