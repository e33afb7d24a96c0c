// The caller hangs up at any moment of a call: during the probe and the title picture, at the
// menu, in a turn, while a bolt flies, in the sysop's chat, at the top ten, at the Enter prompt,
// at the quit and play-again questions, in the closing banner, in the idle reset of the line.
// Every time the door must end at once (see kExitWithinMs), with the drop file written
// back and nothing left running. Each moment is tried on every kind of line with each way that
// line can go: the pty master closed, SIGHUP to a door whose pty stays open, the telnet socket
// closed or reset. A sysop console (grhunt --attach) watching at the menu or chatting from its
// own terminal must not hold the door up, and must itself end cleanly with the call. The delays
// come from a fixed seed per run, so a failure names what to rerun.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "tests/support/e2e_bbs.h"
#include "tests/support/e2e_door.h"
#include "tests/support/e2e_player.h"
#include "tests/support/patience.h"
#include "tests/support/serial_wire.h"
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

// "At once", with room no busy machine uses up, yet under the turn's 6-second wait: a door that
// missed a hang-up in a bolt's flight sits out the whole next turn, and one that missed it at
// the menu or a question waits there for minutes. One that sat out the 2-second closing banner
// is let pass: it ends anyway. (How fast the door ends is measured in bench/door_hangup_exit.)
constexpr int64_t kExitWithinMs = 4000;
// The idle reset closes the door's side of the line for 2 seconds: a line that goes meanwhile
// is found gone when it is opened again. A SIGHUP ends the pause at once.
constexpr int64_t kExitAfterResetPauseMs = 2000 + kExitWithinMs;
// How long to wait for the door's end before calling it hung.
constexpr int64_t kGiveUpMs = kExitAfterResetPauseMs + 4000;
constexpr int kWorkers = 12;

enum class Moment {
  Probe,         // the ANSI probe unanswered
  Title,         // the title picture and its wait for the space bar
  UnreadOutput,  // the caller stops reading, then hangs up with output still on its way
  Menu,
  Turn,  // anywhere in a turn's 6-second wait, the wait limit passing included
  Bolt,  // right after F and a direction
  QuitQuestion,
  PlayAgain,
  OneChance,     // caught with the extra chance: press space
  Instructions,  // an instructions page's Enter
  TopTen,        // the Enter prompt under the top ten
  Closing,       // the 2-second closing banner
  Chat,          // the sysop's chat, from his own terminal
  LineReset,     // the idle re-initialisation of the line after 50 seconds without a key
  ConsoleMenu,   // the menu, with a sysop console attached
  ConsoleChat,   // the chat, opened from a sysop console
  ConsoleShell,  // the sysop's shell, run in a console's terminal
};
const char* MomentName(Moment m) {
  static const char* const kNames[] = {
      "probe", "title",      "unread output", "menu",         "turn",         "bolt",
      "quit",  "play again", "one chance",    "instructions", "top ten",      "closing banner",
      "chat",  "line reset", "console menu",  "console chat", "console shell"};
  return kNames[static_cast<int>(m)];
}

// How the caller goes: the line closes under the door (pty master closed, socket closed or
// reset), or the BBS signals SIGHUP and keeps the line open.
enum class HangUp { Drop, Sighup, Reset };
const char* HangUpName(HangUp h) {
  return h == HangUp::Drop ? "line closed" : h == HangUp::Sighup ? "SIGHUP" : "socket reset";
}

struct HangupRun {
  int index = 0;
  uint32_t seed = 0;
  Moment moment{};
  LineKind line{};
  HangUp how{};

  std::string failure;
  std::string hungUpAt;  // the screen the caller saw when he went
  int64_t exitMs = -1;
  std::optional<int> status;
  bool groupEmpty = false;
  std::string leftovers;  // what is wrong in the door directory afterwards
  std::string terminal;   // a terminal the door did not give back as it found it
  std::string console;    // what went wrong with the sysop console

  std::string Name() const {
    return "run " + std::to_string(index) + " (seed " + std::to_string(seed) +
           "): " + MomentName(moment) + " on a " + KindName(line) + ", " + HangUpName(how);
  }
};

