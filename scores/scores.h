// The top-ten list: the score file, the plain and ANSI bulletins written from it, and the viewer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/errors.h"

namespace grhunt {

class Clock;
class DosPaths;
class Session;
struct DoorSettings;

struct TopTen {
  std::string fileName;      // the score file, "GRHUNT.BUL"
  std::string bulletinName;  // line 1 of the score file
  std::array<int32_t, 10> scores{};
  std::array<std::string, 10> names;
};

// The parts of a run the score files use: the paths they resolve, the door's settings
// (DoorShortName names the files, DoorTitle heads the bulletins) and the clock for the
// bulletins' date.
struct ScoreFiles {
  const DosPaths& paths;
  const DoorSettings& settings;
  Clock& clock;
};
ScoreFiles ScoreFilesOf(const Session& s);

// Makes sure a usable score file exists and reads it.
void LoadTopTen(const ScoreFiles& files, TopTen& list);
// Merges name's score and rewrites the three files, under a lock so that nodes finishing at
// once all keep their scores.
void AddTopTenScore(const ScoreFiles& files, std::string_view name, int32_t score);
void WriteTopTenFiles(const ScoreFiles& files, const TopTen& list);
// The files a score writes, resolved, as a run names them now: the score file, its lock, and
// the plain and ANSI bulletins line 1 of the score file names (for --check).
std::vector<std::string> ScoreFilesWritten(const ScoreFiles& files);
// What in the score file would make every score fail, or nothing (for --check).
std::optional<std::string> ScoreFileFault(const ScoreFiles& files);
// AddTopTenScore on a session's parts, for the caller's score (caller.UserName).
void AddTopTenScore(Session& s, int32_t score);
// The ANSI bulletin's name for a plain bulletin name: GRHUNT.BLT -> GRHUNTG.BLT.
std::string AnsiBulletinName(const std::string& bulletinName);
// ask: the caller is asked first whether he wants to see it.
void ShowTopTen(Session& s, bool ask);

}  // namespace grhunt
