// Twelve nodes of one BBS playing the real door at once from one door directory, on every kind
// of line and drop file: each caller plays several games for a minute or more, typing as fast
// as the door answers. Afterwards every door has ended cleanly, every drop file is written back,
// the shared top ten holds the best scores the callers handed in, the bulletins agree with it,
// and nothing else in the directory has changed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "tests/support/e2e_bbs.h"
#include "tests/support/e2e_door.h"
#include "tests/support/e2e_player.h"
#include "tests/support/patience.h"
#include "tests/support/temp_dir.h"

namespace grhunt {
namespace {

using e2e::BbsDir;
using e2e::DoorProcess;
using e2e::DropKind;
using e2e::LineEnd;
using e2e::LineKind;
using e2e::NowMs;
using e2e::Player;
using e2e::View;

constexpr int kNodes = 12;
constexpr int kMinutes = 60;
// The door waits 2 seconds on its closing banner before the farewell; the rest is room no busy
// machine uses up. A door that waits for a key or its inactivity limit instead takes minutes.
constexpr int64_t kExitWithinMs = 15000;

const char* const kNames[kNodes] = {"Ann Able",  "Bob Baker", "Cid Cole", "Dee Dunn",
                                    "Eve Ervin", "Fay Fox",   "Gus Gray", "Hal Hunt",
                                    "Ida Irwin", "Jon Judd",  "Kay Kerr", "Lee Lund"};

struct Call {
  int node = 0;
  LineKind line{};
  DropKind drop{};
  int64_t playMs = 0;
  uint32_t seed = 0;
  std::unique_ptr<LineEnd> end;
  std::unique_ptr<DoorProcess> door;

