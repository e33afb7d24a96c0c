// The files a run will need, tried for --check with access tests that change nothing.
#include "app/setup_check.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "door/door.h"
#include "door/door_state.h"
#include "dropfile/items.h"
#include "game/game.h"
#include "platform/os.h"
#include "scores/scores.h"
#include "session/caller_record.h"
#include "session/run_settings.h"
#include "session/session.h"

namespace grhunt {

namespace {

// Looks up the effective user ID in the password database. A user with no entry there is given as
// the bare number, which chown takes as well as a name.
std::string DoorUser() {
  if (passwd* pw = getpwuid(geteuid()); pw && pw->pw_name) return pw->pw_name;
  return std::to_string(geteuid());
}

// Cuts the path at its last slash: "/srv/door/A.DAT" gives "/srv/door" and "/A.DAT" gives "/". A
// bare name gives the current directory, where a relative path is looked up.
std::string FolderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return std::filesystem::current_path().string();
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The folder the data files are installed in, beside the program's bin/.
std::string SharedDataFolder() {
  std::error_code ec;
  // The link leads to the running program, and the two parent steps drop its name and bin:
  // /usr/local/bin/grhunt gives /usr/local/share/grhunt. The error_code form throws nothing, so a
  // failed read ends in the fixed text below.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "PREFIX/share/grhunt";
  return (exe.parent_path().parent_path() / "share" / "grhunt").string();
}

// What to do about a file the door cannot read (reading) or write.
std::string FixFor(const std::string& path, int err, bool reading) {
  const std::string user = DoorUser();
  // Tells a refused file from a refused folder: a file that exists needs a new owner itself, while
  // for one not found the folder must change hands so that the door can make it.
  bool exists = access(path.c_str(), F_OK) == 0;
  switch (err) {
    case EACCES:
    case EPERM:
      if (exists) return "chown " + user + " " + path + " (the door runs as " + user + ")";
      return "chown " + user + " " + FolderOf(path) + " (the door runs as " + user +
             " and makes the file there)";
    case EROFS:
      return "the file system is read-only: keep the door's files on a writable one";
    case EISDIR:
      return "a folder stands where the file belongs: remove or rename it";
    case ENOENT:
    case ENOTDIR:
      // A missing path means a wrong name to a reader, but a writer can make the file, so there
      // the advice is about the folder.
      if (reading) return "check the path";
      return "make the folder " + FolderOf(path) + " (owned by " + user + ")";
    case EFBIG:
      return "this is no drop file: check the path";
    default:
      return "check the file and its folder";
  }
}

// The fix passed in serves a missing file only. Other errors, such as a refused read, get their
// advice from FixFor, as copying the file in again would not mend them.
void TryRead(std::vector<SetupProblem>& out, const std::string& path, const std::string& fix) {
  if (CanRead(path)) return;
  // Copied at once, since the library calls below may change errno. It counts on CanRead leaving
  // its cause there.
  int err = errno;
  out.push_back({ShownPath(path), std::strerror(err),
                 err == ENOENT ? fix : FixFor(ShownPath(path), err, true)});
}

void TryWrite(std::vector<SetupProblem>& out, const std::string& path) {
  // WriteProblem gives an errno value, with 0 for no problem, so the condition both tests the
  // result and keeps it.
  if (int err = WriteProblem(path)) {
    std::string full = ShownPath(path);
    out.push_back({full, std::strerror(err), FixFor(full, err, false)});
  }
}

}  // namespace

// One problem does not stop the later tests, so a single --check can list several, in the order
// they were tried. An empty list means none was found.
std::vector<SetupProblem> SetupProblems(const Session& s) {
  std::vector<SetupProblem> out;
  const std::string data = SharedDataFolder();
  for (const char* name : {"GRHUNT11.DAT", "INSTRUCT.DAT"})
    TryRead(out, s.paths.Resolve(name), "copy it from " + data + " into the door directory");

  // The score file, its lock and the bulletins, as the game's scores will name them.
  DoorSettings game;
  // Only the short name is filled in; the other settings keep their defaults. Should the score
  // files' names come to depend on another setting, it must be set here too.
  game.DoorShortName = kDoorShortName;
  const std::vector<std::string> scores = ScoreFilesWritten({s.paths, game, s.clock});
  // The score file stands first in the list, which must not be empty. A missing one is no reading
  // problem, and the write test below still covers it.
  if (FileExists(scores.front())) TryRead(out, scores.front(), "check the path");
  if (std::optional<std::string> fault = ScoreFileFault({s.paths, game, s.clock}))
    out.push_back({ShownPath(scores.front()), *fault,
                   "put the bulletin's file name there (GRHUNT.BLT, say)"});
  for (const std::string& f : scores) TryWrite(out, f);
  TryWrite(out, s.paths.Resolve("GTPOST.ERR"));
  for (const std::string& f : DropFilesWritten(s)) TryWrite(out, f);

  // A local call is played on the sysop's terminal; a BBS that starts the door with none (its
  // standard input and output not a terminal) needs the caller's line named.
  if (s.caller.LocalMode && !s.door.LocalRun() && s.options.port.empty() &&
      !(isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)))
    out.push_back({ShownPath(s.paths.Resolve(s.caller.DropFilePath)), kLocalCallWithoutTerminal,
                   kNameTheCallersLine});
  return out;
}

