// CheckReport: what was read, field by field, and the files a write-back would write; never
// the password.
#include <gtest/gtest.h>

#include "dropfile_fixture.h"
#include "session/caller_record.h"
#include "session/run_settings.h"

namespace grhunt {
namespace {

// Compares the text of CheckReport with what was read from a drop file. A test puts a file in
// place and reads it into s, then ExpectReport builds the report and looks for one line per name
// in this table, for the lines the test gives and for any trace of the password. One test compares
// the whole text and so fixes the order of the lines; the others pick out what differs between
// formats, above all the files a write-back would touch. Since s lives through a whole test,
// s.caller is emptied between two formats.
const char* kFields[] = {
    "DropFileKind", "DropFilePath", "UserName",       "FirstName",          "LastName",
    "Alias",        "City",         "SecurityLevel",  "MinutesLeftAtStart", "NodeNumber",
    "ComPort",      "ComPortName",  "ConnectSpeed",   "PortSpeed",          "LocalMode",
    "AnsiEnabled",  "ColorEnabled", "GraphicsMode",   "LogonTime",          "LogonMinute",
    "TimesOn",      "LastCallDate", "ErrorCorrected", "LocalDisplay",
};

class CheckReportTest : public DropFileTest {
 protected:
  // Every field has its line, the password appears nowhere, and the given lines are there.
  void ExpectReport(const std::vector<std::string>& lines) {
    // The newline in front lets the first line be found like the others, by a search that starts
    // with a newline. Searching from newline to newline matches whole lines, so "NodeNumber: 1" is
    // not found in "NodeNumber: 17".
    std::string report = "\n" + CheckReport(s);
    for (const char* f : kFields)
      EXPECT_NE(report.find(std::string("\n") + f + ": "), std::string::npos) << f << "\n"
                                                                              << report;
    // The label must be missing as well, even when the record holds no password.
    EXPECT_EQ(report.find("Password"), std::string::npos);
    // Searching for an empty string succeeds at position 0, so without this test a caller with no
    // password would fail the check.
    if (!s.caller.Password.empty()) {
      EXPECT_EQ(report.find(s.caller.Password), std::string::npos) << report;
    }
    for (const std::string& l : lines)
      EXPECT_NE(report.find("\n" + l + "\n"), std::string::npos) << l << "\n" << report;
  }
};

// --output=auto: lean on a slow line that is not local, exact otherwise; the options force it.
TEST_F(CheckReportTest, OutputAutoIsLeanOnASlowLineOnly) {
  // The number at the front of the speed decides, so "2400 ARQ" counts as 2400. A speed of 0 is
  // reported as not below 38400, and a local call is exact even at 9600. A forced mode wins over
  // the speed, and the report then names the option as the reason.
  const struct {
    const char* port;
    const char* speed;
    OutputMode option;
    const char* output;
  } cases[] = {
      {"COM1:", "9600", OutputMode::Auto, "lean (auto: connect speed 9600, below 38400)"},
      {"COM1:", "2400 ARQ", OutputMode::Auto, "lean (auto: connect speed 2400 ARQ, below 38400)"},
      {"COM1:", "38400", OutputMode::Auto, "exact (auto: connect speed 38400, not below 38400)"},
      {"COM1:", "115200", OutputMode::Auto, "exact (auto: connect speed 115200, not below 38400)"},
      {"COM1:", "0", OutputMode::Auto, "exact (auto: connect speed 0, not below 38400)"},
      {"COM0:", "9600", OutputMode::Auto, "exact (auto: a local call)"},
      {"COM1:", "115200", OutputMode::Lean, "lean (--output=lean)"},
      {"COM1:", "9600", OutputMode::Exact, "exact (--output=exact)"},
  };
  for (const auto& c : cases) {
    // The sample with its first two lines (the port and the connect speed) replaced.
    std::string file = SampleFile("linux-bbs-doorsys/DOOR.SYS");
    file.erase(0, file.find('\n', file.find('\n') + 1) + 1);
    file = std::string(c.port) + "\r\n" + c.speed + "\r\n" + file;
    s.options.output = c.option;
    Read("DOOR.SYS", file);
    // The mode the door would choose and the mode the report claims are worked out from the same
    // settings and have to agree.
    EXPECT_EQ(ChosenOutput(s.options, s.caller) == OutputMode::Lean,
              std::string_view(c.output).starts_with("lean"))
        << c.speed;
    ExpectReport({std::string("Output: ") + c.output});
  }
}

TEST_F(CheckReportTest, DoorSysSample) {
  Read("DOOR.SYS", SampleFile("linux-bbs-doorsys/DOOR.SYS"));
  // The report shows the path in capitals, as the record holds it, but names the file to write by
  // its real path, so the two lines differ in case.
  const std::string path = UpperCase(PathOf("DOOR.SYS"));
  // An exact comparison, so an added, missing or moved line fails here. Empty fields such as
  // LastName keep their line, and LogonMinute is 14 * 60 + 5 = 845. No output option is set in
  // this test, so the Output line shows the setting s starts with.
  EXPECT_EQ(CheckReport(s),
            "DropFileKind: 3\n"
            "DropFilePath: " +
                path +
                "\n"
                "UserName: Jane Doe\n"
                "FirstName: Jane\n"
                "LastName: \n"
                "Alias: JDoe\n"
                "City: Springfield, IL\n"
                "UserRecordNumber: 17\n"
                "SecurityLevel: 30\n"
                "MinutesLeftAtStart: 45\n"
                "TimeAllowed: 0\n"
                "NodeNumber: 2\n"
                "ComPort: 1\n"
                "ComPortName: COM1:\n"
                "ConnectSpeed: 38400\n"
                "PortSpeed: 38400\n"
                "LocalMode: false\n"
                "AnsiEnabled: false\n"
                "ColorEnabled: true\n"
                "GraphicsMode: GR\n"
                "LogonTime: 14:05\n"
                "LogonMinute: 845\n"
                "TimesOn: 42\n"
                "LastCallDate: 03-10-24\n"
                "ErrorCorrected: true\n"
                "LocalDisplay: true\n"
                "Output: exact (--output=exact)\n"
                "Writes: " +
                PathOf("DOOR.SYS") + "\n");
}

TEST_F(CheckReportTest, TextFormats) {
  Read("CALLINFO.BBS", SampleFile("callinfo/CALLINFO.BBS"));
  ExpectReport({"DropFileKind: 4", "ConnectSpeed: 19200", "ComPortName: COM1",
                "LastCallDate: 03-15-24", "Writes: " + PathOf("CALLINFO.BBS")});

  s.caller = {};
  Read("DORINFO1.DEF", SampleFile("dos-bbs-dorinfo/DORINFO1.DEF"));
  // The node and the last call date are reported here too, as 1 and 01-01-80.
  ExpectReport({"DropFileKind: 6", "UserName: JANE DOE", "LastName: DOE", "NodeNumber: 1",
                "LastCallDate: 01-01-80", "Writes: " + PathOf("DORINFO1.DEF")});

  s.caller = {};
  // The record now holds a password, SECRET, which ExpectReport then searches for in the whole
  // report.
  Read("TRIBBS.SYS",
       Crlf({"1", "Jane Doe", "SECRET", "30", "N", "Y", "45", "", "", "", "2", "1", "0", "0"}));
  ExpectReport({"DropFileKind: 10", "LocalMode: true", "ConnectSpeed: LOCAL", "AnsiEnabled: true",
                "Writes: " + PathOf("TRIBBS.SYS")});

  s.caller = {};
  // A second drop file lies in the same directory but is not the one read, so the report may name
  // USERINFO.DAT and must not name this one.
  Put("DOOR.SYS", SampleFile("linux-bbs-doorsys/DOOR.SYS"));
  Read("USERINFO.DAT", Crlf({"Jane Doe", "2400"}));
  ExpectReport({"DropFileKind: 8", "Writes: " + PathOf("USERINFO.DAT")});
  EXPECT_EQ(CheckReport(s).find(PathOf("DOOR.SYS")), std::string::npos);
}

TEST_F(CheckReportTest, GtuserWritesNothing) {
  Read("GTUSER.BBS", "A JOHN SMITH XXX 2400 ANSI 01-15-95 60 45 11:50\r\n");
  // Neither 52 nor 35 stands in the line that was read: the reader works out both, and the report
  // shows the results.
  ExpectReport({"DropFileKind: 9", "SecurityLevel: 52", "MinutesLeftAtStart: 35",
                "Writes: nothing (GTUSER.BBS is not written back)"});
  // ExpectReport looks only for lines that should be there, so a file path listed next to
  // "nothing" has to be ruled out separately.
  EXPECT_EQ(CheckReport(s).find("Writes: /"), std::string::npos);
}

TEST_F(CheckReportTest, PcboardNamesEveryFileItWouldWrite) {
  // Drive C now stands for the test's directory, so C:\PCB\PCBOARD.SYS is the file PCB/PCBOARD.SYS
  // put there below.
  s.paths.MapDrive('C', dir);
  Put("PCB/PCBOARD.SYS", SampleFile("pcboard/PCBOARD.SYS"));
  Put("PCB/PCBOARD.DAT", SampleFile("pcboard/PCBOARD.DAT"));
  Put("PCB/MAIN/USERS", SampleFile("pcboard/USERS"));
  // The path is set by hand and ReadDropFile called directly, because this case needs a DOS path
  // with a drive. The reader is told of PCBOARD.SYS alone and has to find the users file from
  // there.
  s.caller.DropFilePath = "C:\\PCB\\PCBOARD.SYS";
  ReadDropFile(s);
  // The drop file is shown under its DOS path, the files to write under their real ones, each on a
  // Writes line of its own.
  ExpectReport({"DropFileKind: 1", "DropFilePath: C:\\PCB\\PCBOARD.SYS", "UserName: JANE DOE",
                "City: SPRINGFIELD, IL", "SecurityLevel: 30", "NodeNumber: 2",
                "Writes: " + PathOf("PCB/MAIN/USERS"), "Writes: " + PathOf("PCB/PCBOARD.SYS")});
}

// A report has to work on an empty record as well: kind 0, and nothing to write.
TEST_F(CheckReportTest, NothingRead) {
  std::string report = CheckReport(s);
  EXPECT_NE(report.find("DropFileKind: 0\n"), std::string::npos);
  EXPECT_NE(report.find("Writes: nothing"), std::string::npos);
}

}  // namespace
}  // namespace grhunt
