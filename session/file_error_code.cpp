// The one errno-to-failure-code map of every file step.
#include <cerrno>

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
    case ENOSPC:
    case EFBIG:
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

}  // namespace grhunt
