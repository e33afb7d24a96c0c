// The rules all formats share: the choice of reader by name, the text-file line rules, the
// unreadable-file and unknown-name paths, the choice of writer, and a write-back that hits a
// full disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "dropfile_fixture.h"
#include "session/caller_record.h"
#include "session/run_settings.h"

namespace grhunt {
namespace {

// The smallest file of each text format that reads without an error.
std::string Minimal(const std::string& name) {
  if (name.ends_with("DOOR.SYS") || name.ends_with("door.sys")) return Crlf({"COM1:", "2400"});
  if (name.ends_with("CALLINFO.BBS")) {
    std::vector<std::string> lines(29);
    lines[28] = "COM1";
    return Crlf(lines);
  }
  if (name.find("DORINFO") != std::string::npos) return Crlf({"BBS", "S", "S", "COM1"});
  if (name.ends_with("GTUSER.BBS")) return "A B C D 2400 ANSI 01-01-95 60 60 12:00\r\n";
  return Crlf({"1", "JANE DOE"});
}

// The names in the table are what a sysop would call his file: each is taken by its own kind
// and by no other, so the table's order cannot change which reader runs.
TEST_F(DropFileTest, EveryKindsNameIsTakenByItsKindAlone) {
  for (const DropFileKindEntry& named : DropFileKinds()) {
    std::string path = "/SRV/BBS/NODE1/" + std::string(named.name);
    if (path.ends_with("DORINFOx.DEF")) path.replace(path.size() - 5, 1, "1");
    for (const DropFileKindEntry& k : DropFileKinds())
      EXPECT_EQ(k.matches(path), &k == &named) << path << " taken by " << k.name;
    EXPECT_EQ(DropFileKindOf(named.kind)->name, named.name);
  }
  EXPECT_EQ(DropFileKinds().size(), 10u);
}

TEST_F(DropFileTest, ReaderChosenByTheEndOfThePath) {
  struct {
    const char* name;
    int16_t kind;
  } cases[] = {
      {"DOOR.SYS", 3},     {"door.sys", 3},     {"NODE2DOOR.SYS", 3}, {"CALLINFO.BBS", 4},
      {"DORINFO1.DEF", 6}, {"DORINFO2.DEF", 6}, {"DORINFOA.DEF", 6},  {"XDORINFO.DEF", 6},
      {"SFDOORS.DAT", 7},  {"GTUSER.BBS", 9},   {"TRIBBS.SYS", 10},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    s.caller = {};
    Read(c.name, Minimal(c.name));
    EXPECT_EQ(s.caller.DropFileKind, static_cast<DropFormat>(c.kind));
  }
}

// Linux BBSes write COM0: (a local call) for a caller they relay on stdin/stdout; the line the
// sysop names with --port is the caller's all the same.
TEST_F(DropFileTest, LocalCallOnANamedLineStillTalksToTheCaller) {
  struct {
    const char* name;
    std::string contents;
  } files[] = {
      {"DOOR.SYS", Crlf({"COM0:", "38400"})},
      {"DORINFO1.DEF", Crlf({"BBS", "S", "S", "COM0"})},
  };
  struct {
    const char* port;
    bool local;
  } lines[] = {{"", true}, {"stdio", false}, {"socket:5", false}, {"/dev/ttyS1", false}};
  for (const auto& f : files) {
    for (auto l : lines) {
      SCOPED_TRACE(std::string(f.name) + " --port=" + l.port);
      s.caller = {};
      s.options.port = l.port;
      Read(f.name, f.contents);
      EXPECT_EQ(s.caller.LocalMode, l.local);
      EXPECT_EQ(s.caller.ConnectSpeed, "LOCAL");  // the record keeps what the file said
    }
  }
}

TEST_F(DropFileTest, UnknownNameIsAConfigurationError) {
  Use("DOOR.CFG");
  EXPECT_EQ(ExitCodeOf([&] { ReadDropFileShown(s); }), 1);
  EXPECT_EQ(p.clock.NowMs(), 3000);
  std::string screen;
  for (int row = 1; row <= 5; ++row) screen += p.ScreenRow(row) + "\n";
  EXPECT_NE(screen.find("Configuration error!  You must specify the path to one of the "
                        "following:"),
            std::string::npos)
      << screen;
  // Every kind the door reads, as the table lists them.
  EXPECT_NE(screen.find("\nUSERS.SYS, PCBOARD.SYS, DOOR.SYS, DOOR32.SYS, CALLINFO.BBS,   "),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("\nUSERINFO.DAT, DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS or TRIBBS.SYS   "),
            std::string::npos);
  EXPECT_EQ(p.ScreenRow(1), std::string(80, ' '));  // the empty line first
  EXPECT_EQ(p.line.Sent(), "");                     // the caller sees nothing
}

TEST_F(DropFileTest, UnreadableFileStopsWithTheReadersLocation) {
  struct {
    const char* name;
    int32_t location;
  } cases[] = {
      {"CALLINFO.BBS", 20}, {"DOOR.SYS", 30},     {"DORINFO1.DEF", 40},
      {"GTUSER.BBS", 45},   {"PCBOARD.SYS", 50},  {"SFDOORS.DAT", 120},
      {"TRIBBS.SYS", 73},   {"USERINFO.DAT", 30},  // DOOR.SYS beside it is read first
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    Use(c.name);
    int64_t start = p.clock.NowMs();
    RunTimeError e = ErrorOf([&] { ReadDropFileShown(s); });
    EXPECT_EQ(e.code, 53);
    EXPECT_EQ(e.location, c.location);
    EXPECT_EQ(p.clock.NowMs() - start, 4000);
    EXPECT_EQ(p.ScreenRow(19).substr(19, 27), "Error reading System File!!");
    EXPECT_EQ(p.console.Model().At(19, 20).attr, 0x0C);
  }
  Put("DOOR.SYS", Minimal("DOOR.SYS"));
  Use("USERINFO.DAT");
  EXPECT_EQ(ErrorOf([&] { ReadDropFileShown(s); }).location, 75);

  // A key ends the wait early; a directory is not a readable file.
  std::filesystem::create_directory(PathOf("TRIBBS.SYS"));
  Use("TRIBBS.SYS");
  int64_t start = p.clock.NowMs();
  p.keys().Press(' ', start + 1500);
  EXPECT_EQ(ErrorOf([&] { ReadDropFileShown(s); }).location, 73);
  EXPECT_EQ(p.clock.NowMs() - start, 1500);
}

// Each way a drop file cannot be read names the file and the system's reason; an empty file
// and one past the size limit are unreadable like a missing one.
TEST_F(DropFileTest, UnreadableFileIsNamedWithItsReason) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> make;
    const char* reason;
  };
  const Case cases[] = {
      {"missing", [](const std::string&) {}, "No such file or directory"},
      {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); },
       "Is a directory"},
      {"empty", [](const std::string& p) { std::ofstream(p) << "\r\n"; }, "the file is empty"},
      {"endless", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
       "File too large (the door reads at most 1 MB)"},
      {"over 1 MB",
       [](const std::string& p) { std::ofstream(p) << std::string(kMaxReadFileBytes + 1, 'x'); },
       "File too large (the door reads at most 1 MB)"},
      {"unreadable",
       [](const std::string& p) {
         std::ofstream(p) << "COM1:\r\n";
         std::filesystem::permissions(p, std::filesystem::perms::none);
       },
       geteuid() == 0 ? nullptr : "Permission denied"},
  };
  for (const Case& c : cases) {
    if (!c.reason) continue;  // root reads every file
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(PathOf("DOOR.SYS"));
    c.make(PathOf("DOOR.SYS"));
    Use("DOOR.SYS");
    auto started = std::chrono::steady_clock::now();
    try {
      ReadDropFile(s);
      ADD_FAILURE() << "read";
    } catch (const DropFileError& e) {
      EXPECT_EQ(e.kind, DropFileError::Kind::Unreadable);
      EXPECT_EQ(e.text, "Error reading System File!!");
      EXPECT_EQ(e.code, 53);
      EXPECT_EQ(e.detail, PathOf("DOOR.SYS") + ": " + c.reason);
    }
    // Only a hang would take this long; the limit is read in milliseconds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  }
}

