// DOOR.SYS and USERINFO.DAT: reading into the record and writing back.
#include <gtest/gtest.h>

#include "dropfile_fixture.h"
#include "session/caller_record.h"

namespace grhunt {
namespace {

// Runs DOOR.SYS and USERINFO.DAT files through the reader and the writer and checks both the
// record and the file left on disk. Tests start from Sample(), change single lines and pass the
// result to Read, which fills s.caller and s.dropItems. To check a write-back, they may change the
// record first, then call WriteDropFile and fetch the file with Get. File lines count from 1 and
// vectors from 0, hence the [n - 1] indexes.
class DoorSysTest : public DropFileTest {
 protected:
  // The sample DOOR.SYS (LF line ends, as a Linux BBS writes it), line by line.
  std::vector<std::string> Sample() { return LinesOf(SampleFile("linux-bbs-doorsys/DOOR.SYS")); }
};

TEST_F(DoorSysTest, SampleReadsFieldByField) {
  Read("DOOR.SYS", SampleFile("linux-bbs-doorsys/DOOR.SYS"));
  const CallerRecord& c = s.caller;
  EXPECT_EQ(c.DropFileKind, DropFormat::DoorSys);
  EXPECT_EQ(c.ComPortName, "COM1:");
  EXPECT_EQ(c.ComPort, 1);
  EXPECT_EQ(c.ConnectSpeed, "38400");
  EXPECT_FALSE(c.LocalMode);
  EXPECT_EQ(s.dropItems.DoorSysLines.Line(3), "8");
  EXPECT_EQ(c.NodeNumber, 2);
  EXPECT_EQ(c.PortSpeed, "38400");
  EXPECT_TRUE(c.LocalDisplay && c.PrinterOn && c.PageBell && c.CallerAlarm);
  EXPECT_EQ(c.UserName, "Jane Doe");
  EXPECT_EQ(c.FirstName, "Jane");
  EXPECT_EQ(c.City, "Springfield, IL");
  EXPECT_EQ(c.HomePhone, "217-555-0142");
  EXPECT_EQ(c.Password, "ROSEBUD");
  EXPECT_EQ(c.SecurityLevel, 30);
  EXPECT_EQ(c.TimesOn, 42);
  EXPECT_EQ(c.LastCallDate, "03-10-24");
  EXPECT_EQ(s.dropItems.DoorSysLines.Line(18), "2700");
  EXPECT_EQ(c.MinutesLeftAtStart, 45);
  EXPECT_EQ(c.GraphicsMode, "GR");
  EXPECT_TRUE(c.ColorEnabled);
  EXPECT_EQ(c.PageLength, 24);
  EXPECT_EQ(s.dropItems.DoorSysLines.Line(23), "A");  // trailing blanks removed
  EXPECT_EQ(c.ExpirationDate, "12/31/69");
  EXPECT_EQ(c.UserRecordNumber, 17);
  EXPECT_EQ(c.Protocol, "Z");
  EXPECT_EQ(c.Uploads, 3);
  EXPECT_EQ(c.Downloads, 12);
  EXPECT_EQ(c.DailyDownloadLimitK, 10240);
  EXPECT_EQ(c.BirthDate, "07/04/70");
  EXPECT_EQ(s.dropItems.DoorSysLines.Line(33), "/sbbs/node2/");
  EXPECT_EQ(s.dropItems.DoorSysLines.Line(35), "Sam Sysop");
  EXPECT_EQ(c.Alias, "JDoe");
  EXPECT_TRUE(c.ErrorCorrected);
  EXPECT_EQ(s.dropItems.DoorSysLines.Line(41), "7");
  EXPECT_EQ(c.LogonTime, "14:05");
  EXPECT_EQ(c.LogonMinute, 14 * 60 + 5);
  EXPECT_EQ(s.dropItems.DoorSysLines.Line(45), "20:30");
  EXPECT_EQ(s.dropItems.DoorSysLines.Line(46), "100");
  EXPECT_EQ(c.UploadK, 512);
  EXPECT_EQ(c.DownloadK, 3072);
  EXPECT_EQ(c.UserComment, "");
  EXPECT_EQ(c.MessagesLeft, 8);
}

TEST_F(DoorSysTest, SampleWrittenBackWithCrLfAndTheDoorsChanges) {
  Read("DOOR.SYS", SampleFile("linux-bbs-doorsys/DOOR.SYS"));
  Leave(40);
  s.caller.SecurityLevel = 31;  // the sysop raised it
  s.caller.PrinterOn = false;
  ASSERT_TRUE(WriteDropFile(s));

  // Starting from the sample means that a line not changed below must come back with the same
  // text; only its line end turns from LF into CR LF.
  std::vector<std::string> expected = Sample();
  expected[7 - 1] = "N";
  expected[15 - 1] = "31";
  expected[17 - 1] = "03-10-24";
  expected[19 - 1] = "40";
  expected[23 - 1] = "A";
  EXPECT_EQ(Get("DOOR.SYS"), Crlf(expected));
}

TEST_F(DoorSysTest, LineCountWrittenBackFollowsTheDirectoryLines) {
  std::vector<std::string> full = Sample();
  struct {
    const char* name;
    size_t linesRead;
    const char* genDir;  // line 34 replaced when not null
    size_t linesWritten;
  } cases[] = {
      {"31 lines", 31, nullptr, 32}, {"32 lines", 32, nullptr, 32},
      {"33 lines", 33, nullptr, 33}, {"52 lines without line 34", 52, "", 33},
      {"52 lines", 52, nullptr, 52},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines(full.begin(), full.begin() + c.linesRead);
    if (c.genDir) lines[34 - 1] = c.genDir;
    // A fresh record for each case keeps values of the case before from filling in for a line that
    // is missing now.
    s.caller = {};
    Read("DOOR.SYS", Crlf(lines));
    Leave(45);
    ASSERT_TRUE(WriteDropFile(s));
    std::vector<std::string> back = LinesOf(Get("DOOR.SYS"));
    ASSERT_EQ(back.size(), c.linesWritten);
    if (c.linesRead == 31) {
      EXPECT_EQ(back[31], "");
    }
  }
}

// COM16: reads as port 0 and so as a local call, yet goes back as it came, like the bare COM.
// LOCAL, in either case, goes back as COM0: instead.
TEST_F(DoorSysTest, PortLineDecidesTheLine) {
  struct {
    const char* port;
    const char* speed;
    int16_t comPort;
    bool local;
    const char* writtenBack;
  } cases[] = {
      {"COM2:", "9600", 2, false, "COM2:"},  {"LOCAL", "38400", 0, true, "COM0:"},
      {"local", "0", 0, true, "COM0:"},      {"COM0:", "2400", 0, true, "COM0:"},
      {"COM16:", "2400", 0, true, "COM16:"}, {"COM", "2400", 0, true, "COM"},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.port);
    std::vector<std::string> lines = Sample();
    lines[0] = c.port;
    lines[1] = c.speed;
    s.caller = {};
    Read("DOOR.SYS", Crlf(lines));
    EXPECT_EQ(s.caller.ComPort, c.comPort);
    EXPECT_EQ(s.caller.LocalMode, c.local);
    EXPECT_EQ(s.caller.ConnectSpeed, c.local ? "LOCAL" : c.speed);
    ASSERT_TRUE(WriteDropFile(s));
    std::vector<std::string> back = LinesOf(Get("DOOR.SYS"));
    EXPECT_EQ(back[0], c.writtenBack);
    EXPECT_EQ(back[1], c.speed);  // the speed line as read, even for a local call
  }
}

// Only a date is rewritten with dashes; a BBS's word there goes back as it came.
TEST_F(DoorSysTest, LastCallDateRewrittenOnlyWhenItIsADate) {
  // A year of four digits loses its century: 12/24/1993 becomes 12-24-93. One-digit parts (1/2/93)
  // and mixed separators (12/24-93) do not count as a date and stay untouched.
  const std::pair<const char*, const char*> cases[] = {
      {"12/24/93", "12-24-93"},
      {"12-24-93", "12-24-93"},
      {"12/24/1993", "12-24-93"},
      {"Never.", "Never."},
      {"", ""},
      {"1/2/93", "1/2/93"},
      {"12/24-93", "12/24-93"},
  };
  for (auto [read, kept] : cases) {
    SCOPED_TRACE(read);
    std::vector<std::string> lines = Sample();
    lines[16] = read;
    Read("DOOR.SYS", Crlf(lines));
    EXPECT_EQ(s.caller.LastCallDate, kept);
  }
}

// A connect speed of LOCAL in any case is a local call, as the game's crate rule takes it.
TEST_F(DoorSysTest, LocalConnectSpeedInAnyCase) {
  for (const char* speed : {"LOCAL", "Local", "local"}) {
    std::vector<std::string> lines = Sample();
    // The sample's port line still names COM1:, so only this speed can make the call local.
    lines[1] = speed;
    Read("DOOR.SYS", Crlf(lines));
    EXPECT_TRUE(s.caller.LocalMode) << speed;
  }
}

// Three characters are the least a port line can have: COM passes in PortLineDecidesTheLine, while
// CO and an empty line raise error 5.
TEST_F(DoorSysTest, PortItemTooShortToCutIsAnError) {
  for (const char* port : {"CO", ""}) {
    std::vector<std::string> lines = Sample();
    lines[0] = port;
    RunTimeError e = ErrorOf([&] { Read("DOOR.SYS", Crlf(lines)); });
    EXPECT_EQ(e.code, 5) << port;
    EXPECT_EQ(e.location, 30);
  }
}

// Case does not matter for the colour, as rip shows. An empty line means no colour and goes back
// empty, not as NG.
TEST_F(DoorSysTest, GraphicsLineSetsColourAndIsWrittenUpperCased) {
  struct {
    const char* line;
    bool color;
    const char* back;
  } cases[] = {{"GR", true, "GR"}, {"rip", true, "RIP"}, {"ng", false, "NG"}, {"", false, ""}};
  for (auto c : cases) {
    std::vector<std::string> lines = Sample();
    lines[20 - 1] = c.line;
    s.caller = {};
    Read("DOOR.SYS", Crlf(lines));
    EXPECT_EQ(s.caller.ColorEnabled, c.color) << c.line;
    ASSERT_TRUE(WriteDropFile(s));
    EXPECT_EQ(LinesOf(Get("DOOR.SYS"))[20 - 1], c.back);
  }
}

TEST_F(DoorSysTest, MissingLogonTimeBecomesTheDoorsStartTime) {
  std::vector<std::string> lines = Sample();
  lines[44 - 1] = "";
  p.clock.SetWall({1995, 1, 15, 9, 7, 30, 0});
  Read("DOOR.SYS", Crlf(lines));
  EXPECT_EQ(s.caller.LogonTime, "09:07");
  EXPECT_EQ(s.caller.LogonMinute, 9 * 60 + 7);
  ASSERT_TRUE(WriteDropFile(s));
  EXPECT_EQ(LinesOf(Get("DOOR.SYS"))[44 - 1], "09:07");
}

TEST_F(DoorSysTest, UserinfoReplacesSixValuesAndOnlyItIsWrittenBack) {
  std::vector<std::string> door = Sample();
  door[0] = "COM0:";  // DOOR.SYS alone would make the call local
  std::string doorBytes = Crlf(door);
  Put("DOOR.SYS", doorBytes);
  std::vector<std::string> info = {
      "Jane Q Doe", "14400",   "line 3", "line 4", "Y",        " 13:50 extra ", "line 7",
      "60",         "line 9",  "10",     "11",     "line 12",  "-13",           "line 14",
      "Janey",      "line 16", "70000",  "-18",    "  last  ",
  };
  Read("USERINFO.DAT", Lf(info));
  const CallerRecord& c = s.caller;
  EXPECT_EQ(c.DropFileKind, DropFormat::UserinfoDat);
  EXPECT_EQ(c.UserName, "Jane Q Doe");
  EXPECT_EQ(c.ConnectSpeed, "14400");
  // The replaced speed also decides whether the call is local: 14400 overrides the COM0: of
  // DOOR.SYS.
  EXPECT_FALSE(c.LocalMode);
  EXPECT_TRUE(c.ErrorCorrected);
  EXPECT_EQ(c.LogonTime, "13:50");
  EXPECT_EQ(c.LogonMinute, 13 * 60 + 50);
  EXPECT_EQ(c.MinutesLeftAtStart, 60);
  EXPECT_EQ(c.Alias, "Janey");
  // DOOR.SYS values that USERINFO.DAT does not replace stay.
  EXPECT_EQ(c.SecurityLevel, 30);
  EXPECT_EQ(c.NodeNumber, 2);
  EXPECT_EQ(c.City, "Springfield, IL");
  EXPECT_TRUE(c.ColorEnabled);
  // Reading DOOR.SYS on the way must not leave its path in the record.
  EXPECT_TRUE(c.DropFilePath.ends_with("USERINFO.DAT"));

  Leave(52);
  s.caller.ErrorCorrected = false;
  ASSERT_TRUE(WriteDropFile(s));
  EXPECT_EQ(Get("DOOR.SYS"), doorBytes);
  std::vector<std::string> expected = info;
  expected[5 - 1] = "N";
  expected[6 - 1] = "13:50 extra";
  expected[8 - 1] = "52";
  expected[19 - 1] = "last";
  EXPECT_EQ(Get("USERINFO.DAT"), Crlf(expected));
}

}  // namespace
}  // namespace grhunt