// The sysop's terminal for the chat runs: a pty of 25 by 80 that a reader keeps empty.
class SysopTerminal {
 public:
  SysopTerminal() : pty_(e2e::MakePty()) {
    winsize size{25, 80, 0, 0};
    ioctl(pty_->slave, TIOCSWINSZ, &size);
    tcgetattr(pty_->slave, &before_);
    reader_ = std::thread([this] {
      while (!stop_) drawn_ += wiring::ReadQuiet(pty_->master, 20).size();
    });
  }
  ~SysopTerminal() {
    stop_ = true;
    reader_.join();
  }
  int Slave() const { return pty_->slave; }
  void PressF10() { wiring::WriteAll(pty_->master, "\x1b[21~"); }
  void PressF5() { wiring::WriteAll(pty_->master, "\x1b[15~"); }
  void Type(std::string_view keys) { wiring::WriteAll(pty_->master, keys); }
  // Bytes the program on the terminal has drawn so far.
  size_t Drawn() const { return drawn_; }
  bool Restored() const {
    termios now{};
    tcgetattr(pty_->slave, &now);
    return now.c_lflag == before_.c_lflag && now.c_iflag == before_.c_iflag &&
           now.c_oflag == before_.c_oflag;
  }

 private:
  std::unique_ptr<wiring::Pty> pty_;
  termios before_{};
  std::atomic<bool> stop_{false};
  std::atomic<size_t> drawn_{0};
  std::thread reader_;
};

// Plays on to the run's moment; false (with the failure set) when the door never got there.
bool PlayTo(HangupRun& r, Player& p, SysopTerminal* sysop, std::mt19937& rng,
            const std::function<bool()>& attach) {
  auto fail = [&](const std::string& what) {
    r.failure = what + "\n" + p.Describe();
    return false;
  };
  auto step = [&](std::string_view keys, View next, int timeoutMs = testing::kPatienceMs) {
    p.Send(keys);
    if (!p.WaitForView(next, timeoutMs))
      return fail(std::string("no ") + ViewName(next) + " after " + std::string(keys));
    return true;
  };
  if (!p.WaitForText("\x1b[6n", testing::kPatienceMs)) return fail("no ANSI probe");
  if (r.moment == Moment::Probe) return true;
  if (r.moment == Moment::UnreadOutput) {
    p.Send("\x1b[24;80R");
    return true;  // and reads nothing more
  }
  if (!step("\x1b[24;80R", View::Title)) return false;
  if (r.moment == Moment::Title) return true;
  if (!step(" ", View::Menu)) return false;
  if (attach && !attach()) return fail("the sysop console did not come up");
  switch (r.moment) {
    case Moment::Menu:
    case Moment::LineReset:
      return true;
    case Moment::Instructions:
      return step("I", View::Instructions);
    case Moment::TopTen:
      return step("Q", View::PressEnter);
    case Moment::Closing:
      return step("Q", View::PressEnter) && step("\r", View::Closing);
    case Moment::Chat:
    case Moment::ConsoleChat:
      sysop->PressF10();
      if (!p.WaitForView(View::Chat, testing::kPatienceMs))
        return fail("the sysop's F10 brought no chat");
      return true;
    case Moment::ConsoleMenu:
      return true;
    case Moment::ConsoleShell:
      sysop->PressF5();
      if (!p.WaitForText("exited to DOS", testing::kPatienceMs))
        return fail("the console's F5 brought no shell");
      return true;
    default:
      break;
  }
  if (!step("S", View::Turn)) return false;
  switch (r.moment) {
    case Moment::Turn:
      for (int turns = static_cast<int>(rng() % 6); turns > 0 && p.Look() == View::Turn; --turns) {
        p.Send(p.TurnKeys());
        p.Settle(25, 8000);
      }
      return true;
    case Moment::Bolt:
      p.Send(std::string("F") + "2468"[rng() % 4]);
      return true;
    case Moment::QuitQuestion:
      return step("Q", View::QuitQuestion);
    case Moment::PlayAgain:
      // The first L spends the extra chance on the same level; the second ends the game.
      return step("Q", View::QuitQuestion) && step("L", View::Turn) &&
             step("Q", View::QuitQuestion) && step("L", View::PlayAgain);
    case Moment::OneChance:
      // Standing still until a robot arrives; a robot held up behind a wall leaves the caller
      // in a turn, which is a moment as good as another.
      for (int turns = 0; turns < 300 && p.Look() == View::Turn; ++turns) {
        p.Send("5");
        p.Settle(25, 8000);
      }
      return true;
    default:
      return true;
  }
}

