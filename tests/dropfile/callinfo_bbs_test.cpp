// CALLINFO.BBS: reading into the record and writing back.
#include <gtest/gtest.h>

#include "dropfile_fixture.h"
#include "session/caller_record.h"

namespace grhunt {
namespace {

class CallinfoTest : public DropFileTest {
 protected:
  std::vector<std::string> Sample() { return LinesOf(SampleFile("callinfo/CALLINFO.BBS")); }
  void ReadLines(const std::vector<std::string>& lines) {
    // The record is emptied first, so that a value left by the previous case cannot pass for one
    // just read.
    s.caller = {};
    Read("CALLINFO.BBS", Crlf(lines));
  }
  std::vector<std::string> WrittenBack() {
    // This has to be an EXPECT: an ASSERT returns without a value, which a method returning a
    // vector cannot do.
    EXPECT_TRUE(WriteDropFile(s));
    return LinesOf(Get("CALLINFO.BBS"));
  }
};

TEST_F(CallinfoTest, SampleReadsFieldByField) {
  Read("CALLINFO.BBS", SampleFile("callinfo/CALLINFO.BBS"));
  const CallerRecord& c = s.caller;
  EXPECT_EQ(c.DropFileKind, DropFormat::CallinfoBbs);
  EXPECT_EQ(c.UserName, "Jane Doe");
  EXPECT_EQ(c.FirstName, "Jane");
  EXPECT_EQ(c.ConnectSpeed, "19200");
  EXPECT_FALSE(c.LocalMode);
  EXPECT_EQ(c.City, "Springfield, IL");
  EXPECT_EQ(c.SecurityLevel, 30);
  EXPECT_EQ(c.MinutesLeftAtStart, 45);
  EXPECT_TRUE(c.ColorEnabled);
  EXPECT_EQ(c.Password, "ROSEBUD");
  EXPECT_EQ(c.UserRecordNumber, 17);
  EXPECT_EQ(c.MinutesUsed, 2);
  EXPECT_EQ(c.LogonTime, "14:05");
  EXPECT_EQ(c.LogonMinute, 14 * 60 + 5);
  EXPECT_EQ(s.dropItems.CallInfoLines.Line(12), "ABCDEFGHIJKLMNOYZ");
  EXPECT_EQ(c.FilesToday, 1);
  EXPECT_EQ(s.dropItems.CallInfoLines.Line(16), "10240");
  EXPECT_EQ(c.HomePhone, "217-555-0142");
  EXPECT_EQ(c.LastCallDate, "03-15-24");
  EXPECT_EQ(c.ExpertMode, "NOVICE");
  EXPECT_EQ(c.Protocol, "Ymodem");
  EXPECT_EQ(c.TimesOn, 42);
  EXPECT_EQ(c.PageLength, 24);
  EXPECT_EQ(c.Uploads, 3);
  EXPECT_EQ(c.Downloads, 12);
  EXPECT_EQ(c.ComPortName, "COM1");
  EXPECT_EQ(c.ComPort, 1);
  EXPECT_EQ(c.BirthDate, "07/04/70");
  EXPECT_EQ(c.PortSpeed, "19200");
  EXPECT_TRUE(c.ErrorCorrected);  // "MNP/ARQ Connection"
  EXPECT_EQ(c.NodeNumber, 2);
  EXPECT_TRUE(c.LocalDisplay);
}

TEST_F(CallinfoTest, SampleWrittenBackWithTheDoorsTimes) {
  std::string sample = SampleFile("callinfo/CALLINFO.BBS");
  Read("CALLINFO.BBS", sample);
  Leave(40, 7);
  std::vector<std::string> expected = LinesOf(sample);
  expected[5 - 1] = "40";
  expected[9 - 1] = "7";
  ASSERT_TRUE(WriteDropFile(s));
  // The whole file is compared, so each line apart from 5 and 9 must come back exactly as it was
  // read.
  EXPECT_EQ(Get("CALLINFO.BBS"), Crlf(expected));
}

// Codes 0 to 5 are translated on reading and turned back on writing: 3 becomes 9600 and is written
// as 3 again. Text outside those codes, such as 6 or 38400, is kept as the speed itself and
// written unchanged.
TEST_F(CallinfoTest, SpeedCodeBothWays) {
  struct {
    const char* code;
    const char* port;
    const char* speed;
    bool local;
    const char* writtenBack;
  } cases[] = {
      {"0", "COM1", "2400", false, "0"},
      {"1", "COM1", "300", false, "1"},
      {"2", "COM1", "1200", false, "2"},
      {"3", "COM1", "9600", false, "3"},
      {"4", "COM1", "19200", false, "4"},
      {"5", "COM1", "LOCAL", true, "5"},
      {"6", "COM1", "6", false, "6"},
      {"38400", "COM2", "38400", false, "38400"},
      // A port outside COM1 to COM15 makes the call local whatever line 2 said.
      {"3", "COM0", "LOCAL", true, "5"},
      {"6", "COM16", "LOCAL", true, "5"},
  };
  for (auto c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.port);
    std::vector<std::string> lines = Sample();
    lines[2 - 1] = c.code;
    lines[29 - 1] = c.port;
    ReadLines(lines);
    EXPECT_EQ(s.caller.ConnectSpeed, c.speed);
    EXPECT_EQ(s.caller.LocalMode, c.local);
    EXPECT_EQ(WrittenBack()[2 - 1], c.writtenBack);
  }
}

TEST_F(CallinfoTest, LocalLineAndConnectString) {
  std::vector<std::string> lines = Sample();
  lines[28 - 1] = "local";
  // The sample's text here names MNP/ARQ, which counts as error corrected; a plain connect string
  // does not.
  lines[33 - 1] = "CONNECT 2400";
  ReadLines(lines);
  EXPECT_TRUE(s.caller.LocalMode);
  EXPECT_FALSE(s.caller.ErrorCorrected);
  EXPECT_EQ(WrittenBack()[28 - 1], "local");

  // A fresh copy, so the local call set up above does not reach the colour case.
  lines = Sample();
  lines[6 - 1] = "MONO";
  ReadLines(lines);
  EXPECT_FALSE(s.caller.ColorEnabled);
  EXPECT_EQ(WrittenBack()[6 - 1], "MONO");
}

TEST_F(CallinfoTest, NodeIsAtLeastOne) {
  struct {
    const char* line35;
    // An empty line, zero and a negative number all give node 1; a positive number is kept.
    int16_t node;
  } cases[] = {{"", 1}, {"0", 1}, {"-4", 1}, {"3", 3}};
  for (auto c : cases) {
    std::vector<std::string> lines = Sample();
    lines[35 - 1] = c.line35;
    ReadLines(lines);
    EXPECT_EQ(s.caller.NodeNumber, c.node) << c.line35;
  }
  // A file that stops after line 30 keeps the optional items empty and writes 36 lines.
  std::vector<std::string> lines = Sample();
  lines.resize(30);
  ReadLines(lines);
  EXPECT_EQ(s.caller.NodeNumber, 1);
  EXPECT_EQ(s.caller.PortSpeed, "");
  Leave(45, 2);
  std::vector<std::string> back = WrittenBack();
  // An ASSERT, because the next checks index the last two lines and would run past the end of a
  // shorter file.
  ASSERT_EQ(back.size(), 36u);
  // The node is written from the record, so the missing line comes back as the 1 that reading
  // settled on, while the unused last line stays empty.
  EXPECT_EQ(back[35 - 1], "1");
  EXPECT_EQ(back[36 - 1], "");
}

}  // namespace
}  // namespace grhunt
