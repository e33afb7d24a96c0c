// ShowFile, PressEnter, the ANSI probe and the key flush.
#include "door/door_state.h"
#include "door_fixture.h"
#include "session/caller_record.h"
#include "session/run_settings.h"

namespace grhunt::door_test {
namespace {

using ShowFileTest = DoorTest;

class BlockTest : public DoorTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(BlockTest, SentUnchangedInBlocksOf256) {
  std::string picture;
  // The pattern repeats every 26 characters, which does not divide 256, so a repeated or swapped
  // block would show up in the comparison.
  for (size_t i = 0; i < GetParam(); ++i) picture += static_cast<char>('A' + i % 26);
  WriteFile("PICTURE.ANS", picture);
  std::string name = "PICTURE.ANS";
  ShowFile(s, name, AfterFile::Return, true);
  // 600 bytes give blocks of 256, 256 and 88, and 257 give 256 and 1. An empty file sends nothing
  // at all, not an empty block.
  std::vector<size_t> expected;
  for (size_t left = GetParam(); left > 0; left -= std::min<size_t>(left, 256))
    expected.push_back(std::min<size_t>(left, 256));
  EXPECT_EQ(line.sends, expected);
  EXPECT_EQ(Sent(), picture);
  // The scrolling window has to end at row 23 after a file, so that text shown later does not
  // scroll the rows below it.
  EXPECT_EQ(p.console.Model().WindowBottom(), 23);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BlockTest, ::testing::Values(0, 1, 256, 257, 600));

// The name is matched without its outer blanks and without regard to case, so "  TITLE.DAT " finds
// title.dat.
TEST_F(ShowFileTest, PictureReachesTheLocalScreenThroughTheInterpreter) {
  WriteFile("title.dat", "\x1b[2;5f\x1b[1;33;40mGEARHUNT");
  std::string name = "  TITLE.DAT ";
  ShowFile(s, name, AfterFile::Return, true);
  EXPECT_EQ(name, "TITLE.DAT");  // trimmed in the caller's variable
  EXPECT_EQ(p.ScreenRow(2).substr(4, 8), "GEARHUNT");
}

TEST_F(ShowFileTest, MissingFileSaysSoAndSkipsTheWait) {
  std::string name = "NOPE.DAT";
  int64_t start = Now();
  ShowFile(s, name, AfterFile::WaitForStopKey, true);
  EXPECT_TRUE(SentHas("File not found!\x1b[0m\a"));
  // The two seconds belong to the message. Waiting for a stop key as well would have run on into
  // the inactivity limit.
  EXPECT_EQ(Now() - start, Sec(2));
}

// With the last argument false the keys are checked before the first block, so a key that is
// already waiting stops the display with nothing sent.
TEST_F(ShowFileTest, CallerStopsAnInterruptibleDisplay) {
  WriteFile("BIG.ANS", std::string(2000, '#'));
  line.Type("q");
  std::string name = "BIG.ANS";
  ShowFile(s, name, AfterFile::Return, false);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(ShowFileTest, SysopKeyStopsAnInterruptibleDisplay) {
  WriteFile("BIG.ANS", std::string(2000, '#'));
  p.keys().Press('a');
  std::string name = "BIG.ANS";
  ShowFile(s, name, AfterFile::Return, false);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(ShowFileTest, BlankArrivingJustAfterTheCheckStillEndsTheWaitForAStopKey) {
  WriteFile("TITLE.ANS", "picture");
  line.Type(" ");
  // The first check misses the blank. The wait must look again soon and not sleep through to its
  // next long stop.
  line.hideReady = 1;
  std::string name = "TITLE.ANS";
  int64_t start = Now();
  ShowFile(s, name, AfterFile::WaitForStopKey, true);
  EXPECT_LT(Now() - start, Sec(2));
}

// With the last argument true the "Q" is not looked at during the send. It stays in the buffer and
// then ends the wait with no time lost, so nothing may flush the keys in between.
TEST_F(ShowFileTest, NoAbortSendsAllAndTheWaitingQEndsTheWaitForAStopKey) {
  WriteFile("BIG.ANS", std::string(2000, '#'));
  line.Type("Q");
  std::string name = "BIG.ANS";
  int64_t start = Now();
  ShowFile(s, name, AfterFile::WaitForStopKey, true);
  EXPECT_EQ(Sent(), std::string(2000, '#'));
  EXPECT_EQ(Now(), start);
}

TEST_F(ShowFileTest, WaitForStopKeyIgnoresEnterAndEndsOnBlankOrLocalKey) {
  WriteFile("T.ANS", "pic");
  std::string name = "T.ANS";
  line.Type("\r", Sec(1));
  line.Type("x", Sec(2));
  ShowFile(s, name, AfterFile::WaitForStopKey, true);
  // Enter at 1 s did not end the wait; the "x" at 2 s did.
  EXPECT_EQ(Now(), Sec(2));

  line.Type("\ra ", Sec(5));
  ShowFile(s, name, AfterFile::WaitForStopKey, true);
  EXPECT_EQ(Now(), Sec(5));

  p.keys().Press(keys::kF10, Sec(7));  // any local key, and no chat
  ShowFile(s, name, AfterFile::WaitForStopKey, true);
  EXPECT_EQ(Now(), Sec(7));
  EXPECT_FALSE(s.door.ChatActive);
}

// The wait has to watch the carrier as well as the keys, or the run would go on until the
// inactivity limit.
TEST_F(ShowFileTest, WaitForStopKeyEndsWhenTheCallerHangsUp) {
  WriteFile("T.ANS", "pic");
  std::string name = "T.ANS";
  line.HangUpAt(Sec(30));
  EXPECT_EQ(Ends([&] { ShowFile(s, name, AfterFile::WaitForStopKey, true); }), 0);
  EXPECT_EQ(Now(), Sec(30));
}

TEST_F(ShowFileTest, WaitForStopKeyTimesOutLikeInputLine) {
  WriteFile("T.ANS", "pic");
  std::string name = "T.ANS";
  EXPECT_EQ(Ends([&] { ShowFile(s, name, AfterFile::WaitForStopKey, true); }), 0);
  EXPECT_TRUE(SentHas("Keyboard timeout after 3.0 minutes . . ."));
  // As in InputLine, this bounds how often the wait wakes up during the three minutes.
  EXPECT_LT(p.clock.WaitCount(), 25) << p.clock.WaitCount();
}

TEST_F(ShowFileTest, PressEnterAfterTheFileWaitsForEnter) {
  WriteFile("T.ANS", "pic");
  std::string name = "T.ANS";
  line.Type("q x\r", Sec(3));
  ShowFile(s, name, AfterFile::PressEnter, true);
  // The text is checked only up to the bracket because a colour change follows right after it.
  EXPECT_TRUE(SentHas("Press ("));
  EXPECT_EQ(Now(), Sec(3));
}

TEST_F(ShowFileTest, CarrierLostStopsALongSend) {
  WriteFile("BIG.ANS", std::string(2000, '#'));
  line.HangUpAt(0);
  std::string name = "BIG.ANS";
  EXPECT_EQ(Ends([&] { ShowFile(s, name, AfterFile::Return, true); }), 0);
  // The first block found the carrier gone; no second block followed it.
  EXPECT_EQ(std::count(line.sends.begin(), line.sends.end(), 256u), 1);
}

using PressEnterTest = DoorTest;

TEST_F(PressEnterTest, AnsiPromptOnRow23AndCursorBack) {
  // The prompt moves the cursor to row 23, so the old place has to be saved and restored for the
  // text that follows. A line break after Enter would spoil that, hence the check at the end.
  s.output.CursorRow = 10;
  s.output.CursorCol = 7;
  line.Type("abc\r", Sec(1));
  PressEnter(s);
  EXPECT_TRUE(SentHas("\x1b[23;26f\x1b[1;31;40m Press (\x1b[0m\x1b[1;37;40m\x1b[5;37;40mENTER"))
      << Sent();
  EXPECT_FALSE(SentHas("abc"));  // typing is not shown
  EXPECT_EQ(s.output.CursorRow, 10);
  EXPECT_EQ(s.output.CursorCol, 7);
  EXPECT_EQ(p.ScreenRow(23), std::string(80, ' '));  // the prompt is cleared again
  EXPECT_FALSE(SentHas("\r\n"));
}

TEST_F(PressEnterTest, PlainPromptOnTheNextLine) {
  s.caller.AnsiEnabled = false;
  s.output.CursorRow = 10;
  line.Type("\r", Sec(1));
  PressEnter(s);
  // Comparing all that was sent also shows that a caller without ANSI gets no cursor or colour
  // sequence, and that Enter adds no line break.
  EXPECT_EQ(Sent(), "\r\n" + std::string(27, ' ') + " Press (ENTER) to Continue ");
}

// The sysop's Page Up changes the caller's time while the prompt goes on waiting for Enter, even
// with ArrowKeyWords on.
TEST_F(PressEnterTest, HandlesTheSysopsKeys) {
  p.keys().Press(keys::kPgUp, Sec(1));
  s.settings.ArrowKeyWords = true;
  line.Type("\r", Sec(2));
  PressEnter(s);
  EXPECT_EQ(s.caller.TimeAdjust, -5);
}

using ProbeTest = DoorTest;

TEST_F(ProbeTest, CursorReportMeansAnsiAndIsFlushed) {
  s.caller.AnsiEnabled = false;
  line.AnswerAnsiProbe(true);
  DetectAnsi(s);
  EXPECT_TRUE(s.caller.AnsiEnabled);
  EXPECT_EQ(Sent(), "\x1b[6n");
  EXPECT_LT(Now(), Sec(0.1));  // no 2-second sleep once the report is complete
  // Left in the buffer, the report's bytes would be taken for typing by the next read.
  EXPECT_FALSE(line.PortReceiveReady());
}

// The question is asked twice with two seconds for each answer. Silence proves nothing, so a flag
// that was already on stays on.
TEST_F(ProbeTest, SilentTerminalCostsFourSecondsAndKeepsTheFlag) {
  for (bool ansi : {false, true}) {
    s.caller.AnsiEnabled = ansi;
    line.TakeSent();
    int64_t start = Now();
    DetectAnsi(s);
    EXPECT_EQ(s.caller.AnsiEnabled, ansi);
    EXPECT_EQ(Sent(), "\x1b[6n\x1b[6n");
    EXPECT_EQ(Now() - start, Sec(4));
  }
}

// The report lacks its closing letter, so the probe waits for it until the two-second limit, then
// accepts what it has and does not ask again.
TEST_F(ProbeTest, ReportCutShortStillCountsAtTheLimit) {
  s.caller.AnsiEnabled = false;
  line.Type("\x1b[24;8", Sec(0.5));
  DetectAnsi(s);
  EXPECT_TRUE(s.caller.AnsiEnabled);
  EXPECT_EQ(Now(), Sec(2));
}

// These bytes resemble the start of a report. Flushing them before the question keeps them from
// counting as an answer.
TEST_F(ProbeTest, TypedAheadBytesAreFlushedFirst) {
  s.caller.AnsiEnabled = false;
  line.Type("[junk");
  DetectAnsi(s);
  EXPECT_FALSE(s.caller.AnsiEnabled);
}

// Nobody is at the far end to answer, so the flag is simply set and no question goes out.
TEST_F(ProbeTest, LocalModeIsAnsiWithoutAsking) {
  s.caller.LocalMode = true;
  s.caller.AnsiEnabled = false;
  DetectAnsi(s);
  EXPECT_TRUE(s.caller.AnsiEnabled);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(ProbeTest, FlushKeysWhich) {
  for (KeysFrom which : {KeysFrom::Both, KeysFrom::Caller, KeysFrom::Local}) {
    line.Type("r");
    p.keys().Press('l');
    FlushKeys(s, which);
    // A key stays waiting on one side only when the flush was limited to the other; with Both,
    // neither side has any left.
    EXPECT_EQ(line.PortReceiveReady(), which == KeysFrom::Local) << static_cast<int>(which);
    EXPECT_EQ(p.console.KeyReady(), which == KeysFrom::Caller) << static_cast<int>(which);
    // Both sides are emptied so that the key spared in this round does not reach the next.
    line.PortFlushInput();
    p.console.FlushKeys();
  }
}

}  // namespace
}  // namespace grhunt::door_test