// A port line too short to name a port is blamed on the file that holds it, with its line: for
// USERINFO.DAT that is the DOOR.SYS read beside it.
TEST_F(DropFileTest, APortLineTooShortNamesItsFileAndLine) {
  auto lines = [](size_t count, size_t port) {
    std::vector<std::string> l(count, "1");
    l[port - 1] = "CO";
    return Crlf(l);
  };
  struct {
    const char* drop;
    const char* portFile;
    size_t count, port;
    int32_t location;
  } cases[] = {
      {"DOOR.SYS", "DOOR.SYS", 52, 1, 30},
      {"USERINFO.DAT", "DOOR.SYS", 52, 1, 30},
      {"DORINFO1.DEF", "DORINFO1.DEF", 13, 4, 40},
      {"CALLINFO.BBS", "CALLINFO.BBS", 31, 29, 20},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.drop);
    Put(c.portFile, lines(c.count, c.port));
    if (std::string(c.drop) != c.portFile) Put(c.drop, Crlf({"Jane Doe", "2400"}));
    Use(c.drop);
    RunTimeError e = ErrorOf([&] { ReadDropFile(s); });
    EXPECT_EQ(e.code, 5);
    EXPECT_EQ(e.location, c.location);
    EXPECT_EQ(e.detail, PathOf(c.portFile) + ": line " + std::to_string(c.port) +
                            ", the caller's port, is too short to name one (COM1: for port 1, "
                            "COM0: for a local call)");
  }
}

