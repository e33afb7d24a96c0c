// The game's data files as shipped: the title picture stays on the shared screen rows without
// wrapping or scrolling, and the instructions fit the page area inside the arena frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace grhunt::testing {
namespace {

// Checks that two data files from the source tree suit the screens they are shown on. The title
// picture is taken apart piece by piece, and each checked piece is written to a console without
// renderer or keys, whose screen model then shows what was drawn or disturbed. The instructions
// are only measured as text: lines per page, paired code characters and visible width. DataFile
// records a failure for an unreadable file but returns an empty string, so both tests check the
// size before going on.
std::string DataFile(const char* name) {
  auto bytes = ReadWholeFile(std::string(GRHUNT_SOURCE_DIR) + "/data/" + name);
  EXPECT_TRUE(bytes.has_value()) << name;
  return bytes.value_or("");
}

std::string ScreenText(const ScreenModel& m, int row) {
  std::string text;
  for (int col = 1; col <= kScreenCols; ++col) text += static_cast<char>(m.At(row, col).ch);
  return text;
}

TEST(TitlePicture, StaysOnRowsOneToTwentyThreeWithoutWrapOrScroll) {
  std::string file = DataFile("GRHUNT11.DAT");
  ASSERT_FALSE(file.empty());
  LocalConsole console(nullptr, nullptr);
  ScreenModel& m = console.Model();
  m.SetWindow(1, 25);  // as while the picture is shown
  // Rows 24 and 25 are filled with a marker inside the scrolling window, so both a stray write and
  // a scroll would show up in the check after the loop.
  for (int row = 24; row <= 25; ++row)
    for (int col = 1; col <= kScreenCols; ++col) m.Put(row, col, Cell{'Z', 0x4E});

  // The loop has no step of its own: an escape sequence moves i past its final letter, any other
  // byte moves it by one.
  for (size_t i = 0; i < file.size();) {
    auto b = static_cast<uint8_t>(file[i]);
    if (b == 0x1B) {
      // Only cursor positions on rows 1-23 and colour settings of the ANSI-BBS set.
      ASSERT_LT(i + 1, file.size());
      ASSERT_EQ(file[i + 1], '[') << "at " << i;
      // The first character that is neither digit nor semicolon is the final letter, which tells
      // what the sequence does.
      size_t end = file.find_first_not_of("0123456789;", i + 2);
      ASSERT_NE(end, std::string::npos);
      std::string params = file.substr(i + 2, end - i - 2);
      char final = file[end];
      std::vector<int> numbers;
      // The <= lets a missing number count as 0: empty parameters give one 0, and "5;" gives 5 and
      // 0. "1;33" gives 1 and 33.
      for (size_t p = 0; p <= params.size();) {
        size_t q = params.find(';', p);
        if (q == std::string::npos) q = params.size();
        numbers.push_back(q > p ? std::stoi(params.substr(p, q - p)) : 0);
        p = q + 1;
      }
      if (final == 'H') {
        // Both row and column must be written out; a bare Esc [ H yields a single number and fails
        // here.
        ASSERT_EQ(numbers.size(), 2u) << "at " << i;
        EXPECT_TRUE(numbers[0] >= 1 && numbers[0] <= 23) << "row " << numbers[0];
        EXPECT_TRUE(numbers[1] >= 1 && numbers[1] <= 80) << "column " << numbers[1];
      } else {
        ASSERT_EQ(final, 'm') << "sequence at " << i;
        for (int n : numbers)
          EXPECT_TRUE(n == 0 || n == 1 || n == 5 || (n >= 30 && n <= 37) || (n >= 40 && n <= 47))
              << "colour " << n << " at " << i;
      }
      console.Write(std::string_view(file).substr(i, end + 1 - i));
      i = end + 1;
      continue;
    }
    // Controls the console would act on have no place in the picture.
    ASSERT_TRUE(b != 7 && b != 8 && b != 9 && b != 10 && b != 12 && b != 13)
        << "control " << int(b) << " at " << i;
    // Only a cursor sequence may change the row. If a plain character does, the text ran past the
    // last column.
    int row = m.Row();
    console.Write(std::string_view(file).substr(i, 1));
    ASSERT_EQ(m.Row(), row) << "the cursor wrapped at " << i;
    ++i;
  }
  for (int row = 24; row <= 25; ++row)
    EXPECT_EQ(ScreenText(m, row), std::string(kScreenCols, 'Z')) << "row " << row << " touched";

  std::string screen;
  int drawn = 0;
  for (int row = 1; row <= 23; ++row) {
    // The line break keeps a word from being found across the end of one row and the start of the
    // next.
    screen += ScreenText(m, row) + "\n";
    for (int col = 1; col <= kScreenCols; ++col) drawn += m.At(row, col).ch != ' ';
  }
  EXPECT_NE(screen.find("Gearhunt"), std::string::npos);
  EXPECT_NE(screen.find("1.1"), std::string::npos);
  EXPECT_NE(screen.find("SPACE"), std::string::npos) << "the picture says how to go on";
  // 23 rows of 80 columns are 1840 cells, so about a third must hold something other than a space.
  EXPECT_GT(drawn, 600) << "a picture, not a line of text";
}

TEST(Instructions, FitThePageAreaInWholePages) {
  std::string file = DataFile("INSTRUCT.DAT");
  ASSERT_GE(file.size(), 2u);
  // With the last line ended too, the loop below finds an end for every line and adds no empty one
  // after it.
  ASSERT_EQ(file.substr(file.size() - 2), "\r\n");
  const std::string codes = "@^|{}~`";
  std::vector<std::string> lines;
  for (size_t start = 0; start < file.size();) {
    size_t end = file.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(file.substr(start, end - start));
    start = end + 2;
  }
  // The size check above ensures at least one line, so an empty file cannot pass as zero pages.
  EXPECT_EQ(lines.size() % 18, 0u) << "pages of 18 lines";
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    // Code characters take no column and are subtracted: 58 bytes with two pairs of codes leave 54
    // visible, which just fits.
    size_t visible = line.size();
    for (char code : codes) {
      size_t count = std::count(line.begin(), line.end(), code);
      // Pairs are counted within one line, so a code opened on one line cannot be closed on the
      // next.
      EXPECT_EQ(count % 2, 0u) << "line " << n + 1 << ": unpaired " << code;
      visible -= count;
    }
    for (size_t i = 0; i < line.size(); ++i) {
      auto b = static_cast<uint8_t>(line[i]);
      // Beyond the controls barred from the picture, 26 (the DOS end-of-file mark) and 27 (Esc)
      // are barred too, so the text can hold no ANSI sequences.
      EXPECT_TRUE(b != 7 && b != 8 && b != 9 && b != 10 && b != 12 && b != 13 && b != 26 && b != 27)
          << "line " << n + 1 << ": control " << int(b);
      // A * or % may not stand directly before a code character; at the end of a line nothing
      // follows it, so it is allowed there.
      if ((b == '*' || b == '%') && i + 1 < line.size()) {
        EXPECT_EQ(codes.find(line[i + 1]), std::string::npos) << "line " << n + 1;
      }
    }
    // Shown from column 4, it must end by column 57, inside the arena frame.
    EXPECT_LE(visible, 54u) << "line " << n + 1 << ": " << line;
  }
}

}  // namespace
}  // namespace grhunt::testing
