// InputLine and its limits: keys, echo, wrap, the wait limit, inactivity, time left, the
// status redraw, the idle port reset and the carrier.
#include "door/door_state.h"
#include "door_fixture.h"
#include "session/caller_record.h"
#include "session/run_settings.h"

namespace grhunt::door_test {
namespace {

using InputLineTest = DoorTest;

// With a maximum of one character and autoReturn the key itself ends the read; no Enter is needed
// and the six-second limit plays no part.
TEST_F(InputLineTest, OneKeyEndsAOneKeyRead) {
  line.Type("q", Sec(1));
  ReadKey(6);
  EXPECT_EQ(Text(), "q");
  EXPECT_EQ(Now(), Sec(1));  // answered at once
}

TEST_F(InputLineTest, WaitLimitGivesMinusOneAfterMoreThanTheLimit) {
  // Counted in whole clock seconds from second 0, the first one past the limit of 6 is second 7,
  // which would be 6600 ms after this call. Hence the range of 6 to 7 seconds below.
  p.clock.Advance(400);  // the call starts inside second 0
  ReadKey(6);
  EXPECT_EQ(Text(), "-1");
  EXPECT_GT(Now() - 400, Sec(6));
  EXPECT_LE(Now() - 400, Sec(7));
  // The -1 end moves to no new line.
  EXPECT_EQ(Sent().find("\r\n"), std::string::npos);
}

TEST_F(InputLineTest, LineEndsOnEnterWithANewLine) {
  line.Type("hello\r");
  ReadLine();
  EXPECT_EQ(Text(), "hello");
  EXPECT_EQ(Sent().substr(Sent().size() - 2), "\r\n");
  EXPECT_EQ(p.ScreenRow(1).substr(0, 5), "hello");
}

// The flag suppresses the line break after Enter for one read and is cleared by it. Echo is off,
// so a line break could come from nowhere else.
TEST_F(InputLineTest, NoNewlineOnceIsUsedOnce) {
  s.door.NoNewlineOnce = true;
  line.Type("a\r");
  ReadLine(0, false, false);
  EXPECT_FALSE(s.door.NoNewlineOnce);
  EXPECT_FALSE(SentHas("\r\n"));
}

// Without autoReturn a full line stays open until Enter. The "b" and the "c" are each refused with
// a bell, which makes two.
TEST_F(InputLineTest, FullLineRingsTheBellAndRefusesMore) {
  line.Type("abc\r");
  ReadLine(1, false);
  EXPECT_EQ(Text(), "a");
  EXPECT_EQ(std::count(Sent().begin(), Sent().end(), '\a'), 2);
}

// One pass takes one key, and the local side is asked first. The two keys are not joined, and the
// caller's "r" does not end the read.
TEST_F(InputLineTest, LocalKeyWinsWhenBothSidesTypeInOnePass) {
  line.Type("r", Sec(1));
  p.keys().Press('l', Sec(1));
  ReadKey(0);
  EXPECT_EQ(Text(), "l");
}

// Traced: "abc" loses its "c" to the caller, its "b" to the local key and its "a" to DEL, which
// counts as a backspace; then "d" is typed. That makes three erasures.
TEST_F(InputLineTest, BackspaceFromEitherSideAndDel) {
  line.Type("abc\b", Sec(1));
  p.keys().Press(8, Sec(2));
  // The literal is split because "\x7fd" would be read as one hex escape.
  line.Type(
      "\x7f"
      "d\r",
      Sec(3));
  ReadLine();
  EXPECT_EQ(Text(), "d");
  size_t erased = 0;
  for (size_t at = 0; (at = Sent().find("\b \b", at)) != std::string::npos; ++at) ++erased;
  EXPECT_EQ(erased, 3u);
}

// An erasure sent on an empty line would move the caller's cursor left over whatever stands before
// the input.
TEST_F(InputLineTest, BackspaceOnAnEmptyLineSendsNothing) {
  line.Type("\b\b");
  line.Type("\r", Sec(1));
  ReadLine();
  EXPECT_EQ(Text(), "");
  EXPECT_FALSE(SentHas("\b"));
}

// The caller's cursor has to be tracked apart from the local screen, which is not drawn here. "ab"
// leaves it in column 3 and the backspace takes it to column 2.
TEST_F(InputLineTest, BackspaceKeepsTheCallersCursorWithTheLocalScreenOff) {
  s.caller.LocalDisplay = false;
  line.Type("ab\bc\r");
  ReadLine();
  EXPECT_EQ(Text(), "ac");
  // "c" goes where "b" was: column 2.
  EXPECT_TRUE(SentHas("\x1b[1;2f\x1b[1;32;40mc")) << Sent();
}

TEST_F(InputLineTest, CharactersAbovePrintableAreIgnored) {
  // 0xE9 lies above the printable range and 0x01 below it; both are dropped without ending the
  // read. The literal is split so that the "b" is not taken as a hex digit of the escape.
  line.Type(
      "a\xe9\x01"
      "b\r");
  ReadLine();
  EXPECT_EQ(Text(), "ab");
}

TEST_F(InputLineTest, WordWrapMovesTheLastWordAndKeepsTheText) {
  std::string typed;
  while (typed.size() < 100) typed += "gear hunt ";
  // Ten repeats make 100 characters. The "hunt" that would fill columns 76 to 79 is erased from
  // row 1 and shown again on row 2, while InputText keeps the line as typed, with no break added.
  line.Type(typed + "\r");
  ReadLine();
  EXPECT_EQ(Text(), typed);
  // Column 80 stays free; the word cut there starts row 2.
  EXPECT_EQ(p.ScreenRow(1).substr(70, 10), "gear      ");
  EXPECT_EQ(p.ScreenRow(2).substr(0, 4), "hunt");
}

// The colour codes are the caller's text: typed, they show as typed, also in a word that wraps.
TEST_F(InputLineTest, TypedMarkupCodesShowAsTyped) {
  // The first part has 9 characters and the run of "a" 66, so after the blank "^wrap^" would start
  // in column 77 and run past the edge. The codes are thus shown twice, once as echo and once when
  // the word is moved.
  const std::string typed = "%}x} ^y^ " + std::string(66, 'a') + " ^wrap^";
  line.Type(typed + "\r");
  ReadLine();
  EXPECT_EQ(Text(), typed);
  EXPECT_EQ(p.ScreenRow(1).substr(0, 9), "%}x} ^y^ ");
  EXPECT_EQ(p.ScreenRow(2).substr(0, 6), "^wrap^");
  // Echo colour 10 goes out as 1;32, so one of these colour or blink sequences could come only
  // from the typed codes being taken as markup.
  for (const char* markupColour : {"[1;31;", "[1;37;", "[5;"})
    EXPECT_FALSE(SentHas(markupColour)) << markupColour;
}

// 77 letters, a blank and "bc" make 80 characters. Two backspaces remove "bc" from row 2; the
// third has to cross back to row 1 and take the blank there, so the "X" follows the last "a".
TEST_F(InputLineTest, BackspaceReturnsToTheWrappedLine) {
  std::string first(77, 'a');
  first += " bc";  // wraps: "bc" moves to row 2
  line.Type(first + "\b\b\bX\r");
  ReadLine();
  EXPECT_EQ(Text(), std::string(77, 'a') + "X");
}

// The text comes to 2002 characters, at least 26 rows with 79 columns in use. It runs past the
// height of the screen, so InputText cannot be rebuilt from what is still displayed.
TEST_F(InputLineTest, MoreThanTwentyWrappedLinesLoseNothing) {
  std::string typed;
  while (typed.size() < 80 * 25) typed += "robots ";
  line.Type(typed + "\r");
  ReadLine();
  EXPECT_EQ(Text(), typed);
}

// In this mode the star is taken out of the input and neither ends the read nor counts as text.
TEST_F(InputLineTest, FossilModeDropsTheStar) {
  s.door.FossilMode = true;
  line.Type("*a\r");
  ReadLine();
  EXPECT_EQ(Text(), "a");
}

struct ArrowCase {
  const char* name;
  std::string_view bytes;
  // Sets ArrowKeyWords. When it is off, an arrow sequence is still swallowed whole; its "[" or "A"
  // must not turn up as typed text.
  bool words;
  const char* result;
};

class ArrowTest : public DoorTest, public ::testing::WithParamInterface<ArrowCase> {};

// Each case types its bytes and then "x" half a second later: a key that types nothing leaves
// the read to the "x".
TEST_P(ArrowTest, CallerKeys) {
  s.settings.ArrowKeyWords = GetParam().words;
  line.Type(GetParam().bytes, Sec(1));
  line.Type("x", Sec(1.5));
  ReadKey(0);
  EXPECT_EQ(Text(), GetParam().result);
}

// H, P, K and M are arrows only right after a NUL; typed alone they stay letters. The cases that
// start with a NUL give their length, because a view made from a plain literal would end at that
// NUL and be empty.
INSTANTIATE_TEST_SUITE_P(
    Table, ArrowTest,
    ::testing::Values(
        ArrowCase{"CsiUp", "\x1b[A", true, "UP"}, ArrowCase{"CsiDown", "\x1b[B", true, "DOWN"},
        ArrowCase{"CsiRight", "\x1b[C", true, "RIGHT"},
        ArrowCase{"CsiLeft", "\x1b[D", true, "LEFT"}, ArrowCase{"Ss3Up", "\x1bOA", true, "UP"},
        ArrowCase{"ModifiedLeft", "\x1b[1;5D", true, "LEFT"},
        ArrowCase{"CsiUpWordsOff", "\x1b[A", false, "x"},
        ArrowCase{"OtherSequenceDropped", "\x1b[2~", true, "x"},
        ArrowCase{"LoneEscTypesNothing", "\x1b", true, "x"},
        ArrowCase{"EscBeforeALetter", "\x1bq", true, "q"},
        ArrowCase{"CapitalHIsALetter", "H", true, "H"},
        ArrowCase{"CapitalPIsALetter", "P", true, "P"},
        ArrowCase{"CapitalKIsALetter", "K", true, "K"},
        ArrowCase{"CapitalMIsALetter", "M", true, "M"},
        ArrowCase{"DosDown", std::string_view("\0P", 2), true, "DOWN"},
        ArrowCase{"DosLeft", std::string_view("\0K", 2), true, "LEFT"},
        ArrowCase{"DosRight", std::string_view("\0M", 2), true, "RIGHT"},
        ArrowCase{"DosHomeTypesNothing", std::string_view("\0G", 2), true, "x"},
        ArrowCase{"DosUpWordsOff", std::string_view("\0H", 2), false, "x"},
        ArrowCase{"LowerH", "h", true, "h"}, ArrowCase{"CapitalHWordsOff", "H", false, "H"}),
    [](const auto& info) { return std::string(info.param.name); });

// After the ESC the read has to wait for the rest. If it judged each packet by itself, the "["
// would end this one-key read as a letter.
TEST_F(InputLineTest, SequenceSplitAcrossPacketsIsOneKey) {
  s.settings.ArrowKeyWords = true;
  line.Type("\x1b", Sec(1));
  line.Type("[", Sec(1) + 20);
  line.Type("A", Sec(1) + 40);
  ReadKey(0);
  EXPECT_EQ(Text(), "UP");
}

// The table has this pair only with the words switched off; here they are on and the same two
// bytes give the word.
TEST_F(InputLineTest, NulHIsUp) {
  s.settings.ArrowKeyWords = true;
  line.Type(std::string("\0H", 2), Sec(1));
  ReadKey(0);
  EXPECT_EQ(Text(), "UP");
}

TEST_F(InputLineTest, LocalArrowEndsTheCallWithItsWord) {
  s.settings.ArrowKeyWords = true;
  p.keys().Press(keys::kDown, Sec(2));
  ReadKey(0);
  EXPECT_EQ(Text(), "DOWN");
}

// The game's move and aim reads: direction keys as their digits, whichever way they arrive.
class DirectionReadTest : public InputLineTest {
 protected:
  void SetUp() override {
    InputLineTest::SetUp();
    // Digits depend on this setting as well as on directionDigits: with the words off, a local Up
    // goes back to being a sysop key.
    s.settings.ArrowKeyWords = true;
  }
  // A waitLimit of 0 means no limit for this read; it then ends on a key, on inactivity, on the
  // end of the caller's time or on a lost carrier.
  void ReadDirection(int32_t waitLimit = 0) {
    InputLine(s,
              {.maxLen = 1, .waitLimit = waitLimit, .autoReturn = true, .directionDigits = true});
  }
};

TEST_F(DirectionReadTest, KeySequenceArrivingAByteAtATime) {
  // 9600 bps: about a millisecond a byte, with a slow relay's pause after the ESC.
  line.Type("\x1b", Sec(1));
  // The pause of 60 ms must not make the ESC count as a key of its own, or the "[" and the "5"
  // would be read as typing.
  line.Type("[", Sec(1) + 60);
  line.Type("5", Sec(1) + 61);
  line.Type("~", Sec(1) + 62);
  ReadDirection();
  // Page Up gives 9, its place on the numeric keypad.
  EXPECT_EQ(Text(), "9");
  EXPECT_EQ(Now(), Sec(1) + 62);  // answered as its last byte came
}

// These are a lone ESC, finished sequences with no direction and sequences that break off. The
// long number ends in 5 and must neither overflow nor pass for the Page Up sequence. The "x" one
// second later shows that the read is still waiting and that no byte was left over.
TEST_F(DirectionReadTest, KeysThatGiveNoDirectionTypeNothing) {
  for (std::string_view bytes :
       {"\x1b", "\x1b[2~", "\x1b[Z", "\x1bOP", "\x1b[", "\x1bO", "\x1b[999999999999995~"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(bytes)));
    // The clock runs on from case to case, so the times are set from the present moment.
    int64_t at = Now() + Sec(1);
    line.Type(bytes, at);
    line.Type("x", at + Sec(1));
    ReadDirection();
    EXPECT_EQ(Text(), "x");
  }
}

// The "x" cannot continue a sequence, so it is answered the moment it arrives, without waiting out
// the time allowed for the rest of a key.
TEST_F(DirectionReadTest, LoneEscDoesNotHoldTheNextKey) {
  line.Type("\x1b", Sec(1));
  line.Type("x", Sec(1) + 150);
  ReadDirection();
  EXPECT_EQ(Text(), "x");
  EXPECT_EQ(Now(), Sec(1) + 150);
}

// Digits are asked for by each read. With ArrowKeyWords on, a read without directionDigits still
// gets UP and not 8.
TEST_F(DirectionReadTest, WithoutItTheArrowsStillGiveTheirWords) {
  line.Type("\x1b[A", Sec(1));
  ReadKey(0);
  EXPECT_EQ(Text(), "UP");
  line.Type("\x1bOx", Sec(2));
  line.Type("x", Sec(3));
  ReadKey(0);
  EXPECT_EQ(Text(), "x");
}

// The turn's flush comes while a key's bytes are still on their way: its tail must not be read
// as letters or digits (End's "F" would fire, Home's "1~" would step).
TEST_F(DirectionReadTest, FlushInTheMiddleOfAKeyTakesTheWholeKey) {
  for (std::string_view tail : {"F", "1~", "A"}) {
    SCOPED_TRACE(std::string(tail));
    int64_t at = Now() + Sec(1);
    line.Type(tail == "A" ? "\x1bO" : "\x1b[", at);
    line.Type(tail, at + 2);
    line.Type("x", at + Sec(1));
    // Puts the clock 1 ms after the start of the key and 1 ms before its tail, so the flush finds
    // an unfinished key and has to wait for the rest. The "x" a second later must survive that
    // wait.
    p.clock.Advance(at + 1 - Now());
    FlushKeys(s, KeysFrom::Both);
    ReadDirection();
    EXPECT_EQ(Text(), "x");
  }
}

// At 2 s a digit, a whole arrow and a lone ESC are waiting. The ESC looks like the start of a key,
// but the flush must give up on it before the "x" arrives at 3 s.
TEST_F(DirectionReadTest, FlushDropsWhatCameBeforeIt) {
  line.Type("4\x1b[A\x1b", Sec(1));
  line.Type("x", Sec(3));
  p.clock.Advance(Sec(2));
  FlushKeys(s, KeysFrom::Both);
  EXPECT_FALSE(line.PortReceiveReady());
  ReadDirection();
  EXPECT_EQ(Text(), "x");
}

struct LocalDirectionCase {
  uint16_t code;
  bool localRun;
  const char* result;  // what the read gives
  int16_t timeAdjust;  // what the key did to the caller's time
};

// With a caller on the line the sysop's own keys stay his; in a LOCAL run he is the player.
TEST_F(DirectionReadTest, LocalKeys) {
  // Page Up and Page Down show the split: 9 and 3 when the sysop is the player, 5 minutes off or
  // on the caller's time otherwise. Home types nothing with a caller on the line. The arrows, End
  // and the centre key give digits even then.
  const LocalDirectionCase cases[] = {
      {keys::kUp, false, "8", 0},    {keys::kDown, true, "2", 0},  {keys::kLeft, false, "4", 0},
      {keys::kRight, true, "6", 0},  {keys::kEnd, false, "1", 0},  {keys::kCentre, false, "5", 0},
      {keys::kHome, true, "7", 0},   {keys::kPgUp, true, "9", 0},  {keys::kPgDn, true, "3", 0},
      {keys::kPgUp, false, "x", -5}, {keys::kPgDn, false, "x", 5}, {keys::kHome, false, "x", 0},
      {keys::kIns, true, "x", 0},    {'7', false, "7", 0},
  };
  for (const LocalDirectionCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + (c.localRun ? " LOCAL" : " caller"));
    s.caller.LocalMode = c.localRun;
    // All cases share one session, so the adjustment of an earlier case has to be cleared.
    s.caller.TimeAdjust = 0;
    int64_t at = Now() + Sec(1);
    p.keys().Press(c.code, at);
    // Only a key that types nothing needs the "x" to end the read; after the others it would stay
    // queued and answer the next case. The string_view makes this a comparison of text and not of
    // pointers.
    if (c.result == std::string_view("x")) p.keys().Press('x', at + Sec(1));
    ReadDirection();
    EXPECT_EQ(Text(), c.result);
    EXPECT_EQ(s.caller.TimeAdjust, c.timeAdjust);
  }
}

