// Inside the scores folder: the score file's name, its lock, text lines and write failures.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/os.h"
#include "session/errors.h"

namespace grhunt {
struct ScoreFiles;
}  // namespace grhunt

namespace grhunt::scores {

// Location numbers reported with a failure, one per step that touches a file.
inline constexpr int32_t kLocLock = 10;
inline constexpr int32_t kLocCreate = 20;
inline constexpr int32_t kLocRead = 30;
inline constexpr int32_t kLocPlainBulletin = 40;
inline constexpr int32_t kLocScoreFile = 50;
inline constexpr int32_t kLocAnsiBulletin = 60;
inline constexpr int32_t kLocViewer = 70;

// A score file shorter than this holds no list: it is replaced by a new one.
inline constexpr size_t kShortestScoreFile = 10;

// Why a score file whose line 1 is empty fails every score (the bulletin has no name).
inline constexpr std::string_view kEmptyBulletinName = "line 1, the bulletin's name, is empty";

// DoorShortName, trimmed, with the given extension: "GRHUNT.BUL".
std::string ShortNameFile(const ScoreFiles& files, std::string_view extension);

// Exclusive lock on the lock file beside the score file, held for the object's life. Every
// node's read-merge-write of the list runs under it, so no node's score is lost.
class ScoreLock {
 public:
  explicit ScoreLock(const ScoreFiles& files);
  ~ScoreLock();
  ScoreLock(const ScoreLock&) = delete;
  ScoreLock& operator=(const ScoreLock&) = delete;

 private:
  int fd_ = -1;
};

// Lines of a text file: a line ends at CR (CR LF counts once) or at a lone LF.
std::vector<std::string> SplitLines(std::string_view text);

// Replaces the file whole, or throws RunTimeError with the code that fits errno.
void WriteWholeFile(const std::string& path, std::string_view contents, int32_t location);

}  // namespace grhunt::scores
