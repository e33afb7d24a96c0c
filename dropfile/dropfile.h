// Drop files: the kinds the door knows (one table: the name each is chosen by, its reader, its
// writer), the readers into the CallerRecord and the writers that store it back at exit.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "session/errors.h"

namespace grhunt {

class Clock;
class DosPaths;
struct CallerRecord;
struct ConfigChannel;
struct RunOptions;
namespace dropfile {
struct DropFileItems;
}

enum class DropFormat : int16_t;  // session/caller_record.h

// The parts of a run the drop-file layer reads and writes: the record it fills and stores back,
// the paths it resolves, the clock for the logon time and today's date, the configuration's
// lines (GTUSER.BBS takes its port and node from them) and the command line's options.
struct DropFileContext {
  CallerRecord& caller;
  const DosPaths& paths;
  Clock& clock;
  ConfigChannel& config;
  const RunOptions& options;
  // What the reader keeps of the file for its writer (dropfile/items.h).
  dropfile::DropFileItems& items;
};

// The day number PCBoard keeps dates as: days since 1900 with leap days averaged over the
// years, no leap day within the year; stored as 16 bits.
struct CalendarDate {
  int32_t year = 1900;
  int16_t month = 0;  // 1-12; another month adds no days
  int16_t day = 0;
};
int16_t DayNumber(const CalendarDate& date);

// One kind of drop file. The first entry whose match takes the path reads it; the entry whose
// kind the record then holds writes it back.
struct DropFileKindEntry {
  const char* name;                        // as the sysop names the file: "DORINFOx.DEF"
  DropFormat kind;                         // DropFileKind while and after reading
  bool (*matches)(std::string_view path);  // the path upper-cased
  void (*read)(const DropFileContext& s);
  void (*write)(const DropFileContext& s);  // nullptr: the kind is not written back
  // The files the write-back writes, resolved; nullptr: the drop file itself.
  std::vector<std::string> (*written)(const DropFileContext& s);
  const char* note;  // how it is read, for the sysop ("" when there is nothing to say)
};
std::span<const DropFileKindEntry> DropFileKinds();
// The entry for a DropFileKind; nullptr for None and unknown kinds.
const DropFileKindEntry* DropFileKindOf(DropFormat kind);

// A drop file the door cannot go on with. Readers only report it; the door layer shows it on
// the local screen and ends the run.
struct DropFileError {
  enum class Kind {
    UnknownName,      // no kind takes the name: text lists the kinds; exit status 1
    Unreadable,       // text (and detail below it), then run-time error code at location
    ShortPcboardSys,  // text; exit status 1
    NoCaller,         // nothing is shown; exit status 1
  } kind = Kind::UnknownName;
  std::string text;
  // The file, why and (for the three ends with no error number) what to do: "path: why; fix".
  std::string detail;
  int16_t code = 0;
  int32_t location = 0;
};

// Reads the drop file named by caller.DropFilePath (upper case) into the record, then applies
// the normalisations. Throws DropFileError for a file the door cannot go on with and
// RunTimeError for a failing step. GTUSER.BBS reads configuration lines 5 and 6 from
// s.config.
void ReadDropFile(const DropFileContext& s);

// Stores the record back into the drop file of its kind. Returns false when the kind has no
// writer (None and unknown kinds); GTUSER.BBS and DOOR32.SYS write nothing and return true.
// Failures throw RunTimeError with the writer's location number; the old file stays as it was.
bool WriteDropFile(const DropFileContext& s);

// The files WriteDropFile would write for this record, resolved (for --check).
std::vector<std::string> DropFilesWritten(const DropFileContext& s);

// "Field: value" lines of what was read, "CallerLine: " and callerLine when one is given, then
// the files a write-back would write (--check). Never the password.
std::string CheckReport(const DropFileContext& s, std::string_view callerLine = {});

}  // namespace grhunt
