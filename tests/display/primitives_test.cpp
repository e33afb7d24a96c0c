// Clear screen, new lines, clear to end of line, boxes and lines on both screens.
#include <gtest/gtest.h>

#include "display_fixture.h"
#include "session/caller_record.h"

namespace grhunt {
namespace {

const std::string kR = "\x1b[0m";
// These strings are compared byte for byte, so a change in the order or number of sequences fails
// the tests. Where kWhite is directly followed by kR, colours were set and reset with no text
// between them, as happens when the cursor is put back.
const std::string kWhite = Esc("[1;37;40m");

using enum LineDirection;
using enum LineEnds;
using enum LineStyle;
// No caller can name it: what a direction that is neither looks like on the screen.
constexpr auto kNoDirection = static_cast<LineDirection>(2);

// The background is taken modulo 8 and written back to the caller's variable: 12 becomes 4, 21
// becomes 5 and 40 becomes 0.
TEST_F(DisplayTest, ClearScreenReducesTheBackgroundInTheVariable) {
  struct {
    int16_t back, reduced;
  } cases[] = {{1, 1}, {12, 4}, {21, 5}, {31, 7}, {40, 0}};
  for (auto c : cases) {
    int16_t back = c.back;
    ClearScreen(s, back);
    EXPECT_EQ(back, c.reduced);
    // The digit string turns a PC colour into its ANSI number, because the two orders differ: PC
    // colour 4 is red, which is 1 in ANSI, so background 12 is sent as 41.
    EXPECT_EQ(Sent(),
              Esc("[1;37;4" + std::to_string("04261537"[c.reduced] - '0') + "m") + Esc("[2J"))
        << c.back;
  }
}

TEST_F(DisplayTest, ClearScreenClearsBothScreensAndRedrawsTheStatusRows) {
  s.output.CursorRow = 9;
  s.output.CursorCol = 9;
  Display(s, "old", {.fore = 7, .row = 5, .col = 5});
  s.caller.NodeNumber = 3;
  // A literal is accepted as well as a variable. Background 12 reduces to 4, and with bright white
  // on it the cleared cells have attribute 4 * 16 + 15, or 0x4F.
  ClearScreen(s, 12);
  EXPECT_EQ(s.output.CursorRow, 1);
  EXPECT_EQ(s.output.CursorCol, 1);
  EXPECT_EQ(At(5, 5).ch, ' ');
  EXPECT_EQ(At(5, 5).attr, 0x4F);
  // The status rows were wiped with the rest, so the node number in row 24 shows that they were
  // drawn again after the clear.
  EXPECT_EQ(At(24, 1).ch, '3');
  EXPECT_EQ(p.console.Model().Row(), 1);
  EXPECT_EQ(p.console.Model().WindowBottom(), 23);

  s.caller.AnsiEnabled = false;
  // Reading the sent bytes also empties them, so this drops the sequences of the first clear
  // before the plain output is checked.
  Sent();
  Display(s, "old", {.fore = 7, .row = 5, .col = 5});
  ClearScreen(s);
  // Without ANSI the position and colours are left out of the text, and the clear is a single form
  // feed.
  EXPECT_EQ(Sent(), "old\f");
  EXPECT_EQ(At(5, 5).ch, ' ');
}

TEST_F(DisplayTest, NewLinesKeepTheCallerAboveTheStatusRows) {
  s.output.CursorCol = 7;
  // A count of zero must not even return the cursor to column 1.
  NewLines(s, 0);
  EXPECT_EQ(s.output.CursorCol, 7);
  EXPECT_EQ(Sent(), "");

  // One line end stays on the shared rows; the two past row 23 scroll from the bottom row.
  s.output.CursorRow = 22;
  // From row 22 the first line end reaches row 23. The other two would enter the status rows, so
  // the tracked row stays at 23 and the caller's cursor is first sent to row 25, where a line end
  // scrolls his whole screen.
  NewLines(s, 3);
  EXPECT_EQ(s.output.CursorRow, 23);
  EXPECT_EQ(s.output.CursorCol, 1);
  EXPECT_EQ(Sent(), "\r\n\x1b[0;37;40m\x1b[25;1H\r\n\r\n");

  s.caller.AnsiEnabled = false;  // a plain terminal scrolls by itself
  NewLines(s, 1);
  EXPECT_EQ(Sent(), "\r\n\r\n");

  s.caller.LocalMode = true;
  NewLines(s, 2);
  EXPECT_EQ(Sent(), "");
}

// A chat that runs past row 23: every line stays on the caller's screen, in order, above the
// rows the local screen keeps for its status, on either kind of terminal.
TEST_F(DisplayTest, LinesPastRow23ScrollTheCallersScreenAsTheLocalOne) {
  // The bytes are replayed into a model of the caller's terminal, because what counts is the
  // picture he ends up with. Both dialects have to give the same one.
  for (Dialect dialect : {Dialect::AnsiBbs, Dialect::Vt}) {
    SCOPED_TRACE(dialect == Dialect::Vt ? "VT-style" : "ANSI-BBS");
    fake::CallerTerminal caller(fake::CallerTerminal::Kind::Cp437, dialect);
    ClearScreen(s);
    for (int i = 0; i < 30; ++i) {
      // Every third line longer, so that a line written over another would leave its tail.
      Display(s, "line " + std::to_string(i) + (i % 3 == 0 ? " and a longer tail" : ""),
              {.fore = 7});
      NewLines(s, 1);
    }
    caller.Receive(Sent());
    // Lines 0 to 7 scrolled away; row 23 waits for the next one.
    EXPECT_EQ(caller.Row(23), std::string(80, ' '));
    for (int row = 1; row <= 22; ++row) {
      const int i = row + 7;
      std::string line = "line " + std::to_string(i) + (i % 3 == 0 ? " and a longer tail" : "");
      // One column more than the text is compared, so a leftover tail of a longer line would show
      // up where the blank should be.
      EXPECT_EQ(caller.Row(row).substr(0, line.size() + 1), line + " ") << "row " << row;
      EXPECT_EQ(Cells(row, 1, static_cast<int>(line.size())), line) << "local row " << row;
    }
  }
}

TEST_F(DisplayTest, ClrEolOutsideTheSharedRowsDoesNothing) {
  // Row 24 belongs to the status rows, and columns 0 and 81 lie just outside 1 to 80. Such
  // positions are ignored rather than clamped, on both screens.
  const auto before = p.console.Model().Save();
  ClrEol(s, Pos{24, 1}, 0);
  ClrEol(s, Pos{5, 0}, 0);
  ClrEol(s, Pos{5, 81}, 0);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(p.console.Model().Save(), before);
}

TEST_F(DisplayTest, ClrEolOnTheLastRowErasesWithoutScrolling) {
  Display(s, "keep me", {.fore = 7, .row = 22, .col = 1});
  Display(s, "erase me", {.fore = 7, .row = 23, .col = 1});
  Sent();
  ClrEol(s, Pos{23, 3}, 1);
  // The new background has to be set before the erase sequence, as the terminal fills the erased
  // cells with the current colours. The position is sent again afterwards, so the caller's cursor
  // ends where the erasing began.
  EXPECT_EQ(Sent(), Esc("[23;3f") + Esc("[0;30;40m") + kR + Esc("[1;37;44m") + Esc("[0K") +
                        Esc("[23;3f") + kWhite + kR);
  // Row 22 would have moved up if clearing to the end of row 23 had scrolled the screen.
  EXPECT_EQ(Cells(22, 1, 7), "keep me");
  EXPECT_EQ(Cells(23, 1, 8), "er      ");
  // The blanks take the given background under bright white: 1 * 16 + 15 is 0x1F.
  EXPECT_EQ(At(23, 3).attr, 0x1F);
  EXPECT_EQ(s.output.CursorRow, 23);
  EXPECT_EQ(s.output.CursorCol, 3);
  EXPECT_EQ(p.console.Model().Row(), 23);
  EXPECT_EQ(p.console.Model().Col(), 3);
}

TEST_F(DisplayTest, ClrEolInLocalModeReturnsToTheTrackedCursor) {
  s.caller.LocalMode = true;
  s.output.CursorRow = 4;
  s.output.CursorCol = 9;
  Display(s, "abcdef", {.fore = 7, .row = 10, .col = 1});
  // Set again because Display works on the same tracked cursor. The values checked at the end must
  // be the ones held just before ClrEol.
  s.output.CursorRow = 4;
  s.output.CursorCol = 9;
  ClrEol(s, Pos{10, 3}, 0);
  EXPECT_EQ(Cells(10, 1, 6), "ab    ");
  // With a remote caller the cursor stays at the erased position, but in local mode it goes back
  // to where it was tracked, on the local screen too.
  EXPECT_EQ(s.output.CursorRow, 4);
  EXPECT_EQ(s.output.CursorCol, 9);
  EXPECT_EQ(p.console.Model().Row(), 4);
  EXPECT_EQ(p.console.Model().Col(), 9);
}

// ---- BoxIt

std::string Glyphs(std::initializer_list<int> bytes) {
  std::string out;
  // The list holds ints because values above 0x7F would be a narrowing error in a list of signed
  // char, so the cast is done here.
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

// The edge has 20 cells between its corners, and a title needs its length plus 4 for two blanks
// and two joints. "Scores" leaves 10 cells, split 5 and 5. "Score" leaves 11, and the odd one goes
// to the right. Sixteen characters fill the edge exactly.
TEST_F(DisplayTest, BoxTitleIsCentredInTheTopEdge) {
  struct {
    const char* title;
    int leftRun, rightRun;
  } cases[] = {{"Scores", 5, 5}, {"Score", 5, 6}, {"Sixteen chars ok", 0, 0}};
  for (auto c : cases) {
    BoxItOptions box{.top = 2,
                     .left = 5,
                     .bottom = 6,
                     .right = 26,  // W = 20
                     .style = BoxStyle::Single,
                     .borderFore = 7,
                     .title = c.title,
                     .titleFore = 14,
                     .titleBack = 1};
    BoxIt(s, box);
    // BoxIt can change the title in the caller's options, so one that fits has to come back as it
    // was.
    EXPECT_EQ(box.title, c.title);
    const std::string want = "\xDA" + std::string(c.leftRun, '\xC4') + "\xB4 " + c.title + " \xC3" +
                             std::string(c.rightRun, '\xC4') + "\xBF";
    EXPECT_EQ(Cells(2, 5, 22), want) << c.title;
    // Column 6 + leftRun is the left joint and the next one is the blank. It already has the
    // title's colours, 1 * 16 + 14.
    EXPECT_EQ(At(2, 6 + c.leftRun + 1).attr, 0x1E) << c.title;  // the blank before the title
  }
}

// Seventeen characters plus 4 make 21, one more than the 20 cells. The title is not shortened: it
// is emptied in the caller's options and the edge is drawn unbroken.
TEST_F(DisplayTest, BoxTitleLongerThanTheRoomIsDropped) {
  BoxItOptions box{.top = 2,
                   .left = 5,
                   .bottom = 6,
                   .right = 26,
                   .style = BoxStyle::Double,
                   .borderFore = 7,
                   .title = "Seventeen chars!!",
                   .titleFore = 14,
                   .titleBack = 1};
  BoxIt(s, box);
  EXPECT_EQ(box.title, "");
  EXPECT_EQ(Cells(2, 5, 22), "\xC9" + std::string(20, '\xCD') + "\xBB");
  EXPECT_EQ(Cells(6, 5, 22), "\xC8" + std::string(20, '\xCD') + "\xBC");
  EXPECT_EQ(Cells(4, 5, 22), "\xBA" + std::string(20, ' ') + "\xBA");
}

TEST_F(DisplayTest, BoxFillingAndItsAbsence) {
  // The dots make it visible whether the inside of a box was painted or left alone.
  for (int16_t r = 1; r <= 8; ++r)
    Display(s, std::string(30, '.'), {.fore = 7, .row = r, .col = 1});
  BoxIt(s, {.top = 2,
            .left = 2,
            .bottom = 5,
            .right = 8,
            .style = BoxStyle::DoubleSides,
            .borderFore = 14,
            .borderBack = 1});
  // With no fill character given, the five dots inside the frame survive.
  EXPECT_EQ(Cells(3, 1, 9), ".\xBA.....\xBA.");
  EXPECT_EQ(Cells(2, 1, 9), ".\xD6\xC4\xC4\xC4\xC4\xC4\xB7.");
  EXPECT_EQ(p.console.Model().Attr(), 0x0F);

  BoxIt(s, {.top = 2,
            .left = 2,
            .bottom = 5,
            .right = 8,
            .style = BoxStyle::DoubleTopBottom,
            .borderFore = 14,
            .borderBack = 1,
            .fillFore = 1,
            .fillBack = 1,
            .fillChar = 0xB0});
  // The same box with a fill: the five inner cells take the fill character and the fill colours,
  // while the frame keeps its own.
  EXPECT_EQ(Cells(3, 1, 9), ".\xB3\xB0\xB0\xB0\xB0\xB0\xB3.");
  EXPECT_EQ(At(3, 3).attr, 0x11);
  EXPECT_EQ(At(3, 2).attr, 0x1E);
  // Code that writes to the console after a filled box finds these colours set, not the 0x0F that
  // the unfilled box leaves.
  EXPECT_EQ(p.console.Model().Attr(), 0x11);  // left at the fill colours
}

TEST_F(DisplayTest, BoxShadowDarkensWhatIsUnderIt) {
  // Three rows with different foregrounds, one for each case of the darkening: 15 drops to 7, 7
  // turns into 8, and 9 drops to 1.
  Display(s, std::string(30, 'w'), {.fore = 15, .row = 3, .col = 1});
  Display(s, std::string(30, 'g'), {.fore = 7, .row = 4, .col = 1});
  Display(s, std::string(30, 'b'), {.fore = 9, .back = 2, .row = 5, .col = 1});
  BoxIt(s, {.top = 2,
            .left = 3,
            .bottom = 4,
            .right = 10,
            .style = BoxStyle::Single,
            .borderFore = 7,
            .shadowBack = 1});
  // Side shadow of row 3: white under it becomes light grey on the shadow colour.
  EXPECT_EQ(Cells(3, 11, 3),
            "ww"
            "w");
  // The side shadow is two columns wide, 11 and 12. Foreground 15 - 8 is 7 and the background
  // becomes the shadow colour, so the attribute is 0x17. Column 13 is untouched.
  EXPECT_EQ(At(3, 11).attr, 0x17);
  EXPECT_EQ(At(3, 12).attr, 0x17);
  EXPECT_EQ(At(3, 13).attr, 0x0F);
  // Light grey cannot darken by 8 and turns dark grey.
  EXPECT_EQ(At(4, 11).attr, 0x18);
  // The row under the box, from two columns in to two past the right edge.
  EXPECT_EQ(At(5, 4).attr, 0x29);
  // Foreground 9 - 8 is 1 on shadow colour 1, which gives 0x11. The old background 2 is replaced,
  // not mixed in.
  for (int c = 5; c <= 12; ++c) EXPECT_EQ(At(5, c).attr, 0x11) << c;
  EXPECT_EQ(At(5, 13).attr, 0x29);
  // A shadow changes attributes only, so the letters under it stay readable.
  EXPECT_EQ(Cells(5, 1, 14), std::string(14, 'b'));
}

TEST_F(DisplayTest, BoxShadowOnlyForShadowColoursZeroToSeven) {
  // These are the values next to either end of the valid range. Cell (3, 11) is the first one a
  // shadow of this box would change.
  for (int16_t shadow : {-1, 8}) {
    Display(s, std::string(30, 'w'), {.fore = 15, .row = 3, .col = 1});
    const auto before = At(3, 11);
    BoxIt(s, {.top = 2,
              .left = 3,
              .bottom = 4,
              .right = 10,
              .style = BoxStyle::Single,
              .borderFore = 7,
              .shadowBack = shadow});
    EXPECT_EQ(At(3, 11), before) << shadow;
  }
}

TEST_F(DisplayTest, BoxShadowIsCutAtTheScreenEdges) {
  Display(s, "status-free", {.row = 23, .col = 1});
  // Right edge 79 leaves one column for a shadow that is normally two wide, and bottom edge 23
  // leaves no shared row under the box. The next box ends at column 80 and has no room at its side
  // at all.
  BoxIt(s, {.top = 20,
            .left = 60,
            .bottom = 23,
            .right = 79,
            .style = BoxStyle::Single,
            .borderFore = 7,
            .shadowBack = 0});
  BoxIt(s, {.top = 2,
            .left = 60,
            .bottom = 4,
            .right = 80,
            .style = BoxStyle::Single,
            .borderFore = 7,
            .shadowBack = 0});
  // A box on the last shared row casts no shadow over its own bottom edge.
  EXPECT_EQ(Cells(23, 60, 20), "\xC0" + std::string(18, '\xC4') + "\xD9");
  EXPECT_EQ(At(21, 80).attr, 0x08);  // column 80 only: light grey dims to dark grey
  EXPECT_EQ(At(21, 80).ch, ' ');
  EXPECT_EQ(Cells(2, 60, 21), "\xDA" + std::string(19, '\xC4') + "\xBF");
}

// ---- DrawLine

TEST_F(DisplayTest, LinesCrossBoxEdgesWithJunctions) {
  // Drawn anew for each case, since the line before has already turned some edge cells into
  // junctions.
  auto boxes = [this] {
    BoxIt(s, {.top = 2,
              .left = 10,
              .bottom = 8,
              .right = 20,
              .style = BoxStyle::Double,
              .borderFore = 7});
    BoxIt(s, {.top = 2,
              .left = 30,
              .bottom = 8,
              .right = 40,
              .style = BoxStyle::Single,
              .borderFore = 7});
  };
  struct {
    LineStyle style;
    int want10, want30;
  } cases[] = {{Single, 0xD7, 0xC5}, {Double, 0xCE, 0xD8}};
  for (auto c : cases) {
    boxes();
    // Columns 5 to 44 of row 5 cross the sides of both boxes. The junction depends on both
    // strokes: a single line through a double side gives 0xD7, and a double line through a single
    // side gives 0xD8.
    DrawLine(
        s,
        {.row = 5, .col = 5, .length = 40, .direction = Horizontal, .style = c.style, .fore = 7});
    const int style = static_cast<int>(c.style);
    EXPECT_EQ(At(5, 10).ch, c.want10) << style;
    EXPECT_EQ(At(5, 30).ch, c.want30) << style;
    EXPECT_EQ(At(5, 11).ch, c.style == Double ? 0xCD : 0xC4) << style;
  }
  // Vertical lines through the top edges.
  struct {
    int16_t col;
    LineStyle style;
    int want;
  } vertical[] = {{15, Single, 0xD8}, {15, Double, 0xCE}, {35, Single, 0xC5}, {35, Double, 0xD7}};
  for (auto v : vertical) {
    boxes();
    // Rows 1 to 4 pass through the top edges in row 2. The roles are swapped here, so a single
    // line through a double edge gives 0xD8. Row 1 lies above the box and keeps the plain line
    // character.
    DrawLine(
        s,
        {.row = 1, .col = v.col, .length = 4, .direction = Vertical, .style = v.style, .fore = 7});
    EXPECT_EQ(At(2, v.col).ch, v.want) << v.col << " " << static_cast<int>(v.style);
    EXPECT_EQ(At(1, v.col).ch, v.style == Double ? 0xBA : 0xB3);
  }
}

TEST_F(DisplayTest, LineEndsFollowEndsAndStyle) {
  // Values with no name (a cast could make them) draw as the single line they fall back to.
  const auto unnamedEnds = static_cast<LineEnds>(3);
  const auto unnamedStyle = static_cast<LineStyle>(5);
  struct {
    LineEnds ends;
    LineStyle style;
    // The ends follow the edge they join and the line's own style together: JoinSingle on a double
    // line starts with 0xC6, on a single line with 0xC3. An unnamed value in ends also overrides
    // the style, so that row expects single lines although Double is given.
    int hLine, hFirst, hLast, vLine, vFirst, vLast;
  } cases[] = {
      {Plain, Single, 0xC4, 0xC4, 0xC4, 0xB3, 0xB3, 0xB3},
      {Plain, Double, 0xCD, 0xCD, 0xCD, 0xBA, 0xBA, 0xBA},
      {JoinSingle, Double, 0xCD, 0xC6, 0xB5, 0xBA, 0xD2, 0xD0},
      {JoinDouble, Single, 0xC4, 0xC7, 0xB6, 0xB3, 0xD1, 0xCF},
      {JoinDouble, Double, 0xCD, 0xCC, 0xB9, 0xBA, 0xCB, 0xCA},
      {JoinSingle, Single, 0xC4, 0xC3, 0xB4, 0xB3, 0xC2, 0xC1},
      {unnamedEnds, Double, 0xC4, 0xC3, 0xB4, 0xB3, 0xC2, 0xC1},
      {Plain, unnamedStyle, 0xC4, 0xC4, 0xC4, 0xB3, 0xB3, 0xB3},
  };
  for (auto c : cases) {
    const int ends = static_cast<int>(c.ends), style = static_cast<int>(c.style);
    DrawLine(s, {.row = 3,
                 .col = 10,
                 .length = 4,
                 .direction = Horizontal,
                 .ends = c.ends,
                 .style = c.style,
                 .fore = 7});
    EXPECT_EQ(Cells(3, 10, 4), Glyphs({c.hFirst, c.hLine, c.hLine, c.hLast}))
        << ends << "," << style;
    DrawLine(s, {.row = 5,
                 .col = 30,
                 .length = 3,
                 .direction = Vertical,
                 .ends = c.ends,
                 .style = c.style,
                 .fore = 7});
    // The three cells are gathered into a string so that a failure shows the whole line at once.
    EXPECT_EQ(Glyphs({At(5, 30).ch, At(6, 30).ch, At(7, 30).ch}),
              Glyphs({c.vFirst, c.vLine, c.vLast}))
        << ends << "," << style;
  }
}

TEST_F(DisplayTest, LinesAreCutAndClampedInTheCallersVariables) {
  DrawLineOptions line{.row = 4,
                       .col = 78,
                       .length = 10,
                       .direction = Horizontal,
                       .ends = JoinSingle,
                       .style = Single,
                       .fore = 7};
  // DrawLine writes the corrected values back. The length is cut to 80 - 78 = 2, so the line
  // covers columns 78 and 79, never reaches column 80, and has its right end at the cut.
  DrawLine(s, line);
  EXPECT_EQ(line.length, 2);
  EXPECT_EQ(Cells(4, 77, 4), " \xC3\xB4 ");

  line = {.row = 20, .col = 5, .length = 10, .direction = Vertical, .style = Single, .fore = 7};
  DrawLine(s, line);
  // Vertical lines are cut in the same way against row 23: 23 - 20 leaves 3, which is rows 20 to
  // 22.
  EXPECT_EQ(line.length, 3);
  EXPECT_EQ(At(22, 5).ch, 0xB3);
  EXPECT_EQ(At(23, 5).ch, ' ');

  // Each value is out of range: the row is pulled back to 22, the column up to 1, and the length
  // up to the minimum of 2.
  line = {.row = 30, .col = 0, .length = 1, .direction = Horizontal, .style = Single, .fore = 7};
  DrawLine(s, line);
  EXPECT_EQ(line.row, 22);
  EXPECT_EQ(line.col, 1);
  EXPECT_EQ(line.length, 2);

  // From column 80 nothing is left of a horizontal line.
  Sent();
  line = {.row = 6,
          .col = 80,
          .length = 5,
          .direction = Horizontal,
          .ends = JoinDouble,
          .style = Double,
          .fore = 7};
  DrawLine(s, line);
  // The minimum of 2 does not apply to what the cut leaves: 80 - 80 is 0 and nothing is drawn.
  EXPECT_EQ(line.length, 0);
  EXPECT_EQ(At(6, 80).ch, ' ');
}

TEST_F(DisplayTest, LineRestoresTheCursorAndReportsABadDirection) {
  s.output.CursorRow = 7;
  s.output.CursorCol = 12;
  DrawLine(s, {.row = 3,
               .col = 3,
               .length = 5,
               .direction = Horizontal,
               .style = Single,
               .fore = 14,
               .back = 1});
  // The line is sent in its own colours and reset, then the caller's cursor goes back to the
  // tracked place.
  EXPECT_EQ(Sent(), Esc("[3;3f") + Esc("[1;33;44m") + std::string(5, '\xC4') + kR + Esc("[7;12f") +
                        kWhite + kR);
  EXPECT_EQ(s.output.CursorRow, 7);
  EXPECT_EQ(s.output.CursorCol, 12);

  DrawLine(s, {.row = 3,
               .col = 3,
               .length = 5,
               .direction = kNoDirection,
               .style = Single,
               .fore = 14,
               .back = 1});
  const std::string message = "Invalid Direction! Must be H or V string variable.";
  // The message starts on the line after the tracked row, hence row 8. It replaces the line, and
  // the cursor is restored as after a good call.
  EXPECT_EQ(Sent(), "\r\n" + Esc("[8;15f") + Esc("[1;31;40m") + Esc("[5;31;40m") + message + kR +
                        "\r\n" + Esc("[7;12f") + kWhite + kR);
  EXPECT_EQ(Cells(8, 15, message.size()), message);
  EXPECT_EQ(s.output.CursorRow, 7);
  EXPECT_EQ(s.output.CursorCol, 12);
}

}  // namespace
}  // namespace grhunt