void PlayCall(HangupRun& r, const std::string& dataDir) {
  std::mt19937 rng(r.seed);
  BbsDir bbs(dataDir);
  const DropKind drop = static_cast<DropKind>(r.index % 3);
  bbs.AddNode(1, drop, "Hank Upton", 60, 4);
  LineEnd end(r.line);
  std::unique_ptr<SysopTerminal> sysop;
  const bool consoleRun = r.moment == Moment::ConsoleMenu || r.moment == Moment::ConsoleChat ||
                          r.moment == Moment::ConsoleShell;
  if (consoleRun) sysop = std::make_unique<SysopTerminal>();
  DoorProcess::Setup setup = end.DoorSetup(GRHUNT_BINARY, BbsDir::ConfigName(1),
                                           r.moment == Moment::Chat ? "tty" : "none");
  if (r.moment == Moment::Chat) {
    sysop = std::make_unique<SysopTerminal>();
    setup.OnTerminal(sysop->Slave());
    setup.env = {"TERM=xterm", "LANG=C.UTF-8"};
  }
  if (r.moment == Moment::UnreadOutput) end.ShrinkBuffers();
  const testing::TempDir logs("grhunt-hangup-log");
  setup.errorLog = logs.PathOf("door.log");
  termios lineBefore{};
  if (end.DoorTty() >= 0) tcgetattr(end.DoorTty(), &lineBefore);

  DoorProcess door(bbs.Path(), setup);
  end.DoorStarted();
  Player p(end.CallerFd(), end.Telnet(), r.seed);
  // The console runs in the door directory on a terminal of its own, once the menu is up.
  std::unique_ptr<DoorProcess> console;
  std::function<bool()> attach;
  if (consoleRun) {
    attach = [&] {
      DoorProcess::Setup cs{GRHUNT_BINARY, {"--attach=1"}};
      cs.OnTerminal(sysop->Slave());
      cs.env = {"TERM=xterm", "LANG=C.UTF-8", "SHELL=/bin/sh"};
      cs.errorLog = logs.PathOf("console.log");
      console = std::make_unique<DoorProcess>(bbs.Path(), cs);
      // Once it draws it has the door's screen (it draws after the greeting); a moment more
      // for its first keys to be read.
      for (int64_t until = NowMs() + testing::kPatienceMs; NowMs() < until; usleep(20000))
        if (sysop->Drawn() > 0) {
          usleep(200000);
          return true;
        }
      return false;
    };
  }
  bool there = PlayTo(r, p, sysop.get(), rng, attach);
  if (there) {
    int waitMs;
    switch (r.moment) {
      case Moment::Probe:
        waitMs = static_cast<int>(rng() % 2500);
        break;
      case Moment::UnreadOutput:
        waitMs = 100 + static_cast<int>(rng() % 1000);
        break;
      case Moment::Turn:
        waitMs = static_cast<int>(rng() % 6500);
        break;
      case Moment::Bolt:
        waitMs = static_cast<int>(rng() % 5);
        break;
      case Moment::Closing:
        waitMs = static_cast<int>(rng() % 1500);
        break;
      case Moment::LineReset:
        // The line is re-initialised 50 to 55 seconds after the last key, each time with a
        // 2-second pause.
        waitMs = 50000 + static_cast<int>(rng() % 5000);
        break;
      default:
        waitMs = static_cast<int>(rng() % 400);
        break;
    }
    if (r.moment == Moment::UnreadOutput)
      usleep(static_cast<useconds_t>(waitMs) * 1000);
    else
      p.Listen(waitMs);
    r.hungUpAt = ViewName(p.Look());
  }
  if (auto early = door.WaitExit(0)) {
    r.failure += "the door ended before the hang-up, status " + std::to_string(*early) +
                 "\nstderr: " + door.ErrorOutput();
  } else {
    int64_t hungUp = NowMs();
    switch (r.how) {
      case HangUp::Drop:
        end.Drop();
        break;
      case HangUp::Sighup:
        door.Signal(SIGHUP);
        break;
      case HangUp::Reset:
        end.Reset();
        break;
    }
    r.status = door.WaitExit(static_cast<int>(kGiveUpMs));
    r.exitMs = NowMs() - hungUp;
  }
  if (r.status) r.groupEmpty = door.GroupEmpty();
  if (console) {
    // The sysop leaves his shell after the call; the console then shows the closing screen,
    // says the call ended, gives the terminal back.
    if (r.moment == Moment::ConsoleShell) sysop->Type("exit\r");
    auto cs = console->WaitExit(static_cast<int>(kGiveUpMs));
    if (!cs)
      r.console = "the console still ran " + std::to_string(kGiveUpMs) + " ms after the door";
    else if (!WIFEXITED(*cs) || WEXITSTATUS(*cs) != 0)
      r.console = "the console ended with status " + std::to_string(*cs);
    else if (!sysop->Restored())
      r.console = "the console did not restore its terminal";
  }
  if (!r.status || !WIFEXITED(*r.status) || WEXITSTATUS(*r.status) != 0)
    r.failure += "stderr: " + door.ErrorOutput();

  r.leftovers = bbs.CheckWrittenBack(1, 1);
  if (bbs.Exists("GTPOST.ERR")) r.leftovers += "GTPOST.ERR: " + bbs.Read("GTPOST.ERR");
  const std::set<std::string> known = {"GRHUNT11.DAT",  "INSTRUCT.DAT", BbsDir::ConfigName(1),
                                       bbs.DropFile(1), "GRHUNT.BUL",   "GRHUNT.BLT",
                                       "GRHUNTG.BLT",   "GRHUNT.LCK"};
  for (auto& [path, contents] : bbs.Snapshot())
    if (!known.count(path)) r.leftovers += path + " was left behind\n";
  for (const auto& entry : std::filesystem::directory_iterator(bbs.Path()))
    if (entry.is_socket()) r.leftovers += entry.path().filename().string() + " was left behind\n";
  if (sysop && !sysop->Restored()) r.terminal = "the sysop's terminal settings were not restored";
  if (r.line == LineKind::StdioPty && r.how == HangUp::Sighup) {
    termios after{};
    tcgetattr(end.DoorTty(), &after);
    if (after.c_lflag != lineBefore.c_lflag || after.c_iflag != lineBefore.c_iflag ||
        after.c_oflag != lineBefore.c_oflag)
      r.terminal = "the BBS's terminal settings of the line were not restored";
  }
}

