// SFDOORS.DAT: 33 lines; a zero speed marks a local call, the logon time is seconds after
// midnight.
#include "dropfile/common.h"
#include "dropfile/dropfile.h"
#include "session/caller_record.h"

namespace grhunt::dropfile {

// Moves a caller between the numbered text lines of SFDOORS.DAT and the session record. Reading
// keeps the lines in s.items, and the writer starts from that copy, so it needs an earlier read to
// return the lines the record does not hold. Values that no line supplies are set before the file
// is read.
void ReadSfdoorsDat(const DropFileContext& s) {
  CallerRecord& c = s.caller;
  DropFileItems& p = s.items;
  c.LocalDisplay = true;
  c.LastCallDate = TodayMMDDYY(s);
  // The door counts the caller's minutes from its own start, whatever line 15 says.
  LogonNow(s);
  c.TimesOn = 1;

  p.SfdoorsLines = TextLines(ReadTextDropFile(s, c.DropFilePath, 33, loc::kSfdoorsRead));
  auto line = [&](size_t k) -> const std::string& { return p.SfdoorsLines.Line(k); };

  c.UserRecordNumber = ToNumber16(line(1));
  c.UserName = line(2);
  c.Password = line(3);
  c.FirstName = line(4);
  // Zero becomes the word LOCAL, which the writer turns back into "0"; another speed stays as its
  // text.
  c.ConnectSpeed = ToNumber32(line(5)) == 0 ? "LOCAL" : line(5);
  c.ComPort = ToNumber16(line(6));
  c.MinutesLeftAtStart = ToNumber16(line(7));
  // Any other text leaves both settings as they were, rather than turning them off.
  if (Upper(line(10)) == "TRUE") c.AnsiEnabled = c.ColorEnabled = true;
  c.SecurityLevel = ToNumber32(line(11));
  c.Uploads = ToNumber32(line(12));
  c.Downloads = ToNumber32(line(13));
  c.TimeAllowed = ToNumber16(line(14));
  const int32_t logonSeconds = ToNumber32(line(15));
  // 45296 seconds give 45296 / 3600 = 12 and 2096 / 60 = 34, so "12:34"; the last 56 seconds are
  // dropped.
  c.LogonTime = Number(logonSeconds / 3600) + ":" + Number(logonSeconds % 3600 / 60);
  c.ErrorCorrected = Upper(line(21)) == "TRUE";
  c.NodeNumber = ToNumber16(line(24));
  c.FilesToday = ToNumber32(line(26));
  c.DailyDownloadLimitK = ToNumber32(line(27));
  c.DailyDownloadK = ToNumber32(line(28));
  c.UploadK = ToNumber32(line(29));
  c.DownloadK = ToNumber32(line(30));
  c.HomePhone = line(31);
  c.City = line(32);
}

void WriteSfdoorsDat(const DropFileContext& s) {
  const CallerRecord& c = s.caller;
  TextLines out = s.items.SfdoorsLines;
  out.Resize(33);
  out.Set({
      {1, Number(c.UserRecordNumber)},
      {2, c.UserName},
      {3, c.Password},
      {4, c.FirstName},
      {5, c.ConnectSpeed == "LOCAL" ? "0" : c.ConnectSpeed},
      {6, Number(c.ComPort)},
      {7, Number(c.MinutesLeft)},
      {11, Number(c.SecurityLevel)},
      {12, Number(c.Uploads)},
      {13, Number(c.Downloads)},
      {14, Number(c.TimeAllowed)},
      {21, c.ErrorCorrected ? "TRUE" : "FALSE"},
      {24, Number(c.NodeNumber)},
      {26, Number(c.FilesToday)},
      {27, Number(c.DailyDownloadLimitK)},
      {28, Number(c.DailyDownloadK)},
      {29, Number(c.UploadK)},
      {30, Number(c.DownloadK)},
      {31, c.HomePhone},
      {32, c.City},
  });
  out.Renumber32({8, 15, 16, 25});
  if (out.Line(33).empty()) out.Resize(32);
  WriteTextDropFile(s, out.All(), loc::kSfdoorsWrite);
}

}  // namespace grhunt::dropfile
