// DORINFOx.DEF (read and written back) and GTUSER.BBS (read only).
#include <gtest/gtest.h>

#include "door/door_state.h"
#include "dropfile_fixture.h"
#include "session/caller_record.h"

namespace grhunt {
namespace {

// Checks how two unlike formats fill the same caller record: DORINFOx.DEF holds one value per
// line, GTUSER.BBS a single line that is cut at its blanks. The DORINFO tests edit sample lines,
// read them and often compare the file after WriteDropFile. The GTUSER tests must call Configure
// before ReadLine, because port and node come from s.door.Config and not from the drop file.
// ReadLines and ReadLine both clear s.caller first, so cases in a loop do not affect each other.
class DorinfoTest : public DropFileTest {
 protected:
  std::vector<std::string> Sample() { return LinesOf(SampleFile("dos-bbs-dorinfo/DORINFO1.DEF")); }
  void ReadLines(const std::vector<std::string>& lines, const std::string& name = "DORINFO1.DEF") {
    s.caller = {};
    Read(name, Crlf(lines));
  }
};

TEST_F(DorinfoTest, SampleReadsFieldByField) {
  p.clock.SetWall({1995, 1, 15, 8, 30, 0, 0});
  Read("DORINFO1.DEF", SampleFile("dos-bbs-dorinfo/DORINFO1.DEF"));
  const CallerRecord& c = s.caller;
  EXPECT_EQ(c.DropFileKind, DropFormat::DorinfoDef);
  EXPECT_EQ(s.dropItems.DorinfoLines.Line(1), "PRAIRIE LIGHTS BBS");
  EXPECT_EQ(s.dropItems.DorinfoLines.Line(2), "SAM");
  EXPECT_EQ(s.dropItems.DorinfoLines.Line(3), "SYSOP");
  EXPECT_EQ(c.ComPortName, "COM1");
  EXPECT_EQ(c.ComPort, 1);
  EXPECT_EQ(s.dropItems.DorinfoLines.Line(5), "38400 BAUD-R,N,8,1");
  EXPECT_EQ(c.ConnectSpeed, "38400");
  EXPECT_EQ(c.PortSpeed, "38400");
  EXPECT_FALSE(c.LocalMode);
  EXPECT_EQ(c.FirstName, "JANE");
  EXPECT_EQ(c.LastName, "DOE");
  EXPECT_EQ(c.UserName, "JANE DOE");
  EXPECT_EQ(c.City, "SPRINGFIELD, IL");
  EXPECT_EQ(c.GraphicsMode, "1");
  EXPECT_TRUE(c.ColorEnabled);
  EXPECT_EQ(c.SecurityLevel, 30);
  EXPECT_EQ(c.MinutesLeftAtStart, 45);
  EXPECT_EQ(s.dropItems.DorinfoLines.Line(13), "-1");
  EXPECT_EQ(c.NodeNumber, 1);
  EXPECT_TRUE(c.LocalDisplay);
  // The file has no logon time, so the reader takes the clock's 08:30, which is 8 * 60 + 30 = 510
  // minutes. The count of calls and the last date below are likewise not in the file and get fixed
  // values.
  EXPECT_EQ(c.LogonTime, "08:30");
  EXPECT_EQ(c.LogonMinute, 510);
  EXPECT_EQ(c.TimesOn, 1);
  EXPECT_EQ(c.LastCallDate, "01-01-80");
}

TEST_F(DorinfoTest, SampleWrittenBackWithLeadingBlanksOnTheNumbers) {
  std::string sample = SampleFile("dos-bbs-dorinfo/DORINFO1.DEF");
  Read("DORINFO1.DEF", sample);
  Leave(40);
  ASSERT_TRUE(WriteDropFile(s));
  std::vector<std::string> expected = LinesOf(sample);
  expected[11 - 1] = " 30";
  expected[12 - 1] = " 40";
  EXPECT_EQ(Get("DORINFO1.DEF"), Crlf(expected));

  // An empty line 13 is not written; the lower-case name the BBS gave the file is kept.
  std::filesystem::remove(PathOf("DORINFO1.DEF"));
  std::vector<std::string> lines = LinesOf(sample);
  lines.resize(12);
  ReadLines(lines, "dorinfo1.def");
  // The record holds the path in upper case although the file on disk is in lower case. The writer
  // must still find that file and not create a second one beside it, which the Files() check at
  // the end would show.
  EXPECT_EQ(s.caller.DropFilePath, UpperCase(PathOf("dorinfo1.def")));
  Leave(0);
  ASSERT_TRUE(WriteDropFile(s));
  EXPECT_EQ(LinesOf(Get("dorinfo1.def")).size(), 12u);
  EXPECT_EQ(Files(), std::vector<std::string>{"dorinfo1.def"});
}

// The node is the digit before .DEF. A letter or a 0 there gives node 1.
TEST_F(DorinfoTest, NodeFromTheFileName) {
  struct {
    const char* name;
    int16_t node;
  } cases[] = {{"DORINFO1.DEF", 1}, {"DORINFO3.DEF", 3}, {"DORINFOA.DEF", 1}, {"DORINFO0.DEF", 1}};
  for (auto c : cases) {
    ReadLines(Sample(), c.name);
    EXPECT_EQ(s.caller.NodeNumber, c.node) << c.name;
    EXPECT_EQ(s.caller.DropFileKind, DropFormat::DorinfoDef);
  }
}

// COM16 becomes port 0 and a local call, and goes back as COM0, unlike in DOOR.SYS, where COM16:
// is kept. A speed line without a blank gives an empty speed, which does not make the call local.
TEST_F(DorinfoTest, PortAndSpeedLines) {
  struct {
    const char* port;
    const char* speedLine;
    int16_t comPort;
    const char* speed;
    const char* portBack;
  } cases[] = {
      {"COM2", "2400 BAUD,N,8,1", 2, "2400", "COM2"},
      {"COM1", "0 BAUD,N,8,1", 1, "0", "COM1"},  // a zero speed alone is not local
      {"COM0", "38400 BAUD,N,8,1", 0, "LOCAL", "COM0"},
      {"COM16", "2400 BAUD,N,8,1", 0, "LOCAL", "COM0"},
      {"COM1", "38400", 1, "", "COM1"},  // no blank: no speed
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.port);
    std::vector<std::string> lines = Sample();
    lines[4 - 1] = c.port;
    lines[5 - 1] = c.speedLine;
    ReadLines(lines);
    EXPECT_EQ(s.caller.ComPort, c.comPort);
    EXPECT_EQ(s.caller.ConnectSpeed, c.speed);
    EXPECT_EQ(s.caller.LocalMode, std::string(c.speed) == "LOCAL");
    ASSERT_TRUE(WriteDropFile(s));
    std::vector<std::string> back = LinesOf(Get("DORINFO1.DEF"));
    EXPECT_EQ(back[4 - 1], c.portBack);
    EXPECT_EQ(back[5 - 1], c.speedLine);
  }
}

// Only a 0 turns colour off. An empty line leaves it on, the reverse of DOOR.SYS.
TEST_F(DorinfoTest, GraphicsZeroTurnsColourOff) {
  for (auto [line, color] : {std::pair{"0", false}, {"1", true}, {"2", true}, {"", true}}) {
    std::vector<std::string> lines = Sample();
    lines[10 - 1] = line;
    ReadLines(lines);
    EXPECT_EQ(s.caller.ColorEnabled, color) << line;
  }
}

class GtuserTest : public DropFileTest {
 protected:
  // Start-up has read the four door lines; lines 5 and 6 are the port and the node.
  void Configure(std::vector<std::string> extra) {
    s.door.Config.open = true;
    s.door.Config.lines = {"C:\\GT\\GTUSER.BBS", "Prairie Lights", "Sam", "Sysop"};
    s.door.Config.lines.insert(s.door.Config.lines.end(), extra.begin(), extra.end());
    // An index from 0: the four door lines are used up, so the reader finds the port at lines[4]
    // and the node at lines[5].
    s.door.Config.next = 4;
  }
  void ReadLine(const std::string& line) {
    s.caller = {};
    Read("GTUSER.BBS", line + "\r\n");
  }
};

TEST_F(GtuserTest, LineCutIntoFieldsAndTimeLeftComputed) {
  Configure({"2", "3", "25"});
  p.clock.SetWall({1995, 1, 15, 12, 0, 0, 0});
  ReadLine("A JOHN SMITH XXX 2400,9600 ANSI 01-15-95 60 45 11:50");
  const CallerRecord& c = s.caller;
  EXPECT_EQ(c.DropFileKind, DropFormat::GtuserBbs);
  EXPECT_EQ(c.SecurityLevel, 52);
  EXPECT_EQ(c.FirstName, "JOHN");
  EXPECT_EQ(c.LastName, "SMITH");
  EXPECT_EQ(c.UserName, "JOHN SMITH");
  // The part before the comma is the port speed and the part after it the connect speed. With no
  // comma, the one number is the connect speed and the port speed stays empty.
  EXPECT_EQ(c.PortSpeed, "2400");
  EXPECT_EQ(c.ConnectSpeed, "9600");
  EXPECT_FALSE(c.LocalMode);
  EXPECT_TRUE(c.ColorEnabled);
  EXPECT_EQ(c.LastCallDate, "01-15-95");
  EXPECT_EQ(c.LogonTime, "11:50");
  EXPECT_EQ(c.LogonMinute, 11 * 60 + 50);
  EXPECT_EQ(c.MinutesLeftAtStart, 35);  // the smaller limit less 10 minutes on line
  EXPECT_TRUE(c.LocalDisplay);
  EXPECT_EQ(c.ComPortName, "2");
  EXPECT_EQ(c.ComPort, 2);
  EXPECT_EQ(c.NodeNumber, 3);
  EXPECT_EQ(s.door.Config.next, 6u);  // the game's own line is next

  // Read only: nothing is written back.
  std::string before = Get("GTUSER.BBS");
  // True is returned although nothing is written, so a format without a write-back does not count
  // as a failure.
  EXPECT_TRUE(WriteDropFile(s));
  EXPECT_EQ(Get("GTUSER.BBS"), before);
  EXPECT_TRUE(DropFilesWritten(s).empty());
}

// A missing line, a 0, a negative number and text that is not a number all give 1.
TEST_F(GtuserTest, PortAndNodeDefaultToOne) {
  for (auto extra : {std::vector<std::string>{}, {"0"}, {"0", "-2"}, {"COM2"}}) {
    Configure(extra);
    ReadLine("A JOHN SMITH XXX 2400 ANSI 01-15-95 60 45 11:50");
    EXPECT_EQ(s.caller.ComPort, 1);
    EXPECT_EQ(s.caller.NodeNumber, 1);
  }
}

// The level is 63 less the character's place, counted from 1, in the row 0-9, A-Z, a-z. A is
// eleventh, so 63 - 11 = 52; z is last, at 62, and gives 1. A character outside the row has place
// 0 and gives 63.
TEST_F(GtuserTest, SecurityFromTheFirstCharacter) {
  Configure({});
  struct {
    const char* first;
    int32_t security;
  } cases[] = {{"0", 62}, {"9", 53}, {"A", 52}, {"Z", 27}, {"a", 26}, {"z", 1}, {"#", 63}};
  for (auto c : cases) {
    ReadLine(std::string(c.first) + " JOHN SMITH XXX 2400 ANSI 01-15-95 60 45 11:50");
    EXPECT_EQ(s.caller.SecurityLevel, c.security) << c.first;
  }
}

TEST_F(GtuserTest, SpeedNameAndDateFields) {
  Configure({});
  ReadLine("A JOHN ; XXX 2400 MONO  1-15-95 60 45 11:50");
  // A semicolon stands for no last name and is read as one blank. With the blank that joins the
  // names, UserName ends in two.
  EXPECT_EQ(s.caller.LastName, " ");
  EXPECT_EQ(s.caller.UserName, "JOHN  ");
  EXPECT_EQ(s.caller.ConnectSpeed, "2400");
  EXPECT_EQ(s.caller.PortSpeed, "");
  EXPECT_FALSE(s.caller.ColorEnabled);
  EXPECT_EQ(s.caller.LastCallDate, "1-15-95");  // the blank after the sixth is skipped
  // This test sets no clock, so 35 relies on the fixture's starting time being ten minutes after
  // the 11:50 logon: 45 - 10 = 35.
  EXPECT_EQ(s.caller.MinutesLeftAtStart, 35);

  ReadLine("A JOHN SMITH XXX 38400,LOCAL ANSI 01-15-95 60 45 11:50");
  EXPECT_EQ(s.caller.ConnectSpeed, "LOCAL");
  EXPECT_TRUE(s.caller.LocalMode);
}

// From 23:50 to 00:05 is 5 - 1430 = -1425 minutes; adding the 1440 of a day gives 15. Here the
// first limit, 60, is the smaller one, so 45 minutes remain.
TEST_F(GtuserTest, CallAcrossMidnight) {
  Configure({});
  p.clock.SetWall({1995, 1, 16, 0, 5, 0, 1});
  ReadLine("A JOHN SMITH XXX 2400 ANSI 01-15-95 60 90 23:50");
  EXPECT_EQ(s.caller.MinutesLeftAtStart, 60 - 15);
}

TEST_F(GtuserTest, EmptyOrShortLines) {
  Configure({});
  // A line of blanks has no first character to take the security from, hence error 5. One
  // character is enough to avoid it, as the cases below show.
  RunTimeError e = ErrorOf([&] { ReadLine("   "); });
  EXPECT_EQ(e.code, 5);
  EXPECT_EQ(e.location, 45);
  // Too few blanks cut the fields at odd places but never fail.
  for (const char* line : {"A", "A JOHN", "A JOHN SMITH XXX 2400 ANSI"}) {
    ReadLine(line);
    EXPECT_EQ(s.caller.SecurityLevel, 52) << line;
  }
}

}  // namespace
}  // namespace grhunt
