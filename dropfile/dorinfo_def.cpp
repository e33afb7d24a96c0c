// DORINFOx.DEF: 13 lines; the x of the file name is the node.
#include <algorithm>

#include "dropfile/common.h"
#include "dropfile/dropfile.h"
#include "session/caller_record.h"

namespace grhunt::dropfile {

// Reads and writes DORINFOx.DEF, keeping the file's lines so the writer can return those it does
// not set. Node, logon time, call count and last call are not taken from its lines: they come from
// the file name, the clock or fixed values.
void ReadDorinfoDef(const DropFileContext& s) {
  CallerRecord& c = s.caller;
  DropFileItems& p = s.items;
  p.DorinfoLines = TextLines(ReadTextDropFile(s, c.DropFilePath, 13, loc::kDorinfoRead));
  auto line = [&](size_t k) -> const std::string& { return p.DorinfoLines.Line(k); };

  // The speed comes first so that a bad port can override it with LOCAL.
  if (size_t blank = line(5).find(' '); blank != std::string::npos)
    c.ConnectSpeed = line(5).substr(0, blank);
  c.ComPortName = line(4);
  PortItem(s, c.DropFilePath, 4, loc::kDorinfoRead);
  c.FirstName = line(7);
  c.LastName = line(8);
  c.UserName = c.FirstName + " " + c.LastName;
  c.City = line(9);
  c.GraphicsMode = line(10);
  c.ColorEnabled = c.GraphicsMode != "0";
  c.SecurityLevel = ToNumber32(line(11));
  c.MinutesLeftAtStart = ToNumber16(line(12));

  // For "DORINFO2.DEF" the eighth character is "2", so node 2; a result below 1 becomes 1.
  c.NodeNumber = std::max<int16_t>(1, ToNumber16(Mid(Right(c.DropFilePath, 12), 8, 1)));
  c.LocalDisplay = true;
  // Copied after PortItem, so a local call has LOCAL here too.
  c.PortSpeed = c.ConnectSpeed;
  LogonNow(s);
  c.TimesOn = 1;
  c.LastCallDate = "01-01-80";
}

void WriteDorinfoDef(const DropFileContext& s) {
  const CallerRecord& c = s.caller;
  TextLines out = s.items.DorinfoLines;
  out.Resize(13);
  out.Set({
      {4, c.LocalMode ? "COM0" : c.ComPortName},
      {7, c.FirstName},
      {8, c.LastName},
      {9, c.City},
      {10, c.GraphicsMode},
      {11, NumberWithBlank(c.SecurityLevel)},
      {12, NumberWithBlank(c.MinutesLeft)},
  });
  if (out.Line(13).empty()) out.Resize(12);
  WriteTextDropFile(s, out.All(), loc::kDorinfoWrite);
}

}  // namespace grhunt::dropfile
