// The score file: creation, reading, and the merge of one caller's score.
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>

#include "session/caller_record.h"
#include "session/run_settings.h"
#include "tests/scores/scores_fixture.h"

namespace grhunt::testing {
namespace {

using Places = std::vector<std::pair<int32_t, std::string>>;

// The list as LoadTopTen reads it back, padded with the new-file places.
Places Loaded(Session& s) {
  TopTen list;
  LoadTopTen(ScoreFilesOf(s), list);
  Places out;
  for (int i = 0; i < 10; ++i) out.emplace_back(list.scores[i], list.names[i]);
  return out;
}

Places Padded(Places places) {
  while (places.size() < 10) places.emplace_back(0, "NO NAME");
  return places;
}

TEST_F(ScoresTest, FirstRunCreatesTheFileAndAZeroStaysOut) {
  AddTopTenScore(s, 0);
  EXPECT_EQ(Read("GRHUNT.BUL"),
            "GRHUNT.BLT\r\n"
            " 0 ,NO NAME\r\n 0 ,NO NAME\r\n 0 ,NO NAME\r\n 0 ,NO NAME\r\n 0 ,NO NAME\r\n"
            " 0 ,NO NAME\r\n 0 ,NO NAME\r\n 0 ,NO NAME\r\n 0 ,NO NAME\r\n 0 ,NO NAME\r\n");
  EXPECT_NE(Read("GRHUNT.BLT"), "<missing>");
  EXPECT_NE(Read("GRHUNTG.BLT"), "<missing>");
  // Only the three files and the lock beside them: no temporary file is left behind.
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"GRHUNT.BLT", "GRHUNT.BUL", "GRHUNT.LCK", "GRHUNTG.BLT"}));
}

TEST_F(ScoresTest, LoadCreatesTheNewFileContents) {
  s.settings.DoorShortName = " GRHUNT ";  // trimmed for the file name, kept on line 1
  TopTen list;
  LoadTopTen(ScoreFilesOf(s), list);
  EXPECT_EQ(list.fileName, "GRHUNT.BUL");
  EXPECT_EQ(list.bulletinName, " GRHUNT .BLT");
  std::string expected = " GRHUNT .BLT\r\n";
  for (int i = 0; i < 10; ++i) expected += "0,NO NAME\r\n";
  EXPECT_EQ(Read("GRHUNT.BUL"), expected);
}

TEST_F(ScoresTest, ExistingFileIsFoundWhateverItsCase) {
  Write("grhunt.bul", ScoreFile({{700, "Old Timer"}}));
  EXPECT_EQ(Loaded(s)[0], (std::pair<int32_t, std::string>{700, "Old Timer"}));
  EXPECT_FALSE(FileExists("GRHUNT.BUL"));
}

TEST_F(ScoresTest, FileUnderTenBytesIsReplaced) {
  Write("GRHUNT.BUL", "X.BL\r\n5,\r");  // 9 bytes
  TopTen list;
  LoadTopTen(ScoreFilesOf(s), list);
  EXPECT_EQ(list.bulletinName, "GRHUNT.BLT");
  EXPECT_EQ(list.names[0], "NO NAME");

  Write("GRHUNT.BUL", "X.BL\r\n5,A\r");  // 10 bytes: kept
  LoadTopTen(ScoreFilesOf(s), list);
  EXPECT_EQ(list.bulletinName, "X.BL");
  EXPECT_EQ(list.scores[0], 5);
  EXPECT_EQ(list.names[0], "A");
}

