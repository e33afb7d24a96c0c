// The one errno-to-failure-code map of every file step.
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "session/errors.h"

namespace grhunt {

error::Code FileErrorCode(int err, FileStep step) {
  switch (err) {
    case ENOENT:
      return step == FileStep::Write ? error::kPathNotFound : error::kFileNotFound;
    case ENOTDIR:
      return error::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return error::kPermissionDenied;
    case EFBIG:
      // Reading, a file over the door's limit; writing, one over the system's.
      return step == FileStep::Read ? error::kPathFileAccess : error::kDiskFull;
    case ENOSPC:
    case EDQUOT:
      return error::kDiskFull;
    case EISDIR:
      return error::kPathFileAccess;
    case ENAMETOOLONG:
      return error::kBadFileName;
    default:
      // A failed system call of any other kind, as for the door's other failures.
      return error::kDeviceIo;
  }
}

std::string ShownPath(const std::string& path) {
  // The door works in its directory; the sysop reading the log may not know which one.
  std::filesystem::path shown = path;
  if (shown.is_relative()) {
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) return path;
    shown = cwd / shown;
  }
  return shown.lexically_normal().string();
}

std::string FileErrorDetail(const std::string& path, int err, FileStep step) {
  std::string full = ShownPath(path);
  if (err == EFBIG && step == FileStep::Read)
    return full + ": File too large (the door reads at most " +
           std::to_string(kMaxReadFileBytes / (1024 * 1024)) + " MB)";
  return full + ": " + (err ? std::strerror(err) : "Input/output error");
}

RunTimeError FileError(const std::string& path, int err, FileStep step, int32_t location) {
  return RunTimeError{FileErrorCode(err, step), location, FileErrorDetail(path, err, step)};
}

}  // namespace grhunt
