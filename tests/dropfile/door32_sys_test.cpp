// DOOR32.SYS: the layouts today's Linux BBSes write, the line each names, and the files the door
// refuses: too short, or a word where a number belongs.
#include <gtest/gtest.h>

#include "dropfile_fixture.h"
#include "session/caller_record.h"
#include "session/run_settings.h"

namespace grhunt {
namespace {

using Handed = CallerRecord::OpenLine;

// Builds the 11 lines of a DOOR32.SYS for the tests below, which vary the comm type, the handle
// and the emulation and join the lines with LF or CRLF. A good file is read into s.caller, where
// comm type and handle together decide which open line the caller is on and whether the call is
// local. A bad one has to end in a DropFileError that names the line at fault, or the number of
// lines when the file is too short. The door only reads this format, so a write-back succeeds
// without touching the file.
std::vector<std::string> Door32(const std::string& commType, const std::string& handle,
                                const std::string& emulation = "1") {
  return {commType, handle,    "38400", "Synchronet 3.19c-Linux", "17", "Jane Doe", "JDoe", "30",
          "45",     emulation, "2"};
}

TEST_F(DropFileTest, Door32LayoutsOfTheBbses) {
  struct {
    const char* what;
    const char* name;
    std::string contents;
    // Comm type 0 is a local call with no line, whatever the handle. Type 1 with handle 4 is a
    // serial line and type 2 with handle 5 a socket, while type 2 with -1 is standard I/O. Handle
    // 0 is a real socket, so a check for "no handle" must not treat zero as missing.
    Handed line;
    bool local;
  } cases[] = {
      {"Synchronet native, standard I/O", "DOOR32.SYS", Lf(Door32("0", "-1")), {}, true},
      {"Synchronet native, socket I/O",
       "DOOR32.SYS",
       Lf(Door32("2", "5")),
       {Handed::Kind::Socket, 5},
       false},
      {"ENiGMA stdio on a pty",
       "door32.sys",
       Crlf(Door32("2", "-1")),
       {Handed::Kind::Stdio, -1},
       false},
      {"serial line left open",
       "DOOR32.SYS",
       Crlf(Door32("1", "4")),
       {Handed::Kind::Serial, 4},
       false},
      {"socket handle 0", "DOOR32.SYS", Crlf(Door32("2", "0")), {Handed::Kind::Socket, 0}, false},
      {"a local logon at the BBS", "DOOR32.SYS", Crlf(Door32("0", "0")), {}, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    s.caller = {};
    // The cases use two spellings of the name. Removing the file before and after each read leaves
    // one spelling in the directory, so the reader cannot pick up the file of another case.
    std::filesystem::remove(PathOf("DOOR32.SYS"));
    Read(c.name, c.contents);
    std::filesystem::remove(PathOf(c.name));
    const CallerRecord& r = s.caller;
    EXPECT_EQ(r.DropFileKind, DropFormat::Door32Sys);
    EXPECT_EQ(r.UserName, "Jane Doe");
    EXPECT_EQ(r.Alias, "JDoe");
    EXPECT_EQ(r.FirstName, "Jane");
    EXPECT_EQ(r.LastName, "");
    EXPECT_EQ(r.UserRecordNumber, 17);
    EXPECT_EQ(r.SecurityLevel, 30);
    EXPECT_EQ(r.MinutesLeftAtStart, 45);
    EXPECT_EQ(r.NodeNumber, 2);
    EXPECT_EQ(r.PortSpeed, "38400");
    EXPECT_EQ(r.ConnectSpeed, c.local ? "LOCAL" : "38400");
    EXPECT_EQ(r.LocalMode, c.local);
    EXPECT_TRUE(r.HandedLine == c.line);
    EXPECT_TRUE(r.ColorEnabled);
    EXPECT_FALSE(r.AnsiEnabled);  // the door's own probe decides
    // What the file does not carry: the door's defaults, or nothing at all.
    EXPECT_EQ(r.ComPort, 0);
    EXPECT_TRUE(r.LocalDisplay);
    EXPECT_EQ(r.TimesOn, 0);
    EXPECT_EQ(r.LastCallDate, "");
    EXPECT_EQ(r.LogonTime, "12:00");
    // The default logon time as minutes of the day: 12 * 60 = 720.
    EXPECT_EQ(r.LogonMinute, 720);
  }
}

TEST_F(DropFileTest, Door32EmulationGivesColour) {
  // Emulation 0 is the one value tried that turns colour off.
  for (auto [emulation, colour] : {std::pair{"0", false}, {"1", true}, {"2", true}, {"4", true}}) {
    s.caller = {};
    Read("DOOR32.SYS", Crlf(Door32("2", "5", emulation)));
    EXPECT_EQ(s.caller.ColorEnabled, colour) << emulation;
  }
}

// Synchronet's standard I/O and WWIV's socket name a local call; the line given with --port
// carries the caller, at the file's speed.
TEST_F(DropFileTest, Door32LocalCallOnANamedLine) {
  for (const char* port : {"stdio", "socket:5"}) {
    s.caller = {};
    // The option has to be set before the read, because reading is what decides LocalMode: the
    // same contents without a port give a local call.
    s.options.port = port;
    Read("DOOR32.SYS", Lf(Door32("0", "-1")));
    EXPECT_FALSE(s.caller.LocalMode) << port;
    EXPECT_EQ(s.caller.ConnectSpeed, "38400") << port;
  }
}

TEST_F(DropFileTest, Door32IsNotWrittenBack) {
  const std::string contents = Lf(Door32("2", "5"));
  Read("door32.sys", contents);
  // These times differ from the 45 minutes in the file, so a write-back that did happen would
  // change the contents compared below.
  Leave(12, 33);
  // Having nothing to write counts as success, not as a failure.
  EXPECT_TRUE(WriteDropFile(s));
  EXPECT_EQ(Get("door32.sys"), contents);
  // The directory holds the one file in its original spelling, so no copy under the upper-case
  // name was made either.
  EXPECT_EQ(Files(), std::vector<std::string>{"door32.sys"});
  EXPECT_TRUE(DropFilesWritten(s).empty());
  std::string report = CheckReport(s, "socket:5");
  // The search text spans two lines, so the caller's line has to stand directly above the Writes
  // line.
  EXPECT_NE(
      report.find("\nCallerLine: socket:5\nWrites: nothing (DOOR32.SYS is not written back)\n"),
      std::string::npos)
      << report;
  EXPECT_NE(report.find("\nAlias: JDoe\n"), std::string::npos);
}

TEST_F(DropFileTest, Door32ThatCannotBeUsedIsAReadError) {
  std::vector<std::string> full = Door32("2", "5");
  // Works on a copy of the good file, so each case has exactly one bad line; the line number
  // counts from 1.
  auto with = [&](int line, const std::string& text) {
    std::vector<std::string> l = full;
    l[line - 1] = text;
    return Crlf(l);
  };
  struct {
    const char* what;
    std::string contents;
    int16_t code;
    const char* detail;
  } cases[] = {
      {"ten lines", Crlf({full.begin(), full.end() - 1}), 62,
       "DOOR32.SYS has 10 lines of the 11 it needs"},
      {"empty", "", 62, "DOOR32.SYS has 0 lines of the 11 it needs"},
      {"DOOR.SYS layout", SampleFile("linux-bbs-doorsys/DOOR.SYS"), 13,
       "DOOR32.SYS line 1, comm type, is not a number"},
      {"word for a handle", with(2, "socket"), 13, "DOOR32.SYS line 2, handle, is not a number"},
      {"minutes with text", with(9, "45 min"), 13,
       "DOOR32.SYS line 9, minutes left, is not a number"},
      {"empty node", with(11, ""), 13, "DOOR32.SYS line 11, node, is not a number"},
      {"comm type 3", with(1, "3"), 5, "DOOR32.SYS line 1, comm type, is not 0, 1 or 2"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    s.caller = {};
    Put("DOOR32.SYS", c.contents);
    Use("DOOR32.SYS");
    try {
      ReadDropFile(s);
      // Without this, a read that wrongly succeeds would skip the catch block and pass unnoticed.
      ADD_FAILURE() << "read";
    } catch (const DropFileError& e) {
      EXPECT_EQ(e.kind, DropFileError::Kind::Unreadable);
      EXPECT_EQ(e.code, c.code);
      EXPECT_EQ(e.location, 130);
      EXPECT_EQ(e.detail, c.detail);
    }
  }

  // As a start shows it: the reason under the usual message, then the error trap's error.
  Put("DOOR32.SYS", with(9, "45 min"));
  // The path in s is still the one set by Use in the last round of the loop, so only the contents
  // had to be replaced.
  RunTimeError e = ErrorOf([&] { ReadDropFileShown(s); });
  EXPECT_EQ(e.code, 13);
  EXPECT_EQ(e.location, 130);
  EXPECT_EQ(p.ScreenRow(19).substr(19, 27), "Error reading System File!!");
  // The reason is 48 characters long and starts in the same column as the message above it.
  EXPECT_EQ(p.ScreenRow(20).substr(19, 48), "DOOR32.SYS line 9, minutes left, is not a number");

  std::filesystem::remove(PathOf("DOOR32.SYS"));
  // A file that is not there keeps its own code, 53, apart from the codes for a file that was
  // found but cannot be used.
  EXPECT_EQ(ErrorOf([&] { ReadDropFileShown(s); }).code, 53);
}

}  // namespace
}  // namespace grhunt
