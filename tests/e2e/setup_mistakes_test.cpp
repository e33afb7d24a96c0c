// Set-up mistakes a new sysop makes, each tried twice with the real program: --check must fail
// naming the path and what to do, and a real start must name the path in its log, leave no
// caller on a frozen screen and still write the drop file back where it can.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/support/e2e_door.h"
#include "tests/support/patience.h"
#include "tests/support/serial_wire.h"

namespace grhunt::e2e {
namespace {

namespace fs = std::filesystem;

// One row of the table below, used by both parameterized tests: --check is compared with problem
// and fix, a real start with logged and the fields after it. Rows are filled by position, so a new
// field or a changed order means touching all of them.
struct Mistake {
  // Also becomes the test's name, so it must be unique and made of letters and digits. The start
  // test compares it with LocalCallWithNoTerminal to leave out --port; renaming that row alone
  // would hand its door a line.
  const char* name;
  // Gets the door directory's path without a trailing slash and spoils a complete, working set-up.
  std::function<void(const std::string& dir)> make;
  bool asBbsUser;       // needs the file modes to hold (root drops its override)
  const char* problem;  // in --check's "Problem:" line, after the door directory
  const char* fix;      // in the same line
  const char* logged;   // in GTPOST.ERR or, where that cannot be written, stderr
  bool callerOnLine;    // the line opens: the caller must see an ending, not a frozen screen
  // The door's exit code on a real start: 0 where it plays on despite the mistake, as with the
  // missing INSTRUCT.DAT.
  int startExit;
  // True asks for the new date in DOOR.SYS; false leaves the file unchecked rather than demanding
  // that it is unchanged.
  bool writtenBack;
};

// Builds a DOOR32.SYS of eleven CRLF lines. The empty first entry stands for the comm type, so
// Door32("0") begins "0", "-1", "38400"; a second empty entry would also turn into the comm type
// instead of a blank line.
std::string Door32(const std::string& commType) {
  std::string text;
  for (const char* line :
       {"", "-1", "38400", "My BBS", "17", "Jane Doe", "JDoe", "30", "45", "1", "1"})
    text += (*line ? std::string(line) : commType) + "\r\n";
  return text;
}

const Mistake kMistakes[] = {
    {"DoorFolderNotWritable",
     [](const std::string& d) {
       // Mode 0555 on the folder stops new files such as GRHUNT.LCK, but a file already there can
       // still be rewritten if its own mode allows it. That is why this row expects a failed start
       // and yet a drop file written back.
       chmod((d + "/DOOR.SYS").c_str(), 0666);
       chmod(d.c_str(), 0555);
     },
     true, "/GRHUNT.BUL: Permission denied; chown ", "(the door runs as",
     "/GRHUNT.LCK: Permission denied", true, 1, true},
    {"DropFileMissing", [](const std::string& d) { fs::remove(d + "/DOOR.SYS"); }, false,
     "/DOOR.SYS: No such file or directory; ", "run --check while a caller is on",
     "/DOOR.SYS: No such file or directory", false, 1, false},
    {"DropFileNamedFromDotMissing",
     [](const std::string& d) {
       // The start test looks for the door directory directly followed by /DOOR.SYS, so the "./"
       // must be gone from the logged path.
       fs::remove(d + "/DOOR.SYS");
       e2e::WriteFile(d + "/DOOR.CFG", "./DOOR.SYS\r\nTest BBS\r\nSy\r\nOp\r\n");
     },
     false, "/DOOR.SYS: No such file or directory; ", "run --check while a caller is on",
     "/DOOR.SYS: No such file or directory", false, 1, false},
    {"ConfigurationIsAFolder",
     [](const std::string& d) {
       // The file has to go first: no folder can be made while a file holds the name.
       fs::remove(d + "/DOOR.CFG");
       fs::create_directory(d + "/DOOR.CFG");
     },
     false, "/DOOR.CFG: Is a directory; ", "name a file, not a folder", "/DOOR.CFG: Is a directory",
     false, 1, false},
    {"DropFileIsAFolder",
     [](const std::string& d) {
       fs::remove(d + "/DOOR.SYS");
       fs::create_directory(d + "/DOOR.SYS");
     },
     false, "/DOOR.SYS: Is a directory; ", "names a folder", "/DOOR.SYS: Is a directory", false, 1,
     false},
    {"DropFileUnreadable", [](const std::string& d) { chmod((d + "/DOOR.SYS").c_str(), 0); }, true,
     "/DOOR.SYS: Permission denied; ", "chown ", "/DOOR.SYS: Permission denied", false, 1, false},
    {"DropFileEmpty", [](const std::string& d) { e2e::WriteFile(d + "/DOOR.SYS", ""); }, false,
     "/DOOR.SYS: the file is empty; ", "the BBS wrote it empty", "/DOOR.SYS: the file is empty",
     false, 1, false},
    {"DataFileMissing", [](const std::string& d) { fs::remove(d + "/INSTRUCT.DAT"); }, false,
     "/INSTRUCT.DAT: No such file or directory; ", "copy it from ",
     "/INSTRUCT.DAT: No such file or directory", true, 0, true},
    {"BulletinFolderNotWritable",
     [](const std::string& d) {
       // A score file is the bulletin's name and then ten places. It points into bbs/, which is
       // locked while still empty, so creating the bulletin fails although the door directory
       // itself stays writable.
       std::string scores = "bbs/GRHUNT.BLT\r\n";
       for (int i = 0; i < 10; ++i) scores += "0,NO NAME\r\n";
       e2e::WriteFile(d + "/GRHUNT.BUL", scores);
       fs::create_directory(d + "/bbs");
       chmod((d + "/bbs").c_str(), 0555);
     },
     true, "/bbs/GRHUNT.BLT: Permission denied; ", "chown ", "/bbs/GRHUNT.BLT: Permission denied",
     true, 1, true},
    {"ScoreFileNamesNoBulletin",
     [](const std::string& d) {
       // The same ten places as above, but under a blank first line.
       std::string scores = "\r\n";
       for (int i = 0; i < 10; ++i) scores += "0,NO NAME\r\n";
       e2e::WriteFile(d + "/GRHUNT.BUL", scores);
     },
     false, "/GRHUNT.BUL: line 1, the bulletin's name, is empty; ",
     "put the bulletin's file name there", "/GRHUNT.BUL: line 1, the bulletin's name, is empty",
     true, 1, true},
    {"DropFileNameUnknown",
     [](const std::string& d) {
       e2e::WriteFile(d + "/DOOR.CFG", "DOOR.TXT\r\nTest BBS\r\nSy\r\nOp\r\n");
     },
     false, "/DOOR.TXT: no drop file this door reads", "must name the drop file the BBS writes",
     "/DOOR.TXT: no drop file this door reads", false, 1, false},
    {"DropFileLineEmpty",
     [](const std::string& d) {
       // Two blanks, not a zero-length line: a line of spaces must be reported as empty too.
       e2e::WriteFile(d + "/DOOR.CFG", "  \r\nTest BBS\r\nSy\r\nOp\r\n");
     },
     false, "/DOOR.CFG: line 1, the drop file's path, is empty; ",
     "name the drop file the BBS writes there", "/DOOR.CFG: line 1, the drop file's path, is empty",
     false, 1, false},
    {"ConfigurationWithByteOrderMark",
     [](const std::string& d) {
       // The literal is split after the mark because a hex escape takes in all hex digits that
       // follow: joined to DOOR.SYS, the last byte would read as \xBFD and not fit a char.
       e2e::WriteFile(d + "/DOOR.CFG",
                      "\xEF\xBB\xBF"
                      "DOOR.SYS\r\nTest BBS\r\nSy\r\nOp\r\n");
     },
     false, "/DOOR.CFG: begins with a UTF-8 byte-order mark", "without the mark",
     "/DOOR.CFG: begins with a UTF-8 byte-order mark", false, 1, false},
    {"PcboardUsersFileMissing",
     [](const std::string& d) {
       const fs::path samples =
           fs::path(GRHUNT_SOURCE_DIR) / "tests/dropfile/fixtures/samples/pcboard";
       fs::copy_file(samples / "PCBOARD.SYS", d + "/PCBOARD.SYS");
       // Line 29 names the USERS file; here one in the door directory, not there.
       std::string dat = e2e::ReadFile(samples / "PCBOARD.DAT");
       const std::string named = "C:\\PCB\\MAIN\\USERS";
       // The sample must contain this path. If find missed, replace would get npos and throw
       // std::out_of_range, and the row would fail before the door is run.
       dat.replace(dat.find(named), named.size(), "USERS");
       e2e::WriteFile(d + "/PCBOARD.DAT", dat);
       e2e::WriteFile(d + "/DOOR.CFG", "PCBOARD.SYS\r\nTest BBS\r\nSy\r\nOp\r\n");
     },
     false, "/USERS: No such file or directory; ", "line 29 of PCBOARD.DAT names it",
     "/USERS: No such file or directory", false, 1, false},
    {"PcboardDatMissing",
     [](const std::string& d) {
       fs::copy_file(
           fs::path(GRHUNT_SOURCE_DIR) / "tests/dropfile/fixtures/samples/pcboard" / "PCBOARD.SYS",
           d + "/PCBOARD.SYS");
       e2e::WriteFile(d + "/DOOR.CFG", "PCBOARD.SYS\r\nTest BBS\r\nSy\r\nOp\r\n");
     },
     false, "/PCBOARD.DAT: No such file or directory; ", "where the PCBDAT variable names it",
     "/PCBOARD.DAT: No such file or directory", false, 1, false},
    {"LocalCallWithNoTerminal",
     [](const std::string& d) {
       e2e::WriteFile(d + "/DOOR32.SYS", Door32("0"));
       e2e::WriteFile(d + "/DOOR.CFG", "DOOR32.SYS\r\nTest BBS\r\nSy\r\nOp\r\n");
     },
     false, "/DOOR32.SYS: a local call, and there is no terminal to play it on; ", "--port",
     "/DOOR32.SYS: a local call, and there is no terminal to play it on", false, 1, false},
};

// GoogleTest builds a new fixture for each test, so what make spoils does not carry over to the
// next one. Error output goes to logs, a folder of its own, because a row may forbid new files in
// dir.
class SetupMistake : public ::testing::TestWithParam<Mistake> {
 protected:
  // Runs before the members are destroyed, so the modes are back when the folders are deleted. The
  // walk itself works on 0555 folders, which can still be listed; a row that took away a folder's
  // read permission would make the iterator throw.
  void TearDown() override {
    // The temporary folders must be removable again.
    for (const auto& e : fs::recursive_directory_iterator(dir.Path()))
      if (e.is_directory()) chmod(e.path().c_str(), 0755);
    // The iterator yields what is inside the directory, not the directory itself.
    chmod(dir.Path().c_str(), 0755);
  }

