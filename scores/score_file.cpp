// The score file: eleven lines, the plain bulletin's name and ten places "score,name".
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "display/display.h"
#include "platform/dos_paths.h"
#include "platform/text.h"
#include "scores/score_file_access.h"
#include "scores/scores.h"
#include "session/run_settings.h"

namespace grhunt {

namespace scores {

std::string ShortNameFile(const ScoreFiles& files, std::string_view extension) {
  return Trim(files.settings.DoorShortName) + std::string(extension);
}

ScoreLock::ScoreLock(const ScoreFiles& files) {
  std::string path = files.paths.Resolve(ShortNameFile(files, ".LCK"));
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd_ < 0) throw FileError(path, errno, FileStep::Write, kLocLock);
  // The holder only reads and rewrites three small files, so waiting here is short; a hang-up
  // signal interrupts the wait and it is taken up again.
  while (flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    int e = errno;
    close(fd_);
    throw FileError(path, e, FileStep::Write, kLocLock);
  }
}

ScoreLock::~ScoreLock() {
  if (fd_ >= 0) close(fd_);  // closing releases the lock
}

std::vector<std::string> SplitLines(std::string_view text) {
  return SplitDosLines(text);
}

void WriteWholeFile(const std::string& path, std::string_view contents, int32_t location) {
  if (path.empty()) throw RunTimeError{error::kBadFileName, location};
  if (!WriteFileAtomic(path, contents)) throw FileError(path, errno, FileStep::Write, location);
}

}  // namespace scores

namespace {

using namespace scores;

// A name shown in the bulletins must not carry control bytes (an ESC would reach every caller
// who reads them).
std::string SafeName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) c = ' ';
  }
  return out;
}

// The bulletin a new score file names: the short name as set, untrimmed.
std::string NewBulletinName(const ScoreFiles& files) {
  return files.settings.DoorShortName + ".BLT";
}

std::string NewScoreFile(const ScoreFiles& files) {
  std::string text = NewBulletinName(files) + "\r\n";
  for (int i = 0; i < 10; ++i) text += "0,NO NAME\r\n";
  return text;
}

// LoadTopTen without taking the lock (the caller holds it).
void LoadTopTenLocked(const ScoreFiles& files, TopTen& list) {
  list = TopTen{};
  list.fileName = ShortNameFile(files, ".BUL");
  std::string path = files.paths.Resolve(list.fileName);

  std::optional<std::string> text;
  if (CanRead(path)) {
    text = ReadWholeFile(path);
    if (!text) throw FileError(path, errno, FileStep::Read, kLocRead);
    if (text->size() < kShortestScoreFile) text.reset();
  } else if (FileExists(path)) {
    // There but unreadable: replacing it would throw its list away.
    throw RunTimeError{error::kPathFileAccess, kLocRead, FileErrorDetail(path, errno)};
  }
  if (!text) {
    text = NewScoreFile(files);
    WriteWholeFile(path, *text, kLocCreate);
  }

  // A file cut short leaves the missing places empty.
  std::vector<std::string> lines = SplitLines(*text);
  if (!lines.empty()) list.bulletinName = lines[0];
  for (size_t place = 0; place < 10 && place + 1 < lines.size(); ++place) {
    const std::string& line = lines[place + 1];
    size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    list.scores[place] = ToNumber32(std::string_view(line).substr(0, comma));
    list.names[place] = SafeName(std::string_view(line).substr(comma + 1));
  }
}

}  // namespace

void LoadTopTen(const ScoreFiles& files, TopTen& list) {
  ScoreLock lock(files);
  LoadTopTenLocked(files, list);
}

namespace {

// Line 1 of a score file a run keeps (one long enough to hold a list), or nothing: a file too
// short is replaced by a new one, which names its own bulletin.
std::optional<std::string> KeptBulletinName(const std::string& scorePath) {
  if (!CanRead(scorePath)) return std::nullopt;
  std::optional<std::string> text = ReadWholeFile(scorePath, kMaxReadFileBytes);
  if (!text || text->size() < scores::kShortestScoreFile) return std::nullopt;
  std::vector<std::string> lines = SplitLines(*text);
  return lines.empty() ? std::string() : lines[0];
}

}  // namespace

std::vector<std::string> ScoreFilesWritten(const ScoreFiles& files) {
  const std::string scorePath = files.paths.Resolve(ShortNameFile(files, ".BUL"));
  std::string bulletin = KeptBulletinName(scorePath).value_or("");
  if (bulletin.empty()) bulletin = NewBulletinName(files);
  return {scorePath, files.paths.Resolve(ShortNameFile(files, ".LCK")),
          files.paths.Resolve(bulletin), files.paths.Resolve(AnsiBulletinName(bulletin))};
}

std::optional<std::string> ScoreFileFault(const ScoreFiles& files) {
  std::optional<std::string> name =
      KeptBulletinName(files.paths.Resolve(ShortNameFile(files, ".BUL")));
  if (name && name->empty()) return std::string(scores::kEmptyBulletinName);
  return std::nullopt;
}

void AddTopTenScore(const ScoreFiles& files, std::string_view callerName, int32_t score) {
  ScoreLock lock(files);
  TopTen list;
  LoadTopTenLocked(files, list);

  std::string name = SafeName(callerName);
  const std::string key = Upper(name);
  int found = -1;
  for (int i = 0; i < 10; ++i) {
    if (Upper(list.names[i]) == key) {
      found = i;
      break;
    }
  }

  // A caller stands once: his own old entry, or else the tenth place, is the one dropped.
  bool merge = found < 0 || list.scores[found] < score;
  int last = found < 0 ? 9 : found;
  int place = -1;
  if (merge) {
    for (int i = 0; i < 10; ++i) {
      if (list.scores[i] < score) {
        place = i;
        break;
      }
    }
  }
  if (place >= 0) {
    for (int i = last; i > place; --i) {
      list.scores[i] = list.scores[i - 1];
      list.names[i] = std::move(list.names[i - 1]);
    }
    FixNameCase(name);
    list.scores[place] = score;
    list.names[place] = name;
  }

  // Rewritten even when unchanged, so the bulletins carry the time of the last game.
  WriteTopTenFiles(files, list);
}

}  // namespace grhunt
