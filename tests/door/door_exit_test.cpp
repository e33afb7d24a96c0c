// DoorExit with its farewell and write-back, ErrorTrap with the error log.
#include <filesystem>

#include "door/door_state.h"
#include "door_fixture.h"
#include "session/caller_record.h"
#include "session/run_settings.h"

namespace grhunt::door_test {
namespace {

using ExitTest = DoorTest;

// Only the date and time are padded to two digits; the code and the line number keep their own
// width. So 60 characters hold for a two-digit code with a two-digit line, and 61 with 9919 gives
// 62.
TEST(ErrorLogLineTest, SixtyCharactersWithTheirBlanks) {
  std::string line = ErrorLogLine(53, 30, LocalTime{1995, 1, 15, 12, 34, 56, 0});
  EXPECT_EQ(line, "Gatepost: ERROR #  53  in Line 30  ON 01-15-1995 AT 12:34:56");
  EXPECT_EQ(line.size(), 60u);
  EXPECT_EQ(ErrorLogLine(61, 9919, LocalTime{2024, 12, 3, 1, 2, 3, 0}),
            "Gatepost: ERROR #  61  in Line 9919  ON 12-03-2024 AT 01:02:03");
  EXPECT_EQ(ErrorLogLine(5, 0, LocalTime{1995, 1, 15, 0, 0, 0, 0}),
            "Gatepost: ERROR #  5  in Line 0  ON 01-15-1995 AT 00:00:00");
}

// Codes without a text of their own share "Undefined error", whether they lie inside the range (8)
// or at its edges (0 and 77).
TEST(ErrorMessageTest, Table) {
  struct {
    int16_t code;
    const char* message;
  } table[] = {{1, "NEXT without FOR"},       {5, "Illegal Function Call"}, {8, "Undefined error"},
               {9, "Subscript out of range"}, {53, "File not found"},       {61, "Disk Full"},
               {62, "Input Past End"},        {76, "Path not found"},       {0, "Undefined error"},
               {77, "Undefined error"}};
  for (auto& t : table) EXPECT_EQ(ErrorMessage(t.code), t.message) << t.code;
}

TEST_F(ExitTest, ErrorTrapLogsAndFailsWithoutWriteBack) {
  // A drop file that could be written is set up on purpose: with the fixture's GtuserBbs nothing
  // would be written either way, and its absence below would prove nothing.
  s.caller.DropFileKind = DropFormat::DoorSys;
  s.caller.DropFilePath = "DOOR.SYS";
  EXPECT_EQ(Ends([&] { ErrorTrap(s, 30, 53); }), 1);
  EXPECT_EQ(Ends([&] { ErrorTrap(s, 0, 8); }), 1);
  // The clock starts at 12:00:00 and each trap waits two seconds before it logs, which gives :02
  // and then :04. The second line is appended to the first.
  EXPECT_EQ(ReadFile("GTPOST.ERR"),
            "Gatepost: ERROR #  53  in Line 30  ON 01-15-1995 AT 12:00:02\r\n"
            "Gatepost: ERROR #  8  in Line 0  ON 01-15-1995 AT 12:00:04\r\n");
  EXPECT_NE(p.ScreenRow(20).find("Undefined error  Aborting......."), std::string::npos);
  EXPECT_EQ(p.console.Model().At(20, 20).attr, 0x8C);  // blinking light red
  EXPECT_FALSE(std::filesystem::exists("DOOR.SYS"));
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(line.CloseCount(), 2);
}

// The trap's pause normally lasts two seconds. A local key at 500 ms cuts it short.
TEST_F(ExitTest, ErrorTrapWaitEndsOnAKey) {
  p.keys().Press('x', 500);
  Ends([&] { ErrorTrap(s, 0, 5); });
  EXPECT_EQ(Now(), 500);
}

// The log is looked up without regard to case, so on a case-sensitive file system the new line
// joins gtpost.err and no second file appears.
TEST_F(ExitTest, ErrorTrapKeepsAnExistingLogName) {
  WriteFile("gtpost.err", "old\r\n");
  Ends([&] { ErrorTrap(s, 0, 5); });
  EXPECT_EQ(ReadFile("gtpost.err").substr(0, 5), "old\r\n");
  EXPECT_FALSE(std::filesystem::exists("GTPOST.ERR"));
}

TEST_F(ExitTest, WithErrorTrapTurnsAFailureIntoTheTrap) {
  EXPECT_EQ(Ends([&] { WithErrorTrap(s, [] { throw RunTimeError{61, 9919}; }); }), 1);
  EXPECT_NE(ReadFile("GTPOST.ERR").find("ERROR #  61  in Line 9919 "), std::string::npos);
}

TEST_F(ExitTest, FarewellCentredByDisplayForAnsi) {
  EXPECT_EQ(Ends([&] { DoorExit(s, true); }), 0);
  // 28 plain characters start in column 26; the BBS line has 35.
  EXPECT_TRUE(SentHas("\x1b[2;26f\x1b[1;33;40mThank you for using \x1b[0m\x1b[1;31;40mGearhunt"))
      << Sent();
  // The column is half of what is left of 80: (80 - 35) / 2 rounds down to 22. The colour
  // sequences do not count towards the 35.
  EXPECT_TRUE(SentHas("\x1b[4;22f\x1b[1;36;40mPlease wait while \x1b[0m\x1b[1;35;40mTest BBS"));
  EXPECT_EQ(line.CloseCount(), 1);
}

struct CentringCase {
  const char* title;
  size_t blanks;
};

class NonAnsiFarewellTest : public DoorTest, public ::testing::WithParamInterface<CentringCase> {};

TEST_P(NonAnsiFarewellTest, CentredByLeadingBlanks) {
  s.caller.AnsiEnabled = false;
  s.settings.DoorTitle = GetParam().title;
  Ends([&] { DoorExit(s, true); });
  // The leading line break pins the number of blanks; without it a longer run of blanks would
  // match as well.
  std::string expected =
      "\r\n" + std::string(GetParam().blanks, ' ') + "Thank you for using " + GetParam().title;
  EXPECT_TRUE(SentHas(expected)) << Sent();
  // The BBS line: 35 characters, 22 blanks.
  EXPECT_TRUE(SentHas("\r\n" + std::string(22, ' ') + "Please wait while Test BBS reloads. \r\n"));
}

// "Thank you for using " has 20 characters. With Gearhunt that is 28 and (80 - 28) / 2 = 26
// blanks; with an empty title (80 - 20) / 2 = 30. The 70-character title makes 90, and the cap at
// 78 keeps the blanks from going negative.
INSTANTIATE_TEST_SUITE_P(Titles, NonAnsiFarewellTest,
                         ::testing::Values(CentringCase{"Gearhunt", 26}, CentringCase{"", 30},
                                           // 90 characters count as 78.
                                           CentringCase{"0123456789012345678901234567890123456789"
                                                        "012345678901234567890123456789",
                                                        1}));

TEST_F(ExitTest, NoFarewellForN) {
  Ends([&] { DoorExit(s, false); });
  EXPECT_FALSE(SentHas("Thank you"));
  EXPECT_EQ(line.CloseCount(), 1);
}

TEST_F(ExitTest, LocalCommandLineWritesNothingBack) {
  // The word LOCAL in the command line is what this test sets, not LocalMode. It outranks both the
  // drop file and the farewell asked for by the true argument.
  s.door.CommandLine = "DOOR.CFG LOCAL";
  s.caller.DropFileKind = DropFormat::DoorSys;
  s.caller.DropFilePath = "DOOR.SYS";
  s.door.Config.open = true;
  EXPECT_EQ(Ends([&] { DoorExit(s, true); }), 0);
  EXPECT_FALSE(std::filesystem::exists("DOOR.SYS"));
  EXPECT_FALSE(SentHas("Thank you"));
  EXPECT_FALSE(s.door.Config.open);
  bool shown = false;
  for (int row = 1; row <= 23; ++row)
    shown = shown || p.ScreenRow(row).substr(0, 20) == "Returning you to DOS";
  EXPECT_TRUE(shown);
}

TEST_F(ExitTest, WritesTheDropFileBack) {
  s.caller.DropFileKind = DropFormat::DoorSys;
  s.caller.DropFilePath = "DOOR.SYS";
  s.caller.UserName = "JANE CALLER";
  Ends([&] { DoorExit(s, false); });
  EXPECT_NE(ReadFile("DOOR.SYS").find("JANE CALLER\r\n"), std::string::npos);
}

// Without a writer for the format the exit shows its alert for four seconds and still ends with
// code 0; it is not treated as a run-time error.
TEST_F(ExitTest, NoWriterShowsTheAlert) {
  s.caller.DropFileKind = DropFormat::None;
  int64_t start = Now();
  EXPECT_EQ(Ends([&] { DoorExit(s, false); }), 0);
  EXPECT_NE(p.ScreenRow(20).find("Error writing System File!!"), std::string::npos);
  EXPECT_EQ(Now() - start, Sec(4));
}

TEST_F(ExitTest, FailedWriteBackGoesToErrorTrap) {
  s.caller.DropFileKind = DropFormat::DoorSys;
  // The directory does not exist, so the file cannot be created. Unlike a format without a writer,
  // this ends with code 1 and a log entry.
  s.caller.DropFilePath = "NO_SUCH_DIR/DOOR.SYS";
  EXPECT_EQ(Ends([&] { DoorExit(s, false); }), 1);
  EXPECT_NE(ReadFile("GTPOST.ERR").find(" in Line 9919  ON "), std::string::npos)
      << ReadFile("GTPOST.ERR");
}

// The carrier is gone before the first farewell byte, so the loss is met while the exit is already
// under way. The drop file must still be written and the port closed once, not once for each way
// out.
TEST_F(ExitTest, CarrierLostDuringTheFarewellStillWritesBack) {
  s.caller.DropFileKind = DropFormat::DoorSys;
  s.caller.DropFilePath = "DOOR.SYS";
  line.HangUpAt(0);
  EXPECT_EQ(Ends([&] { DoorExit(s, true); }), 0);
  EXPECT_TRUE(std::filesystem::exists("DOOR.SYS"));
  EXPECT_EQ(line.CloseCount(), 1);
}

// InCarrierLost guards against re-entry: a second call ends the run at once and leaves the port
// alone.
TEST_F(ExitTest, CarrierLostIsNotEnteredTwice) {
  s.door.InCarrierLost = true;
  EXPECT_EQ(Ends([&] { CarrierLost(s); }), 0);
  EXPECT_EQ(line.CloseCount(), 0);
}

}  // namespace
}  // namespace grhunt::door_test
