// Start-up: the command line, the configuration file, local mode and opening the line.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "door/door_state.h"
#include "door_fixture.h"
#include "session/caller_record.h"
#include "session/run_settings.h"

namespace grhunt::door_test {
namespace {

// Runs the door's start-up code on the shared session s and checks the records, screen, log and
// caller's line it leaves behind. A test writes its configuration, and a drop file for a remote
// call, sets the command line, and then calls either ReadCommandLineAndConfiguration for the
// parsing step or DoorStartup for the whole path through to the opened line. Files, environment
// variables and the makeLine hook have to be in place before that call. Runs expected to stop the
// door are wrapped in Ends, whose result is compared with the exit code.
class StartupTest : public DoorTest {
 protected:
  // The three records are replaced after the base set-up, so a value the fixture put there cannot
  // satisfy an expectation in place of start-up's own work.
  void SetUp() override {
    DoorTest::SetUp();
    s.caller = CallerRecord{};
    s.door = DoorState{};
    s.display = DisplayState{};
  }
  // Environment variables belong to the process and outlive the session. Without this, the IRQ of
  // 7 set for one table row would still be there for rows that expect it unset.
  void TearDown() override {
    for (const char* name : {"IRQ", "PCBDRIVE", "PCBDIR", "PCBNODE", "WCNODEID"}) unsetenv(name);
    DoorTest::TearDown();
  }
};

// One command line with the results expected from it. An irq of 0 stands for a line that sets
// none.
struct CommandLineCase {
  const char* line;
  const char* irqEnv;  // nullptr: unset
  int16_t irq;
  bool fossil;
  bool local;
  const char* stored;  // the line as start-up keeps it
};

class CommandLineTest : public StartupTest,
                        public ::testing::WithParamInterface<CommandLineCase> {};

// The configuration is written as door.cfg while the rows name it in either case, so an open
// Config also shows that the lookup does not depend on case.
TEST_P(CommandLineTest, ReadsIrqFossilAndLocal) {
  const CommandLineCase& c = GetParam();
  WriteFile("door.cfg", "C:\\BBS\\DOOR.SYS\r\nBBS\r\nJOHN\r\nSYSOP\r\n");
  // A null pointer must not reach setenv, so such rows leave the variable alone. It has to be set
  // before the read, which is when %IRQ% is looked up.
  if (c.irqEnv) setenv("IRQ", c.irqEnv, 1);
  s.door.CommandLine = c.line;
  ReadCommandLineAndConfiguration(s);
  EXPECT_EQ(s.door.IrqNumber, c.irq);
  EXPECT_EQ(s.door.FossilMode, c.fossil);
  EXPECT_EQ(s.caller.LocalMode, c.local);
  // LOCAL needs no configuration, so the file stays unopened even when the line names it and it
  // exists.
  EXPECT_EQ(s.door.Config.open, !c.local);
  EXPECT_EQ(s.door.CommandLine, c.stored);
}

// The stored line is upper-cased and loses its leading blanks, but an inner tab and the %IRQ%
// placeholder stay as typed, although IrqNumber becomes 7. With both /fd and /5 given, FOSSIL wins
// and the IRQ stays 0. LOCAL counts only as a separate word after a blank or tab.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineTest,
    ::testing::Values(
        CommandLineCase{"DOOR.CFG /5", nullptr, 5, false, false, "DOOR.CFG /5"},
        CommandLineCase{"DOOR.CFG /FD", nullptr, 0, true, false, "DOOR.CFG /FD"},
        CommandLineCase{"door.cfg /fd /5", nullptr, 0, true, false, "DOOR.CFG /FD /5"},
        CommandLineCase{"DOOR.CFG /%IRQ%", "7", 7, false, false, "DOOR.CFG /%IRQ%"},
        CommandLineCase{"DOOR.CFG *", nullptr, 0, false, false, "DOOR.CFG *"},
        CommandLineCase{"DOOR.CFG", nullptr, 0, false, false, "DOOR.CFG"},
        CommandLineCase{"  door.cfg local", nullptr, 0, false, true, "DOOR.CFG LOCAL"},
        CommandLineCase{"DOOR.CFG Local", nullptr, 0, false, true, "DOOR.CFG LOCAL"},
        CommandLineCase{"DOOR.CFG\tlocal", nullptr, 0, false, true, "DOOR.CFG\tLOCAL"},
        // Inside a word or a path the letters are not the word: a door under /usr/local.
        CommandLineCase{"DOOR.CFG C:\\LOCALBBS", nullptr, 0, false, false, "DOOR.CFG C:\\LOCALBBS"},
        CommandLineCase{"DOOR.CFG /usr/local/x", nullptr, 0, false, false, "DOOR.CFG /USR/LOCAL/X"},
        CommandLineCase{"DOOR.CFG /bbs/fdoors/x", nullptr, 0, false, false,
                        "DOOR.CFG /BBS/FDOORS/X"}));

// No configuration is written here: LOCAL alone must supply every value checked below. The clock
// is set first because the logon time and date come from it.
TEST_F(StartupTest, LocalModeValues) {
  p.clock.SetWall({1995, 3, 7, 9, 5, 0, 0});
  s.door.CommandLine = "LOCAL";
  ReadCommandLineAndConfiguration(s);
  const CallerRecord& c = s.caller;
  EXPECT_EQ(c.UserName, "SysOp");
  EXPECT_EQ(c.FirstName, "SysOp");
  EXPECT_EQ(c.MinutesLeftAtStart, 999);
  EXPECT_EQ(c.TimesOn, 1);
  EXPECT_EQ(c.BbsName, "Local");
  EXPECT_EQ(c.ComPort, 1);
  EXPECT_EQ(c.NodeNumber, 1);
  EXPECT_TRUE(c.LocalMode && c.LocalDisplay && c.AnsiEnabled && c.ColorEnabled);
  EXPECT_EQ(c.LogonTime, "09:05");
  // Minutes since midnight: 9 * 60 + 5 = 545, the same moment as the 09:05 above. The date below
  // is month, day and two-digit year.
  EXPECT_EQ(c.LogonMinute, 545);
  EXPECT_EQ(c.LastCallDate, "030795");
  EXPECT_EQ(c.ConnectSpeed, "LOCAL");
  EXPECT_EQ(c.PortSpeed, "LOCAL");
  EXPECT_EQ(c.DropFileKind, DropFormat::None);
  EXPECT_TRUE(c.DropFilePath.empty());
}

// The first line is built from C:, \PCB, a backslash, nothing for PCBNODE and then PCBOARD.SYS.
// The lower-case %pcbdrive% still finds PCBDRIVE. Blanks around a line are dropped, but the two
// inside "My  BBS" stay.
TEST_F(StartupTest, ConfigurationLinesAnyLineEndAndEnvironmentInPath) {
  setenv("PCBDRIVE", "C:", 1);
  setenv("PCBDIR", "\\PCB", 1);
  // CR, lone LF and CR LF all end lines; an unset variable becomes nothing.
  WriteFile("DOOR.CFG",
            "  %pcbdrive%%PCBDIR%\\%PCBNODE%PCBOARD.SYS \r  My  BBS  \nJohn\r\n Sysop\r\n"
            "COM2\r\n3\r\n5\r\n");
  s.door.CommandLine = "door.cfg";
  ReadCommandLineAndConfiguration(s);
  EXPECT_EQ(s.caller.DropFilePath, "C:\\PCB\\PCBOARD.SYS");
  EXPECT_EQ(s.caller.BbsName, "My  BBS");
  EXPECT_EQ(s.caller.SysopFirstName, "John");
  EXPECT_EQ(s.caller.SysopLastName, "Sysop");
  EXPECT_EQ(s.caller.SysopName, "John Sysop");
  // The channel stays open after the door's four lines, for GTUSER.BBS and the game.
  std::string next;
  ASSERT_TRUE(s.door.Config.ReadLine(next));
  EXPECT_EQ(next, "COM2");
  ASSERT_TRUE(s.door.Config.ReadLine(next));
  ASSERT_TRUE(s.door.Config.ReadLine(next));
  EXPECT_EQ(next, "5");
  // The last CR LF ends the line holding 5 and does not begin an empty one, so the channel is
  // already at its end.
  EXPECT_TRUE(s.door.Config.AtEnd());
}

struct BadConfigCase {
  const char* name;
  const char* contents;  // nullptr: no file
  const char* logged;
  const char* detail;  // the log's second line after the path
};

class BadConfigTest : public StartupTest, public ::testing::WithParamInterface<BadConfigCase> {};

// The failure has to come before the line is opened and before anything is sent, so the caller
// sees nothing of it; the log alone carries the reason.
TEST_P(BadConfigTest, EndsThroughErrorTrap) {
  if (GetParam().contents) WriteFile("DOOR.CFG", GetParam().contents);
  s.door.CommandLine = "DOOR.CFG";
  EXPECT_EQ(Ends([&] { DoorStartup(s); }), 1);
  EXPECT_NE(ReadFile("GTPOST.ERR").find(GetParam().logged), std::string::npos)
      << ReadFile("GTPOST.ERR");
  // The log's last line is two blanks, the full path, a colon and the reason. Comparing with
  // ends_with also proves that nothing is logged after it.
  std::string detail = "\r\n  " + std::filesystem::current_path().string() + "/DOOR.CFG" + ": " +
                       GetParam().detail + "\r\n";
  EXPECT_TRUE(ReadFile("GTPOST.ERR").ends_with(detail)) << ReadFile("GTPOST.ERR");
  EXPECT_EQ(line.OpenCount(), 0);
  EXPECT_TRUE(Sent().empty());
}

// The byte-order mark is a literal of its own because a hex escape takes in every hex digit that
// follows: joined to DOOR.SYS, \xBF would swallow the D.
INSTANTIATE_TEST_SUITE_P(
    Table, BadConfigTest,
    ::testing::Values(BadConfigCase{"Missing", nullptr, "ERROR #  53 ",
                                    "No such file or directory"},
                      BadConfigCase{"ThreeLines", "A\r\nB\r\nC\r\n", "ERROR #  62 ",
                                    "has 3 lines; it needs 4 (drop file, BBS name, "
                                    "sysop's first and last name)"},
                      BadConfigCase{"ByteOrderMark",
                                    "\xEF\xBB\xBF"
                                    "DOOR.SYS\r\nB\r\nC\r\nD\r\n",
                                    "ERROR #  64 ",
                                    "begins with a UTF-8 byte-order mark; save it as "
                                    "plain text"}),
    [](const auto& info) { return std::string(info.param.name); });

// A configuration that never ends (a link to /dev/zero) is refused at the size limit, at once.
TEST_F(StartupTest, EndlessConfigurationIsTooLarge) {
  // The device gives zero bytes forever, with no line end and no end of file, so only a limit on
  // bytes read can stop the reader.
  std::filesystem::create_symlink("/dev/zero", "DOOR.CFG");
  s.door.CommandLine = "DOOR.CFG";
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Ends([&] { DoorStartup(s); }), 1);
  // Measured on the real clock, since the fixture's simulated time would not show a slow read.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_NE(ReadFile("GTPOST.ERR").find("ERROR #  75 "), std::string::npos);
  EXPECT_NE(ReadFile("GTPOST.ERR").find("/DOOR.CFG: File too large (the door reads at most 1 MB)"),
            std::string::npos)
      << ReadFile("GTPOST.ERR");
}