// Without the words there are no digits either, and Up takes 5 minutes from the caller as Page Up
// does.
TEST_F(DirectionReadTest, LocalArrowsAreTheSysopsKeysWhileTheyGiveNoWords) {
  s.settings.ArrowKeyWords = false;
  p.keys().Press(keys::kUp, Sec(1));
  p.keys().Press('x', Sec(2));
  ReadDirection();
  EXPECT_EQ(Text(), "x");
  EXPECT_EQ(s.caller.TimeAdjust, -5);
}

struct TimeoutCase {
  int16_t seconds;
  const char* figures;
};

class TimeoutMessageTest : public DoorTest, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(TimeoutMessageTest, ShowsTheMinutes) {
  s.caller.LocalMode = true;
  s.settings.InactivitySeconds = GetParam().seconds;
  int32_t last = SecondsOfDay(s);
  // The larger of the limit and 300 is passed by one second, because a very short limit is raised
  // to 300 before it is applied.
  p.clock.Advance(Sec(std::max<int16_t>(GetParam().seconds, 300) + 1));
  EXPECT_EQ(Ends([&] { CheckIdleAndTime(s, last); }), 0);
  std::string message =
      std::string("Keyboard timeout after ") + GetParam().figures + " minutes . . .";
  bool shown = false;
  for (int row = 1; row <= 23; ++row)
    shown = shown || p.ScreenRow(row).find(message) != std::string::npos;
  EXPECT_TRUE(shown) << message;
}

