// The drop-file layer sees only the parts of the session it reads and writes.
#include "door/door.h"
#include "door/door_state.h"
#include "dropfile/dropfile.h"
#include "session/run_settings.h"
#include "session/session.h"

namespace grhunt {

namespace {

DropFileContext DropFileContextOf(const Session& s) {
  return {s.caller, s.paths, s.clock, s.door.Config, s.options, s.dropItems};
}

}  // namespace

void ReadDropFile(Session& s) {
  ReadDropFile(DropFileContextOf(s));
}

bool WriteDropFile(Session& s) {
  return WriteDropFile(DropFileContextOf(s));
}

std::vector<std::string> DropFilesWritten(const Session& s) {
  return DropFilesWritten(DropFileContextOf(s));
}

std::string CheckReport(const Session& s, std::string_view callerLine) {
  return CheckReport(DropFileContextOf(s), callerLine);
}

}  // namespace grhunt
