// The viewer on the fake platform: the question, the colours per line, a list that is not there.
#include "scores/score_file_access.h"
#include "session/caller_record.h"
#include "tests/scores/scores_fixture.h"

namespace grhunt::testing {
namespace {

const char kQuestion[] = "Would you like to see the Top Ten List? [Y/n] > ";
const char kSorry[] = "Sorry, couldn't find the Top Ten List!";

class ViewerTest : public ScoresTest {
 protected:
  void SetUp() override {
    ScoresTest::SetUp();
    s.caller.UserName = "BOB";
    AddTopTenScore(s, 1234);
    s.caller.UserName = "ANN LEE";
    AddTopTenScore(s, 99);
    p.line.TakeSent();
  }
  // Foreground of the first shown character of a screen row.
  int RowColour(int row) const {
    for (int col = 1; col <= 80; ++col) {
      const Cell& c = p.console.Model().At(row, col);
      if (c.ch != ' ') return c.attr & 0x0F;
    }
    return -1;
  }
};

TEST_F(ViewerTest, ShowsTheBulletinInTheViewersColours) {
  p.line.Type("\r");  // the Enter prompt
  ShowTopTen(s, false);
  std::vector<std::string> plain = scores::SplitLines(Read("GRHUNT.BLT"));
  ASSERT_EQ(plain.size(), 14u);
  const int colours[14] = {15, 10, 14, 12, 11, 11, 11, 11, 11, 11, 11, 11, 11, 14};
  for (int row = 1; row <= 14; ++row) {
    EXPECT_EQ(p.ScreenRow(row).substr(0, plain[row - 1].size()), plain[row - 1]) << row;
    EXPECT_EQ(RowColour(row), colours[row - 1]) << row;
  }
  std::string sent = p.line.Sent();
  EXPECT_EQ(sent.find(kQuestion), std::string::npos);
  EXPECT_NE(sent.find("Press ("), std::string::npos);
  // Place 1 in light red, whatever the ANSI bulletin says for it.
  EXPECT_NE(sent.find("\x1b[1;31;40m" + plain[3]), std::string::npos);
  EXPECT_NE(sent.find("\x1b[1;36;40m" + plain[4]), std::string::npos);
}

TEST_F(ViewerTest, QuestionAnsweredNoReturnsAtOnce) {
  for (const char* answer : {"n", "N"}) {
    p.line.Type(answer);
    ShowTopTen(s, true);
    std::string sent = p.line.TakeSent();
    EXPECT_NE(sent.find("\x1b[11;1f\x1b[1;33;40m                " + std::string(kQuestion)),
              std::string::npos)
        << sent;
    // One clear only, no list and no Enter prompt.
    EXPECT_EQ(sent.find("\x1b[2J"), sent.rfind("\x1b[2J"));
    EXPECT_EQ(sent.find("Top Ten Scores"), std::string::npos);
    EXPECT_EQ(sent.find("Press ("), std::string::npos);
  }
}

TEST_F(ViewerTest, QuestionAnsweredWithEnterShowsTheList) {
  p.line.Type("\r");  // the answer
  p.line.Type("\r");  // the Enter prompt
  ShowTopTen(s, true);
  std::string sent = p.line.Sent();
  EXPECT_NE(sent.find(kQuestion), std::string::npos);
  EXPECT_NE(sent.find("Gearhunt Top Ten Scores"), std::string::npos);
  EXPECT_NE(p.ScreenRow(4).find(" 1. Bob"), std::string::npos);
}

TEST_F(ViewerTest, ShortScoreFileIsDeletedWithTheSorryMessage) {
  Write("GRHUNT.BUL", "GRHUNT.BL");  // 9 bytes
  p.line.Type("\r");
  ShowTopTen(s, false);
  EXPECT_FALSE(FileExists("GRHUNT.BUL"));
  std::string sent = p.line.Sent();
  // Two rows below the cleared screen's home, centred, with the bell.
  EXPECT_NE(sent.find("\x1b[3;21f\x1b[1;31;40m" + std::string(kSorry) + "\x1b[0m\x07"),
            std::string::npos)
      << sent;
  EXPECT_EQ(sent.find("Top Ten Scores"), std::string::npos);
  EXPECT_NE(sent.find("Press ("), std::string::npos);
}

TEST_F(ViewerTest, MissingListShowsTheSorryMessage) {
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"no score file", [] { std::filesystem::remove("GRHUNT.BUL"); }},
      {"no bulletin", [] { std::filesystem::remove("GRHUNT.BLT"); }},
      {"empty bulletin name", [this] { Write("GRHUNT.BUL", "\r\n 5 ,Somebody\r\n"); }},
  };
  for (const auto& [what, breakIt] : cases) {
    AddTopTenScore(s, 0);
    breakIt();
    p.line.TakeSent();
    p.line.Type("\r");
    ShowTopTen(s, false);
    std::string sent = p.line.Sent();
    EXPECT_NE(sent.find(kSorry), std::string::npos) << what;
    EXPECT_EQ(sent.find("Top Ten Scores"), std::string::npos) << what;
  }
}

}  // namespace
}  // namespace grhunt::testing
