// The items of each drop-file format that the door reads only to write them back unchanged.
// They travel in CallerRecord::priv, whose layout only this layer knows.
#pragma once

#include <cstdint>
#include <string>

#include "session/session.h"

namespace grhunt::dropfile {

struct DropFileItems {
  // PCBoard kinds: the raw records as read (every byte not rewritten goes back as read),
  // and the resolved files they came from.
  std::string pcboardSys;   // 128 bytes
  std::string usersRecord;  // 400 bytes, record UserRecordNumber of the USERS file
  std::string usersSys;     // 258 or 285 bytes
  std::string pcboardSysPath;
  std::string usersPath;
  int16_t UsersSysVersion = 0;
  int32_t KBytesAllowed = 0;
  std::string LanguageExt;
  std::string Conference;         // PCBOARD.SYS byte 65; DOOR.SYS line 24
  std::string ConferencesJoined;  // DOOR.SYS line 23; CALLINFO.BBS line 12
  std::string DropBbsName;        // DORINFOx.DEF line 1; TRIBBS.SYS line 17

  // DOOR.SYS
  std::string DoorSysBaud;
  int16_t DoorSysParity = 0;
  std::string SecondsLeft, MainDirPath, GenDirPath, DoorSysSysopName, EventTime, AnsiSupported,
      RecordLocking;
  int16_t DefaultColor = 0, TimeCredits = 0;
  std::string LastCallTimeText;
  int32_t DailyFileLimit = 0;
  int16_t DoorsOpened = 0;

  // USERINFO.DAT
  std::string UserinfoLine3, UserinfoLine4, UserinfoLine6, UserinfoLine7, UserinfoLine9,
      UserinfoLine12, UserinfoLine14, UserinfoLine16, UserinfoLine19;
  int16_t UserinfoLine10 = 0, UserinfoLine11 = 0, UserinfoLine13 = 0;
  int32_t UserinfoLine17 = 0, UserinfoLine18 = 0;

  // CALLINFO.BBS
  std::string CallInfoLine10, CallInfoLine11;
  int32_t CallInfoLine16 = 0;
  std::string LastCallDateText, CallInfoLine24, CallInfoLine27, CallInfoLine28, CallInfoLine32,
      ConnectString, CallInfoLine34, CallInfoLine36;

  // DORINFOx.DEF
  std::string DorinfoSysopFirst, DorinfoSysopLast, DorinfoBaudLine, DorinfoLine6, DorinfoLine13;

  // SFDOORS.DAT
  int32_t SfdoorsLine8 = 0;
  std::string SfdoorsLine9, SfdoorsAnsiText;
  int32_t SfdoorsLogonSeconds = 0, SfdoorsLine16 = 0;
  std::string SfdoorsLine17, SfdoorsLine18, SfdoorsLine19, SfdoorsLine20, SfdoorsLine22,
      SfdoorsLine23;
  int32_t SfdoorsLine25 = 0;
  std::string SfdoorsLine33;

  // TRIBBS.SYS
  std::string TribbsLine15;
};

// The record's items, made empty on first use.
DropFileItems& Items(CallerRecord& c);
// Empty items when the record holds none.
const DropFileItems& Items(const CallerRecord& c);

}  // namespace grhunt::dropfile
