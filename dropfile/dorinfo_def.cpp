// DORINFOx.DEF: 13 lines; the x of the file name is the node.
#include <algorithm>

#include "dropfile/common.h"
#include "dropfile/dropfile.h"

namespace grhunt::dropfile {

void ReadDorinfoDef(Session& s) {
  CallerRecord& c = s.caller;
  DropFileItems& p = Items(c);
  std::vector<std::string> lines = ReadTextDropFile(s, c.DropFilePath, 13, loc::kDorinfoRead);
  auto line = [&](int k) -> const std::string& { return lines[k - 1]; };

  p.DropBbsName = line(1);
  p.DorinfoSysopFirst = line(2);
  p.DorinfoSysopLast = line(3);
  // The speed comes first so that a bad port can override it with LOCAL.
  p.DorinfoBaudLine = line(5);
  if (size_t blank = p.DorinfoBaudLine.find(' '); blank != std::string::npos)
    c.ConnectSpeed = p.DorinfoBaudLine.substr(0, blank);
  c.ComPortName = line(4);
  PortItem(c, c.ComPortName, loc::kDorinfoRead);
  p.DorinfoLine6 = line(6);
  c.FirstName = line(7);
  c.LastName = line(8);
  c.UserName = c.FirstName + " " + c.LastName;
  c.City = line(9);
  c.GraphicsMode = line(10);
  c.ColorEnabled = c.GraphicsMode != "0";
  c.SecurityLevel = ToNumber32(line(11));
  c.MinutesLeftAtStart = ToNumber16(line(12));
  p.DorinfoLine13 = line(13);

  c.NodeNumber = std::max<int16_t>(1, ToNumber16(Mid(Right(c.DropFilePath, 12), 8, 1)));
  c.LocalDisplay = true;
  c.PortSpeed = c.ConnectSpeed;
  LogonNow(s);
  c.TimesOn = 1;
  c.LastCallDate = "01-01-80";
}

void WriteDorinfoDef(Session& s) {
  const CallerRecord& c = s.caller;
  const DropFileItems& p = Items(c);
  std::vector<std::string> lines = {
      Trim(p.DropBbsName),
      p.DorinfoSysopFirst,
      p.DorinfoSysopLast,
      c.LocalMode ? "COM0" : c.ComPortName,
      p.DorinfoBaudLine,
      p.DorinfoLine6,
      c.FirstName,
      c.LastName,
      c.City,
      c.GraphicsMode,
      NumberWithBlank(c.SecurityLevel),
      NumberWithBlank(c.MinutesLeft),
  };
  if (!p.DorinfoLine13.empty()) lines.push_back(p.DorinfoLine13);
  WriteTextDropFile(s, lines, loc::kDorinfoWrite);
}

}  // namespace grhunt::dropfile
