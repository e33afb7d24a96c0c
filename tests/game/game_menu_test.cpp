// The frame around the play: the crate chance setting, the main menu's keys and the
// instructions pages.
#include <gtest/gtest.h>

#include "door/door_state.h"
#include "session/caller_record.h"
#include "session/run_settings.h"
#include "session/session.h"
#include "tests/support/game_fixture.h"
#include "tests/support/temp_dir.h"

namespace grhunt::testing {
namespace {

using MenuTest = GameTest;

// Drives the crate chance setting, the main menu and the instruction pager on a fake platform and
// checks return values, sent text and screen cells. The setting is read from a session filled in
// by hand. The menu and pager tests queue their keys first and then make one call that runs until
// a key or a wait limit ends it. Redraws and pages are told apart by counting a fixed phrase in
// the sent text, where overlapping hits count too.
int Count(const std::string& haystack, std::string_view needle) {
  int n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1))
    ++n;
  return n;
}

// The first line from next on that isn't blank decides, so 1, 2, 7 gives 1. Numbers are held to 1
// to 8 (-3 gives 1, 12 gives 8), but 0, text or no line gives the default 4, as does a LOCAL speed
// in either case.
TEST(CrateChanceTest, FromTheGameLineOfTheConfiguration) {
  struct Case {
    std::vector<std::string> gameLines;  // after the door's four
    size_t next;                         // where start-up left the file
    std::string speed;
    int16_t chance;
  } cases[] = {
      {{"5"}, 4, "38400", 5},
      {{"0"}, 4, "38400", 4},
      {{"-3"}, 4, "38400", 1},
      {{"9"}, 4, "38400", 8},
      {{"12"}, 4, "38400", 8},
      {{"abc"}, 4, "38400", 4},
      {{}, 4, "38400", 4},
      {{"6"}, 4, "LOCAL", 4},
      {{"6"}, 4, "local", 4},
      {{"", "", "7"}, 4, "38400", 7},
      {{"1", "2", "7"}, 4, "38400", 1},
      {{"5", "", ""}, 4, "38400", 5},  // blank lines after line 5 keep its setting
      {{"5", "notes", "here"}, 4, "38400", 5},
      {{" ", "", " 6 "}, 4, "38400", 6},
      {{"", "", "notes"}, 4, "38400", 4},
      {{"1", "2", "3"}, 6, "38400", 3},
      {{"1", "2"}, 6, "38400", 4},
  };
  fake::FakePlatform p;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.gameLines) + " " + c.speed);
    Session s(p.clock, p.console, p.line);
    s.caller.ConnectSpeed = c.speed;
    s.door.Config.lines = {"DOOR.SYS", "BBS", "Sam", "Sysop"};
    s.door.Config.lines.insert(s.door.Config.lines.end(), c.gameLines.begin(), c.gameLines.end());
    s.door.Config.next = c.next;
    // Set by hand so that the check below proves the read closes the file, also when the setting
    // falls back to 4.
    s.door.Config.open = true;
    EXPECT_EQ(ReadCrateChance(s), c.chance);
    EXPECT_FALSE(s.door.Config.open);
  }
}

TEST_F(MenuTest, EnterAndRRedrawTheMenuOtherKeysDoNot) {
  s.settings.ArrowKeyWords = true;
  TypeIn("x", 100);
  TypeIn("\r", 200);
  // The length is given because a view made from the bare literal would end at the NUL and type
  // nothing.
  TypeIn(std::string_view("\0H", 2), 300);  // a DOS terminal's up arrow, not the high scores
  TypeIn("r", 400);
  TypeIn("s", 500);
  EXPECT_EQ(MainMenu(g), Screen::NewGame);
  // One draw on entry, one for ENTER and one for r make three.
  EXPECT_EQ(Count(p.line.Sent(), "Welcome to "), 3);
  EXPECT_EQ(ScreenText(63, 5, 9), "Level:  0");
  EXPECT_EQ(ScreenText(63, 7, 9), "Score:  0");
  EXPECT_EQ(ScreenText(63, 9, 9), "Time:   6");
  EXPECT_EQ(ScreenText(63, 11, 9), "Ammo:   0");
  EXPECT_NE(ScreenAt(77, 11), '\x01');
  EXPECT_EQ(ScreenText(22, 10, 18), "[S] tart your game");
}

TEST_F(MenuTest, MenuZeroesTheFiguresOfTheLastGame) {
  st.Score = 900;
  st.Level = 7;
  TypeIn("q");
  EXPECT_EQ(MainMenu(g), Screen::Exit);
  EXPECT_EQ(st.Score, 0) << "Q hands a score of 0 to the top ten";
  EXPECT_EQ(st.Level, 0);
}

class InstructionsTest : public GameTest {
 protected:
  static std::string Lines(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += "Line " + std::to_string(i) + "\r\n";
    return text;
  }
  // The pager is given no path, so the test runs inside this directory.
  TempDir dir{"grhunt-game", TempDir::Cwd::Enter};
};

TEST_F(InstructionsTest, EighteenLinesToAPage) {
  struct Case {
    // Pages are the lines divided by 18, rounded up, but an empty file still shows one page.
    int lines, pages;
  } cases[] = {{0, 1}, {1, 1}, {18, 1}, {19, 2}, {36, 2}, {37, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines");
    dir.Write("INSTRUCT.DAT", Lines(c.lines));
    // Drops the output of the case before, whose prompts would otherwise be counted again.
    p.line.TakeSent();
    ShowInstructions(g);  // every page ends by its wait limit
    EXPECT_EQ(Count(p.line.Sent(), "Press <"), c.pages);
  }
}

TEST_F(InstructionsTest, TheLastPageClearsTheSlotsItDoesNotFill) {
  dir.Write("INSTRUCT.DAT", Lines(19));
  TypeIn("\r", 1000);  // the first page ends with ENTER
  ShowInstructions(g);
  EXPECT_EQ(ScreenText(4, 2, 8), "Line 19 ");
  // Page one filled rows 2 to 19, so 17 old lines would show through here if they were not
  // blanked.
  for (int row = 3; row <= 19; ++row)
    EXPECT_EQ(ScreenText(4, row, 54), std::string(54, ' ')) << "row " << row;
  EXPECT_EQ(ScreenText(25, 21, 13), "Press <ENTER>");
}

TEST_F(InstructionsTest, LinesKeepTheirMarkupAndLengthAndALastLineWithoutEndIsShown) {
  std::string longLine(70, 'w');
  // The lower-case name and bare line feeds must work as well as the upper-case name and CR LF
  // above.
  dir.Write("instruct.dat", "^Red^ and plain\n" + longLine + "\nlast");
  ShowInstructions(g);
  EXPECT_EQ(ScreenText(4, 2, 13), "Red and plain");
  EXPECT_EQ(ScreenText(4, 3, 70), longLine);
  EXPECT_EQ(ScreenText(4, 4, 5), "last ");
}

}  // namespace
}  // namespace grhunt::testing