// The readers only report what went wrong; showing it is the door's part.
TEST_F(DropFileTest, ReadersReportFailuresWithoutShowingThem) {
  struct {
    const char* name;
    DropFileError::Kind kind;
    int32_t location;
  } cases[] = {
      {"DOOR.CFG", DropFileError::Kind::UnknownName, 0},
      {"DOOR.SYS", DropFileError::Kind::Unreadable, 30},
      {"USERS.SYS", DropFileError::Kind::ShortPcboardSys, 0},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    Use(c.name);
    try {
      ReadDropFile(s);
      ADD_FAILURE() << "read";
    } catch (const DropFileError& e) {
      EXPECT_EQ(e.kind, c.kind);
      EXPECT_EQ(e.location, c.location);
      EXPECT_EQ(e.code, c.location ? 53 : 0);
    }
  }
  EXPECT_EQ(p.clock.NowMs(), 0);
  for (int row = 1; row <= kScreenRows; ++row) EXPECT_EQ(p.ScreenRow(row), std::string(80, ' '));
}

TEST_F(DropFileTest, LinesEndAtCrLfCrOrLoneLfAndCtrlZEndsTheFile) {
  const std::vector<std::string> lines = {"PRAIRIE LIGHTS",  " SAM ", "SYSOP", "COM2",
                                          "9600 BAUD,N,8,1", "",      "JANE",  "DOE"};
  std::string crlf = Crlf(lines);
  std::string cr;
  for (const auto& l : lines) cr += l + "\r";
  Read("DORINFO1.DEF", crlf);
  const std::string expected = CheckReport(s);
  EXPECT_EQ(s.dropItems.DorinfoLines.Line(2), "SAM");
  EXPECT_EQ(s.caller.UserName, "JANE DOE");
  EXPECT_EQ(s.caller.City, "");  // missing lines read as empty
  EXPECT_EQ(s.caller.SecurityLevel, 0);

  for (const std::string& variant : {Lf(lines), cr, crlf + "\x1a", Crlf(lines) + "\x1a" + "JUNK",
                                     crlf.substr(0, crlf.size() - 2)}) {
    s.caller = {};
    Read("DORINFO1.DEF", variant);
    EXPECT_EQ(CheckReport(s), expected);
  }

  // Lines past the format's count are never read; an empty line stays a line.
  std::vector<std::string> gtuser = {"", "A B C D 2400 ANSI 01-01-95 60 60 12:00"};
  EXPECT_EQ(ErrorOf([&] { Read("GTUSER.BBS", Lf(gtuser)); }).code, 5);
}

TEST_F(DropFileTest, WriterChosenByKind) {
  s.caller.DropFileKind = DropFormat::None;
  EXPECT_FALSE(WriteDropFile(s));
  s.caller.DropFileKind = static_cast<DropFormat>(5);
  EXPECT_FALSE(WriteDropFile(s));
  EXPECT_TRUE(Files().empty());
  EXPECT_TRUE(DropFilesWritten(s).empty());
}

// A line the door keeps for write-back goes back as read when it is text, and as the door writes
// a number (ToNumber's value in the line's width, no blanks) when it is a number.
struct KeptLineCase {
  std::string name;  // the file
  size_t count;      // its lines
  size_t line;
  std::string text;  // line read
  std::string back;  // line written
};

TEST_F(DropFileTest, KeptLinesGoBackAsTextOrAsTheDoorsNumbers) {
  const std::vector<KeptLineCase> cases = {
      {"DOOR.SYS", 52, 2, " 2400 BPS ", "2400 BPS"},
      {"DOOR.SYS", 52, 3, "08 bits", "8"},
      {"DOOR.SYS", 52, 41, "", "0"},
      {"DOOR.SYS", 52, 42, "70000", "32767"},
      {"DOOR.SYS", 52, 46, "70000", "70000"},
      {"USERINFO.DAT", 19, 10, "2.5", "2"},
      {"USERINFO.DAT", 19, 18, "-70000", "-70000"},
      {"USERINFO.DAT", 19, 19, " x y ", "x y"},
      {"CALLINFO.BBS", 36, 16, "+12abc", "12"},
      {"CALLINFO.BBS", 36, 24, "as  read", "as  read"},
      {"SFDOORS.DAT", 33, 16, "-5", "-5"},
      {"SFDOORS.DAT", 33, 25, "3.5", "4"},
      {"TRIBBS.SYS", 18, 15, " blanks kept ", " blanks kept "},
      {"DORINFO1.DEF", 13, 6, "odd  text", "odd  text"},
  };
  for (const KeptLineCase& k : cases) {
    SCOPED_TRACE(k.name + " line " + std::to_string(k.line));
    std::vector<std::string> lines(k.count, "X");
    if (k.name == "DOOR.SYS" || k.name == "USERINFO.DAT") lines = std::vector<std::string>(52, "X");
    lines[0] = "COM1:";
    if (k.name == "CALLINFO.BBS") lines[28] = "COM1";
    if (k.name == "DORINFO1.DEF") lines[3] = "COM1";
    if (k.name == "USERINFO.DAT") {
      Put("DOOR.SYS", Crlf(lines));
      lines = std::vector<std::string>(19, "X");
    }
    lines[k.line - 1] = k.text;
    s.caller = {};
    Read(k.name, Crlf(lines));
    ASSERT_TRUE(WriteDropFile(s));
    std::vector<std::string> written = LinesOf(Get(k.name));
    ASSERT_GE(written.size(), k.line);
    EXPECT_EQ(written[k.line - 1], k.back);
  }
}

