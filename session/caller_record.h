// The caller record in a header of its own: a new field rebuilds only the units that read it.
#pragma once

#include <cstdint>
#include <string>

namespace grhunt {

// The kind of drop file the record came from. The numbers are the ones --check shows and the
// sysop's guide lists.
enum class DropFormat : int16_t {
  None = 0,
  PcboardSys = 1,
  UsersSys = 2,
  DoorSys = 3,
  CallinfoBbs = 4,
  DorinfoDef = 6,
  SfdoorsDat = 7,
  UserinfoDat = 8,
  GtuserBbs = 9,
  TribbsSys = 10,
  Door32Sys = 11,
};
// PCBoard's own files (PCBOARD.SYS or USERS.SYS), the only ones that carry the sysop's next flag.
constexpr bool IsPcboard(DropFormat kind) {
  return kind == DropFormat::PcboardSys || kind == DropFormat::UsersSys;
}

// The caller and the line, filled once at start-up, written back at exit.
struct CallerRecord {
  // Identity
  std::string UserName, FirstName, LastName, Alias, City, Password, HomePhone, DataPhone, BirthDate;
  int16_t UserRecordNumber = 0;
  int32_t SecurityLevel = 0;

  // Line and node
  std::string ConnectSpeed, PortSpeed;
  int16_t ComPort = 0;
  std::string ComPortName;
  bool LocalMode = false;
  int16_t NodeNumber = 0;
  bool ErrorCorrected = false;
  // A line the BBS hands over already open (DOOR32.SYS): its standard input/output, or a telnet
  // socket or serial device by descriptor. None: the port and the options choose the line.
  struct OpenLine {
    enum class Kind { None, Stdio, Socket, Serial } kind = Kind::None;
    int fd = -1;
    bool operator==(const OpenLine&) const = default;
  } HandedLine;

  // Time
  int16_t MinutesLeftAtStart = 0;
  std::string LogonTime;
  int16_t LogonMinute = 0;
  int16_t MinutesUsed = 0;
  int16_t MinutesLeft = 0;
  int16_t TimeAdjust = 0;  // minutes taken off: the sysop's extra minutes make it negative
  int16_t MinutesToday = 0;
  int16_t TimeAllowed = 0;

  // Terminal
  bool AnsiEnabled = false;
  bool ColorEnabled = false;
  std::string GraphicsMode;
  int16_t PageLength = 0;
  std::string ExpertMode;
  std::string Protocol;

  // BBS switches
  bool LocalDisplay = false;
  bool PrinterOn = false;
  bool PageBell = false;
  bool CallerAlarm = false;
  std::string SysopNextFlag;
  std::string NodeChatFlag;

  // Statistics
  int16_t TimesOn = 0;
  std::string LastCallDate;
  int32_t Uploads = 0, Downloads = 0;
  std::string LastFileScanDate, ExpirationDate, UserComment;
  int32_t DailyDownloadK = 0, DailyDownloadLimitK = 0, FilesToday = 0, UploadK = 0, DownloadK = 0,
          MessagesLeft = 0;

  // Bookkeeping
  DropFormat DropFileKind = DropFormat::None;  // set by the drop-file table alone
  std::string DropFilePath;

  // From the configuration file (the BBS and its sysop).
  std::string BbsName, SysopFirstName, SysopLastName, SysopName;
};

}  // namespace grhunt