// The figures are whole minutes, a dot and the hundredths as a plain number: 200 seconds leave 20,
// and 20 * 100 / 60 gives 33; 185 leave 5, which gives 8 and so "3.8". 30 is raised to 300, hence
// "5.0".
INSTANTIATE_TEST_SUITE_P(Figures, TimeoutMessageTest,
                         ::testing::Values(TimeoutCase{180, "3.0"}, TimeoutCase{90, "1.50"},
                                           TimeoutCase{200, "3.33"}, TimeoutCase{185, "3.8"},
                                           TimeoutCase{30, "5.0"}));

TEST_F(InputLineTest, ShortInactivityBecomesFiveMinutesAndStays) {
  s.settings.InactivitySeconds = 30;
  int32_t last = SecondsOfDay(s);
  // 200 seconds are past the limit of 30 but short of 300. The call must return, so the limit has
  // to be raised before the comparison; the new value is also kept in the settings.
  p.clock.Advance(Sec(200));
  s.caller.LocalMode = true;
  CheckIdleAndTime(s, last);
  EXPECT_EQ(s.settings.InactivitySeconds, 300);
}

TEST_F(InputLineTest, InactivityEndsTheRunInAHandfulOfWaits) {
  EXPECT_EQ(Ends([&] { ReadKey(0); }), 0);
  EXPECT_TRUE(SentHas("Keyboard timeout after 3.0 minutes . . .\x1b[0m\a"));
  EXPECT_TRUE(SentHas("Thank you for using"));
  // The read has to sleep in long stretches up to the next thing that is due. Waking once a second
  // would take about 180 waits here.
  EXPECT_LT(p.clock.WaitCount(), 25) << p.clock.WaitCount();
  // Three resets in each idle window, then the exit's own close.
  EXPECT_EQ(line.CloseCount(), 7);
  EXPECT_EQ(line.OpenCount(), 6);
  EXPECT_TRUE(s.door.CarrierTrap == false);  // the exit switched it off
}

