// Rules every drop-file reader and writer shares: location numbers, BASIC-style text cutting,
// the text-file line rules, the failure paths, and the per-format entry points.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dropfile/dropfile.h"
#include "dropfile/items.h"
#include "platform/clock.h"
#include "platform/dos_paths.h"
#include "platform/os.h"
#include "platform/text.h"
#include "session/errors.h"

namespace grhunt::dropfile {

// Location numbers of the drop-file steps, as the error log shows them.
namespace loc {
inline constexpr int32_t kCallInfoRead = 20, kDoorSysRead = 30, kDorinfoRead = 40, kGtuserRead = 45,
                         kPcboardSysRead1 = 50, kPcboardDatRead = 60, kUsersRead1 = 70,
                         kSfdoorsRead = 120, kTribbsRead = 73, kUserinfoRead = 75,
                         kPcboardSysRead2 = 80, kUsersRead2 = 100, kUsersSysRead258 = 110,
                         kUsersSysRead285 = 112, kDoor32Read = 130;
inline constexpr int32_t kCallInfoWrite = 9917, kDoorSysWrite = 9919, kDorinfoWrite = 9920,
                         kUsersWrite1 = 9920, kPcboardSysWrite1 = 9921, kSfdoorsWrite = 9922,
                         kTribbsWrite = 9950, kUserinfoWrite = 9923, kUsersWrite2 = 9923,
                         kPcboardSysWrite2 = 180, kUsersSysWrite258 = 9930,
                         kUsersSysWrite285 = 9935;
}  // namespace loc

// A failure of the file at path: the file named first, as the error log and --check show it.
[[noreturn]] void FailOn(const std::string& path, int16_t code, int32_t location,
                         const std::string& why);

// ---- Text cutting with BASIC's 1-based positions; out-of-range cuts give what is there.
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
std::string Mid(std::string_view text, size_t start, size_t length = std::string::npos);
std::string Left(std::string_view text, size_t n);
std::string Right(std::string_view text, size_t n);
// Text padded with blanks, or cut, to exactly width bytes.
std::string Fixed(std::string_view text, size_t width);

std::string Number(int32_t n);           // "-5", "12"
std::string NumberWithBlank(int32_t n);  // " 12" for a number that is not negative
std::string YesNo(bool yes);             // "Y" / "N"

// ---- Clock
// MM/DD/YY (or a four-digit year, any one separator): the only text a date rule may cut. A
// BBS's own word there (WWIV's first call reads "Never.", a PCBoard record blanks) goes back as
// it came.
bool IsDate(std::string_view text);
std::string TodayMMDDYY(const DropFileContext& s);  // with "-" between
// HH:MM to a minute of day.
int16_t TimeItemMinute(std::string_view hhmm);
// LogonTime and LogonMinute from the clock.
void LogonNow(const DropFileContext& s);

// ---- Files
// The Linux path of a DOS or Linux path named in the record or a drop file.
std::string Resolved(const DropFileContext& s, std::string_view path);
// Cuts a text file into at most maxLines lines: a line ends at CR (a LF right after it is
// skipped) or at a lone LF; a Ctrl-Z ends the file.
std::vector<std::string> SplitLines(std::string_view data, size_t maxLines);
// Joins lines, each ended by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);
// The readable test before a reader opens its file: the file's resolved path; on failure throws
// the unreadable-file DropFileError with error 53 at the reader's location.
std::string DropFileCheck(const DropFileContext& s, const std::string& path, int32_t location);
// DropFileCheck, then the file's bytes (at most the door's read limit; a larger file is
// unreadable, a failing read a RunTimeError naming the file).
std::string ReadDropFileData(const DropFileContext& s, const std::string& path, int32_t location);
// The unreadable-file DropFileError, detail naming the file and why.
[[noreturn]] void Unreadable(std::string detail, int32_t location);
// ReadDropFileData, then exactly count lines (missing ones empty), trimmed unless keepBlanks.
std::vector<std::string> ReadTextDropFile(const DropFileContext& s, const std::string& path,
                                          size_t count, int32_t location, bool keepBlanks = false);
// Replaces DropFilePath whole with these lines; the old file stays on failure.
void WriteTextDropFile(const DropFileContext& s, const std::vector<std::string>& lines,
                       int32_t location);

// Port item, line lineNumber of the file at path (the drop file, or the DOOR.SYS read beside
// it): ComPort from the text after its first three characters; outside 1 to 15 the call is
// local.
void PortItem(const DropFileContext& s, const std::string& path, size_t lineNumber,
              int32_t location);

// ---- The formats
void ReadPcboardSys(const DropFileContext& s);  // kind 1
void ReadUsersSys(const DropFileContext& s);    // kind 2
void WritePcboard(const DropFileContext& s);    // kinds 1 and 2
std::vector<std::string> PcboardFilesWritten(const DropFileContext& s);
void ReadDoorSys(const DropFileContext& s, const std::string& path);
void WriteDoorSys(const DropFileContext& s);
void ReadUserinfoDat(const DropFileContext& s);
void WriteUserinfoDat(const DropFileContext& s);
void ReadCallinfoBbs(const DropFileContext& s);
void WriteCallinfoBbs(const DropFileContext& s);
void ReadDorinfoDef(const DropFileContext& s);
void WriteDorinfoDef(const DropFileContext& s);
void ReadGtuserBbs(const DropFileContext& s);
void ReadSfdoorsDat(const DropFileContext& s);
void WriteSfdoorsDat(const DropFileContext& s);
void ReadTribbsSys(const DropFileContext& s);
void ReadDoor32Sys(const DropFileContext& s);
void WriteTribbsSys(const DropFileContext& s);

}  // namespace grhunt::dropfile
