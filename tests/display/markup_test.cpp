// Display: the caller's bytes, the plain copy, the tracked cursor and the local screen.
#include <gtest/gtest.h>

#include "display_fixture.h"
#include "session/caller_record.h"

namespace grhunt {
namespace {

// Draws through Display on the fake platform and compares the bytes the caller receives, the
// tracked cursor and the local cells. With ANSI on, the expected bytes are a position, a colour
// setting, the text and this reset. Sent() empties what it returns, so a test that draws twice
// reads it in between, or the next comparison starts with the older bytes. The tracked cursor
// carries over from one call to the next within a test, while each test starts with a new session.
const std::string kR = "\x1b[0m";

TEST_F(DisplayTest, PressEnterPromptIsCentredWithBlinkingEnter) {
  std::string text = " Press (%}ENTER}) to Continue ";
  Display(s, text, {.fore = 12, .row = 23, .col = 1, .centre = true, .markup = true});
  // The shown text is 27 characters, so it starts at column (80 - 27) / 2 = 26 and leaves the
  // cursor at 26 + 27 = 53. The segment is bright and blinking, which takes two settings: weight 1
  // first, then weight 5 with the same colours.
  EXPECT_EQ(Sent(), Esc("[23;26f") + Esc("[1;31;40m") + " Press (" + kR + Esc("[1;37;40m") +
                        Esc("[5;37;40m") + "ENTER" + kR + Esc("[1;31;40m") + ") to Continue " + kR);
  EXPECT_EQ(s.output.CursorCol, 53);
  EXPECT_EQ(s.output.CursorRow, 23);

  // Without ANSI the caller gets neither position nor colour, but the markup codes must still be
  // removed from the plain copy.
  s.caller.AnsiEnabled = false;
  Display(s, text, {.fore = 12, .row = 23, .col = 1, .centre = true, .markup = true});
  EXPECT_EQ(Sent(), " Press (ENTER) to Continue ");
}

struct MarkupCase {
  const char* name;
  const char* text;
  int16_t fore, back;
  bool blink, markup;
  bool color;
  std::string body;   // between the positioning and the closing reset
  const char* plain;  // what moves the cursor
};

// Each row of the table runs as a test of its own, with its own session, so no cursor or colour
// carries over between rows.
class MarkupTable : public DisplayTest, public ::testing::WithParamInterface<MarkupCase> {};

TEST_P(MarkupTable, CallerBytesAndCursor) {
  const MarkupCase& c = GetParam();
  s.caller.ColorEnabled = c.color;
  std::string text = c.text;
  Display(
      s, text,
      {.fore = c.fore, .back = c.back, .blink = c.blink, .row = 5, .col = 10, .markup = c.markup});
  // The position and the closing reset are expected even in the rows with colour off, because ANSI
  // is still on there; only the settings inside the body disappear.
  EXPECT_EQ(Sent(), Esc("[5;10f") + c.body + kR);
  EXPECT_EQ(s.output.CursorCol, 10 + static_cast<int>(std::string(c.plain).size()));
  // Display can rewrite its text argument, so this checks that removing the codes is done on a
  // copy when no case mode is asked for.
  EXPECT_EQ(text, c.text);
}

// Fore 7 on back 0, the base setting in most rows; it comes back after each closed segment.
const std::string kGrey = Esc("[0;37;40m");

// A segment opens with a reset and its own setting, and closes with a reset and the base setting.
// Closing an inner segment returns to the base, not to the outer segment: in "^a @b@ c^" the " c"
// is grey, not red. A code without a partner stays as text, as the last brace of "%}A} costs 5}"
// does. The prefixes * (dark) and % (blink) work in either order.
INSTANTIATE_TEST_SUITE_P(
    Display, MarkupTable,
    ::testing::Values(
        MarkupCase{"EmptyWithColour", "", 7, 1, 0, 1, true, Esc("[0;37;44m"), ""},
        MarkupCase{"EmptyWithoutColour", "", 7, 1, 0, 1, false, "", ""},
        MarkupCase{"MarkupOffIsText", "save 50% {today}", 7, 0, 0, 0, true,
                   kGrey + "save 50% {today}", "save 50% {today}"},
        MarkupCase{"UnclosedCodeIsLiteral", "x ^y", 7, 0, 0, 1, true, kGrey + "x ^y", "x ^y"},
        MarkupCase{"DarkPrefix", "a *@b@ c", 7, 0, 0, 1, true,
                   kGrey + "a " + kR + Esc("[0;36;40m") + "b" + kR + kGrey + " c", "a b c"},
        MarkupCase{"NestedSegmentReturnsToBase", "^a @b@ c^", 7, 0, 0, 1, true,
                   kGrey + kR + Esc("[1;31;40m") + "a " + kR + Esc("[1;36;40m") + "b" + kR + kGrey +
                       " c" + kR + kGrey,
                   "a b c"},
        MarkupCase{"ColourOffSendsPlainText", "%}hi} there", 14, 1, 1, 1, false, "hi there",
                   "hi there"},
        MarkupCase{"BlinkDarkColour", "go", 7, 0, 1, 0, true, Esc("[5;37;40m") + "go", "go"},
        MarkupCase{"BlinkBrightColourRepeatsSetting", "go", 14, 1, 1, 0, true,
                   Esc("[1;33;44m") + Esc("[5;33;44m") + "go", "go"},
        MarkupCase{
            "LoneCodeAfterPrefixedSegment", "%}A} costs 5}", 7, 0, 0, 1, true,
            kGrey + kR + Esc("[1;37;40m") + Esc("[5;37;40m") + "A" + kR + kGrey + " costs 5}",
            "A costs 5"},
        MarkupCase{"DarkAndBlinkPrefix", "%*^x^ *%{y{", 7, 0, 0, 1, true,
                   kGrey + kR + Esc("[5;31;40m") + "x" + kR + kGrey + " " + kR + Esc("[5;33;40m") +
                       "y" + kR + kGrey,
                   "x y"},
        MarkupCase{"SegmentInsideBlinkingText", "a ~b~", 12, 0, 1, 1, true,
                   Esc("[1;31;40m") + Esc("[5;31;40m") + "a " + kR + Esc("[1;34;40m") + "b" + kR +
                       Esc("[1;31;40m") + Esc("[5;31;40m"),
                   "a b"},
        MarkupCase{"ColoursOutOfRangeAreWhiteOnBlack", "z", 20, 9, 0, 0, true,
                   Esc("[1;37;40m") + "z", "z"}),
    [](const auto& info) { return std::string(info.param.name); });

// Colour numbers and ANSI digits order red and blue differently: 1 is blue and gives 34, 4 is red
// and gives 31. Fore 8 to 15 repeats the digits of 0 to 7 with weight 1, so 12 gives "[1;31;".
TEST_F(DisplayTest, ColorCodesTable) {
  const char* fore[16] = {"[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;",
                          "[0;33;", "[0;37;", "[1;30;", "[1;34;", "[1;32;", "[1;36;",
                          "[1;31;", "[1;35;", "[1;33;", "[1;37;"};
  const char* back[8] = {"40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};
  std::string f, b;
  for (int16_t i = 0; i < 16; ++i) {
    ColorCodes(s, i, static_cast<int16_t>(i % 8), f, b);
    EXPECT_EQ(f, Esc(fore[i])) << i;
    EXPECT_EQ(b, back[i % 8]) << i;
  }
  // With colour off the requested 4 on 1 is ignored and both strings together give bright white on
  // black.
  s.caller.ColorEnabled = false;
  ColorCodes(s, 4, 1, f, b);
  EXPECT_EQ(f + b, Esc("[1;37;40m"));
}

TEST_F(DisplayTest, CentringByPlainLength) {
  struct {
    size_t length;
    int16_t col;
  } cases[] = {{27, 26}, {78, 1}, {79, 1}, {80, 1}, {81, 10}};
  // 79 and 80 characters would give column 0, which is raised to 1. At 81 the text is wider than
  // the row, so centring is dropped and the requested column 10 stands.
  for (auto c : cases) {
    Display(s, std::string(c.length, 'x'), {.fore = 7, .row = 4, .col = 10, .centre = true});
    const std::string at = Esc("[4;" + std::to_string(c.col) + "f");
    EXPECT_EQ(Sent().substr(0, at.size()), at) << c.length;
  }
  // Markup codes do not count.
  Display(s, "{" + std::string(78, 'x') + "}",
          {.fore = 7, .row = 4, .col = 10, .centre = true, .markup = true});
  EXPECT_EQ(Sent().substr(0, 6), Esc("[4;1f"));
}

// The width Display centres a marked-up text by: what the caller sees, codes left out.
TEST_F(DisplayTest, MarkupWidthCountsWhatIsShown) {
  struct {
    const char* text;
    size_t width;
  } cases[] = {
      {"", 0},
      {"plain", 5},
      {"Thank you for using ^Gearhunt^", 28},
      {"Please wait while |Test BBS| reloads.", 35},
      {"a^b^c|d|e", 5},
  };
  // In "a^b^c|d|e" two pairs of codes drop out of nine characters, which leaves 5.
  for (auto c : cases) EXPECT_EQ(MarkupWidth(s, c.text), c.width) << c.text;
}

TEST_F(DisplayTest, RowsAndColumnsClampAndContinue) {
  Display(s, "ab", {.fore = 7, .row = 30, .col = 3});
  EXPECT_EQ(Sent().substr(0, 7), Esc("[23;3f"));
  // Without a row and column the text continues at the tracked cursor: "ab" from column 3 ended at
  // 5, on the row already clamped from 30 to 23.
  Display(s, "cd", {.fore = 7});
  EXPECT_EQ(Sent().substr(0, 7), Esc("[23;5f"));
  Display(s, "end", {.fore = 7, .row = 2, .col = 79});
  EXPECT_EQ(s.output.CursorCol, 80);
  // Drops the bytes of "end", whose position would otherwise be the one compared next. Its cursor
  // would have been 79 + 3 = 82 and is held at 80.
  Sent();
  Display(s, "x", {.fore = 7});
  EXPECT_EQ(Sent().substr(0, 7), Esc("[2;80f"));
  Display(s, "y", {.fore = 7, .row = -4, .col = -9});
  EXPECT_EQ(Sent().substr(0, 6), Esc("[1;1f"));
}

TEST_F(DisplayTest, CaseModeRewritesTheCallersVariable) {
  std::string text = "Gear Hunt";
  Display(s, text, {.fore = 7, .row = 1, .col = 1, .caseMode = TextCase::Upper});
  EXPECT_EQ(text, "GEAR HUNT");
  EXPECT_EQ(Sent(), Esc("[1;1f") + kGrey + "GEAR HUNT" + kR);
  // This starts from the upper-cased text the first call left behind; the original mixed case is
  // gone, so AsWritten below keeps the lower case.
  Display(s, text, {.fore = 7, .row = 1, .col = 1, .caseMode = TextCase::Lower});
  EXPECT_EQ(text, "gear hunt");
  Display(s, text, {.fore = 7, .row = 1, .col = 1, .caseMode = TextCase::AsWritten});
  EXPECT_EQ(text, "gear hunt");
}

TEST_F(DisplayTest, BellGoesToTheCallerOnly) {
  Display(s, "hi", {.fore = 7, .beep = true, .row = 2, .col = 1});
  EXPECT_EQ(Sent(), Esc("[2;1f") + kGrey + "hi" + kR + "\a");
  // The blank third cell shows that the bell draws no character on the local console.
  EXPECT_EQ(Cells(2, 1, 3), "hi ");
}

TEST_F(DisplayTest, NewlineOptionEndsTheLine) {
  Display(s, "hi", {.fore = 7, .row = 4, .col = 6, .newline = true});
  // The line end follows the reset, so it is sent in the terminal's default colours.
  EXPECT_EQ(Sent(), Esc("[4;6f") + kGrey + "hi" + kR + "\r\n");
  EXPECT_EQ(s.output.CursorRow, 5);
  EXPECT_EQ(s.output.CursorCol, 1);
}

TEST_F(DisplayTest, LocalModeAndLocalDisplaySelectTheScreens) {
  s.caller.LocalMode = true;
  Display(s, "local", {.fore = 7, .beep = true, .row = 3, .col = 1});
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(Cells(3, 1, 5), "local");

  s.caller.LocalMode = false;
  s.caller.LocalDisplay = false;
  // Uses a fresh row, since row 3 still holds "local" and could not show that nothing was drawn.
  Display(s, "remote", {.fore = 7, .row = 4, .col = 1});
  EXPECT_EQ(Sent(), Esc("[4;1f") + kGrey + "remote" + kR);
  EXPECT_EQ(Cells(4, 1, 6), std::string(6, ' '));
}

TEST_F(DisplayTest, LocalScreenHoldsWhatTheCallsDrew) {
  Display(s, "^[S]^ tart", {.fore = 7, .back = 1, .row = 3, .col = 5, .markup = true});
  EXPECT_EQ(p.console.Model().Attr(), 0x0F);  // white on black after every call
  Display(s, "Go", {.fore = 14, .back = 1, .blink = true});
  s.caller.AnsiEnabled = false;
  Display(s, "plain", {.fore = 4, .back = 2, .blink = true, .markup = true});

  // The three texts run on from column 5: "[S] tart" fills 5 to 12, "Go" 13 and 14, "plain" 15 to
  // 19. An attribute is blink 0x80, plus back times 16, plus fore, so 14 on 1 blinking is 0x80 +
  // 0x10 + 0x0E = 0x9E. Without ANSI the local copy is 0x0F too, whatever colours were asked for.
  // Columns 4 and 20 check that the cells on both sides stay untouched.
  struct {
    int col;
    char ch;
    uint8_t attr;
  } want[] = {{4, ' ', 0x07},  {5, '[', 0x1C},  {6, 'S', 0x1C},  {7, ']', 0x1C},
              {8, ' ', 0x17},  {11, 'r', 0x17}, {12, 't', 0x17}, {13, 'G', 0x9E},
              {14, 'o', 0x9E}, {15, 'p', 0x0F}, {19, 'n', 0x0F}, {20, ' ', 0x07}};
  for (auto w : want) {
    EXPECT_EQ(At(3, w.col).ch, static_cast<uint8_t>(w.ch)) << w.col;
    EXPECT_EQ(At(3, w.col).attr, w.attr) << w.col;
  }
  EXPECT_EQ(p.console.Model().Row(), 3);
  EXPECT_EQ(p.console.Model().Col(), 20);
}

}  // namespace
}  // namespace grhunt