// A line of blanks counts as no path at all. The sysop gets an alert on the screen and exit code
// 1, and no error log is written.
TEST_F(StartupTest, NoConfigurationPathShowsTheAlertAndFails) {
  s.door.CommandLine = "   ";
  EXPECT_EQ(Ends([&] { ReadCommandLineAndConfiguration(s); }), 1);
  EXPECT_NE(p.ScreenRow(20).find("No Configuration file has been specified!"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("GTPOST.ERR"));
}

// A DORINFO1.DEF caller on COM1 at 2400 with 45 minutes.
void WriteRemoteCall() {
  // The fifth line, 4, lies beyond the four that start-up reads. A later test reads it back to
  // show that the channel was left exactly there.
  WriteFile("DOOR.CFG", "DORINFO1.DEF\r\nTest BBS\r\nJohn\r\nSysop\r\n4\r\n");
  // The minutes are the twelfth line; the blank before 45 must not disturb the number.
  WriteFile("DORINFO1.DEF",
            "TEST BBS\r\nJOHN\r\nSYSOP\r\nCOM1\r\n2400 BAUD,N,8,1\r\n 0\r\nJANE\r\n"
            "CALLER\r\nTOWN\r\n1\r\n 100\r\n 45\r\n\r\n");
}

TEST_F(StartupTest, RemoteCallOpensTheLineAndArmsTheCarrierTrap) {
  WriteRemoteCall();
  s.door.CommandLine = "DOOR.CFG /3";
  DoorStartup(s);
  EXPECT_EQ(s.caller.DropFileKind, DropFormat::DorinfoDef);
  EXPECT_FALSE(s.caller.LocalMode);
  EXPECT_EQ(s.caller.MinutesLeft, 45);
  EXPECT_EQ(line.OpenCount(), 1);
  EXPECT_TRUE(line.IsOpen());
  EXPECT_TRUE(s.door.CarrierTrap);
  ASSERT_TRUE(s.onCarrierEvent);
  // Both values mean noon on the fixture's clock, in different units: 43200 seconds here and 720
  // minutes below.
  EXPECT_EQ(s.door.LastKeyTime, 12 * 3600);
  EXPECT_EQ(s.display.DoorStartMinute, 720);
  std::string crate;
  ASSERT_TRUE(s.door.Config.ReadLine(crate));
  EXPECT_EQ(crate, "4");
}

// The hook notes the port it sees when called. Finding 1 instead of the initial -1 proves that the
// drop file was read before the line was built.
TEST_F(StartupTest, BuildsTheLineOnceTheRecordNamesIt) {
  WriteRemoteCall();
  s.door.CommandLine = "DOOR.CFG";
  int16_t portSeen = -1;
  TestLine* built = nullptr;
  s.test.makeLine = [&](const Session& session) {
    portSeen = session.caller.ComPort;
    auto made = std::make_unique<TestLine>(p.clock);
    // Ownership passes to the session on return; the raw pointer is kept only to compare and query
    // the line while the session holds it.
    built = made.get();
    return made;
  };
  DoorStartup(s);
  EXPECT_EQ(portSeen, 1);
  EXPECT_EQ(s.port, built);
  EXPECT_EQ(built->OpenCount(), 1);
  EXPECT_EQ(line.OpenCount(), 0);
}

// The door's own run builds the line the record and the options name; a session given a line
// keeps it (every test above).
TEST_F(StartupTest, TheDoorsOwnRunOpensTheLineTheOptionsName) {
  WriteRemoteCall();
  int pair[2];
  // One end is handed to the door by descriptor number; the other plays the caller and collects
  // what arrives.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  {
    Session own(p.clock, p.console);
    // A session has a usable port even before start-up, so early output has somewhere to go, but
    // it must not turn up on the line opened later.
    CallerLine* before = own.port;
    ASSERT_NE(before, nullptr);
    own.SendToCaller("before the line");  // nobody hears it
    own.caller = s.caller;
    own.settings = s.settings;
    own.door.CommandLine = "DOOR.CFG";
    own.options.port = "socket:" + std::to_string(pair[0]);
    DoorStartup(own);
    EXPECT_NE(own.port, before);
    EXPECT_EQ(own.port, own.ownedLine.get());
    own.SendToCaller("hello");
    own.port->Flush();
    own.port->PortClose();
  }
  std::string heard;
  char buf[256];
  ssize_t n;
  // pair[0] is still open, so a blocking read would wait forever once the data ran out.
  // MSG_DONTWAIT makes the empty socket end the loop.
  while ((n = recv(pair[1], buf, sizeof buf, MSG_DONTWAIT)) > 0)
    heard.append(buf, static_cast<size_t>(n));
  EXPECT_NE(heard.find("hello"), std::string::npos);
  EXPECT_EQ(heard.find("before the line"), std::string::npos);
  close(pair[0]);  // the BBS's socket: the line leaves it open
  close(pair[1]);
}