std::vector<HangupRun> AllRuns() {
  struct Way {
    LineKind line;
    HangUp how;
  };
  const Way ways[] = {
      {LineKind::SerialPty, HangUp::Drop},    {LineKind::SerialPty, HangUp::Sighup},
      {LineKind::StdioPty, HangUp::Sighup},   {LineKind::StdioPty, HangUp::Drop},
      {LineKind::TelnetSocket, HangUp::Drop}, {LineKind::TelnetSocket, HangUp::Reset}};
  std::vector<HangupRun> runs;
  auto add = [&](Moment m, Way w) {
    HangupRun r;
    r.index = static_cast<int>(runs.size());
    r.seed = 20240 + 7919 * static_cast<uint32_t>(r.index);
    r.moment = m;
    r.line = w.line;
    r.how = w.how;
    runs.push_back(r);
  };
  // The long ones first, so that the rest run beside them.
  add(Moment::LineReset, ways[0]);
  add(Moment::LineReset, ways[2]);
  add(Moment::LineReset, ways[5]);
  for (int m = 0; m <= static_cast<int>(Moment::ConsoleShell); ++m) {
    if (m == static_cast<int>(Moment::LineReset)) continue;
    for (const Way& w : ways) {
      // The sysop's terminal and a caller on stdin/stdout cannot share the door's terminal.
      if (m == static_cast<int>(Moment::Chat) && w.line == LineKind::StdioPty) continue;
      add(static_cast<Moment>(m), w);
    }
  }
  return runs;
}

