// Drop files: the choice of format by file name, the readers of the nine formats into the
// CallerRecord and the writers that store it back at exit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "session/session.h"

namespace grhunt {

// Text to number as every reader does it: the leading decimal number (blanks, tabs and line
// feeds skipped), rounded to the nearest integer, halves to even.
int16_t ToNumber16(std::string_view text);
int32_t ToNumber32(std::string_view text);

// The day number PCBoard keeps dates as: days since 1900 with leap days averaged over the
// years, no leap day within the year; stored as 16 bits.
int16_t DayNumber(int32_t year, int16_t month, int16_t day);

// Reads the drop file named by caller.DropFilePath (upper case) into the record, then applies
// the normalisations. Ends the run on failure: RunTimeError for unreadable files, ProgramEnd
// after the configuration-error message for an unknown name. GTUSER.BBS reads configuration
// lines 5 and 6 from s.door.Config.
void ReadDropFile(Session& s);

// Stores the record back into the drop file of its kind. Returns false when the kind has no
// writer (0 and unknown kinds); kind 9 writes nothing and returns true. Failures throw
// RunTimeError with the writer's location number; the old file stays as it was.
bool WriteDropFile(Session& s);

// The files WriteDropFile would write for this record, resolved (for --check).
std::vector<std::string> DropFilesWritten(const Session& s);

// "Field: value" lines of what was read, then the files a write-back would write (--check).
// Never the password.
std::string CheckReport(const Session& s);

}  // namespace grhunt