TEST_F(InputLineTest, IdlePortResetsFallInTheirWindows) {
  std::vector<int32_t> closedAt;
  int closes = 0;
  line.onCarrierPoll = [&] {
    // The hook runs on each carrier poll and notes the second in which it first sees a new close.
    if (line.CloseCount() != closes) {
      closes = line.CloseCount();
      closedAt.push_back(static_cast<int32_t>(Now() / 1000));
    }
  };
  // 130 seconds take in both reset windows and stay below the 180 of inactivity, so the read ends
  // on its own limit.
  ReadKey(130);
  EXPECT_EQ(Text(), "-1");
  // Closed at 50, 52, 54 and 110, 112, 114 (the 2-second pause after each close asks after
  // the carrier too, so each close is seen when it happens).
  EXPECT_EQ(closedAt, (std::vector<int32_t>{50, 52, 54, 110, 112, 114}));
  EXPECT_TRUE(line.IsOpen());
  // After a reset the trap must be on again, or a later hang-up would no longer end the run.
  EXPECT_TRUE(s.door.CarrierTrap);
}

// The caller hangs up while the line is closed for its idle reset: it cannot be opened again.
class GoneInTheResetLine : public TestLine {
 public:
  using TestLine::TestLine;
  // Only opening fails; the close before it works as usual, so the failure comes in the middle of
  // a reset.
  void PortOpen(int16_t, int16_t&, const LineSettings&, bool) override {
    throw RunTimeError{68, 0};
  }
};

