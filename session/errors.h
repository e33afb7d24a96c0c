// How a run ends early: the program's end after every destructor, and a failing step with its
// code from the error table. Only the units that throw, catch or name a code include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace grhunt {

// Ends the program after every destructor has run (DoorExit, ErrorTrap, CarrierLost).
struct ProgramEnd {
  int exitCode = 0;
};

// The failure codes of the error table, as the error log shows them.
namespace error {
enum Code : int16_t {
  kNextWithoutFor = 1,
  kSyntaxError = 2,
  kReturnWithoutGosub = 3,
  kOutOfData = 4,
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kSubscriptOutOfRange = 9,
  kDuplicateDefinition = 10,
  kDivisionByZero = 11,
  kTypeMismatch = 13,
  kOutOfStringSpace = 14,
  kDeviceTimeout = 24,
  kForWithoutNext = 26,
  kWhileWithoutWend = 29,
  kWendWithoutWhile = 30,
  kFieldOverflow = 50,
  kInternalError = 51,  // no message of its own: "Undefined error"
  kBadFileNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kFileAlreadyOpen = 55,
  kDeviceIo = 57,
  kFileAlreadyExists = 58,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadRecordNumber = 63,
  kBadFileName = 64,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kPathFileAccess = 75,
  kPathNotFound = 76,
};
}  // namespace error

// A failing file, device or arithmetic step: the failure code of the error table, the location
// number of the step and, for a file, "path: the system's reason" (the log's second line).
struct RunTimeError {
  int16_t code = 0;
  int32_t location = 0;
  std::string detail;
};

// What the failed file step did: a file that is written is created when missing, so a missing
// name there means its folder.
enum class FileStep { Read, Write };
// The failure code for the errno of a failed open, read, write or lock.
error::Code FileErrorCode(int err, FileStep step);
// A path as messages name it: absolute, from the door's directory, without "." or "..".
std::string ShownPath(const std::string& path);
// "path: the system's reason", as the log and --check name a file that failed. A read that
// stopped at the door's limit (EFBIG) says what the limit is.
std::string FileErrorDetail(const std::string& path, int err, FileStep step = FileStep::Read);
// The RunTimeError of a failed file step on path with this errno.
RunTimeError FileError(const std::string& path, int err, FileStep step, int32_t location);

// The most the door reads of a drop file or its configuration: the largest real one is a few
// KB, and a link to an endless device must not fill the memory.
inline constexpr size_t kMaxReadFileBytes = 1024 * 1024;

}  // namespace grhunt
