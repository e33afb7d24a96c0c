// The sysop's hot keys, the local display switch, chat, shell and the screen replay.
#include "door/door_state.h"
#include "door_fixture.h"
#include "session/caller_record.h"
#include "session/run_settings.h"

namespace grhunt::door_test {
namespace {

using SysopKeyTest = DoorTest;

// Presses the sysop's keys and checks their effect on the session, the local screen and the bytes
// sent to the caller. Simple keys go straight to SysopKey. The chat tests instead schedule keys
// and caller input at moments of the simulated clock, then call ReadKey or ReadLine, which handle
// the hot keys while they wait. Everything meets in the session s, so the input has to be
// scheduled before the call that consumes it.
struct HotKeyCase {
  const char* name;
  uint16_t code;
  bool words;
  const char* ends;  // the word the call ends with, nullptr when it goes on
  int16_t timeAdjust;
  int32_t level;
};

class HotKeyTableTest : public DoorTest, public ::testing::WithParamInterface<HotKeyCase> {};

// A true result means the key finished the caller's input, with a word as its text. The level in a
// row is a change from the starting 100, while timeAdjust is the final value.
TEST_P(HotKeyTableTest, TimeLevelAndArrows) {
  const HotKeyCase& c = GetParam();
  s.settings.ArrowKeyWords = c.words;
  s.caller.SecurityLevel = 100;
  bool ended = SysopKey(s, c.code);
  EXPECT_EQ(ended, c.ends != nullptr);
  if (c.ends) {
    EXPECT_EQ(Text(), c.ends);
  }
  EXPECT_EQ(s.caller.TimeAdjust, c.timeAdjust);
  EXPECT_EQ(s.caller.SecurityLevel, 100 + c.level);
  EXPECT_TRUE(Sent().empty());  // nothing of this reaches the caller
}

// ArrowKeyWords moves the adjustments. When it is on, the arrows enter words, PgUp and PgDn change
// the time, and Ins and Del change the level. When it is off, the arrows make the changes and
// those four keys do nothing. A negative time adjustment gives the caller minutes, so Up yields
// -5.
INSTANTIATE_TEST_SUITE_P(
    Table, HotKeyTableTest,
    ::testing::Values(HotKeyCase{"UpWords", keys::kUp, true, "UP", 0, 0},
                      HotKeyCase{"DownWords", keys::kDown, true, "DOWN", 0, 0},
                      HotKeyCase{"LeftWords", keys::kLeft, true, "LEFT", 0, 0},
                      HotKeyCase{"RightWords", keys::kRight, true, "RIGHT", 0, 0},
                      HotKeyCase{"PgUpWords", keys::kPgUp, true, nullptr, -5, 0},
                      HotKeyCase{"PgDnWords", keys::kPgDn, true, nullptr, 5, 0},
                      HotKeyCase{"InsWords", keys::kIns, true, nullptr, 0, 1},
                      HotKeyCase{"DelWords", keys::kDel, true, nullptr, 0, -1},
                      HotKeyCase{"Up", keys::kUp, false, nullptr, -5, 0},
                      HotKeyCase{"Down", keys::kDown, false, nullptr, 5, 0},
                      HotKeyCase{"Left", keys::kLeft, false, nullptr, 0, -1},
                      HotKeyCase{"Right", keys::kRight, false, nullptr, 0, 1},
                      HotKeyCase{"PgUp", keys::kPgUp, false, nullptr, 0, 0},
                      HotKeyCase{"PgDn", keys::kPgDn, false, nullptr, 0, 0},
                      HotKeyCase{"Ins", keys::kIns, false, nullptr, 0, 0},
                      HotKeyCase{"Del", keys::kDel, false, nullptr, 0, 0},
                      HotKeyCase{"EscOutsideChat", 27, true, nullptr, 0, 0},
                      HotKeyCase{"OrdinaryKey", 'a', true, nullptr, 0, 0},
                      HotKeyCase{"F1", keys::kF1, true, nullptr, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The adjustment is subtracted: 60 - (-5) = 65. The key must update the minutes at once, without
// waiting for another prompt.
TEST_F(SysopKeyTest, TimeKeyRecomputesMinutesLeft) {
  SysopKey(s, keys::kUp);
  EXPECT_EQ(s.caller.MinutesLeft, 65);
}

TEST_F(SysopKeyTest, SwitchesToggleAndShowTheHelp) {
  // Each row pairs a key with a pointer to the flag it switches, so one loop can check all three.
  // Columns count from 1.
  struct {
    uint16_t code;
    bool CallerRecord::*flag;
    int helpCol;  // where the bar shows the switch
  } table[] = {{keys::kF3, &CallerRecord::PrinterOn, 12},
               {keys::kF4, &CallerRecord::PageBell, 24},
               {keys::kF7, &CallerRecord::CallerAlarm, 47}};
  for (auto& t : table) {
    SCOPED_TRACE(t.helpCol);
    s.display.HelpShown = true;  // the help is shown again, not switched off
    SysopKey(s, t.code);
    EXPECT_TRUE(s.caller.*t.flag);
    EXPECT_TRUE(s.display.HelpShown);
    // Screen columns start at 1 and string positions at 0, so column 12 is read at index 11.
    EXPECT_EQ(p.ScreenRow(25)[t.helpCol - 1], 'Y');
    SysopKey(s, t.code);
    EXPECT_FALSE(s.caller.*t.flag);
    EXPECT_EQ(p.ScreenRow(25)[t.helpCol - 1], 'N');
  }
}

// The second press must also bring the ordinary status bar back to row 25, not merely clear the
// flag.
TEST_F(SysopKeyTest, HomeFlipsTheHelp) {
  SysopKey(s, keys::kHome);
  EXPECT_TRUE(s.display.HelpShown);
  SysopKey(s, keys::kHome);
  EXPECT_FALSE(s.display.HelpShown);
  EXPECT_NE(p.ScreenRow(25).find("HOME=Help"), std::string::npos);
}

// The flag before and after one key press, for one kind of drop file, given as a number and cast
// to DropFormat in the test.
struct NextFlagCase {
  int16_t kind;
  const char* before;
  uint16_t code;
  const char* after;
};

class NextFlagTest : public DoorTest, public ::testing::WithParamInterface<NextFlagCase> {};

TEST_P(NextFlagTest, AltXAndAltN) {
  s.caller.DropFileKind = static_cast<DropFormat>(GetParam().kind);
  s.caller.SysopNextFlag = GetParam().before;
  SysopKey(s, GetParam().code);
  EXPECT_EQ(s.caller.SysopNextFlag, GetParam().after);
  EXPECT_NE(p.ScreenRow(25).find("HOME=Help"), std::string::npos);  // redrawn in every case
}

// For kind 1, Alt-X switches between blank and X, and Alt-N turns N back to blank. For kind 2, the
// two keys exchange N and X. Kind 3 keeps its blank whichever key is pressed.
INSTANTIATE_TEST_SUITE_P(Table, NextFlagTest,
                         ::testing::Values(NextFlagCase{1, " ", keys::kAltX, "X"},
                                           NextFlagCase{1, "X", keys::kAltX, " "},
                                           NextFlagCase{2, "N", keys::kAltX, "X"},
                                           NextFlagCase{2, "X", keys::kAltN, "N"},
                                           NextFlagCase{1, "N", keys::kAltN, " "},
                                           NextFlagCase{3, " ", keys::kAltX, " "},
                                           NextFlagCase{3, " ", keys::kAltN, " "}));

// F8 ends the run in the ordinary way: the caller gets the farewell and the exit code is 0.
TEST_F(SysopKeyTest, F8SendsTheCallerBack) {
  EXPECT_EQ(Ends([&] { SysopKey(s, keys::kF8); }), 0);
  EXPECT_TRUE(SentHas("Thank you for using"));
}

// Switching off blanks the local screen and hides the cursor, but output to the caller goes on.
// Switching on again restores the cursor, the window and the status bar.
TEST_F(SysopKeyTest, F9SwitchesTheLocalDisplay) {
  Display(s, "on screen", {.fore = 7, .row = 5, .col = 1});
  SysopKey(s, keys::kF9);
  EXPECT_FALSE(s.caller.LocalDisplay);
  EXPECT_EQ(p.ScreenRow(5), std::string(80, ' '));
  EXPECT_FALSE(p.console.Model().CursorVisible());
  Display(s, "hidden", {.fore = 7, .row = 6, .col = 1});
  EXPECT_EQ(p.ScreenRow(6), std::string(80, ' '));
  EXPECT_TRUE(SentHas("hidden"));  // the caller still sees everything

  SysopKey(s, keys::kF9);
  EXPECT_TRUE(s.caller.LocalDisplay);
  EXPECT_TRUE(p.console.Model().CursorVisible());
  // The scrolling window has to end at row 23 again, or game text could run into the status rows
  // below it.
  EXPECT_EQ(p.console.Model().WindowBottom(), 23);
  EXPECT_NE(p.ScreenRow(25).find("HOME=Help"), std::string::npos);
  // Text shown while the display was off is not drawn afterwards, so row 6 stays blank.
  EXPECT_EQ(p.ScreenRow(6), std::string(80, ' '));
}

class MidnightChatTest : public DoorTest {
 protected:
  // Two minutes before midnight, so that a chat of a few minutes runs into the next day and the
  // minute of the day starts again at 0.
  MidnightChatTest() : DoorTest({1995, 1, 15, 23, 58, 0, 0}) {}
};

// The chat runs from minute 1438 to minute 3 of the next day. The plain difference is -1435; with
// a day's 1440 minutes added it is 5, which the caller gets back as an adjustment of -5.
TEST_F(MidnightChatTest, ChatGivesItsMinutesBack) {
  // Gives the screen some content before the chat, so that its return can be checked afterwards.
  Display(s, "the game", {.fore = 14, .row = 4, .col = 3});
  p.keys().Press(keys::kF10, Sec(1));
  line.Type("hi sysop\r", Sec(2));
  p.keys().PressText("hello\r", Sec(100));
  p.keys().Press(keys::kF10, Sec(150));  // ignored while chatting
  p.keys().PressText("x", Sec(200));
  p.keys().Press(27, Sec(300));  // 00:03
  line.Type("\r", Sec(301));     // the Enter prompt after the chat
  line.Type("k", Sec(302));
  ReadKey(0);

  EXPECT_EQ(Text(), "k");
  EXPECT_EQ(s.caller.TimeAdjust, -5);
  EXPECT_TRUE(SentHas("Sysop CHAT active at 23:58"));
  EXPECT_TRUE(SentHas("Sysop CHAT ended at 00:03"));
  // The first and last match being the same place proves that the opening message went out once,
  // so the second F10 started no new chat.
  EXPECT_EQ(Sent().find("Sysop CHAT active"), Sent().rfind("Sysop CHAT active"));
  EXPECT_NE(SentText().find("hi sysop"), std::string::npos);
  EXPECT_NE(SentText().find("hello"), std::string::npos);
  EXPECT_FALSE(s.door.ChatActive);
  // The caller's screen came back: the game's text at its place.
  EXPECT_EQ(p.ScreenRow(4).substr(2, 8), "the game");
  // The replay sends the first cell of a new colour alone and the rest of the run after it. This
  // is why the t at column 3 is separate from "he game" at column 4.
  EXPECT_TRUE(SentHas("\x1b[4;3f\x1b[1;33;40mt\x1b[0m\x1b[4;4f\x1b[1;33;40mhe game")) << Sent();
}

// Hanging up leaves the chat without Esc, so the clean-up must happen on that path too. From 23:58
// to 00:00 is 2 minutes, returned as -2, and the minutes left stay at 60.
TEST_F(MidnightChatTest, HangUpInTheChatStillGivesItsMinutesAndTheLocalDisplayBack) {
  s.caller.LocalDisplay = false;
  p.keys().Press(keys::kF10, Sec(1));
  line.Type("bye\r", Sec(2));
  line.HangUpAt(Sec(150));  // 00:00
  EXPECT_EQ(Ends([&] { ReadKey(0); }), 0);
  // The run ends at the very moment of the hang-up, with no further waiting.
  EXPECT_EQ(Now(), Sec(150));
  EXPECT_EQ(s.caller.TimeAdjust, -2);
  EXPECT_EQ(s.caller.MinutesLeft, 60);  // as the drop file gets it back
  EXPECT_FALSE(s.caller.LocalDisplay);
  EXPECT_FALSE(s.door.ChatActive);
}

// The half-typed "ab" must survive the chat. The Enter at 4 seconds answers the prompt after the
// chat; if it reached the line being read, the result would be "ab" without the c.
TEST_F(SysopKeyTest, ChatKeepsTheCallersLineAndLocalDisplay) {
  s.caller.LocalDisplay = false;
  line.Type("ab", Sec(1));
  p.keys().Press(keys::kF10, Sec(2));
  p.keys().Press(27, Sec(3));
  line.Type("\r", Sec(4));  // Enter prompt
  line.Type("c\r", Sec(5));
  ReadLine();
  EXPECT_EQ(Text(), "abc");
  EXPECT_FALSE(s.caller.LocalDisplay);
}

// With no terminal to run on, the shell takes no time: the one second that passes is the wait for
// Enter. The caller still gets both messages, and the text already typed is untouched.
TEST_F(SysopKeyTest, ShellWithoutTerminalReturnsAtOnce) {
  s.door.InputText = "typed";
  int64_t start = Now();
  p.keys().Press(keys::kF5, 0);
  line.Type("\r", Sec(1));  // the Enter prompt
  EXPECT_FALSE(SysopKey(s, p.console.ReadKey()));
  EXPECT_TRUE(SentHas("Sysop has exited to DOS ..."));
  EXPECT_TRUE(SentHas("I'm back. Thanks for waiting!"));
  EXPECT_EQ(Text(), "typed");
  EXPECT_EQ(Now() - start, Sec(1));
}

// The shell has an Enter prompt of its own, separate from the chat's. The order of the three texts
// proves that the caller's words after the shell still went to the chat, before it closed.
TEST_F(SysopKeyTest, ShellDuringChatReturnsToTheChat) {
  p.keys().Press(keys::kF10, Sec(1));
  p.keys().Press(keys::kF5, Sec(2));
  line.Type("\r", Sec(3));  // the shell's Enter prompt
  line.Type("still here\r", Sec(4));
  p.keys().Press(27, Sec(10));
  line.Type("\r", Sec(11));  // the chat's Enter prompt
  line.Type("z", Sec(12));
  ReadKey(0);
  EXPECT_EQ(Text(), "z");
  std::string text = SentText();
  EXPECT_LT(text.find("I'm back"), text.find("still here"));
  EXPECT_LT(text.find("still here"), text.find("Sysop CHAT ended"));
}

TEST_F(SysopKeyTest, ScreenReplayRunsOfColour) {
  // 25 rows of 80 cells. The high byte holds the colours and the low byte the character, so 0x0720
  // is a blank in colour 07.
  std::array<uint16_t, 2000> cells;
  cells.fill(0x0720);       // grey blanks
  cells[0] = 0x0E00 | 'A';  // yellow A, then grey blanks
  cells[1] = 0x0E00 | 'B';
  cells[2] = 0x9C00 | 'C';  // blinking light red on blue
  // Discards anything sent earlier, so that the checks see the replay alone.
  line.TakeSent();
  ScreenReplay(s, cells);
  std::string sent = Sent();
  // The first run is in cell 1's colours; a change shows the run so far, then the new cell alone.
  size_t ab = sent.find("\x1b[1;1f\x1b[1;33;40mAB\x1b[0m");
  size_t c = sent.find("\x1b[1;3f\x1b[1;31;44m\x1b[5;31;44mC\x1b[0m");
  ASSERT_NE(ab, std::string::npos) << sent;
  ASSERT_NE(c, std::string::npos) << sent;
  EXPECT_LT(ab, c);
  // The empty run in C's colours, the first grey blank alone, then the rest of row 1.
  EXPECT_TRUE(SentHas("\x1b[1;4f\x1b[1;31;44m\x1b[5;31;44m\x1b[0m\x1b[1;4f\x1b[0;37;40m \x1b[0m"));
  // Columns 1 to 3 hold the letters and column 4 went out alone, which leaves 80 - 4 = 76 blanks
  // for this run.
  EXPECT_TRUE(
      SentHas(std::string("\x1b[1;5f\x1b[0;37;40m") + std::string(76, ' ') + "\x1b[0m\r\n"));
  // Row 23 ends without a new line; the status rows are not sent.
  EXPECT_EQ(sent.substr(sent.size() - 4), "\x1b[0m");
  EXPECT_EQ(p.ScreenRow(1).substr(0, 3), "ABC");
  // The local screen keeps the whole colour byte, including the blink bit that the caller receives
  // as a separate escape sequence.
  EXPECT_EQ(p.console.Model().At(1, 3).attr, 0x9C);
}

}  // namespace
}  // namespace grhunt::door_test