TEST_F(InputLineTest, LineGoneInTheIdleResetIsALostCarrier) {
  GoneInTheResetLine gone(p.clock);
  s.port = &gone;
  EXPECT_EQ(Ends([&] { ReadKey(0); }), 0);
  // The port is closed at 50 s and opened again after the pause of two seconds. The failure there
  // takes the path of a lost carrier with exit code 0, not that of the error log.
  EXPECT_EQ(Now(), Sec(52));
  EXPECT_NE(p.ScreenRow(10).find("Carrier lost ..."), std::string::npos) << p.ScreenRow(10);
  EXPECT_FALSE(std::filesystem::exists("GTPOST.ERR")) << ReadFile("GTPOST.ERR");
}

// The same 130 seconds cause six closes when a caller is on the line.
TEST_F(InputLineTest, LocalRunHasNoPortReset) {
  s.caller.LocalMode = true;
  ReadKey(130);
  EXPECT_EQ(line.CloseCount(), 0);
}

TEST_F(InputLineTest, StatusRedrawnAtSecondsZeroAndThirtyOnceEach) {
  std::vector<int32_t> drawnAt;
  line.onCarrierPoll = [&] {
    if (p.ScreenRow(25).find("HOME=Help") == std::string::npos) return;
    drawnAt.push_back(SecondsOfDay(s) - 12 * 3600);
    // Wiping the row makes the next redraw visible; otherwise the old text would be counted on
    // each poll.
    for (int col = 1; col <= 80; ++col) p.console.Model().Put(25, col, Cell{' ', 0x07});
  };
  ReadKey(75);
  EXPECT_EQ(drawnAt, (std::vector<int32_t>{0, 30, 60}));
}