// Splits the detail at its first ": ", so "/srv/door/DOOR.SYS: Permission denied" gives a path and
// a reason. Without that mark the whole detail is the reason, and the path falls back to the drop
// file or, when none is named, to the configuration.
SetupProblem ProblemOf(const RunTimeError& e, const Session& s) {
  SetupProblem p;
  std::string detail = e.detail;
  size_t colon = detail.find(": ");
  if (colon == std::string::npos) {
    p.path = s.caller.DropFilePath.empty() ? "the configuration"
                                           : ShownPath(s.paths.Resolve(s.caller.DropFilePath));
    p.reason = detail.empty() ? std::string(ErrorMessage(e.code)) : detail;
  } else {
    p.path = ShownPath(detail.substr(0, colon));
    p.reason = detail.substr(colon + 2);
  }
  // Both sides are in ShownPath's form. This is also true when the path above fell back to the
  // drop file.
  bool isDropFile =
      !s.caller.DropFilePath.empty() && p.path == ShownPath(s.paths.Resolve(s.caller.DropFilePath));
  switch (e.code) {
    case error::kPermissionDenied:
      // The error brings no errno, so EACCES is passed to get the chown advice. The reading flag
      // does not matter for that case.
      p.fix = FixFor(p.path, EACCES, true);
      break;
    case error::kFileNotFound:
    case error::kPathNotFound:
      p.fix = isDropFile ? "line 1 of the configuration names it; the BBS writes it for each "
                           "call, so run --check while a caller is on"
                         : "check the path";
      break;
    case error::kPathFileAccess:
      p.fix = isDropFile ? "line 1 of the configuration must name the drop file itself"
                         : "name a file, not a folder";
      break;
    case error::kBadFileName:
      p.fix = "save the file as plain text without the mark";
      break;
    case error::kInputPastEnd:
      p.fix = "complete the file";
      break;
    default:
      p.fix = "check the file";
      break;
  }
  // The reason says what the mend must be for these.
  if (p.reason.find("empty") != std::string::npos)
    p.fix = "the BBS wrote it empty: check the BBS's door set-up";
  // These tests run one after another and a later match replaces an earlier fix, so their order
  // decides which advice wins.
  if (p.reason.find("too large") != std::string::npos)
    p.fix = isDropFile ? "this is no drop file: check line 1 of the configuration"
                       : "this is no configuration file: check the path";
  if (isDropFile && p.reason.find("Is a directory") != std::string::npos)
    p.fix = "line 1 of the configuration names a folder: name the drop file in it";
  if (p.reason.find("Permission denied") != std::string::npos) p.fix = FixFor(p.path, EACCES, true);
  // PCBoard's other files are named by the BBS's own set-up, not by the configuration.
  const std::string& users = s.dropItems.UsersPath;
  const std::string& dat = s.dropItems.PcboardDatPath;
  // This comes last because it puts the file's origin in front of the fix already chosen. Only a
  // bad record number replaces that fix outright.
  if (!users.empty() && p.path == ShownPath(users))
    p.fix = e.code == error::kBadRecordNumber
                ? "PCBOARD.SYS gives the caller's record in it and line 29 of PCBOARD.DAT names "
                  "it: both must be this BBS's"
                : "line 29 of PCBOARD.DAT names it: " + p.fix;
  else if (!dat.empty() && p.path == ShownPath(dat))
    p.fix =
        "the door reads it beside the drop file, or where the PCBDAT variable names it: " + p.fix;
  return p;
}

// The fields go in as they stand, so the result is one line only while none of them holds a line
// break.
std::string ProblemLine(const SetupProblem& p) {
  return "Problem: " + p.path + ": " + p.reason + "; " + p.fix + "\n";
}

}  // namespace grhunt
