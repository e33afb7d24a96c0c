// The score files on a session's parts.
#include "scores/scores.h"
#include "session/caller_record.h"
#include "session/session.h"

namespace grhunt {

ScoreFiles ScoreFilesOf(const Session& s) {
  return {s.paths, s.settings, s.clock};
}

void AddTopTenScore(Session& s, int32_t score) {
  AddTopTenScore(ScoreFilesOf(s), s.caller.UserName, score);
}

}  // namespace grhunt