TEST_F(InputLineTest, RedrawRenewsMinutesLeftAndTimeRunsOut) {
  s.caller.MinutesLeftAtStart = 3;
  s.caller.MinutesLeft = 3;
  s.caller.LocalMode = true;
  s.settings.InactivitySeconds = 600;
  EXPECT_EQ(Ends([&] { ReadKey(0); }), 0);
  // Three minutes at the start less the two that have passed leave 1, and the run ends at 1, not
  // at 0.
  EXPECT_EQ(s.caller.MinutesLeft, 1);
  EXPECT_EQ(Now(), Sec(120));  // the 12:02:00 redraw found 1 minute left
}

TEST_F(InputLineTest, TimeExpiredEndsTheCall) {
  // MinutesLeftAtStart stays at 60, so a redraw would renew this value. The run ends at 0 ms
  // because the value is checked as found, before that can happen.
  s.caller.MinutesLeft = 1;
  EXPECT_EQ(Ends([&] { ReadKey(0); }), 0);
  EXPECT_TRUE(SentHas("Sorry, but your time has expired!"));
  EXPECT_TRUE(SentHas("Thank you for using"));
  EXPECT_EQ(Now(), 0);
  // On a clean screen, not over whatever was shown before the first key wait.
  size_t clear = Sent().find("\x1b[2J");
  ASSERT_NE(clear, std::string::npos) << Sent();
  EXPECT_LT(clear, Sent().find("Sorry, but your time has expired!"));
}