// --check tries the files a score will write: after the score, each of them is there, and no
// other file is.
TEST_F(ScoresTest, TheFilesNamedAheadAreTheOnesAScoreWrites) {
  const struct {
    const char* scoreFile;  // nullptr: none yet
    std::vector<std::string> files;
  } cases[] = {
      {nullptr, {"GRHUNT.BLT", "GRHUNT.BUL", "GRHUNT.LCK", "GRHUNTG.BLT"}},
      {"X.BL\r\n5,\r", {"GRHUNT.BLT", "GRHUNT.BUL", "GRHUNT.LCK", "GRHUNTG.BLT"}},  // too short
      {"X.BL\r\n5,A\r", {"GRHUNT.BUL", "GRHUNT.LCK", "X.BL", "XG.BL"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scoreFile ? c.scoreFile : "none");
    for (const std::string& f : Files()) std::filesystem::remove(dir_ / f);
    if (c.scoreFile) Write("GRHUNT.BUL", c.scoreFile);
    std::vector<std::string> named;
    for (const std::string& path : ScoreFilesWritten(ScoreFilesOf(s)))
      named.push_back(std::filesystem::path(path).filename().string());
    std::sort(named.begin(), named.end());
    AddTopTenScore(s, 10);
    EXPECT_EQ(named, c.files);
    EXPECT_EQ(Files(), c.files);
  }
}

TEST_F(ScoresTest, ShortAndOddLinesReadAsEmptyPlaces) {
  // Ten bytes or more but only three lines, one of them without a comma, and lone LFs.
  Write("GRHUNT.BUL", "MY.BLT\n 900 ,Ann Lee\nno comma here");
  TopTen list;
  LoadTopTen(ScoreFilesOf(s), list);
  EXPECT_EQ(list.bulletinName, "MY.BLT");
  EXPECT_EQ(list.scores[0], 900);
  EXPECT_EQ(list.names[0], "Ann Lee");
  for (int i = 1; i < 10; ++i) {
    EXPECT_EQ(list.scores[i], 0) << i;
    EXPECT_EQ(list.names[i], "") << i;
  }
  s.caller.UserName = "BOB";
  AddTopTenScore(s, 50);
  EXPECT_EQ(Loaded(s)[1], (std::pair<int32_t, std::string>{50, "Bob"}));
}

TEST_F(ScoresTest, NamesAreReadAfterTheFirstCommaOnly) {
  Write("GRHUNT.BUL", ScoreFile({{800, "Smith, John, Jr"}, {-12, "Neg"}}));
  Places list = Loaded(s);
  EXPECT_EQ(list[0].second, "Smith, John, Jr");
  EXPECT_EQ(list[1].first, -12);
}

// One caller's score merged into a list: the list before, the caller, the score, the list after.
struct MergeCase {
  const char* what;
  Places before;
  const char* user;
  int32_t score;
  Places after;
};

class MergeTest : public ScoresTest, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(MergeTest, Merges) {
  const MergeCase& c = GetParam();
  Write("GRHUNT.BUL", ScoreFile(c.before));
  s.caller.UserName = c.user;
  AddTopTenScore(s, c.score);
  EXPECT_EQ(Loaded(s), Padded(c.after)) << c.what;
}

const MergeCase kMerges[] = {
    {"first score in a fresh list", {}, "ANN LEE", 100, {{100, "Ann Lee"}}},
    {"a zero does not enter a list of zeros", {}, "ANN LEE", 0, {}},
    {"an equal score goes below the others",
     {{500, "A"}, {400, "B"}, {400, "C"}, {300, "D"}},
     "NEW CALLER",
     400,
     {{500, "A"}, {400, "B"}, {400, "C"}, {400, "New Caller"}, {300, "D"}}},
    {"the caller moves up and his old entry goes",
     {{500, "A"}, {400, "B"}, {400, "C"}, {300, "D"}, {250, "E"}, {200, "Ann Lee"}},
     "ANN LEE",
     450,
     {{500, "A"}, {450, "Ann Lee"}, {400, "B"}, {400, "C"}, {300, "D"}, {250, "E"}}},
    {"a lower score of the same caller changes nothing",
     {{500, "A"}, {450, "Ann Lee"}, {400, "B"}},
     "ANN LEE",
     150,
     {{500, "A"}, {450, "Ann Lee"}, {400, "B"}}},
    {"an equal score of the same caller changes nothing",
     {{500, "A"}, {450, "Ann Lee"}},
     "ann lee",
     450,
     {{500, "A"}, {450, "Ann Lee"}}},
    {"the tenth place drops off a full list",
     {{10, "P1"},
      {9, "P2"},
      {8, "P3"},
      {7, "P4"},
      {6, "P5"},
      {5, "P6"},
      {4, "P7"},
      {3, "P8"},
      {2, "P9"},
      {1, "P10"}},
     "X",
     6,
     {{10, "P1"},
      {9, "P2"},
      {8, "P3"},
      {7, "P4"},
      {6, "P5"},
      {6, "X"},
      {5, "P6"},
      {4, "P7"},
      {3, "P8"},
      {2, "P9"}}},
    {"below the whole list: nothing changes",
     {{10, "P1"},
      {9, "P2"},
      {8, "P3"},
      {7, "P4"},
      {6, "P5"},
      {5, "P6"},
      {4, "P7"},
      {3, "P8"},
      {2, "P9"},
      {1, "P10"}},
     "X",
     1,
     {{10, "P1"},
      {9, "P2"},
      {8, "P3"},
      {7, "P4"},
      {6, "P5"},
      {5, "P6"},
      {4, "P7"},
      {3, "P8"},
      {2, "P9"},
      {1, "P10"}}},
    {"the name is stored in proper case", {}, "JOHN SMITH III", 10, {{10, "John Smith III"}}},
    {"a name with a comma matches and is kept whole",
     {{300, "Smith, John"}},
     "SMITH, JOHN",
     900,
     {{900, "Smith, John"}}},
    {"control bytes in a name become blanks", {}, "EVIL\x1b[2JGUY\x7f", 10, {{10, "Evil [2Jguy "}}},
    {"a negative score stays below zeros", {}, "ANN LEE", -5, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, MergeTest, ::testing::ValuesIn(kMerges));

TEST_F(ScoresTest, SequenceOfGamesFromAnEmptyDirectory) {
  const std::pair<const char*, int32_t> games[] = {
      {"A", 500}, {"B", 400},       {"C", 400},       {"D", 300},
      {"E", 250}, {"ANN LEE", 200}, {"ANN LEE", 450}, {"ANN LEE", 150}};
  for (auto [user, score] : games) {
    s.caller.UserName = user;
    AddTopTenScore(s, score);
  }
  EXPECT_EQ(Loaded(s), Padded({{500, "A"},
                               {450, "Ann Lee"},
                               {400, "B"},
                               {400, "C"},
                               {300, "D"},
                               {250, "E"},
                               {0, "NO NAME"}}));
}

TEST_F(ScoresTest, NegativeScoresUseThePrintForm) {
  Write("GRHUNT.BUL", ScoreFile({{0, "A"}, {-7, "B"}}));
  s.caller.UserName = "C";
  AddTopTenScore(s, -3);
  std::string text = Read("GRHUNT.BUL");
  EXPECT_NE(text.find("\r\n 0 ,A\r\n-3 ,C\r\n-7 ,B\r\n"), std::string::npos) << text;
}

// ---- Failures: reported with a code, and the old list kept.

// A bulletin that cannot be written is reported, and the caller's new place is kept all the
// same.
TEST_F(ScoresTest, BulletinFailuresAreReportedAndTheScoreIsKept) {
  struct Case {
    std::string scoreFile;
    int16_t code;
    int32_t location;
  } cases[] = {
      {ScoreFile({{100, "A"}}, "NOWHERE\\GRHUNT.BLT"), 76, 40},
      {"\r\n 5 ,Somebody here\r\n", 64, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scoreFile.substr(0, 20));
    Write("GRHUNT.BUL", c.scoreFile);
    try {
      AddTopTenScore(s, 200);
      FAIL() << "no error";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.code, c.code);
      EXPECT_EQ(e.location, c.location);
    }
    EXPECT_NE(Read("GRHUNT.BUL").find(" 200 ,Ann Lee\r\n"), std::string::npos)
        << Read("GRHUNT.BUL");
  }
}

TEST_F(ScoresTest, FullDiskIsReportedAndLeavesTheOldFiles) {
  AddTopTenScore(s, 100);
  std::string before = Read("GRHUNT.BUL");
  std::vector<std::string> files = Files();
  // A file-size limit makes every write past 200 bytes fail as a full disk would; in a child,
  // so the limit does not outlive the case.
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{200, 200};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      s.caller.UserName = "BOB";
      AddTopTenScore(s, 300);
    } catch (const RunTimeError& e) {
      _exit(e.code);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 61);
  // The score file, written first, is small enough to fit; the bulletins are not.
  EXPECT_NE(Read("GRHUNT.BUL"), before);
  EXPECT_NE(Read("GRHUNT.BUL").find(" 300 ,Bob\r\n"), std::string::npos) << Read("GRHUNT.BUL");
  EXPECT_EQ(Files(), files);
}

TEST_F(ScoresTest, UnreadableScoreFileIsNotReplaced) {
  std::filesystem::create_directory("GRHUNT.BUL");  // there, but not a file one can read
  TopTen list;
  try {
    LoadTopTen(ScoreFilesOf(s), list);
    FAIL() << "no error";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.code, 75);
  }
  EXPECT_TRUE(std::filesystem::is_directory("GRHUNT.BUL"));
}

}  // namespace
}  // namespace grhunt::testing
