// Name case, attributes, the local screen services, waits, file tests and block letters.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "display_fixture.h"
#include "tests/support/temp_dir.h"

namespace grhunt {
namespace {

// ProperCase capitalises a letter that follows anything but an ASCII letter and lowers the rest,
// so "3RD" gives "3Rd" and a byte such as 0x82 starts a new word too. FixNameCase also restores a
// closing II, III or IV, but the suffix must end the string and "Smith II", with one word before
// it, still gives "Ii".
TEST(NameCase, ProperAndFixedCase) {
  struct {
    const char* in;
    const char* proper;
    const char* fixed;
  } cases[] = {
      {"o BRIEN mc-donald 3RD", "O Brien Mc-Donald 3Rd", "O Brien Mc-Donald 3Rd"},
      {"2nd", "2Nd", "2Nd"},
      {"JOHN SMITH III", "John Smith Iii", "John Smith III"},
      {"henry ford iv", "Henry Ford Iv", "Henry Ford IV"},
      {"ann lee ii", "Ann Lee Ii", "Ann Lee II"},
      {"ann lee vi", "Ann Lee Vi", "Ann Lee Vi"},
      {"Smith II", "Smith Ii", "Smith Ii"},
      {"joe bob ii ", "Joe Bob Ii ", "Joe Bob Ii "},
      {"j\x82r\x94me d'arc", "J\x82R\x94Me D'Arc", "J\x82R\x94Me D'Arc"},
      {"", "", ""},
  };
  for (auto c : cases) {
    // Both functions rewrite their argument in place, so each gets a copy of its own.
    std::string proper = c.in, fixed = c.in;
    ProperCase(proper);
    FixNameCase(fixed);
    EXPECT_EQ(proper, c.proper) << c.in;
    EXPECT_EQ(fixed, c.fixed) << c.in;
  }
}

// From column 1 the backspace goes to column 80 of the row above. At row 1, column 1 there is
// nowhere to go: the cursor stays and that cell itself is blanked.
TEST_F(DisplayTest, LocalBackspaceBlanksTheCellBefore) {
  struct {
    int row, col, wantRow, wantCol;
  } cases[] = {{3, 10, 3, 9}, {5, 1, 4, 80}, {1, 1, 1, 1}};
  for (auto c : cases) {
    // The attribute 0x1E under the x shows that the blank replaces the character and keeps the
    // colours.
    p.console.Model().Put(c.wantRow, c.wantCol, Cell{'x', 0x1E});
    p.console.Locate(c.row, c.col);
    // Both start at zero, so the values checked below can only come from the console's cursor by
    // way of LocalBackspace.
    int16_t row = 0, col = 0;
    LocalBackspace(s, row, col);
    EXPECT_EQ(row, c.wantRow);
    EXPECT_EQ(col, c.wantCol);
    EXPECT_EQ(At(c.wantRow, c.wantCol).ch, ' ');
    EXPECT_EQ(At(c.wantRow, c.wantCol).attr, 0x1E);
    EXPECT_EQ(p.console.Model().Row(), c.wantRow);
    EXPECT_EQ(p.console.Model().Col(), c.wantCol);
  }
}

TEST_F(DisplayTest, ScrSaveCopiesTheLocalScreen) {
  Display(s, "A", {.fore = 14, .back = 1, .row = 1, .col = 1});
  Display(s, "z", {.fore = 12, .blink = true, .row = 23, .col = 80});
  std::array<uint16_t, 2000> cells{};
  ScrSave(s, cells, 0, true);
  // A saved cell has the attribute in its high byte and the character in its low byte: 1 * 16 + 14
  // is 0x1E and 'A' is 0x41.
  EXPECT_EQ(cells[0], 0x1E41);
  // Row 23, column 80 is index 1839. Blink adds 0x80 to colour 12, which gives 0x8C.
  EXPECT_EQ(cells[22 * 80 + 79], 0x8C7A);
  EXPECT_EQ(cells, p.console.Model().Save());
}

TEST_F(DisplayTest, DelaySecondsWaitsVirtualTime) {
  const int64_t waits = p.clock.WaitCount();
  // Zero and negative lengths must return without a single wait, not just without time passing.
  DelaySeconds(s, 0);
  DelaySeconds(s, -3);
  EXPECT_EQ(p.clock.NowMs(), 0);
  EXPECT_EQ(p.clock.WaitCount(), waits);

  // Neither the caller's bytes nor a key cut a plain delay short.
  p.line.Type("x", 500);
  p.keys().Press('k', 700);
  DelaySeconds(s, 180);
  EXPECT_EQ(p.clock.NowMs(), 180000);
  // At most two waits for 180 seconds, so the delay cannot be polling in short steps.
  EXPECT_LE(p.clock.WaitCount() - waits, 2);
  EXPECT_EQ(p.line.PortReadByte(), 'x');
}

TEST_F(DisplayTest, DelaySecondsEndsWhenTheCallerHangsUp) {
  p.line.HangUpAt(1500);
  DelaySeconds(s, 3);
  EXPECT_EQ(p.clock.NowMs(), 1500);
  DelaySeconds(s, 2);  // gone before the pause: no pause at all
  EXPECT_EQ(p.clock.NowMs(), 1500);
  EXPECT_LE(p.clock.WaitCount(), 2);
}

TEST_F(DisplayTest, DelaySecondsOrKeyEndsOnALocalKey) {
  p.line.Type("caller", 100);  // stays queued and does not make the wait spin
  p.keys().Press('q', 1500);
  EXPECT_TRUE(DelaySecondsOrKey(s, 3));
  EXPECT_EQ(p.clock.NowMs(), 1500);
  // The key that ended the wait was also taken from the queue. Left there, it would end the next
  // wait at once.
  EXPECT_FALSE(p.console.KeyReady());

  // No key is left, so this wait runs its full length and returns false: 1500 + 2000 is 3500.
  EXPECT_FALSE(DelaySecondsOrKey(s, 2));
  EXPECT_EQ(p.clock.NowMs(), 3500);
  EXPECT_LT(p.clock.WaitCount(), 10);
  EXPECT_EQ(p.line.PortReadByte(), 'c');
}

TEST_F(DisplayTest, FlushLocalKeysDiscardsWaitingKeys) {
  p.keys().PressText("abc");
  // A function key has no character of its own, yet it must be discarded with the letters.
  p.keys().Press(keys::kF1);
  FlushLocalKeys(s);
  EXPECT_EQ(p.console.ReadKey(), 0);
}

class FileTest : public DisplayTest {
 protected:
  FileTest() {
    std::filesystem::create_directories(dir / "sub");
    std::ofstream(dir / "game.dat") << "data";
    s.paths.MapDrive('C', dir.string());
  }
  // Must stay declared before dir: members are initialised in declaration order, and dir is made
  // from temp_.Path().
  testing::TempDir temp_{"grhunt_display"};
  std::filesystem::path dir = temp_.Path();
};

// Here -1 means true and 0 means false. The two answers are not opposites, since a directory is
// neither missing nor readable as a file. Drive C is mapped to the temporary directory and the
// upper-case name finds game.dat there. A NUL ends the name: at the end it does no harm, at the
// front it leaves nothing to look for.
TEST_F(FileTest, FileMissingAndCanOpenFile) {
  struct {
    std::string name;
    int16_t missing, canOpen;
  } cases[] = {
      {"C:\\GAME.DAT", 0, -1},
      {(dir / "game.dat").string(), 0, -1},
      {std::string("C:\\GAME.DAT") + '\0', 0, -1},
      {"C:\\NOPE.DAT", -1, 0},
      {"", -1, 0},
      {std::string(1, '\0') + "C:\\GAME.DAT", -1, 0},
      {"C:\\SUB", 0, 0},  // a directory exists but is not a file to read
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileMissing(s.paths, c.name), c.missing) << c.name;
    EXPECT_EQ(CanOpenFile(s.paths, c.name), c.canOpen) << c.name;
  }
}

TEST_F(FileTest, CanOpenFileUsesTheFirst79Characters) {
  std::string name = "C:\\" + std::string(76, 'A');
  std::ofstream(dir / std::string(76, 'a')) << "x";
  // The drive prefix and 76 letters make exactly 79 characters, so the 21 letters B are cut off
  // and the file is found.
  EXPECT_EQ(CanOpenFile(s.paths, name + std::string(21, 'B')), -1);
  // Now the 79th character is a B, inside the part that counts, so the name no longer matches.
  EXPECT_EQ(CanOpenFile(s.paths, name.substr(0, 78) + std::string(22, 'B')), 0);
}

TEST(DosVersionTest, KernelVersionWithMajorAtLeastOne) {
  int16_t major = 0, minor = -1;
  DosVersion(major, minor);
  int ma = 0, mi = 0;
  KernelVersion(ma, mi);
  EXPECT_GE(major, 1);
  // When no kernel version could be read, just the lower bound on major can be checked.
  if (ma > 0) {
    EXPECT_EQ(major, ma);
    EXPECT_EQ(minor, mi);
  }
}

TEST_F(DisplayTest, ClockHelpers) {
  p.clock.SetWall({1995, 3, 4, 9, 5, 7, 6});
  EXPECT_EQ(SecondsOfDay(s), 9 * 3600 + 5 * 60 + 7);
  EXPECT_EQ(MinuteOfDay(s), 545);
  EXPECT_EQ(ClockHHMM(s), "09:05");
}

// ---- BigText

std::vector<std::string> Picture(const fake::FakePlatform& p, int row, int col, int width,
                                 char fill) {
  std::vector<std::string> out;
  for (int r = row; r < row + 8; ++r) {
    std::string line;
    // The cast matters for fills above 0x7F: where char is signed, '\xDB' is negative and would
    // never equal the cell's unsigned value.
    for (int c = col; c < col + width; ++c)
      line += p.console.Model().At(r, c).ch == static_cast<uint8_t>(fill) ? '#' : '.';
    out.push_back(line);
  }
  return out;
}

TEST_F(DisplayTest, BigTextDrawsBlockLetters) {
  // Each letter takes 8 by 8 cells, so E covers columns 20 to 27 and R columns 28 to 35.
  BigText(s, "ER", "#", Pos{8, 20}, 207);
  EXPECT_EQ(Picture(p, 8, 20, 16, '#'), (std::vector<std::string>{
                                            "#######.######..",
                                            ".##...#..##..##.",
                                            ".##.#....##..##.",
                                            ".####....#####..",
                                            ".##.#....##.##..",
                                            ".##...#..##..##.",
                                            "#######.###..##.",
                                            "................",
                                        }));
  EXPECT_EQ(At(8, 20).attr, 207);
  EXPECT_EQ(At(8, 27).ch, ' ');  // clear bits leave the cell alone
  EXPECT_EQ(Sent(), "");

  BigText(s, "O!#", "", Pos{1, 1}, 0x0E);
  EXPECT_EQ(Picture(p, 1, 1, 24, '\xDB'), (std::vector<std::string>{
                                              ".#####.....##....##.##..",
                                              "##...##...####...##.##..",
                                              "##...##...####..#######.",
                                              "##...##....##....##.##..",
                                              "##...##....##...#######.",
                                              "##...##..........##.##..",
                                              ".#####.....##....##.##..",
                                              "........................",
                                          }));
}

TEST_F(DisplayTest, BigTextIsCutAtTheScreenEdge) {
  const auto before = p.console.Model().Save();
  BigText(s, "", "#", Pos{8, 20}, 207);
  EXPECT_EQ(p.console.Model().Save(), before);
  // Six letters need 48 columns and 8 rows, but from here only 11 columns and 6 rows are on the
  // screen.
  BigText(s, "ERROR!", "#", Pos{20, 70}, 207);  // runs past column 80 and row 25
  EXPECT_EQ(At(20, 70).ch, '#');
  EXPECT_EQ(At(25, 71).ch, '#');  // row 6 of the E
}

}  // namespace
}  // namespace grhunt
