// The commands the README and the sysop guide give, run as the guides write them: the BBS's
// variables filled in, the guides' paths (/opt/gearhunt, /srv/bbs/doors/gearhunt) moved into a
// door directory of the test's own, the program being this build's grhunt. A grhunt or
// gearhunt.sh command in a guide's code block that the table below does not know fails the
// first test, so no command goes into the guides untried.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/e2e_door.h"
#include "tests/support/patience.h"
#include "tests/support/serial_wire.h"

namespace grhunt::e2e {
namespace {

namespace fs = std::filesystem;

std::string Guide(const std::string& name) {
  return e2e::ReadFile(fs::path(GRHUNT_SOURCE_DIR) / name);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The lines of a guide's fenced code blocks that run grhunt or the start script, without a
// trailing "# comment".
std::vector<std::string> CommandLines(const std::string& guide) {
  std::vector<std::string> found;
  std::istringstream in(guide);
  bool inBlock = false;
  for (std::string line; std::getline(in, line);) {
    std::string trimmed = line.substr(std::min(line.find_first_not_of(' '), line.size()));
    if (trimmed.rfind("```", 0) == 0) {
      inBlock = !inBlock;
      continue;
    }
    if (!inBlock) continue;
    if (size_t hash = trimmed.find(" #"); hash != std::string::npos) trimmed.resize(hash);
    if (trimmed.find("grhunt ") != std::string::npos ||
        trimmed.find("gearhunt.sh") != std::string::npos)
      found.push_back(trimmed);
  }
  return found;
}

enum class Run {
  Synopsis,       // the command line's form: the first line of grhunt --help
  ScriptUsage,    // the start script's form: what it says when called wrongly
  Check,          // --check on the sample DOOR.SYS of node 1
  CheckPcbNode,   // --check of a configuration whose path holds %PCBNODE%
  CheckDrive,     // --check of a PCBoard set-up on a mapped DOS drive
  CheckFails,     // --check of a configuration naming a drop file that is not there
  LocalGame,      // a LOCAL game on the sysop's terminal
  CallOnPty,      // a call relayed on a pty, as a Linux BBS does it
  CallOnSocket,   // a call on an inherited telnet socket
  GuestOnSocket,  // socat's nofork: the connection is the door's stdin/stdout
  TwoGuests,      // two socat calls at once, each on a node of its own
  GuestOnPty,     // agetty: the line is the door's stdin/stdout and controlling terminal
  Door32Local,    // Synchronet's standard I/O: DOOR32.SYS (LF) of a local call, caller on a pty
  Door32Socket,   // Synchronet's socket I/O: DOOR32.SYS (LF) names the inherited socket
  Door32Stdio,    // ENiGMA's stdio: door32.sys (CR LF) of telnet with handle -1, on a pty
  ConnectRelay,   // ENiGMA's socket: the door connects to the port the BBS listens on
  CheckScript,    // the guide's check script run in place of the door
};

struct GuideCommand {
  const char* name;  // of the test case
  const char* guide;
  const char* text;  // as the guide writes it
  Run run;
  const char* run_as;  // the command run, BBS variables filled in; SOCKET is the descriptor
  const char* cwd;     // where the BBS starts it: "door" or "/"
};

const GuideCommand kCommands[] = {
    {"ReadmeCheck", "README.md",
     "cd /srv/bbs/doors/gearhunt && /opt/gearhunt/bin/grhunt --check NODE1.CFG", Run::Check,
     "/opt/gearhunt/bin/grhunt --check NODE1.CFG", "door"},
    {"ReadmeBbsCommandLine", "README.md", "/opt/gearhunt/bin/grhunt --port=stdio NODE1.CFG",
     Run::CallOnPty, "/opt/gearhunt/bin/grhunt --port=stdio NODE1.CFG", "door"},
    {"LocalGame", "docs/SYSOP.md", "cd /srv/bbs/doors/gearhunt && /opt/gearhunt/bin/grhunt LOCAL",
     Run::LocalGame, "/opt/gearhunt/bin/grhunt LOCAL", "door"},
    {"CommandLineForm", "docs/SYSOP.md", "grhunt [--option ...] CONFIG [/IRQ] [/FD] [LOCAL]",
     Run::Synopsis, "/opt/gearhunt/bin/grhunt --help", "door"},
    {"PcbNodeInThePath", "docs/SYSOP.md", "PCBNODE=1 /opt/gearhunt/bin/grhunt --check GEARHUNT.CFG",
     Run::CheckPcbNode, "/opt/gearhunt/bin/grhunt --check GEARHUNT.CFG", "door"},
    {"DosDriveMapped", "docs/SYSOP.md",
     "/opt/gearhunt/bin/grhunt --drive=C:/srv/dos/c --check PCBOARD.CFG", Run::CheckDrive,
     "/opt/gearhunt/bin/grhunt --drive=C:/srv/dos/c --check PCBOARD.CFG", "door"},
    {"StartScriptForm", "docs/SYSOP.md", "gearhunt.sh [--guest] NODE [--option ...]",
     Run::ScriptUsage, "/srv/bbs/doors/gearhunt/gearhunt.sh", "/"},
    // Synchronet: Start-up Directory is the door directory; %# the node, %H the socket.
    {"SynchronetStandardIo", "docs/SYSOP.md",
     "| Command Line | `/opt/gearhunt/bin/grhunt --port=stdio NODE%#.CFG` |", Run::Door32Local,
     "/opt/gearhunt/bin/grhunt --port=stdio NODE1.CFG", "door"},
    {"SynchronetStandardIoDoorSys", "docs/SYSOP.md",
     "| Command Line | `/opt/gearhunt/bin/grhunt --port=stdio NODE%#.CFG` |", Run::CallOnPty,
     "/opt/gearhunt/bin/grhunt --port=stdio NODE1.CFG", "door"},
    {"SynchronetSocketDoor32", "docs/SYSOP.md",
     "| Command Line | `/opt/gearhunt/bin/grhunt NODE%#.CFG` |", Run::Door32Socket,
     "/opt/gearhunt/bin/grhunt NODE1.CFG", "door"},
    {"SynchronetSocket", "docs/SYSOP.md", "`/opt/gearhunt/bin/grhunt --port=socket:%H NODE%#.CFG`",
     Run::CallOnSocket, "/opt/gearhunt/bin/grhunt --port=socket:SOCKET NODE1.CFG", "door"},
    // Mystic: %N the node; the BBS's own directory is the working directory.
    {"MysticScript", "docs/SYSOP.md", "/srv/bbs/doors/gearhunt/gearhunt.sh %N", Run::CallOnPty,
     "/srv/bbs/doors/gearhunt/gearhunt.sh 1", "/"},
    // ENiGMA½: cmd, args and cwd; {srvPort} the port it listens on (PORT).
    {"EnigmaStdio", "docs/SYSOP.md",
     "cmd: /opt/gearhunt/bin/grhunt\n        args: [ \"NODE{node}.CFG\" ]\n"
     "        cwd: /srv/bbs/doors/gearhunt\n        io: stdio",
     Run::Door32Stdio, "/opt/gearhunt/bin/grhunt NODE1.CFG", "door"},
    {"EnigmaSocket", "docs/SYSOP.md",
     "args: [ \"--console=none\", \"--port=connect:127.0.0.1:{srvPort}\", \"NODE{node}.CFG\" "
     "]\n        io: socket",
     Run::ConnectRelay,
     "/opt/gearhunt/bin/grhunt --console=none --port=connect:127.0.0.1:PORT NODE1.CFG", "door"},
    // Talisman passes the node number.
    {"TalismanScript", "docs/SYSOP.md", "data = \"/srv/bbs/doors/gearhunt/gearhunt.sh\"",
     Run::CallOnPty, "/srv/bbs/doors/gearhunt/gearhunt.sh 1", "/"},
    // WWIV: %N the instance.
    {"WwivScript", "docs/SYSOP.md", "/srv/bbs/doors/gearhunt/gearhunt.sh %N --port=stdio",
     Run::CallOnPty, "/srv/bbs/doors/gearhunt/gearhunt.sh 1 --port=stdio", "/"},
    // WWIV's DOOR32 (Socket) mode: %H the socket; its listen-socket mode: %Z the port.
    {"WwivSocket", "docs/SYSOP.md", "/srv/bbs/doors/gearhunt/gearhunt.sh %N --port=socket:%H",
     Run::CallOnSocket, "/srv/bbs/doors/gearhunt/gearhunt.sh 1 --port=socket:SOCKET", "/"},
    {"WwivListenSocket", "docs/SYSOP.md",
     "/srv/bbs/doors/gearhunt/gearhunt.sh %N --port=connect:127.0.0.1:%Z", Run::ConnectRelay,
     "/srv/bbs/doors/gearhunt/gearhunt.sh 1 --port=connect:127.0.0.1:PORT", "/"},
    {"SocatGuest", "docs/SYSOP.md",
     "socat TCP-LISTEN:2323,bind=127.0.0.1,reuseaddr,fork "
     "EXEC:\"/srv/bbs/doors/gearhunt/gearhunt.sh --guest 1 --port=socket\\:0\",nofork",
     Run::GuestOnSocket, "/srv/bbs/doors/gearhunt/gearhunt.sh --guest 1 --port=socket:0", "/"},
    {"SocatTwoGuestsAtOnce", "docs/SYSOP.md",
     "socat TCP-LISTEN:2323,bind=127.0.0.1,reuseaddr,fork "
     "EXEC:\"/srv/bbs/doors/gearhunt/gearhunt.sh --guest 1 --port=socket\\:0\",nofork",
     Run::TwoGuests, "/srv/bbs/doors/gearhunt/gearhunt.sh --guest 1 --port=socket:0", "/"},
    {"AgettyGuest", "docs/SYSOP.md",
     "agetty -8 -i -n -L -l /usr/sbin/runuser -o '-u bbs -- "
     "/srv/bbs/doors/gearhunt/gearhunt.sh --guest 1' ttyS0 38400 vt100",
     Run::GuestOnPty, "/srv/bbs/doors/gearhunt/gearhunt.sh --guest 1", "/"},
    {"GuideCheck", "docs/SYSOP.md",
     "cd /srv/bbs/doors/gearhunt && /opt/gearhunt/bin/grhunt --check NODE1.CFG", Run::Check,
     "/opt/gearhunt/bin/grhunt --check NODE1.CFG", "door"},
    {"CheckScript", "docs/SYSOP.md",
     "#!/bin/sh\n"
     "# check-gearhunt.sh NODE: what the door would read for NODE, kept in check-node<NODE>.txt\n"
     "cd /srv/bbs/doors/gearhunt || exit 1\n"
     "/opt/gearhunt/bin/grhunt --check \"NODE$1.CFG\" >\"check-node$1.txt\" 2>&1\n",
     Run::CheckScript, "/srv/bbs/doors/gearhunt/check-gearhunt.sh 1", "/"},
    {"CheckOfAMissingDropFile", "docs/SYSOP.md",
     "grhunt: File not found; a real start would log:\nGatepost: ERROR #  53  in Line 30  ON",
     Run::CheckFails, "/opt/gearhunt/bin/grhunt --check NODE2.CFG", "door"},
};

TEST(GuideCommands, EveryCommandInTheGuidesIsRunHere) {
  for (const char* name : {"README.md", "docs/SYSOP.md"}) {
    std::string guide = Guide(name);
    ASSERT_FALSE(guide.empty()) << name;
    for (const std::string& line : CommandLines(guide)) {
      bool known = false;
      for (const GuideCommand& c : kCommands)
        known = known || (c.guide == std::string(name) &&
                          std::string(c.text).find(line) != std::string::npos);
      EXPECT_TRUE(known) << name << ": no test runs\n  " << line;
    }
  }
  for (const GuideCommand& c : kCommands)
    EXPECT_NE(Guide(c.guide).find(c.text), std::string::npos)
        << c.guide << " no longer says\n  " << c.text;
}

void PrintTo(const GuideCommand& c, std::ostream* os) {
  *os << c.guide << ": " << c.text;
}

// One command of the guides, run in a door directory made as the guide makes it.
class GuideCommandRun : public ::testing::TestWithParam<GuideCommand> {
 protected:
  void SetUp() override {
    door_ = dir_.Path();
    for (const char* data : {"GRHUNT11.DAT", "INSTRUCT.DAT"})
      fs::copy_file(fs::path(GRHUNT_SOURCE_DIR) / "data" / data, door_ / data,
                    fs::copy_options::overwrite_existing);
    for (const char* kit : {"gearhunt.sh", "GUEST.SYS"})
      fs::copy_file(fs::path(GRHUNT_SOURCE_DIR) / "docs/examples" / kit, door_ / kit,
                    fs::copy_options::overwrite_existing);
    // Node 1's drop file is the sample a Linux BBS writes, in a node directory of its own.
    e2e::WriteFile(door_ / "node1/DOOR.SYS",
                   e2e::ReadFile(fs::path(GRHUNT_SOURCE_DIR) /
                                 "tests/dropfile/fixtures/samples/linux-bbs-doorsys/DOOR.SYS"));
    e2e::WriteFile(door_ / "NODE1.CFG", Config((door_ / "node1/DOOR.SYS").string()));
    e2e::WriteFile(door_ / "NODE2.CFG", Config((door_ / "node2/DOOR.SYS").string()));
  }

  static std::string Config(const std::string& dropFile) {
    return dropFile + "\r\nMy BBS\r\nJane\r\nSysop\r\n6\r\n";
  }

  // The command's words with the guides' paths moved to the test's.
  std::vector<std::string> Argv(const std::string& command, int socket = -1) const {
    std::string line = Replaced(command, "/srv/bbs/doors/gearhunt", door_.string());
    line = Replaced(line, "/opt/gearhunt/bin/grhunt", GRHUNT_BINARY);
    line = Replaced(line, "C:/srv/dos/c", "C:" + (door_ / "c").string());
    line = Replaced(line, "SOCKET", std::to_string(socket));
    line = Replaced(line, "PORT", std::to_string(socket));
    return Words(line);
  }

  // Node 1's DOOR32.SYS as the BBS writes it, named by NODE1.CFG; its contents.
  std::string UseDoor32(const std::string& name, const std::string& commType,
                        const std::string& handle, const char* eol) {
    std::string file;
    for (const std::string& line :
         {commType, handle, std::string("38400"), std::string("My BBS"), std::string("17"),
          std::string("Jane Doe"), std::string("JDoe"), std::string("30"), std::string("45"),
          std::string("1"), std::string("1")})
      file += line + eol;
    e2e::WriteFile(door_ / "node1" / name, file);
    e2e::WriteFile(door_ / "NODE1.CFG", Config((door_ / "node1" / name).string()));
    return file;
  }

  // Right after the caller went away: the door ends at once and leaves DOOR32.SYS as it was.
  void ExpectEndedAndUnchanged(DoorProcess& door, const std::string& dropFile,
                               const std::string& contents) {
    auto status = door.WaitExit(1000);
    ASSERT_TRUE(status) << "the door still runs a second after the hang-up";
    ASSERT_TRUE(WIFEXITED(*status)) << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_EQ(e2e::ReadFile(door_ / dropFile), contents);
    EXPECT_FALSE(fs::exists(door_ / "GTPOST.ERR")) << e2e::ReadFile(door_ / "GTPOST.ERR");
  }

  DoorProcess::Setup SetupFor(const GuideCommand& c, int socket = -1) const {
    std::vector<std::string> argv = Argv(c.run_as, socket);
    DoorProcess::Setup setup{argv[0], {argv.begin() + 1, argv.end()}};
    setup.env = {std::string("GRHUNT=") + GRHUNT_BINARY};
    return setup;
  }

  std::string Cwd(const GuideCommand& c) const {
    return std::string(c.cwd) == "door" ? door_.string() : std::string("/");
  }

  struct Ended {
    int status = -1;  // exit status, -1 when it did not end normally in time
    std::string out, err;
  };

  // Runs to its end with its output collected.
  Ended RunToEnd(const GuideCommand& c, DoorProcess::Setup setup,
                 int timeoutMs = testing::kPatienceMs) {
    int out[2], err[2];
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    setup.out = out[1];
    setup.err = err[1];
    Ended e;
    {
      DoorProcess door(Cwd(c), setup);
      close(out[1]);
      close(err[1]);
      int64_t deadline = e2e::NowMs() + timeoutMs;
      pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
      std::string* into[2] = {&e.out, &e.err};
      for (int open = 2; open > 0 && e2e::NowMs() < deadline;) {
        if (poll(fds, 2, 100) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
          if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
          char buf[4096];
          ssize_t n = read(fds[i].fd, buf, sizeof buf);
          if (n > 0) {
            into[i]->append(buf, static_cast<size_t>(n));
          } else {
            fds[i].fd = -1;
            --open;
          }
        }
      }
      if (auto status = door.WaitExit(testing::kPatienceMs); status && WIFEXITED(*status))
        e.status = WEXITSTATUS(*status);
    }
    close(out[0]);
    close(err[0]);
    return e;
  }

  // The caller answers the ANSI probe, sees the title picture and reaches the menu.
  static void PlayToTheMenu(Caller& caller) {
    ASSERT_TRUE(e2e::ReachMenu(caller, "Escape through the"));
  }

  // Right after the caller went away: the door ends at once and writes his drop file back.
  void ExpectEndedAndWrittenBack(DoorProcess& door, const std::string& dropFile,
                                 const std::string& lastCall) {
    auto status = door.WaitExit(testing::kPatienceMs);
    ASSERT_TRUE(status) << "the door still runs after the hang-up";
    ASSERT_TRUE(WIFEXITED(*status)) << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_NE(e2e::ReadFile(door_ / dropFile).find("\r\n" + lastCall + "\r\n"), std::string::npos)
        << dropFile << " not written back:\n"
        << e2e::ReadFile(door_ / dropFile);
    EXPECT_FALSE(fs::exists(door_ / "GTPOST.ERR")) << e2e::ReadFile(door_ / "GTPOST.ERR");
  }

  // What grhunt --attach lists, run in the door directory.
  std::string NodeList() {
    GuideCommand list{"", "", "", Run::Check, "", "door"};
    Ended e = RunToEnd(list, {GRHUNT_BINARY, {"--attach"}});
    EXPECT_EQ(e.status, 0) << e.err;
    return e.out;
  }

  // A sysop's console on the node, in a terminal of 80 by 25: it shows the node's status rows,
  // and Ctrl-] detaches with status 0.
  void AttachTo(int node) {
    SCOPED_TRACE("node " + std::to_string(node));
    wiring::Pty pty;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ioctl(pty.master, TIOCSWINSZ, &size);
    Caller console(pty.master);
    DoorProcess::Setup setup{GRHUNT_BINARY, {"--attach=" + std::to_string(node)}};
    setup.OnTerminal(pty.slave);
    setup.env = {"TERM=xterm", "LANG=C.UTF-8"};
    DoorProcess attached(door_.string(), setup);
    EXPECT_TRUE(console.WaitFor("HOME=Help", testing::kPatienceMs))
        << console.Tail() << attached.ErrorOutput();
    console.Send("\x1d");
    auto status = attached.WaitExit(testing::kPatienceMs);
    ASSERT_TRUE(status) << "the console did not detach";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  }

  NodeDir dir_;
  fs::path door_;
};

TEST_P(GuideCommandRun, DoesWhatTheGuideSays) {
  const GuideCommand& c = GetParam();
  SCOPED_TRACE(c.text);
  switch (c.run) {
    case Run::Synopsis: {
      Ended e = RunToEnd(c, SetupFor(c));
      EXPECT_EQ(e.status, 0);
      EXPECT_EQ(e.out.substr(0, e.out.find('\n')), std::string("Usage: ") + c.text);
      break;
    }
    case Run::ScriptUsage: {
      Ended e = RunToEnd(c, SetupFor(c));
      EXPECT_EQ(e.status, 2);
      EXPECT_EQ(e.err, std::string("usage: ") + c.text + "\n");
      break;
    }
    case Run::Check: {
      Ended e = RunToEnd(c, SetupFor(c));
      EXPECT_EQ(e.status, 0) << e.err;
      // The sample output the guide shows, line by line.
      std::string guide = Guide("docs/SYSOP.md");
      size_t from = guide.find("```text\nDropFileKind:");
      ASSERT_NE(from, std::string::npos);
      std::string sample = guide.substr(from + 8, guide.find("```", from + 8) - from - 8);
      std::istringstream lines(sample);
      for (std::string expected; std::getline(lines, expected);) {
        if (expected.rfind("Writes: ", 0) == 0)
          expected = "Writes: " + (door_ / "node1/DOOR.SYS").string();
        EXPECT_NE(("\n" + e.out).find("\n" + expected + "\n"), std::string::npos)
            << "no line " << expected << " in\n"
            << e.out;
      }
      EXPECT_EQ(e.out.find("ROSEBUD"), std::string::npos) << "the password is shown";
      break;
    }
    case Run::CheckPcbNode: {
      e2e::WriteFile(door_ / "GEARHUNT.CFG", Config((door_ / "node%PCBNODE%/DOOR.SYS").string()));
      DoorProcess::Setup setup = SetupFor(c);
      setup.env.push_back("PCBNODE=1");
      Ended e = RunToEnd(c, setup);
      EXPECT_EQ(e.status, 0) << e.err;
      EXPECT_NE(e.out.find("Writes: " + (door_ / "node1/DOOR.SYS").string() + "\n"),
                std::string::npos)
          << e.out;
      break;
    }
    case Run::CheckDrive: {
      fs::path samples = fs::path(GRHUNT_SOURCE_DIR) / "tests/dropfile/fixtures/samples/pcboard";
      e2e::WriteFile(door_ / "c/PCB/PCBOARD.SYS", e2e::ReadFile(samples / "PCBOARD.SYS"));
      e2e::WriteFile(door_ / "c/PCB/PCBOARD.DAT",
                     e2e::ReadFile(samples / "PCBOARD.DAT"));  // names C:\PCB\MAIN\USERS
      e2e::WriteFile(door_ / "c/PCB/MAIN/USERS", e2e::ReadFile(samples / "USERS"));
      e2e::WriteFile(door_ / "PCBOARD.CFG", Config("C:\\PCB\\PCBOARD.SYS"));
      Ended e = RunToEnd(c, SetupFor(c));
      EXPECT_EQ(e.status, 0) << e.err;
      EXPECT_NE(e.out.find("DropFileKind: 1\n"), std::string::npos) << e.out;
      for (const char* written : {"c/PCB/MAIN/USERS", "c/PCB/PCBOARD.SYS"})
        EXPECT_NE(e.out.find("Writes: " + (door_ / written).string() + "\n"), std::string::npos)
            << e.out;
      break;
    }
    case Run::CheckFails: {
      Ended e = RunToEnd(c, SetupFor(c));
      EXPECT_EQ(e.status, 1);
      EXPECT_NE(e.err.find("Error reading System File!!\n"), std::string::npos) << e.err;
      EXPECT_TRUE(std::regex_search(
          e.err, std::regex("grhunt: File not found; a real start would log:\n"
                            "Gatepost: ERROR #  53  in Line 30  ON \\d\\d-\\d\\d-\\d{4} AT "
                            "\\d\\d:\\d\\d:\\d\\d\n")))
          << e.err;
      // The file and the reason, as the log's second line and as the problem to mend.
      const std::string missing =
          (door_ / "NODE2/DOOR.SYS").string() + ": No such file or directory";
      EXPECT_NE(e.err.find("\n  " + missing + "\n"), std::string::npos) << e.err;
      EXPECT_NE(e.out.find("Problem: " + missing + "; line 1 of the configuration names it"),
                std::string::npos)
          << e.out;
      EXPECT_FALSE(fs::exists(door_ / "GTPOST.ERR")) << "--check wrote the error log";
      break;
    }
    case Run::LocalGame: {
      // The sysop's own terminal: the game is drawn there and read from its keyboard.
      wiring::Pty pty;
      Caller sysop(pty.master);
      DoorProcess::Setup setup = SetupFor(c);
      setup.OnTerminal(pty.slave);
      setup.env.push_back("TERM=xterm");
      DoorProcess door(Cwd(c), setup);
      ASSERT_TRUE(sysop.WaitFor("Escape through the", testing::kPatienceMs)) << sysop.Tail();
      sysop.Send(" ");
      ASSERT_TRUE(sysop.WaitFor("Welcome to", testing::kPatienceMs)) << sysop.Tail();
      sysop.Send("Q");
      ASSERT_TRUE(sysop.WaitFor("to Continue", testing::kPatienceMs)) << sysop.Tail();
      sysop.Send("\r");
      auto status = door.WaitExit(testing::kPatienceMs);  // after the 2-second closing banner
      ASSERT_TRUE(status) << sysop.Tail();
      ASSERT_TRUE(WIFEXITED(*status));
      EXPECT_EQ(WEXITSTATUS(*status), 0);
      EXPECT_EQ(e2e::ReadFile(door_ / "node1/DOOR.SYS").find("\r\n"), std::string::npos)
          << "a LOCAL game wrote a drop file back";
      break;
    }
    case Run::CallOnPty:
    case Run::GuestOnPty: {
      // As a Linux BBS (or agetty) starts it: fds 0-2 one cooked pty, its controlling
      // terminal; the hang-up comes as SIGHUP alone.
      wiring::Pty pty;
      Caller caller(pty.master);
      DoorProcess::Setup setup = SetupFor(c);
      setup.OnTerminal(pty.slave);
      bool guest = c.run == Run::GuestOnPty;
      if (guest) e2e::WriteFile(door_ / "NODE1.CFG", Config("node1/DOOR.SYS"));
      DoorProcess door(Cwd(c), setup);
      PlayToTheMenu(caller);
      if (HasFatalFailure()) return;
      door.Signal(SIGHUP);
      // The sample's last call 03/10/24, the guest's 01/01/95, as the door writes them.
      ExpectEndedAndWrittenBack(door, "node1/DOOR.SYS", guest ? "01-01-95" : "03-10-24");
      break;
    }
    case Run::CallOnSocket:
    case Run::GuestOnSocket: {
      wiring::SocketPair tcp(true);
      Caller caller(tcp.peer, true);
      bool guest = c.run == Run::GuestOnSocket;
      DoorProcess::Setup setup = SetupFor(c, tcp.line);
      if (guest) {
        e2e::WriteFile(door_ / "NODE1.CFG", Config("node1/DOOR.SYS"));
        setup.in = setup.out = tcp.line;  // what socat's nofork leaves the door
      } else {
        setup.inherit = {tcp.line};
      }
      DoorProcess door(Cwd(c), setup);
      close(tcp.line);
      tcp.line = -1;
      PlayToTheMenu(caller);
      if (HasFatalFailure()) return;
      tcp.ClosePeer();
      ExpectEndedAndWrittenBack(door, "node1/DOOR.SYS", guest ? "01-01-95" : "03-10-24");
      break;
    }
    case Run::TwoGuests: {
      // The guide's one configuration for all the line's nodes.
      fs::remove(door_ / "NODE1.CFG");
      fs::remove(door_ / "NODE2.CFG");
      std::string guide = Guide("docs/SYSOP.md");
      size_t from = guide.find("```text\nnode%PCBNODE%/DOOR.SYS");
      ASSERT_NE(from, std::string::npos) << "the guide shows no GUEST.CFG";
      from += 8;
      e2e::WriteFile(door_ / "GUEST.CFG", guide.substr(from, guide.find("```", from) - from));

      struct Call {
        wiring::SocketPair tcp{true};
        std::unique_ptr<DoorProcess> door;
        std::unique_ptr<Caller> caller;
      };
      auto call = [&](Call& k) {
        DoorProcess::Setup setup = SetupFor(c, k.tcp.line);
        setup.in = setup.out = k.tcp.line;
        k.door = std::make_unique<DoorProcess>(Cwd(c), setup);
        close(k.tcp.line);
        k.tcp.line = -1;
        k.caller = std::make_unique<Caller>(k.tcp.peer, true);
      };
      auto listed = [](const std::string& list, int node) {
        return std::regex_search(
            list, std::regex("\n +" + std::to_string(node) + " +[0-9]+  Guest Caller\n"));
      };
      // The node a call took: the lock the door itself holds.
      auto nodeOf = [](const Call& k) {
        std::error_code ec;
        std::string held =
            fs::read_symlink("/proc/" + std::to_string(k.door->Pid()) + "/fd/9", ec).string();
        std::smatch m;
        return std::regex_search(held, m, std::regex("/node([0-9]+)/NODE\\.LCK$")) ? std::stoi(m[1])
                                                                                   : -1;
      };
      Call calls[4];
      call(calls[0]);
      call(calls[1]);  // at the same moment
      PlayToTheMenu(*calls[0].caller);
      PlayToTheMenu(*calls[1].caller);
      if (HasFatalFailure()) return;
      // Whichever came first has node 1.
      Call& one = nodeOf(calls[0]) == 1 ? calls[0] : calls[1];
      Call& two = &one == &calls[0] ? calls[1] : calls[0];
      ASSERT_EQ(nodeOf(one), 1);
      ASSERT_EQ(nodeOf(two), 2);
      std::string list = NodeList();
      EXPECT_TRUE(listed(list, 1) && listed(list, 2)) << list;
      for (int node : {1, 2}) {
        std::string dropFile = e2e::ReadFile(door_ / ("node" + std::to_string(node)) / "DOOR.SYS");
        EXPECT_EQ(SplitLines(dropFile)[3], std::to_string(node)) << "line 4, the node";
        AttachTo(node);
      }

      // One call ends: the other goes on, listed and attachable, and the next call takes the
      // node that came free.
      one.tcp.ClosePeer();
      ASSERT_TRUE(one.door->WaitExit(testing::kPatienceMs))
          << "the door still runs after its hang-up";
      list = NodeList();
      EXPECT_FALSE(listed(list, 1)) << list;
      EXPECT_TRUE(listed(list, 2)) << list;
      AttachTo(2);
      call(calls[2]);
      PlayToTheMenu(*calls[2].caller);
      if (HasFatalFailure()) return;
      EXPECT_EQ(nodeOf(calls[2]), 1);
      EXPECT_TRUE(listed(NodeList(), 1));

      // A door killed on the spot does not keep its node.
      two.door->Signal(SIGKILL);
      ASSERT_TRUE(two.door->WaitExit(testing::kPatienceMs));
      EXPECT_FALSE(listed(NodeList(), 2));
      call(calls[3]);
      PlayToTheMenu(*calls[3].caller);
      if (HasFatalFailure()) return;
      EXPECT_EQ(nodeOf(calls[3]), 2);
      list = NodeList();
      EXPECT_TRUE(listed(list, 1) && listed(list, 2)) << list;
      for (int k : {2, 3}) {
        calls[k].tcp.ClosePeer();
        EXPECT_TRUE(calls[k].door->WaitExit(testing::kPatienceMs));
      }
      break;
    }
    case Run::Door32Local:
    case Run::Door32Stdio: {
      bool enigma = c.run == Run::Door32Stdio;
      std::string name = enigma ? "door32.sys" : "DOOR32.SYS";
      std::string file =
          enigma ? UseDoor32(name, "2", "-1", "\r\n") : UseDoor32(name, "0", "-1", "\n");
      wiring::Pty pty;
      Caller caller(pty.master);
      DoorProcess::Setup setup = SetupFor(c);
      setup.OnTerminal(pty.slave);
      setup.env.push_back("TERM=xterm");
      DoorProcess door(Cwd(c), setup);
      PlayToTheMenu(caller);
      if (HasFatalFailure()) return;
      EXPECT_EQ(caller.Seen().find("\x1b[?1049h"), std::string::npos) << "a sysop screen was drawn";
      door.Signal(SIGHUP);
      ExpectEndedAndUnchanged(door, "node1/" + name, file);
      break;
    }
    case Run::Door32Socket: {
      wiring::SocketPair tcp(true);
      Caller caller(tcp.peer, true);
      std::string file = UseDoor32("DOOR32.SYS", "2", std::to_string(tcp.line), "\n");
      DoorProcess::Setup setup = SetupFor(c);
      setup.inherit = {tcp.line};
      DoorProcess door(Cwd(c), setup);
      close(tcp.line);
      tcp.line = -1;
      PlayToTheMenu(caller);
      if (HasFatalFailure()) return;
      tcp.ClosePeer();
      ExpectEndedAndUnchanged(door, "node1/DOOR32.SYS", file);
      break;
    }
    case Run::ConnectRelay: {
      std::string file = UseDoor32("door32.sys", "2", "-1", "\r\n");
      wiring::Listener relay;
      DoorProcess door(Cwd(c), SetupFor(c, relay.port));
      int fd = relay.Accept(testing::kPatienceMs);
      ASSERT_GE(fd, 0) << "the door did not connect";
      Caller caller(fd);
      PlayToTheMenu(caller);
      if (HasFatalFailure()) return;
      EXPECT_EQ(caller.Seen().find('\xff'), std::string::npos) << "telnet bytes on the relay";
      close(relay.accepted);
      relay.accepted = -1;
      ExpectEndedAndUnchanged(door, "node1/door32.sys", file);
      break;
    }
    case Run::CheckScript: {
      std::string file = UseDoor32("door32.sys", "2", "-1", "\r\n");
      std::string script = Replaced(c.text, "/srv/bbs/doors/gearhunt", door_.string());
      script = Replaced(script, "/opt/gearhunt/bin/grhunt", GRHUNT_BINARY);
      e2e::WriteFile(door_ / "check-gearhunt.sh", script);
      fs::permissions(door_ / "check-gearhunt.sh", fs::perms::owner_all, fs::perm_options::add);
      Ended e = RunToEnd(c, SetupFor(c));
      EXPECT_EQ(e.status, 0) << e.err;
      std::string report = e2e::ReadFile(door_ / "check-node1.txt");
      for (const char* line : {"DropFileKind: 11\n", "UserName: Jane Doe\n", "CallerLine: stdio\n",
                               "Writes: nothing (DOOR32.SYS is not written back)\n"})
        EXPECT_NE(report.find(line), std::string::npos) << line << " not in\n" << report;
      EXPECT_EQ(e2e::ReadFile(door_ / "node1/door32.sys"), file);
      break;
    }
  }
}

std::string CaseName(const ::testing::TestParamInfo<GuideCommand>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Guides, GuideCommandRun, ::testing::ValuesIn(kCommands), CaseName);

}  // namespace
}  // namespace grhunt::e2e