  // Builds the command for one run. Ordinary users get the door directly, since file modes already
  // bind them; under root, rows with asBbsUser go through setpriv.
  DoorProcess::Setup As(const Mistake& m, std::vector<std::string> args) {
    DoorProcess::Setup setup{GRHUNT_BINARY, std::move(args)};
    setup.errorLog = logs.Path().string() + "/stderr.log";
    if (m.asBbsUser && geteuid() == 0) {
      // Root opens every file: the door runs without that power, as a BBS's user would.
      setup.args.insert(setup.args.begin(),
                        {"--bounding-set=-dac_override,-dac_read_search", GRHUNT_BINARY});
      // With {"--check", "DOOR.CFG"} the arguments are now the bounding-set option, the door's
      // path, --check, DOOR.CFG. The user id stays root, but the exec of the door drops the two
      // capabilities, so the owner's mode bits count, even mode 0.
      setup.binary = "/usr/bin/setpriv";
    }
    return setup;
  }

  // A missing log gives an empty string, not a failure, so the start test can simply append stderr
  // to it.
  std::string Logged() const {
    std::ifstream in(dir.Path() + "/GTPOST.ERR", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  NodeDir dir;
  testing::TempDir logs{"grhunt-e2e-logs"};
};

TEST_P(SetupMistake, CheckFailsNamingThePathAndTheFix) {
  const Mistake& m = GetParam();
  if (m.asBbsUser && geteuid() == 0 && access("/usr/bin/setpriv", X_OK) != 0)
    GTEST_SKIP() << "setpriv (util-linux) is needed to run without root's powers";
  m.make(dir.Path());
  std::string outPath = logs.Path().string() + "/check.out";
  ASSERT_TRUE(RunToTheEnd(dir.Path(), As(m, {"--check", "DOOR.CFG"}), outPath, 1));
  std::ifstream in(outPath);
  std::string problem;
  // One mistake can cause several problem lines; those without this row's text are passed over.
  // The fix is then looked for in the line kept here, so advice printed under another problem does
  // not count.
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("Problem: ") && line.find(m.problem) != std::string::npos) problem = line;
  ASSERT_FALSE(problem.empty()) << "no problem line with " << m.problem << "; stdout:\n"
                                << std::ifstream(outPath).rdbuf() << dir.Read("door-stderr.log");
  // The row's text begins after the directory and would match a relative path as well; this
  // demands the full path right after the label.
  EXPECT_NE(problem.find("Problem: " + dir.Path() + "/"), std::string::npos) << problem;
  EXPECT_NE(problem.find(m.fix), std::string::npos) << problem;
  EXPECT_FALSE(fs::exists(dir.Path() + "/GTPOST.ERR")) << "--check wrote the log";
}

TEST_P(SetupMistake, StartLogsThePathAndLeavesNoCallerWaiting) {
  const Mistake& m = GetParam();
  if (m.asBbsUser && geteuid() == 0 && access("/usr/bin/setpriv", X_OK) != 0)
    GTEST_SKIP() << "setpriv (util-linux) is needed to run without root's powers";
  m.make(dir.Path());
  // Opened for all rows, even where the door is not told of it, so that the same caller loop
  // serves them all.
  wiring::Pty pty;
  Caller caller(pty.master);
  std::vector<std::string> args = {"--console=none", "DOOR.CFG"};
  // A local call is started as the BBS started it: no line named, no terminal.
  if (std::string(m.name) != "LocalCallWithNoTerminal")
    args.insert(args.begin(), "--port=" + pty.path);
  DoorProcess door(dir, As(m, args));

  // The caller plays as far as the door lets him and quits.
  std::optional<int> status;
  int64_t until = e2e::NowMs() + testing::kPatienceMs;
  bool probed = false, entered = false, quit = false;
  int64_t lastEnter = 0;
  std::string seen;
  // The condition asks whether the optional holds a status, not what the status is: an exit with 0
  // ends the loop too. At the deadline status is still empty, which the assertion after the loop
  // reports.
  while (!(status = door.WaitExit(0)) && e2e::NowMs() < until) {
    caller.Pump(50);
    seen = caller.Seen();
    // seen is the whole transcript, so old text keeps matching. The three flags make each of these
    // answers go out once and let later passes reach the branches below.
    if (!probed && seen.find("\x1b[6n") != std::string::npos) {
      probed = true;
      // The reply to the cursor position request: row 24, column 80.
      caller.Send("\x1b[24;80R");
    } else if (!entered && seen.find(NodeDir::kTitleText) != std::string::npos) {
      entered = true;
      caller.Send(" ");
    } else if (!quit && seen.find("Welcome to") != std::string::npos) {
      quit = true;
      caller.Send("q");
    } else if (seen.find("Press") != std::string::npos && e2e::NowMs() - lastEnter > 500) {
      lastEnter = e2e::NowMs();  // the missing-files notice, the top ten
      caller.Send("\r");
    }
  }
  ASSERT_TRUE(status) << "the door did not end; the caller last saw: " << caller.Tail();
  // The door may have ended after the loop's last Pump; this collects the farewell still waiting
  // in the pty.
  caller.Pump(200);
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), m.startExit) << door.ErrorOutput();
  // Where the folder is not writable GTPOST.ERR cannot be created and the message is on stderr, so
  // both are searched as one text.
  std::string logged = Logged() + door.ErrorOutput();
  // The two spaces pin the start of the path, so a relative or longer path before the file's name
  // fails.
  EXPECT_NE(logged.find("  " + dir.Path() + m.logged), std::string::npos) << logged;
  if (m.callerOnLine) {
    EXPECT_TRUE(caller.Seen().find("Thank you for using") != std::string::npos ||
                caller.Seen().find("your game cannot be saved") != std::string::npos)
        << "the caller was left on: " << caller.Tail();
  }
  if (m.writtenBack) {
    // The line ends on both sides make the date match as a whole line, not as part of another.
    EXPECT_NE(dir.Read("DOOR.SYS").find("\r\n12-24-93\r\n"), std::string::npos)
        << "not written back: " << dir.Read("DOOR.SYS");
  }
}

// A row's name ends the test's name, as in
// Table/SetupMistake.CheckFailsNamingThePathAndTheFix/DropFileEmpty, which can be used as a
// filter.
INSTANTIATE_TEST_SUITE_P(Table, SetupMistake, ::testing::ValuesIn(kMistakes),
                         [](const auto& info) { return std::string(info.param.name); });

// A door directory under /usr/local (the letters LOCAL inside a path) is a caller's door like
// any other: no local game on the sysop's screen.
TEST(SetupInPlace, DoorUnderUsrLocalServesItsCaller) {
  NodeDir dir;
  std::string door = dir.Path() + "/usr/local/gearhunt";
  fs::create_directories(door);
  for (const char* f : {"DOOR.SYS", "GRHUNT11.DAT", "INSTRUCT.DAT"})
    fs::copy_file(dir.Path() + "/" + f, door + "/" + f);
  // Both paths are absolute so that the door really meets "local" in them; a bare DOOR.SYS would
  // not put the letters in its configuration.
  e2e::WriteFile(door + "/DOOR.CFG", door + "/DOOR.SYS\r\nTest BBS\r\nSy\r\nOp\r\n");

  // Kept in the outer directory, apart from the door's own files.
  std::string outPath = dir.Path() + "/check.out";
  ASSERT_TRUE(RunToTheEnd(door, {GRHUNT_BINARY, {"--check", "--port=stdio", door + "/DOOR.CFG"}},
                          outPath, 0));
  std::stringstream report;
  report << std::ifstream(outPath).rdbuf();
  EXPECT_NE(report.str().find("LocalMode: false\n"), std::string::npos) << report.str();
  EXPECT_EQ(report.str().find("Problem:"), std::string::npos) << report.str();

  wiring::Pty pty;
  Caller caller(pty.master);
  DoorProcess run(door,
                  {GRHUNT_BINARY, {"--console=none", "--port=" + pty.path, door + "/DOOR.CFG"}});
  ASSERT_TRUE(e2e::ReachMenu(caller)) << run.ErrorOutput();
  ASSERT_TRUE(e2e::QuitFromMenu(caller));
  auto status = run.WaitExit(testing::kPatienceMs);
  ASSERT_TRUE(status && WIFEXITED(*status)) << caller.Tail();
  EXPECT_EQ(WEXITSTATUS(*status), 0) << run.ErrorOutput();
  // Read by its full path: dir.Read("DOOR.SYS") would look at the untouched original one level up,
  // not at the copy the door played from.
  std::ifstream in(door + "/DOOR.SYS", std::ios::binary);
  std::stringstream back;
  back << in.rdbuf();
  EXPECT_NE(back.str().find("\r\n12-24-93\r\n"), std::string::npos) << back.str();
}

}  // namespace
}  // namespace grhunt::e2e
