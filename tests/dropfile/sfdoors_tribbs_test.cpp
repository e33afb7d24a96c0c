// SFDOORS.DAT and TRIBBS.SYS: reading into the record and writing back.
#include <gtest/gtest.h>

#include "dropfile_fixture.h"
#include "session/caller_record.h"

namespace grhunt {
namespace {

// The tests for both formats alter a copy of a full line list, read it as the drop file, check the
// caller record and compare the lines written back. Lines are numbered from 1, so line n is
// element n - 1. ReadLines clears the caller record before it reads, so changes that a write-back
// should pick up are made after it. WriteDropFile works from what the read left in the session and
// so must follow one.
const std::vector<std::string> kSfdoors = {
    "17",           "JANE DOE",
    "ROSEBUD",      "JANE",
    "2400",         "1",
    "45",           "100000",
    "C:\\SF\\",     "true",
    "30",           "3",
    "12",           "60",
    "45296",        "-5",
    "FALSE",        "FALSE",
    "FALSE",        "0",
    "TRUE",         "C:\\SF\\DL\\",
    "C:\\UL\\",     "2",
    "70000",        "1",
    "1024",         "100",
    "512",          "3072",
    "217-555-0142", "Springfield, IL",
    "extra",
};

class SfdoorsTest : public DropFileTest {
 protected:
  void ReadLines(const std::vector<std::string>& lines) {
    // Clears what an earlier turn of a loop left, so that a check cannot pass on a stale value.
    s.caller = {};
    Read("SFDOORS.DAT", Crlf(lines));
  }
};

TEST_F(SfdoorsTest, ReadsFieldByFieldAndWritesBack) {
  p.clock.SetWall({1995, 1, 15, 13, 10, 0, 0});
  ReadLines(kSfdoors);
  const CallerRecord& c = s.caller;
  EXPECT_EQ(c.DropFileKind, DropFormat::SfdoorsDat);
  EXPECT_EQ(c.UserRecordNumber, 17);
  EXPECT_EQ(c.UserName, "JANE DOE");
  EXPECT_EQ(c.Password, "ROSEBUD");
  EXPECT_EQ(c.FirstName, "JANE");
  EXPECT_EQ(c.ConnectSpeed, "2400");
  EXPECT_FALSE(c.LocalMode);
  EXPECT_EQ(c.ComPort, 1);
  EXPECT_EQ(c.MinutesLeftAtStart, 45);
  EXPECT_TRUE(c.AnsiEnabled);
  EXPECT_TRUE(c.ColorEnabled);
  EXPECT_EQ(c.SecurityLevel, 30);
  EXPECT_EQ(c.Uploads, 3);
  EXPECT_EQ(c.Downloads, 12);
  EXPECT_EQ(c.TimeAllowed, 60);
  EXPECT_EQ(c.LogonTime, "12:34");
  EXPECT_EQ(c.LogonMinute, 13 * 60 + 10);  // counted from the door's start
  EXPECT_TRUE(c.ErrorCorrected);
  EXPECT_EQ(c.NodeNumber, 2);
  // 70000 does not fit in 16 bits; the line is kept as text and goes back unchanged.
  EXPECT_EQ(s.dropItems.SfdoorsLines.Line(25), "70000");
  EXPECT_EQ(c.DailyDownloadLimitK, 1024);
  EXPECT_EQ(c.DownloadK, 3072);
  EXPECT_EQ(c.HomePhone, "217-555-0142");
  EXPECT_EQ(c.City, "Springfield, IL");
  EXPECT_EQ(c.LastCallDate, "01-15-95");
  EXPECT_EQ(c.TimesOn, 1);
  EXPECT_TRUE(c.LocalDisplay);

  Leave(40);
  ASSERT_TRUE(WriteDropFile(s));
  std::vector<std::string> expected = kSfdoors;
  // Comparing the whole file shows that the time left is the one line changed, with the mixed case
  // of "true" and the extra last line kept.
  expected[7 - 1] = "40";
  EXPECT_EQ(Get("SFDOORS.DAT"), Crlf(expected));
}

TEST_F(SfdoorsTest, ZeroSpeedIsLocalBothWays) {
  for (auto [line, speed] : {std::pair{"0", "LOCAL"}, {"0 BPS", "LOCAL"}, {"2400", "2400"}}) {
    std::vector<std::string> lines = kSfdoors;
    lines[5 - 1] = line;
    ReadLines(lines);
    EXPECT_EQ(s.caller.ConnectSpeed, speed);
    EXPECT_EQ(s.caller.LocalMode, std::string(speed) == "LOCAL");
    ASSERT_TRUE(WriteDropFile(s));
    // A local caller's speed goes back as a plain "0", so "0 BPS" loses its suffix.
    EXPECT_EQ(LinesOf(Get("SFDOORS.DAT"))[5 - 1], speed == std::string("LOCAL") ? "0" : line);
  }
}

TEST_F(SfdoorsTest, LogonTimeAnsiAndOptionalLastLine) {
  std::vector<std::string> lines = kSfdoors;
  lines[10 - 1] = "False";
  // 3660 seconds is 1 hour and 1 minute, shown as "1:1" because neither part is padded with a
  // zero.
  lines[15 - 1] = "3660";
  lines[21 - 1] = "false";
  lines.resize(32);
  ReadLines(lines);
  EXPECT_EQ(s.caller.LogonTime, "1:1");
  EXPECT_FALSE(s.caller.AnsiEnabled);
  EXPECT_FALSE(s.caller.ColorEnabled);
  EXPECT_FALSE(s.caller.ErrorCorrected);
  ASSERT_TRUE(WriteDropFile(s));
  std::vector<std::string> back = LinesOf(Get("SFDOORS.DAT"));
  ASSERT_EQ(back.size(), 32u);
  EXPECT_EQ(back[10 - 1], "False");
  EXPECT_EQ(back[15 - 1], "3660");
  EXPECT_EQ(back[21 - 1], "FALSE");
}

TEST_F(SfdoorsTest, FirstNameFromTheUserName) {
  for (auto [name, first] : {std::pair{"JANE DOE", "JANE"}, {"JANE", ""}, {"JANE Q DOE", "JANE"}}) {
    std::vector<std::string> lines = kSfdoors;
    lines[2 - 1] = name;
    lines[4 - 1] = "";
    ReadLines(lines);
    EXPECT_EQ(s.caller.FirstName, first) << name;
  }
}

const std::vector<std::string> kTribbs = {
    "17",
    "Jane Doe",
    "ROSEBUD",
    "30",
    " N ",
    "N",
    "45",
    "217-555-0142",
    "Springfield, IL",
    "07/04/70",
    "2",
    "1",
    "2400",
    "38400",
    "line 15 ",
    "Y",
    "Prairie Lights BBS",
    " Sam Sysop ",
};

class TribbsTest : public DropFileTest {
 protected:
  void ReadLines(const std::vector<std::string>& lines) {
    s.caller = {};
    Read("TRIBBS.SYS", Crlf(lines));
  }
  std::vector<std::string> WrittenBack() {
    // EXPECT_TRUE and not ASSERT_TRUE, which returns without a value and so does not compile in a
    // function that returns one.
    EXPECT_TRUE(WriteDropFile(s));
    return LinesOf(Get("TRIBBS.SYS"));
  }
};

TEST_F(TribbsTest, ReadsLinesAsReadAndWritesBack) {
  s.caller.SysopName = "Configured Name";
  ReadLines(kTribbs);
  const CallerRecord& c = s.caller;
  EXPECT_EQ(c.DropFileKind, DropFormat::TribbsSys);
  EXPECT_EQ(c.UserRecordNumber, 17);
  EXPECT_EQ(c.UserName, "Jane Doe");
  EXPECT_EQ(c.FirstName, "Jane");
  EXPECT_EQ(c.Password, "ROSEBUD");
  EXPECT_EQ(c.SecurityLevel, 30);
  EXPECT_EQ(c.ExpertMode, "N");
  EXPECT_FALSE(c.AnsiEnabled);
  EXPECT_EQ(c.MinutesLeftAtStart, 45);
  EXPECT_EQ(c.BirthDate, "07/04/70");
  EXPECT_EQ(c.NodeNumber, 2);
  EXPECT_EQ(c.ComPort, 1);
  EXPECT_EQ(c.ConnectSpeed, "2400");
  EXPECT_EQ(c.PortSpeed, "38400");
  EXPECT_EQ(s.dropItems.TribbsLines.Line(15), "line 15 ");
  EXPECT_TRUE(c.ErrorCorrected);
  EXPECT_EQ(s.dropItems.TribbsLines.Line(17), "Prairie Lights BBS");
  EXPECT_EQ(c.SysopName, "Sam Sysop");
  EXPECT_EQ(c.SysopFirstName, "Sam");
  EXPECT_EQ(c.SysopLastName, "Sysop");
  // The fixture's clock starts at 12:00, and that supplies the logon time.
  EXPECT_EQ(c.LogonTime, "12:00");
  EXPECT_EQ(c.TimesOn, 1);
  EXPECT_EQ(c.LastCallDate, "01-01-80");

  Leave(40);
  s.caller.AnsiEnabled = true;  // the terminal probe found ANSI
  std::vector<std::string> expected = kTribbs;
  expected[5 - 1] = "N";
  expected[6 - 1] = "Y";
  expected[7 - 1] = "40";
  expected[18 - 1] = "Sam Sysop";
  ASSERT_TRUE(WriteDropFile(s));
  EXPECT_EQ(Get("TRIBBS.SYS"), Crlf(expected));
}

TEST_F(TribbsTest, ZeroSpeeds) {
  // A zero port speed takes the connect speed, so "2400" and "0" go back as "2400" twice. A zero
  // connect speed makes the caller local even when the port speed is set, and the port speed is
  // then kept.
  struct {
    const char *line13, *line14, *connect, *port, *back13, *back14;
  } cases[] = {
      {"0", "0", "LOCAL", "LOCAL", "0", "0"},
      {"2400", "0", "2400", "2400", "2400", "2400"},
      {"0", "38400", "LOCAL", "38400", "0", "38400"},
  };
  for (auto c : cases) {
    std::vector<std::string> lines = kTribbs;
    lines[13 - 1] = c.line13;
    lines[14 - 1] = c.line14;
    ReadLines(lines);
    EXPECT_EQ(s.caller.ConnectSpeed, c.connect);
    EXPECT_EQ(s.caller.PortSpeed, c.port);
    EXPECT_EQ(s.caller.LocalMode, std::string(c.connect) == "LOCAL");
    std::vector<std::string> back = WrittenBack();
    EXPECT_EQ(back[13 - 1], c.back13);
    EXPECT_EQ(back[14 - 1], c.back14);
  }
}

TEST_F(TribbsTest, NameWithLeadingBlankHasNoFirstName) {
  std::vector<std::string> lines = kTribbs;
  lines[2 - 1] = " Jane Doe";
  lines[6 - 1] = " Y ";
  ReadLines(lines);
  EXPECT_EQ(s.caller.UserName, " Jane Doe");
  EXPECT_EQ(s.caller.FirstName, "");
  EXPECT_TRUE(s.caller.AnsiEnabled);
  EXPECT_EQ(WrittenBack()[2 - 1], " Jane Doe");
}

}  // namespace
}  // namespace grhunt
