// The one errno map every file step reports through: the drop files and the score files give
// the same code for the same failure.
#include <gtest/gtest.h>

#include <cerrno>

#include "session/errors.h"

namespace grhunt::testing {
namespace {

TEST(FileErrorCodeTest, EachErrnoHasTheCodeOfItsMeaning) {
  struct Case {
    int err;
    int16_t read, write;
  } cases[] = {
      {ENOENT, 53, 76},  // a file read is missing; a file written has no folder
      {ENOTDIR, 76, 76},      {EACCES, 70, 70}, {EPERM, 70, 70},  {EROFS, 70, 70},
      {ENOSPC, 61, 61},       {EDQUOT, 61, 61}, {EFBIG, 75, 61},  {EISDIR, 75, 75},
      {ENAMETOOLONG, 64, 64}, {EIO, 57, 57},    {ENOLCK, 57, 57},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(FileErrorCode(c.err, FileStep::Read), c.read);
    EXPECT_EQ(FileErrorCode(c.err, FileStep::Write), c.write);
  }
}

// Reading, EFBIG is the door's own limit; writing, the system's (a file size limit), which the
// door's limit must not be blamed for.
TEST(FileErrorCodeTest, TooLargeNamesTheDoorsLimitOnlyForARead) {
  EXPECT_EQ(FileError("/d/X", EFBIG, FileStep::Read, 1).detail,
            "/d/X: File too large (the door reads at most 1 MB)");
  EXPECT_EQ(FileError("/d/X", EFBIG, FileStep::Write, 1).detail, "/d/X: File too large");
}

}  // namespace
}  // namespace grhunt::testing