TEST_F(DropFileTest, WrittenFileKeepsItsPermissionsAndLeavesNoTemporaryFile) {
  Read("DOOR.SYS", SampleFile("linux-bbs-doorsys/DOOR.SYS"));
  std::filesystem::permissions(PathOf("DOOR.SYS"), std::filesystem::perms(0640));
  ASSERT_TRUE(WriteDropFile(s));
  EXPECT_EQ(Files(), std::vector<std::string>{"DOOR.SYS"});
  EXPECT_EQ(std::filesystem::status(PathOf("DOOR.SYS")).permissions(),
            std::filesystem::perms(0640));
  EXPECT_EQ(DropFilesWritten(s), std::vector<std::string>{PathOf("DOOR.SYS")});
}

// Runs the write-back in a child whose files may not grow past limit bytes, as on a full
// disk; returns "code location" of the error it reported.
std::string WriteBackOnFullDisk(Session& s, rlim_t limit) {
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit r{limit, limit};
    setrlimit(RLIMIT_FSIZE, &r);
    int status = 100;
    try {
      WriteDropFile(s);
    } catch (const RunTimeError& e) {
      // Report through the exit status: code 61 and a location index.
      status = e.code == 61 ? 0 : 1;
      if (status == 0) {
        for (int32_t loc : {9917, 9919, 9920, 9921, 9922, 9923, 9950, 180, 9930, 9935}) {
          ++status;
          if (loc == e.location) break;
        }
      }
    }
    _exit(status);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return "crashed";
  static const char* kLocations[] = {"",     "9917", "9919", "9920", "9921", "9922",
                                     "9923", "9950", "180",  "9930", "9935"};
  int code = WEXITSTATUS(status);
  if (code == 100) return "no error";
  if (code < 1 || code > 10) return "other error";
  return std::string("61 ") + kLocations[code];
}

TEST_F(DropFileTest, FullDiskLeavesTheOldDropFileIntact) {
  struct {
    const char* name;
    std::string contents;
    const char* expected;
  } cases[] = {
      {"DOOR.SYS", SampleFile("linux-bbs-doorsys/DOOR.SYS"), "61 9919"},
      {"CALLINFO.BBS", SampleFile("callinfo/CALLINFO.BBS"), "61 9917"},
      {"DORINFO1.DEF", SampleFile("dos-bbs-dorinfo/DORINFO1.DEF"), "61 9920"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    s.caller = {};
    Read(c.name, c.contents);
    Leave(12);
    EXPECT_EQ(WriteBackOnFullDisk(s, 64), c.expected);
    EXPECT_EQ(Get(c.name), c.contents);
    std::filesystem::remove(PathOf(c.name));
    EXPECT_TRUE(Files().empty());  // the temporary file is gone too
  }
}

TEST_F(DropFileTest, FullDiskDuringRecordWriteIsReported) {
  s.paths.MapDrive('C', dir);
  Put("PCB/PCBOARD.SYS", SampleFile("pcboard/PCBOARD.SYS"));
  Put("PCB/PCBOARD.DAT", SampleFile("pcboard/PCBOARD.DAT"));
  std::string users = SampleFile("pcboard/USERS");
  Put("PCB/MAIN/USERS", users);
  s.caller.DropFilePath = "C:\\PCB\\PCBOARD.SYS";
  ReadDropFile(s);
  s.caller.SecurityLevel = 99;
  // The caller's record lies past the limit: the first write fails, nothing is changed.
  EXPECT_EQ(WriteBackOnFullDisk(s, 500), "61 9920");
  EXPECT_EQ(Get("PCB/MAIN/USERS"), users);
  EXPECT_EQ(Get("PCB/PCBOARD.SYS"), SampleFile("pcboard/PCBOARD.SYS"));
}

}  // namespace
}  // namespace grhunt
