// Many nodes ending games at the same moment: every score is merged, no file is ever torn.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "scores/score_file_access.h"
#include "tests/scores/scores_fixture.h"

namespace grhunt::testing {
namespace {

constexpr int kNodes = 24;
constexpr int kRounds = 4;

// One node's game end in a child process: waits at the gate, then adds its score.
pid_t StartNode(const int gate[2], const std::string& user, int32_t score) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  close(gate[1]);
  char b;
  while (read(gate[0], &b, 1) < 0 && errno == EINTR) {
  }
  int rc = 0;
  try {
    fake::FakePlatform p;
    Session s(p.clock, p.console, p.line);
    s.settings.DoorTitle = "Gearhunt";
    s.settings.DoorShortName = "GRHUNT";
    s.caller.UserName = user;
    AddTopTenScore(s, score);
  } catch (const RunTimeError& e) {
    rc = 100 + e.code;
  } catch (...) {
    rc = 99;
  }
  _exit(rc);
}

TEST_F(ScoresTest, NodesEndingAtOnceAllKeepTheirScores) {
  std::vector<int32_t> all;
  for (int round = 0; round < kRounds; ++round) {
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> nodes;
    for (int n = 0; n < kNodes; ++n) {
      // Distinct scores, mixed so that each round's best land between earlier ones.
      int32_t score = ((n * 7919 + round * 104729) % 5000) * 10 + round;
      all.push_back(score);
      nodes.push_back(StartNode(gate, "NODE " + std::to_string(score), score));
      ASSERT_GT(nodes.back(), 0);
    }
    close(gate[0]);
    close(gate[1]);  // every node reads end-of-file at once
    for (pid_t pid : nodes) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0) << "round " << round;
    }

    std::vector<int32_t> best = all;
    std::sort(best.begin(), best.end(), std::greater<>());
    best.resize(10);
    TopTen list;
    LoadTopTen(s, list);
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(list.scores[i], best[i]) << "round " << round << " place " << i + 1;
      EXPECT_EQ(list.names[i], "Node " + std::to_string(best[i])) << "round " << round;
    }
    // Both bulletins are whole and agree with the score file.
    std::vector<std::string> plain = scores::SplitLines(Read("GRHUNT.BLT"));
    std::vector<std::string> ansi = scores::SplitLines(Read("GRHUNTG.BLT"));
    ASSERT_EQ(plain.size(), 14u);
    ASSERT_EQ(ansi.size(), 14u);
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(std::stol(plain[i + 3].substr(56)), best[i]);
      EXPECT_NE(ansi[i + 3].find("Node " + std::to_string(best[i])), std::string::npos);
    }
    EXPECT_EQ(Files().size(), 4u) << "temporary files left behind";
  }
}

}  // namespace
}  // namespace grhunt::testing