// The wait is cut short at the very moment of the hang-up. There is nobody left to read a
// farewell, so the notice goes to the local screen only.
TEST_F(InputLineTest, CarrierLossEndsTheRunWithoutFarewell) {
  line.HangUpAt(Sec(5));
  EXPECT_EQ(Ends([&] { ReadKey(0); }), 0);
  EXPECT_EQ(Now(), Sec(5));
  EXPECT_NE(p.ScreenRow(10).find("Carrier lost ... Loading Test BBS"), std::string::npos);
  EXPECT_FALSE(SentHas("Thank you"));
  EXPECT_EQ(line.CloseCount(), 1);
}

// The loss still ends the run with code 0; only the notice on row 10 is left out.
TEST_F(InputLineTest, CarrierLossWithTheLocalScreenOffShowsNothing) {
  s.caller.LocalDisplay = false;
  line.HangUpAt(Sec(5));
  EXPECT_EQ(Ends([&] { ReadKey(0); }), 0);
  EXPECT_EQ(p.ScreenRow(10).find("Carrier lost"), std::string::npos);
}

// Unlike typed text, a prompt has its markup interpreted: the carets vanish and eight characters
// remain from column 10. The cursor is placed before anything else is sent.
TEST_F(InputLineTest, PromptShownAtItsPlaceWithMarkup) {
  line.Type("x");
  InputLine(s, {.maxLen = 1,
                .autoReturn = true,
                .prompt = "Pick ^one^",
                .promptFore = 11,
                .promptRow = 5,
                .promptCol = 10});
  EXPECT_EQ(Sent().find("\x1b[5;10f"), 0u);
  EXPECT_EQ(p.ScreenRow(5).substr(9, 8), "Pick one");
}

}  // namespace
}  // namespace grhunt::door_test
