// The bulletins: names, the plain and ANSI layouts byte for byte, and where they are written.
#include "scores/score_file_access.h"
#include "session/caller_record.h"
#include "tests/scores/scores_fixture.h"

namespace grhunt::testing {
namespace {

// Checks the plain and ANSI bulletins, and the score file they come from, against expected text. A
// test either hands a ready list to WriteTopTenFiles or ends a game with AddTopTenScore, then
// reads the files back and splits them into lines. The score file matters here too, because its
// first line names the plain bulletin and AnsiBulletinName derives the other name from that.
const std::string E = "\x1b";
const std::string kRule(79, '=');
// One byte per column, as code page 437 text; in UTF-8 the rule would be longer than 79 bytes.
const std::string kDoubleRule(79, '\xCD');

std::string Sp(int n) {
  return std::string(static_cast<size_t>(n), ' ');
}

TEST(AnsiBulletinName, InsertsAG) {
  // The G goes before the first dot of the last path part, so dots in directory names do not
  // count. A stem of exactly eight characters gives up its eighth, and a name without a dot is cut
  // to seven first, so NEWSCORES becomes NEWSCORG. A ten-character stem before a dot is left whole
  // and gains the G.
  const std::pair<const char*, const char*> cases[] = {
      {"GRHUNT.BLT", "GRHUNTG.BLT"},
      {"BULLETIN.TXT", "BULLETIG.TXT"},  // dot at position 9: eight characters kept
      {"C:\\PCB\\GEN\\BLT3", "C:\\PCB\\GEN\\BLT3G"},
      {"NEWSCORES", "NEWSCORG"},
      {"SCORESXY", "SCORESXG"},
      {"C:\\PCB.DIR\\TOP.TEN.TXT", "C:\\PCB.DIR\\TOPG.TEN.TXT"},
      {"/srv/bbs.d/gen/grhunt.blt", "/srv/bbs.d/gen/grhuntG.blt"},
      {"ABCDEFGHIJ.TXT", "ABCDEFGHIJG.TXT"},
  };
  for (auto [plain, ansi] : cases) EXPECT_EQ(AnsiBulletinName(plain), ansi) << plain;
}

// The scores are already in falling order and run from four digits to one, and the names from 1 to
// 24 characters, so the filling differs from row to row.
TopTen WorkedExample() {
  TopTen list;
  list.fileName = "GRHUNT.BUL";
  list.bulletinName = "GRHUNT.BLT";
  list.scores = {1234, 900, 800, 700, 600, 500, 400, 300, 200, 7};
  list.names = {"Ann Lee", "Long Name Of Some Caller", "C", "D", "E", "F", "G", "H", "I", "Bob"};
  return list;
}

TEST_F(ScoresTest, WorkedExampleByteForByte) {
  WriteTopTenFiles(ScoreFilesOf(s), WorkedExample());
  std::vector<std::string> plain = scores::SplitLines(Read("GRHUNT.BLT"));
  std::vector<std::string> ansi = scores::SplitLines(Read("GRHUNTG.BLT"));
  // Title, date, rule, ten places and closing rule make 14 lines, so place n stands at index n +
  // 2.
  ASSERT_EQ(plain.size(), 14u);
  ASSERT_EQ(ansi.size(), 14u);

  EXPECT_EQ(plain[0], Sp(28) + "Gearhunt Top Ten Scores");
  // The ANSI layout moves the cursor right where the plain one writes spaces.
  EXPECT_EQ(ansi[0], E + "[1;37;40m" + E + "[28CGearhunt Top Ten Scores");
  EXPECT_EQ(plain[1], Sp(22) + "Last updated on 01-15-1995 at 12:00");
  EXPECT_EQ(ansi[1], E + "[1;32;40m" + E + "[22CLast updated on 01-15-1995 at 12:00");
  EXPECT_EQ(plain[2], kRule);
  EXPECT_EQ(ansi[2], E + "[1;33;40m" + kDoubleRule);
  // 10 spaces, 4 characters of number, 7 of name and 35 of filling make 56, so the ten-wide score
  // field starts in column 57. Place 10 has a longer number and one leading space less: 9 + 5 + 3
  // + 39 is 56 again.
  EXPECT_EQ(plain[3], Sp(10) + " 1. Ann Lee" + Sp(35) + "      1234");
  // The same sum for ANSI is 11 + 4 + 7 + 38 = 60, which puts the field in column 61.
  EXPECT_EQ(ansi[3],
            E + "[1;31;40m" + E + "[11C 1. Ann Lee" + E + "[1;31;40m" + E + "[38C" + "      1234");
  EXPECT_EQ(plain[12], Sp(9) + " 10. Bob" + Sp(39) + "         7");
  EXPECT_EQ(ansi[12],
            E + "[1;36;40m" + E + "[10C 10. Bob" + E + "[1;36;40m" + E + "[42C" + "         7");
  EXPECT_EQ(plain[13], kRule);
  // Ends with a colour reset, so the BBS text after it keeps its own colours.
  EXPECT_EQ(ansi[13], E + "[1;33;40m" + kDoubleRule + E + "[0m");

  // Whatever the name's length, the score field starts in column 57 (plain) and 61 (ANSI).
  for (int place = 1; place <= 10; ++place) {
    std::string digits = std::to_string(WorkedExample().scores[place - 1]);
    // Scores are right-aligned in ten columns: 900 gets seven spaces before it.
    std::string field = Sp(10 - static_cast<int>(digits.size())) + digits;
    EXPECT_EQ(plain[place + 2].substr(56), field) << place;
    // Byte offsets say nothing about columns in a line with cursor moves, so a fresh console plays
    // the line and the field is read from its screen.
    LocalConsole console(nullptr, nullptr);
    console.Write(ansi[place + 2]);
    std::string shown;
    for (int col = 61; col <= 70; ++col) shown += static_cast<char>(console.Model().At(1, col).ch);
    EXPECT_EQ(shown, field) << place;
  }
  // The score file in print form, line 1 as read.
  std::vector<std::string> scoreFile = scores::SplitLines(Read("GRHUNT.BUL"));
  // The bulletin's name, then one line for each of the ten places.
  ASSERT_EQ(scoreFile.size(), 11u);
  EXPECT_EQ(scoreFile[0], "GRHUNT.BLT");
  EXPECT_EQ(scoreFile[1], " 1234 ,Ann Lee");
  EXPECT_EQ(scoreFile[10], " 7 ,Bob");
}

TEST_F(ScoresTest, NewFilePlacesAreWrittenAsNoName) {
  // A game that ends with 0 still writes the bulletin, and its caller takes no place from NO NAME.
  AddTopTenScore(s, 0);
  std::vector<std::string> plain = scores::SplitLines(Read("GRHUNT.BLT"));
  ASSERT_EQ(plain.size(), 14u);
  EXPECT_EQ(plain[3], Sp(10) + " 1. NO NAME" + Sp(35) + Sp(9) + "0");
  EXPECT_EQ(plain[12], Sp(9) + " 10. NO NAME" + Sp(35) + Sp(9) + "0");
}

TEST_F(ScoresTest, DateLineFollowsTheClockOnEveryCall) {
  AddTopTenScore(s, 0);
  std::string first = Read("GRHUNT.BLT");
  // Both games hand in the same score, so the new date shows that the clock is read again on each
  // call.
  p.clock.SetWall({2024, 12, 31, 23, 59, 0, 2});
  AddTopTenScore(s, 0);
  std::vector<std::string> plain = scores::SplitLines(Read("GRHUNT.BLT"));
  EXPECT_EQ(plain[1], Sp(22) + "Last updated on 12-31-2024 at 23:59");
  EXPECT_NE(Read("GRHUNT.BLT"), first);
}

TEST_F(ScoresTest, BulletinPathsGoThroughTheDriveMap) {
  std::filesystem::create_directories("bbs/gen");
  // C:\GEN\TOPTEN must end up as bbs/gen/TOPTEN, which also means GEN has to match the lower-case
  // directory.
  s.paths.MapDrive('C', (dir_ / "bbs").string());
  Write("GRHUNT.BUL", ScoreFile({{10, "A"}}, "C:\\GEN\\TOPTEN"));
  AddTopTenScore(s, 5);
  EXPECT_NE(Read("bbs/gen/TOPTEN"), "<missing>");
  EXPECT_NE(Read("bbs/gen/TOPTENG"), "<missing>");
  // The score file keeps the DOS path as it was read, not the mapped one, so the next game can map
  // it again.
  EXPECT_EQ(scores::SplitLines(Read("GRHUNT.BUL"))[0], "C:\\GEN\\TOPTEN");
}

TEST_F(ScoresTest, AnsiNameThatIsThePlainNameKeepsThePlainBulletin) {
  // ABCDEFGG.TXT: the dot at position 9 gives the name itself as the ANSI bulletin's.
  TopTen list = WorkedExample();
  list.bulletinName = "ABCDEFGG.TXT";
  // The eighth character is replaced by G and is G already, so both names are equal; without that
  // the test would prove nothing.
  ASSERT_EQ(AnsiBulletinName(list.bulletinName), list.bulletinName);
  WriteTopTenFiles(ScoreFilesOf(s), list);
  std::vector<std::string> plain = scores::SplitLines(Read("ABCDEFGG.TXT"));
  ASSERT_EQ(plain.size(), 14u);
  // Had the ANSI text replaced the plain one, this line would start with an escape sequence.
  EXPECT_EQ(plain[0], Sp(28) + "Gearhunt Top Ten Scores");
}

// A bulletin named as the score file itself (in another case, with a ./ before it, or through a
// link) would replace the list it was made from: the scores stay and a second game still counts.
TEST_F(ScoresTest, BulletinNamedAsTheScoreFileLeavesTheScores) {
  std::filesystem::create_symlink("GRHUNT.BUL", dir_ / "LINK.BLT");
  for (const char* name : {"GRHUNT.BUL", "./grhunt.bul", "LINK.BLT"}) {
    SCOPED_TRACE(name);
    // Each name starts from a fresh list with one score, so no pass depends on the one before.
    Write("GRHUNT.BUL", ScoreFile({{900, "Ann Lee"}}, name));
    s.caller.UserName = "BOB";
    AddTopTenScore(s, 500);
    s.caller.UserName = "CAL";
    // The second game has to load what the first one saved; 700 then goes in between 900 and 500.
    AddTopTenScore(s, 700);
    TopTen list;
    LoadTopTen(ScoreFilesOf(s), list);
    EXPECT_EQ(list.bulletinName, name);
    EXPECT_EQ(list.scores[0], 900);
    EXPECT_EQ(list.scores[1], 700);
    EXPECT_EQ(list.scores[2], 500);
  }
}

TEST_F(ScoresTest, OverlongNameHasNoFillingAndNoBrokenSequence) {
  TopTen list = WorkedExample();
  // 10 + 4 + 60 is 74, well past the 56 columns before the score field, so the filling would be
  // negative.
  list.names[0] = std::string(60, 'x');
  WriteTopTenFiles(ScoreFilesOf(s), list);
  std::string plain = scores::SplitLines(Read("GRHUNT.BLT"))[3];
  std::string ansi = scores::SplitLines(Read("GRHUNTG.BLT"))[3];
  EXPECT_EQ(plain, Sp(10) + " 1. " + std::string(60, 'x') + "      1234");
  // The cursor move is left out altogether rather than written with a zero or negative count; the
  // score keeps its own ten-wide field.
  EXPECT_EQ(ansi, E + "[1;31;40m" + E + "[11C 1. " + std::string(60, 'x') + E + "[1;31;40m" +
                      "      1234");
}

}  // namespace
}  // namespace grhunt::testing