// GRHUNT_HANGUP_RUNS=4,17 runs only those runs again.
std::vector<HangupRun> ChosenRuns() {
  std::vector<HangupRun> runs = AllRuns();
  const char* only = std::getenv("GRHUNT_HANGUP_RUNS");
  if (!only || !*only) return runs;
  std::set<int> chosen;
  for (const char* p = only; *p;) {
    chosen.insert(std::atoi(p));
    while (*p && *p != ',') ++p;
    if (*p == ',') ++p;
  }
  std::erase_if(runs, [&](const HangupRun& r) { return !chosen.count(r.index); });
  return runs;
}

TEST(HangupAnywhere, EveryMomentEveryLineEndsTheRunAtOnceWithTheDropFileWrittenBack) {
  std::vector<HangupRun> runs = ChosenRuns();
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&] {
      for (size_t i; (i = next++) < runs.size();) PlayCall(runs[i], GRHUNT_SOURCE_DIR "/data");
    });
  for (std::thread& t : workers) t.join();

  int64_t maxExit = 0;
  std::map<std::string, int64_t> maxByWay;
  struct Seen {
    int runs = 0;
    int64_t maxMs = 0;
    std::set<std::string> screens;
  };
  std::map<Moment, Seen> byMoment;
  for (const HangupRun& r : runs) {
    SCOPED_TRACE(r.Name() + ", hung up at the " + r.hungUpAt);
    EXPECT_EQ(r.failure, "");
    EXPECT_TRUE(r.status) << "the door still ran " << kGiveUpMs << " ms after the hang-up";
    if (!r.status) continue;
    EXPECT_TRUE(WIFEXITED(*r.status) && WEXITSTATUS(*r.status) == 0) << "status " << *r.status;
    EXPECT_LE(r.exitMs, r.moment == Moment::LineReset && r.how != HangUp::Sighup
                            ? kExitAfterResetPauseMs
                            : kExitWithinMs)
        << "ms from the hang-up to the door's end";
    EXPECT_TRUE(r.groupEmpty) << "the door left processes behind";
    EXPECT_EQ(r.leftovers, "");
    EXPECT_EQ(r.terminal, "");
    EXPECT_EQ(r.console, "");
    maxExit = std::max(maxExit, r.exitMs);
    std::string way = std::string(KindName(r.line)) + ", " + HangUpName(r.how);
    maxByWay[way] = std::max(maxByWay[way], r.exitMs);
    Seen& m = byMoment[r.moment];
    ++m.runs;
    m.maxMs = std::max(m.maxMs, r.exitMs);
    m.screens.insert(r.hungUpAt.empty() ? "-" : r.hungUpAt);
  }
  std::printf("hang-up: %zu runs, longest hang-up to exit %lld ms\n", runs.size(),
              static_cast<long long>(maxExit));
  for (auto& [way, ms] : maxByWay)
    std::printf("  %-40s longest %lld ms\n", way.c_str(), static_cast<long long>(ms));
  for (auto& [moment, m] : byMoment) {
    std::string screens;
    for (const std::string& v : m.screens) screens += (screens.empty() ? "" : ", ") + v;
    std::printf("  %-16s %2d runs, longest %4lld ms, hung up at: %s\n", MomentName(moment), m.runs,
                static_cast<long long>(m.maxMs), screens.c_str());
  }
  RecordProperty("max_exit_ms", static_cast<int>(maxExit));
}

}  // namespace
}  // namespace grhunt
