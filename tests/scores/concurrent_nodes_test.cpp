// Many nodes ending games at the same moment: every score is merged, no file is ever torn.
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "scores/score_file_access.h"
#include "session/caller_record.h"
#include "session/run_settings.h"
#include "tests/scores/scores_fixture.h"

namespace grhunt::testing {
namespace {

constexpr int kNodes = 24;
constexpr int kRounds = 4;

// One node's game end in a child process: waits at the gate, then adds its score; in cwd when
// one is given.
pid_t StartNode(const int gate[2], const std::string& user, int32_t score,
                const char* cwd = nullptr) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (cwd && chdir(cwd) != 0) _exit(98);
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

// The list and both bulletins hold the ten best of all scores handed in, each file whole.
void ExpectTopTenOf(Session& s, std::vector<int32_t> all, int round) {
  std::vector<int32_t> best = all;
  std::sort(best.begin(), best.end(), std::greater<>());
  best.resize(10);
  TopTen list;
  LoadTopTen(ScoreFilesOf(s), list);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(list.scores[i], best[i]) << "round " << round << " place " << i + 1;
    EXPECT_EQ(list.names[i], "Node " + std::to_string(best[i])) << "round " << round;
  }
  std::vector<std::string> plain = scores::SplitLines(ReadWholeFile("GRHUNT.BLT").value_or(""));
  std::vector<std::string> ansi = scores::SplitLines(ReadWholeFile("GRHUNTG.BLT").value_or(""));
  ASSERT_EQ(plain.size(), 14u);
  ASSERT_EQ(ansi.size(), 14u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(std::stol(plain[i + 3].substr(56)), best[i]);
    EXPECT_NE(ansi[i + 3].find("Node " + std::to_string(best[i])), std::string::npos);
  }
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

    ExpectTopTenOf(s, all, round);
    EXPECT_EQ(Files().size(), 4u) << "temporary files left behind";
  }
}

// Nodes on several machines share one door directory over NFS, each through its own mount. Two
// mounts of the directory on this machine show that the lock holds for the file, whatever path
// a node reaches it by. The mount lives in a mount namespace of the test's own, gone with it.
TEST_F(ScoresTest, NodesThroughTwoMountsOfTheDirectoryKeepTheirScores) {
  std::filesystem::path second = dir_.string() + "-second-mount";
  std::filesystem::create_directory(second);
  std::vector<int32_t> all;
  for (int n = 0; n < kNodes; ++n) all.push_back((n * 7919 % 5000) * 10 + 1);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
        mount(dir_.c_str(), second.c_str(), nullptr, MS_BIND, nullptr) != 0)
      _exit(77);
    int gate[2];
    if (pipe(gate) != 0) _exit(97);
    std::vector<pid_t> nodes;
    for (int n = 0; n < kNodes; ++n)
      nodes.push_back(StartNode(gate, "NODE " + std::to_string(all[n]), all[n],
                                (n % 2 ? second : dir_).c_str()));
    close(gate[0]);
    close(gate[1]);
    int failed = 0;
    for (pid_t node : nodes) {
      int status = 0;
      if (waitpid(node, &status, 0) != node || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        ++failed;
    }
    _exit(failed ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  std::filesystem::remove(second);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no second mount can be made here (needs root)";
  ASSERT_EQ(WEXITSTATUS(status), 0) << "a node failed";
  ExpectTopTenOf(s, all, 0);
  EXPECT_EQ(Files().size(), 4u) << "temporary files left behind";
}

}  // namespace
}  // namespace grhunt::testing
