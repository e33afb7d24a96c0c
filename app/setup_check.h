// What a start needs beyond reading the configuration and the drop file, tried by --check
// without changing anything: the files a run reads and writes, each problem with what to do.
#pragma once

#include <string>
#include <vector>

#include "session/errors.h"

namespace grhunt {

class Session;

struct SetupProblem {
  std::string path;
  std::string reason;  // in the system's words: "Permission denied"
  std::string fix;     // what the sysop does about it: "chown bbs /srv/door"
};

// The data files, the score file and its lock, both bulletins the score file names, the error
// log and the drop file's write-back, as the door's own user (run in the door directory).
std::vector<SetupProblem> SetupProblems(const Session& s);

// A start-up step that failed (the configuration or the drop file), as a problem to mend.
SetupProblem ProblemOf(const RunTimeError& e, const Session& s);

// "Problem: PATH: REASON; FIX", one line.
std::string ProblemLine(const SetupProblem& p);

}  // namespace grhunt
