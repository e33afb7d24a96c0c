/*
 * Feeds ANSI byte streams to an AnsiInterpreter and reads the outcome from the ScreenModel it was
 * built on: cursor, glyphs and attributes. Positions are 1-based, and a new model starts at row 1,
 * column 1 with blanks in attribute 0x07. Where scrolling or form feed is checked, the window is
 * set before the bytes are written, as it bounds both. The last tests go through LocalConsole, for
 * colours and for refusing a shell.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/platform.h"

namespace grhunt {
namespace {

// Both ends are inclusive, so 78 to 80 gives three characters. The result holds raw CP437 bytes,
// not UTF-8.
std::string RowText(const ScreenModel& m, int row, int from = 1, int to = kScreenCols) {
  std::string s;
  for (int c = from; c <= to; ++c) s += static_cast<char>(m.At(row, c).ch);
  return s;
}

struct InterpCase {
  const char* name;
  // A std::string rather than a char pointer, so that a case can hold a NUL byte; that case passes
  // its length explicitly.
  std::string bytes;
  int row, col;  // cursor afterwards
  int cellRow, cellCol;
  uint8_t ch, attr;  // one cell afterwards
};

class InterpreterTable : public ::testing::TestWithParam<InterpCase> {};

TEST_P(InterpreterTable, CursorAndCell) {
  const InterpCase& c = GetParam();
  ScreenModel m;
  AnsiInterpreter in(m);
  in.Write(c.bytes);
  EXPECT_EQ(m.Row(), c.row) << c.name;
  EXPECT_EQ(m.Col(), c.col) << c.name;
  EXPECT_EQ(m.At(c.cellRow, c.cellCol).ch, c.ch) << c.name;
  EXPECT_EQ(m.At(c.cellRow, c.cellCol).attr, c.attr) << c.name;
}

// ANSI numbers red 1 and blue 4, while the attribute byte has red 4 and blue 1. So 1;33;44 gives
// foreground 6 plus 8 for bright and background 1 in the high half, 0x1E; blink adds 0x80, making
// 0x9E.
INSTANTIATE_TEST_SUITE_P(
    Rows, InterpreterTable,
    ::testing::Values(InterpCase{"position f", "\x1b[5;10fX", 5, 11, 5, 10, 'X', 0x07},
                      InterpCase{"position H default", "\x1b[HA", 1, 2, 1, 1, 'A', 0x07},
                      InterpCase{"bright red on black", "\x1b[1;31;40mR", 1, 2, 1, 1, 'R', 0x0C},
                      InterpCase{"dark red", "\x1b[0;31;40mr", 1, 2, 1, 1, 'r', 0x04},
                      InterpCase{"yellow on blue", "\x1b[1;33;44mY", 1, 2, 1, 1, 'Y', 0x1E},
                      InterpCase{"blink above 7 written twice", "\x1b[1;33;44m\x1b[5;33;44mB", 1, 2,
                                 1, 1, 'B', 0x9E},
                      InterpCase{"blink grey", "\x1b[5;37;40mb", 1, 2, 1, 1, 'b', 0x87},
                      InterpCase{"reset", "\x1b[1;31;44m\x1b[0mz", 1, 2, 1, 1, 'z', 0x07},
                      InterpCase{"empty m resets", "\x1b[1;32m\x1b[mz", 1, 2, 1, 1, 'z', 0x07},
                      InterpCase{"cursor up clamps", "\x1b[3;3f\x1b[9A", 1, 3, 1, 1, ' ', 0x07},
                      InterpCase{"cursor down", "\x1b[2B", 3, 1, 1, 1, ' ', 0x07},
                      InterpCase{"cursor right clamps", "\x1b[200C", 1, 80, 1, 1, ' ', 0x07},
                      InterpCase{"cursor left", "\x1b[1;10f\x1b[3D", 1, 7, 1, 1, ' ', 0x07},
                      InterpCase{"save restore", "\x1b[4;4f\x1b[s\x1b[9;9f\x1b[uQ", 4, 5, 4, 4, 'Q',
                                 0x07},
                      InterpCase{"CR", "abc\rZ", 1, 2, 1, 1, 'Z', 0x07},
                      InterpCase{"LF keeps column", "ab\nc", 2, 4, 2, 3, 'c', 0x07},
                      InterpCase{"BS moves back", "ab\bX", 1, 3, 1, 2, 'X', 0x07},
                      InterpCase{"TAB to next stop", "a\tT", 1, 10, 1, 9, 'T', 0x07},
                      InterpCase{"control glyph", std::string("\x01", 1), 1, 2, 1, 1, 0x01, 0x07},
                      InterpCase{"NUL glyph", std::string("\0", 1), 1, 2, 1, 1, 0x00, 0x07},
                      InterpCase{"DEL glyph", "\x7f", 1, 2, 1, 1, 0x7F, 0x07},
                      InterpCase{"high glyph", "\xdb", 1, 2, 1, 1, 0xDB, 0x07},
                      InterpCase{"private sequence ignored", "\x1b[?25lA", 1, 2, 1, 1, 'A', 0x07},
                      InterpCase{"unknown escape shows byte", "\x1bQ", 1, 2, 1, 1, 'Q', 0x07}));

TEST(ScreenModelTest, ClearScreenUsesAttributeAndHomes) {
  ScreenModel m;
  AnsiInterpreter in(m);
  // The colour comes before the clear because the blanks take the current attribute: bright white
  // on blue, 0x1F.
  in.Write("\x1b[10;10fxyz\x1b[1;37;44m\x1b[2J");
  EXPECT_EQ(m.Row(), 1);
  EXPECT_EQ(m.Col(), 1);
  for (int r : {1, 10, 25}) EXPECT_EQ(m.At(r, 10), (Cell{' ', 0x1F}));
}

TEST(ScreenModelTest, EraseToEndOfLine) {
  ScreenModel m;
  AnsiInterpreter in(m);
  // The erase includes the cursor's own column, so c at column 3 goes too, and it runs on to
  // column 80 in the new attribute.
  in.Write("abcdef\x1b[1;3f\x1b[0;37;41m\x1b[0K");
  EXPECT_EQ(RowText(m, 1, 1, 6), "ab    ");
  EXPECT_EQ(m.At(1, 80).attr, 0x47);
  EXPECT_EQ(m.At(1, 2).attr, 0x07);
}

TEST(ScreenModelTest, WrapAtColumn80AndScrollInsideWindow) {
  ScreenModel m;
  m.SetWindow(1, 23);
  AnsiInterpreter in(m);
  in.Write("\x1b[1;1ftop");
  in.Write("\x1b[25;1fbar");  // positions stay inside the window
  EXPECT_EQ(m.Row(), 23);
  // Filling row 23 to column 80 does not scroll yet; the next glyph does.
  in.Write("\x1b[23;78fXYZ");
  EXPECT_EQ(RowText(m, 1, 1, 3), "top");
  EXPECT_EQ(m.At(23, 80).ch, 'Z');
  // The wrap left pending by Z happens now: rows 1 to 23 move up one, XYZ lands in row 22 and W
  // opens the emptied row 23.
  in.Write("W");
  EXPECT_EQ(RowText(m, 22, 78, 80), "XYZ");
  EXPECT_EQ(m.At(23, 1).ch, 'W');
  EXPECT_NE(RowText(m, 1, 1, 3), "top");  // scrolled off
  EXPECT_EQ(m.At(24, 1).ch, ' ');         // rows outside the window untouched
}

TEST(ScreenModelTest, FormFeedClearsWindowOnly) {
  ScreenModel m;
  m.Put(24, 1, Cell{'S', 0x70});
  m.Put(5, 5, Cell{'x', 0x07});
  m.SetWindow(1, 23);
  AnsiInterpreter in(m);
  in.Write("\f");
  EXPECT_EQ(m.At(5, 5).ch, ' ');
  EXPECT_EQ(m.At(24, 1).ch, 'S');
}

TEST(ScreenModelTest, SaveIsCharacterLowAttributeHigh) {
  ScreenModel m;
  m.Put(1, 1, Cell{'A', 0xCF});
  m.Put(25, 80, Cell{'Z', 0x1E});
  auto cells = m.Save();
  // Cells run row by row from index 0, so row 25, column 80 is 24 * 80 + 79 = 1999. 'A' is 0x41,
  // below attribute 0xCF.
  EXPECT_EQ(cells[0], 0xCF41);
  EXPECT_EQ(cells[1999], 0x1E5A);
}

TEST(LocalConsoleTest, SetColorBlinksForeAbove15) {
  LocalConsole c(nullptr, nullptr);
  // 31 is 15 plus 16, and the 16 turns into the blink bit: 0x80 + 0x40 for background 4 + 0x0F =
  // 207.
  c.SetColor(31, 4);
  EXPECT_EQ(c.Model().Attr(), 207);
  c.SetColor(15, 0);
  EXPECT_EQ(c.Model().Attr(), 0x0F);
}

// F5 runs no shell on a terminal that is gone (hung up, or given up for taking no output):
// nobody there would ever end it, and the caller would wait for good.
TEST(LocalConsoleTest, NoShellRunsOnATerminalThatIsGone) {
  struct GoneTerminal final : Renderer {
    void Draw(const ScreenModel&) override {}
    void Suspend() override { ++suspended; }
    bool Usable() const override { return false; }
    int suspended = 0;
  };
  auto renderer = std::make_unique<GoneTerminal>();
  // Taken before the move, which leaves the unique_ptr empty; the console then owns the object and
  // keeps it alive for the last check.
  GoneTerminal& gone = *renderer;
  LocalConsole console(std::move(renderer), nullptr);
  EXPECT_FALSE(console.RunShell(-1));
  // A false result alone could also follow a suspend, so the count shows that the refusal came
  // first.
  EXPECT_EQ(gone.suspended, 0);
}

}  // namespace
}  // namespace grhunt
