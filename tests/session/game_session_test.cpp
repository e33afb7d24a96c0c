// Whole runs of GameMain on the fake platform: start-up, the title, the menu, games played by a
// caller who answers the screens, the endings and what reaches the top ten.
#include "tests/support/game_session.h"

#include <gtest/gtest.h>

#include "door/door_state.h"
#include "game/routines.h"
#include "session/caller_record.h"

namespace grhunt::testing {
namespace {

const std::string kAmmo50 = PanelFigure(70, 11, " 50");  // drawn before every turn's key read
const std::string kMenuShown = "uit now";
const std::string kQuitQuestion = "Are you quitting";
const std::string kOneChance = "You have one chance left";
const std::string kGameOver = "- G  A  M  E";
const std::string kPressEnter = "to Continue";

// What a seed does when the caller walks straight up to the EXIT and then stands still: the
// levels are laid out from the seed alone, so a scratch game shows it turn by turn.
struct Plan {
  bool reachesExit = false;
  int turnsToFirstCatch = 0;   // on level 2
  int turnsToSecondCatch = 0;  // on level 2 played again
};

int TurnsUntilCaught(Game& g, int limit) {
  for (int turn = 1; turn <= limit; ++turn)
    if (MoveRobots(g)) return turn;
  return 0;
}

Plan PlanFor(uint32_t seed) {
  fake::FakePlatform p;
  Session s(p.clock, p.console, p.line);
  s.caller.LocalMode = true;
  Game g(s);
  SetUpSprites(g);
  g.CrateChance = 4;
  s.test.fixedSeed = seed;
  NewGame(g);
  Plan plan;
  if (g.state.PlayerX != 30 || g.state.CrateAmount != 0) return plan;
  for (int step = 0; step < 16; ++step) {
    std::optional<Screen> next = MovePlayer(g, 8);
    if (next == Screen::LevelChange) plan.reachesExit = step == 15;
    if (next || MoveRobots(g)) break;
  }
  if (!plan.reachesExit) return plan;
  LevelChange(g);
  plan.turnsToFirstCatch = TurnsUntilCaught(g, 25);
  // The extra chance, as the one-chance screen spends it.
  g.state.ExtraChance = 0;
  --g.state.Level;
  --g.state.WallColor;
  LevelChange(g);
  plan.turnsToSecondCatch = TurnsUntilCaught(g, 25);
  return plan;
}

// The first seed whose walk reaches the EXIT, and, when asked, whose level 2 catches the player
// twice.
uint32_t SeedFor(bool needCatches) {
  for (uint32_t seed = 1; seed < 100000; ++seed) {
    Plan plan = PlanFor(seed);
    if (plan.reachesExit && (!needCatches || (plan.turnsToFirstCatch && plan.turnsToSecondCatch)))
      return seed;
  }
  ADD_FAILURE() << "no seed found";
  return 0;
}

class GameRunTest : public GameSessionTest {
 protected:
  GameRunTest() {
    WriteConfig();
    WriteDoorSys();
    WriteDataFiles();
  }
  void WalkToTheExit() {
    for (int step = 0; step < 16; ++step) line.On(kAmmo50, "8");
  }
  void QuitAtTheMenuAndLeave() {
    line.On(kMenuShown, "q");
    line.On(kPressEnter, "\r");  // the top-ten list
  }
  std::string ScoreFile() const { return dir.Read("GRHUNT.BUL"); }
};

TEST_F(GameRunTest, TitleMenuALevelTwoCatchesPlayAgainAndQuit) {
  s.test.fixedSeed = SeedFor(true);
  line.On(title.substr(0, 40), " ");
  line.On(kMenuShown, "s");
  WalkToTheExit();
  line.On(kOneChance, " ");
  line.On(kGameOver, "y");
  line.On(kAmmo50, "q");
  line.On(kQuitQuestion, "g");
  QuitAtTheMenuAndLeave();

  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(line.StepsLeft(), 0u);

  // The title picture goes out unchanged.
  EXPECT_TRUE(SentHas(title));
  EXPECT_TRUE(
      SentHas("\x1b[7;20f\x1b[1;33;40mWelcome to \x1b[0m\x1b[1;34;40mGEARHUNT\x1b[0m"
              "\x1b[1;33;40m  \x1b[0m"));
  // The player starts at column 30 and reaches level 2.
  EXPECT_TRUE(SentHas("\x1b[18;30f\x1b[1;37;40m\x01\x1b[0m"));
  EXPECT_TRUE(SentHas(PanelFigure(70, 5, " 2")));
  EXPECT_EQ(SentCount(kOneChance), 1);
  EXPECT_TRUE(SentHas("\x1b[12;14f\x1b[1;31;40m- G  A  M  E         O  V  E  R -\x1b[0m"));
  EXPECT_TRUE(SentHas("Thank you for using"));

  // The game lost at GAME OVER with Y never reaches the top ten; the later zeros change nothing.
  EXPECT_EQ(ScoreFile().find("Jane"), std::string::npos) << ScoreFile();
  EXPECT_NE(ScoreFile().find("NO NAME"), std::string::npos);
  EXPECT_TRUE(dir.Has("GRHUNT.BLT"));
  EXPECT_TRUE(dir.Has("GRHUNTG.BLT"));
}

TEST_F(GameRunTest, QuittingTheGameWithGHandsItsScoreToTheTopTen) {
  s.test.fixedSeed = SeedFor(false);
  line.On(title.substr(0, 40), "q");
  line.On(kMenuShown, "s");
  WalkToTheExit();
  line.On(kAmmo50, "q");
  line.On(kQuitQuestion, "G");
  QuitAtTheMenuAndLeave();

  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(line.StepsLeft(), 0u);
  EXPECT_NE(ScoreFile().find(" 100 ,Jane Doe"), std::string::npos) << ScoreFile();
}

// The caller's BBS time runs out while he thinks over the quit question: the door ends the call
// at under two minutes left, and the game's score still goes to the top ten first.
TEST_F(GameRunTest, TimeRunningOutInAGameKeepsItsScore) {
  WriteDoorSys({{18, "180"}, {19, "3"}});
  s.test.fixedSeed = SeedFor(false);
  line.On(title.substr(0, 40), " ");
  line.On(kMenuShown, "s");
  WalkToTheExit();
  line.On(kAmmo50, "q");
  line.On(kQuitQuestion, "");  // and no answer

  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(line.StepsLeft(), 0u);
  EXPECT_NE(ScoreFile().find(" 100 ,Jane Doe"), std::string::npos) << ScoreFile();
  size_t timeOut = Sent().find("Time is Out!");
  size_t expired = Sent().find("Sorry, but your time has expired!");
  ASSERT_NE(timeOut, std::string::npos);
  ASSERT_NE(expired, std::string::npos);
  EXPECT_LT(timeOut, expired) << "the game's screen comes before the door's exit";
  EXPECT_TRUE(SentHas("Thank you for using")) << "the door's farewell stays";
  std::vector<std::string> doorSys = SplitAtLf(dir.Read("DOOR.SYS"));
  ASSERT_GE(doorSys.size(), 19u);
  EXPECT_EQ(doorSys[18], "1") << "DOOR.SYS written back with the minutes left";
}

TEST_F(GameRunTest, GameOverAnsweredNHandsTheScoreToTheTopTenOnTheWayOut) {
  s.test.fixedSeed = SeedFor(false);
  line.On(title.substr(0, 40), "x");
  line.On(kMenuShown, "S");
  WalkToTheExit();
  line.On(kAmmo50, "q");
  line.On(kQuitQuestion, "l");  // the extra chance: level 2 again, the score unchanged
  line.On(kAmmo50, "q");
  line.On(kQuitQuestion, "l");
  line.On(kGameOver, "n");
  line.On(kPressEnter, "\r");

  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(line.StepsLeft(), 0u);
  EXPECT_NE(ScoreFile().find(" 100 ,Jane Doe"), std::string::npos) << ScoreFile();
  EXPECT_TRUE(SentHas("This software proudly written"));
}

TEST_F(GameRunTest, InstructionsAndHighScoresFromTheMenu) {
  line.On(title.substr(0, 40), " ");
  line.On(kMenuShown, "i");
  for (int page = 0; page < 5; ++page) line.On("Press <", "\r");
  line.On(kMenuShown, "H");  // Caps Lock on: a capital H is the letter
  line.On(kPressEnter, "\r");
  QuitAtTheMenuAndLeave();

  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(line.StepsLeft(), 0u);
  EXPECT_EQ(SentCount("Welcome to "), 3);
  EXPECT_TRUE(SentHas("Instructions 1/5"));
  EXPECT_TRUE(SentHas("Top Ten Scores"));
}

TEST_F(GameRunTest, ACallerWhoHangsUpInAGameEndsTheRun) {
  line.On(title.substr(0, 40), " ");
  line.On(kMenuShown, "s");
  line.On(kAmmo50, "");
  line.HangUpAt(120000);
  EXPECT_EQ(Run(), 0);
  EXPECT_LT(p.clock.NowMs(), 200000);
}

TEST_F(GameRunTest, ARunTimeErrorEndsTheRunThroughTheErrorLog) {
  std::filesystem::remove(dir.Path() / "INSTRUCT.DAT");
  std::filesystem::create_directory(dir.Path() / "INSTRUCT.DAT");  // there, but unreadable
  line.On(title.substr(0, 40), " ");
  line.On(kMenuShown, "i");
  Run();
  EXPECT_EQ(dir.Read("GTPOST.ERR").rfind("Gatepost: ERROR #  53  in Line 0  ON ", 0), 0u)
      << dir.Read("GTPOST.ERR");
  EXPECT_FALSE(SentHas("Thank you for using")) << "no farewell and no write-back";
}

// A failure that is not the door's own (out of memory, a failed system call) still ends the run
// through the error trap: logged, exit status 1.
TEST_F(GameRunTest, AnyExceptionEndsTheRunThroughTheErrorLog) {
  struct Case {
    std::exception_ptr fault;
    const char* logStart;
  } cases[] = {
      {std::make_exception_ptr(std::bad_alloc()), "Gatepost: ERROR #  7  in Line 0  ON "},
      {std::make_exception_ptr(std::system_error(EIO, std::generic_category(), "poll")),
       "Gatepost: ERROR #  57  in Line 0  ON "},
      {std::make_exception_ptr(std::out_of_range("vector")),
       "Gatepost: ERROR #  51  in Line 0  ON "},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir.Path() / "GTPOST.ERR");
    fake::FakePlatform fp;
    AnsweringCaller caller(fp.clock);
    caller.AnswerAnsiProbe(true);
    caller.On(title.substr(0, 40), " ");
    caller.FailOn(kMenuShown, c.fault);
    Session run(fp.clock, fp.console, caller);
    run.door.CommandLine = "DOOR.CFG";
    int exitCode = -1;
    try {
      GameMain(run);
    } catch (const ProgramEnd& end) {
      exitCode = end.exitCode;
    }
    EXPECT_EQ(exitCode, 1) << c.logStart;
    EXPECT_EQ(dir.Read("GTPOST.ERR").rfind(c.logStart, 0), 0u) << dir.Read("GTPOST.ERR");
  }
}

class GameStartTest : public GameSessionTest {};

TEST_F(GameStartTest, ACallerWithoutAnsiIsSentBack) {
  WriteConfig();
  WriteDoorSys();
  WriteDataFiles();
  answerProbe = false;
  EXPECT_EQ(Run(), 0);
  // Each notice on a line of its own: a plain terminal cannot be placed.
  EXPECT_TRUE(SentHas("Gearhunt requires ANSI.SYS compatibility!\r\nReturning you to the BBS"));
  EXPECT_FALSE(SentHas(title));
}

TEST_F(GameStartTest, ColourQuestion) {
  struct Case {
    std::string answer;
    bool plays;
  } cases[] = {{"n", false}, {"N", false}, {"y", true}, {"\r", true}, {"z", true}, {"", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("answer '" + c.answer + "'");
    fake::FakePlatform p2;
    AnsweringCaller caller(p2.clock);
    Session s2(p2.clock, p2.console, caller);
    WriteConfig();
    WriteDoorSys({{20, "NG"}});
    WriteDataFiles();
    s2.door.CommandLine = "DOOR.CFG";
    caller.AnswerAnsiProbe(true);
    caller.On("[Y/n] > ", c.answer);  // no answer: the question's wait limit passes
    caller.On(title.substr(0, 40), " ");
    caller.On(kMenuShown, "q");
    caller.On(kPressEnter, "\r");
    try {
      GameMain(s2);
    } catch (const ProgramEnd&) {
    }
    bool titleShown = caller.Sent().find(title) != std::string::npos;
    EXPECT_EQ(titleShown, c.plays);
    // The caller's own setting goes back into the drop file.
    EXPECT_EQ(SplitAtLf(dir.Read("DOOR.SYS"))[19], "NG");
    if (c.plays) {
      EXPECT_NE(caller.Sent().find("\x1b[1;33;40mWelcome"), std::string::npos);
    }
  }
}

TEST_F(GameStartTest, MissingDataFilesShowTheirScreenAndEndThroughTheTopTen) {
  for (const char* missing : {"GRHUNT11.DAT", "INSTRUCT.DAT"}) {
    SCOPED_TRACE(missing);
    fake::FakePlatform p2;
    AnsweringCaller caller(p2.clock);
    Session s2(p2.clock, p2.console, caller);
    WriteConfig();
    WriteDoorSys();
    WriteDataFiles();
    std::filesystem::remove(dir.Path() / missing);
    s2.door.CommandLine = "DOOR.CFG";
    caller.AnswerAnsiProbe(true);
    if (std::string(missing) == "INSTRUCT.DAT") caller.On(title.substr(0, 40), " ");
    caller.On(kPressEnter, "\r");  // the missing-files screen
    caller.On(kPressEnter, "\r");  // the top-ten list
    try {
      GameMain(s2);
    } catch (const ProgramEnd&) {
    }
    const std::string& sent = caller.Sent();
    EXPECT_NE(sent.find("All files required to run Gearhunt 1.0 are not present.  Please"),
              std::string::npos);
    EXPECT_NE(sent.find("Top Ten Scores"), std::string::npos);
    EXPECT_EQ(sent.find("Welcome to "), std::string::npos);
    EXPECT_EQ(sent.find(title) != std::string::npos, std::string(missing) == "INSTRUCT.DAT");
  }
}

}  // namespace
}  // namespace grhunt::testing