// Neither the hook nor the fixture's own line may be touched in local mode, yet start-up still has
// to reach the drawing of the status rows.
TEST_F(StartupTest, LocalRunOpensNoLine) {
  s.door.CommandLine = "local";
  bool built = false;
  s.test.makeLine = [&](const Session&) {
    built = true;
    return std::make_unique<TestLine>(p.clock);
  };
  DoorStartup(s);
  EXPECT_TRUE(s.caller.LocalMode);
  EXPECT_FALSE(built);
  EXPECT_EQ(line.OpenCount(), 0);
  // The status rows are drawn.
  EXPECT_NE(p.ScreenRow(25).find("HOME=Help"), std::string::npos);
}

// An open result of 0 is how the line reports that no driver answered. The door treats this as an
// orderly end, with exit code 0 and a farewell, after at least five seconds on the simulated
// clock.
TEST_F(StartupTest, FossilDriverMissingEndsWithTheFarewell) {
  WriteRemoteCall();
  s.door.CommandLine = "DOOR.CFG /FD";
  line.OpenResult = 0;
  int64_t start = Now();
  EXPECT_EQ(Ends([&] { DoorStartup(s); }), 0);
  EXPECT_TRUE(SentHas("Fossil driver not initialized!"));
  EXPECT_TRUE(SentHas("Thank you for using"));
  EXPECT_GE(Now() - start, Sec(5));
}

// OpenResult keeps the fixture's value here, which start-up must accept as a driver that answered.
TEST_F(StartupTest, FossilDriverPresentStartsNormally) {
  WriteRemoteCall();
  s.door.CommandLine = "DOOR.CFG /FD";
  DoorStartup(s);
  EXPECT_TRUE(s.door.FossilMode);
  EXPECT_FALSE(SentHas("Fossil driver not initialized!"));
}

}  // namespace
}  // namespace grhunt::door_test