  std::string failure;
  int games = 0, turns = 0, slowTurns = 0, maxLevel = 0;
  std::vector<int32_t> handedIn;  // scores that went to the top ten, as the panel showed them
  int64_t exitMs = -1;            // from the caller's last key to the door's end
  std::optional<int> status;
};

// Where the doors' error output goes: outside the door directory, which must stay clean.
struct LogDir {
  testing::TempDir dir{"grhunt-soak-logs"};
  std::string path = dir.Path().string();
};

// One caller's whole call: probe, title, games until his playing time is up, then out through
// the top ten like any caller.
void PlayCall(Call& c) {
  Player p(c.end->CallerFd(), c.end->Telnet(), c.seed);
  auto fail = [&](const std::string& what) {
    c.failure = what + "\n" + p.Describe() + "\nstderr: " + c.door->ErrorOutput();
  };
  if (!p.WaitForText("\x1b[6n", testing::kPatienceMs)) return fail("no ANSI probe");
  p.Send("\x1b[24;80R");
  if (!p.WaitForView(View::Title, testing::kPatienceMs)) return fail("no title picture");

  const int64_t stopPlaying = NowMs() + c.playMs, giveUp = stopPlaying + 60000;
  bool lastFired = false;
  int64_t lastKey = NowMs();
  // Callers leave a game now and then, so that scores reach the top ten all through the soak.
  int gameTurns = 0, gameLength = 0;
  auto newGame = [&] {
    ++c.games;
    gameTurns = 0;
    gameLength = 100 + static_cast<int>(p.Random()() % 400);
  };
  for (;;) {
    const View v = p.Look();
    if (v != View::Farewell && p.Closed())
      return fail("the door closed the line before its farewell");
    if (NowMs() > giveUp) return fail("the call did not end");
    const bool more = NowMs() < stopPlaying;
    const int roll = static_cast<int>(p.Random()() % 100);
    std::string keys;
    switch (v) {
      case View::Title:
        keys = " ";
        break;
      case View::Menu:
        keys = !more ? "Q" : roll < 6 ? "H" : roll < 9 ? "I" : "S";
        if (keys == "S") newGame();
        break;
      case View::Turn:
        keys = more && ++gameTurns < gameLength ? p.TurnKeys() : "Q";
        lastFired = keys[0] == 'F';
        c.maxLevel = std::max(c.maxLevel, p.PanelLevel());
        ++c.turns;
        break;
      case View::QuitQuestion:
        if (more && roll < 30) {
          keys = "L";
        } else {
          keys = "G";
          c.handedIn.push_back(p.PanelScore());
        }
        break;
      case View::PlayAgain:
        // A bolt's hit in the turn that ended the game is not on the panel yet: play on then.
        if (more || lastFired) {
          keys = "Y";
          newGame();
        } else {
          keys = "N";
          c.handedIn.push_back(p.PanelScore());
        }
        break;
      case View::OneChance:
        keys = " ";
        break;
      case View::Trapped:
      case View::Instructions:
      case View::PressEnter:
        keys = "\r";
        break;
      case View::Farewell: {
        c.status = c.door->WaitExit(static_cast<int>(kExitWithinMs + 4000));
        c.exitMs = NowMs() - lastKey;
        return;
      }
      default:
        break;
    }
    if (!keys.empty()) {
      p.Send(keys);
      lastKey = NowMs();
    }
    // A turn always answers within its 6-second limit; a key the door took for the previous
    // turn's (flushed) typing shows as a turn that took that long.
    int64_t sent = NowMs();
    p.Settle(25, v == View::Turn ? 8000 : 2000);
    if (v == View::Turn && NowMs() - sent > 5000) ++c.slowTurns;
  }
}

TEST(SoakNodes, TwelveNodesPlayAtOnceFromOneDoorDirectory) {
  BbsDir bbs(GRHUNT_SOURCE_DIR "/data");
  LogDir logs;
  ASSERT_FALSE(logs.path.empty());
  std::vector<Call> calls(kNodes);
  for (int i = 0; i < kNodes; ++i) {
    Call& c = calls[static_cast<size_t>(i)];
    c.node = i + 1;
    c.line = static_cast<LineKind>(i % 3);
    c.drop = static_cast<DropKind>(i / 3 % 3);
    c.playMs = 50000 + (i * 7919) % 30000;
    c.seed = 1000 + static_cast<uint32_t>(i);
    bbs.AddNode(c.node, c.drop, kNames[i], kMinutes, 1 + i % 8);
  }
  const auto before = bbs.Snapshot();

  const int64_t began = NowMs();
  for (Call& c : calls) {
    c.end = std::make_unique<LineEnd>(c.line);
    DoorProcess::Setup setup = c.end->DoorSetup(GRHUNT_BINARY, BbsDir::ConfigName(c.node));
    setup.errorLog = logs.path + "/node" + std::to_string(c.node) + ".log";
    c.door = std::make_unique<DoorProcess>(bbs.Path(), setup);
    c.end->DoorStarted();
  }
  std::vector<std::thread> callers;
  for (Call& c : calls) callers.emplace_back(PlayCall, std::ref(c));
  for (std::thread& t : callers) t.join();
  const int64_t elapsedMs = NowMs() - began;
  // The door counts minutes by the minute of day: one more may have begun.
  const int minutesGone = static_cast<int>(elapsedMs / 60000) + 1;

  int games = 0, turns = 0, slowTurns = 0, handedIn = 0, maxLevel = 0;
  int64_t maxExitMs = 0;
  std::map<std::string, int32_t> best;  // by stored name, for callers who handed a score in
  for (Call& c : calls) {
    SCOPED_TRACE("node " + std::to_string(c.node) + " (" + KindName(c.line) + ", " +
                 KindName(c.drop) + ")");
    EXPECT_EQ(c.failure, "");
    EXPECT_TRUE(c.status) << "the door did not end within " << kExitWithinMs + 4000
                          << " ms of the farewell\nstderr: " << c.door->ErrorOutput();
    if (!c.status) continue;
    EXPECT_TRUE(WIFEXITED(*c.status) && WEXITSTATUS(*c.status) == 0)
        << "status " << *c.status << "\nstderr: " << c.door->ErrorOutput();
    EXPECT_LT(c.exitMs, kExitWithinMs) << "from the last key to the door's end";
    EXPECT_TRUE(c.door->GroupEmpty()) << "the door left processes behind";
    EXPECT_GE(c.games, 2);
    EXPECT_EQ(bbs.CheckWrittenBack(c.node, minutesGone), "");
    games += c.games;
    turns += c.turns;
    slowTurns += c.slowTurns;
    handedIn += static_cast<int>(c.handedIn.size());
    maxLevel = std::max(maxLevel, c.maxLevel);
    maxExitMs = std::max(maxExitMs, c.exitMs);
    if (!c.handedIn.empty())
      best[bbs.StoredName(c.node)] = *std::max_element(c.handedIn.begin(), c.handedIn.end());
  }

  // The top ten: each caller at most once with his best, the ten best of all in order.
  e2e::TopTenFile top = e2e::ParseScoreFile(bbs.Read("GRHUNT.BUL"));
  ASSERT_EQ(top.error, "") << bbs.Read("GRHUNT.BUL");
  EXPECT_EQ(top.bulletinName, "GRHUNT.BLT");
  std::vector<int32_t> wantScores(10, 0);
  for (auto& [name, score] : best) wantScores.push_back(score);
  std::sort(wantScores.rbegin(), wantScores.rend());
  wantScores.resize(10);
  std::vector<int32_t> gotScores;
  std::set<std::string> listed;
  for (auto& [score, name] : top.places) {
    gotScores.push_back(score);
    if (score == 0) continue;
    EXPECT_TRUE(listed.insert(name).second) << name << " stands twice";
    EXPECT_TRUE(best.count(name) && best[name] == score)
        << name << " stands with " << score << ", but handed in a best of "
        << (best.count(name) ? std::to_string(best[name]) : "nothing");
  }
  EXPECT_EQ(gotScores, wantScores) << bbs.Read("GRHUNT.BUL");
  for (auto& [name, score] : best) {
    if (score > top.places.back().first) {
      EXPECT_TRUE(listed.count(name)) << name << " with " << score << " is missing";
    }
  }
  EXPECT_EQ(e2e::CheckBulletins(top, bbs.Read("GRHUNT.BLT"), bbs.Read("GRHUNTG.BLT")), "");

  // Nothing else: the data files and configurations as they were, no error log, no temporary
  // file left by a rewrite.
  EXPECT_FALSE(bbs.Exists("GTPOST.ERR")) << bbs.Read("GTPOST.ERR");
  const auto after = bbs.Snapshot();
  std::set<std::string> dropFiles;
  for (Call& c : calls) dropFiles.insert(bbs.DropFile(c.node));
  for (auto& [path, contents] : before) {
    ASSERT_TRUE(after.count(path)) << path << " is gone";
    if (!dropFiles.count(path)) {
      EXPECT_EQ(after.at(path), contents) << path << " changed";
    }
  }
  const std::set<std::string> made = {"GRHUNT.BUL", "GRHUNT.BLT", "GRHUNTG.BLT", "GRHUNT.LCK"};
  for (auto& [path, contents] : after) {
    if (!before.count(path)) {
      EXPECT_TRUE(made.count(path)) << path << " was left behind";
    }
  }

  std::printf(
      "soak: %d doors, %.1f s, %d games, %d turns (%d waited out), highest level %d, %d scores "
      "handed in, top ten from %d down to %d, longest exit after the last key %lld ms\n",
      kNodes, static_cast<double>(elapsedMs) / 1000, games, turns, slowTurns, maxLevel, handedIn,
      top.places.front().first, top.places.back().first, static_cast<long long>(maxExitMs));
  RecordProperty("games", games);
  RecordProperty("turns", turns);
  RecordProperty("max_exit_ms", static_cast<int>(maxExitMs));
}

}  // namespace
}  // namespace grhunt
