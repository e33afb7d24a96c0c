// The files a BBS lends the door, as sysops set them up: drop files and bulletins linked into
// the BBS's own folders, bulletins in a folder the door user may not create files in, and
// --check on drop files holding NULs and escape sequences.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/e2e_door.h"
#include "tests/support/patience.h"
#include "tests/support/serial_wire.h"

namespace grhunt::e2e {
namespace {

namespace fs = std::filesystem;

class DoorFiles : public ::testing::Test {
 protected:
  std::string At(const std::string& relative) const { return dir.Path() + "/" + relative; }
  void Put(const std::string& relative, const std::string& contents) const {
    e2e::WriteFile(At(relative), contents);
  }
  std::string DoorSys(const std::string& name, const std::string& city) const {
    std::vector<std::string> lines = e2e::DoorSysLines(1, name, 60);
    lines[10] = city;
    return e2e::CrLf(lines);
  }

  // A caller on a pty plays to the menu and quits: the top ten is written, then the drop file.
  void CallAndQuit(DoorProcess::Setup setup) {
    wiring::Pty pty;
    Caller caller(pty.master);
    setup.args.insert(setup.args.end(), {"--console=none", "--port=" + pty.path, "DOOR.CFG"});
    DoorProcess door(dir, setup);
    ASSERT_TRUE(e2e::ReachMenu(caller)) << door.ErrorOutput();
    ASSERT_TRUE(e2e::QuitFromMenu(caller));
    auto status = door.WaitExit(testing::kPatienceMs);
    ASSERT_TRUE(status) << "the door did not end; seen: " << caller.Tail();
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0) << door.ErrorOutput();
    EXPECT_TRUE(caller.WaitFor("Thank you for using", testing::kPatienceMs)) << caller.Tail();
  }

  bool WrittenBack(const std::string& doorSys) const {
    return doorSys.find("\r\n12-24-93\r\n") != std::string::npos;
  }

  NodeDir dir;
};

TEST_F(DoorFiles, LinkedDropFileAndBulletinsStayLinks) {
  // The BBS keeps its node's DOOR.SYS and shows the bulletins from its own folders.
  Put("bbs/node1/DOOR.SYS", dir.Read("DOOR.SYS"));
  fs::remove(At("DOOR.SYS"));
  fs::create_symlink("bbs/node1/DOOR.SYS", At("DOOR.SYS"));
  Put("bbs/text/topten.txt", "old\r\n");
  Put("bbs/text/toptenG.txt", "old\r\n");
  fs::create_symlink(At("bbs/text/topten.txt"), At("GRHUNT.BLT"));
  fs::create_symlink(At("bbs/text/toptenG.txt"), At("GRHUNTG.BLT"));

  CallAndQuit({GRHUNT_BINARY, {}});

  for (const char* link : {"DOOR.SYS", "GRHUNT.BLT", "GRHUNTG.BLT"})
    EXPECT_TRUE(fs::is_symlink(At(link))) << link << " became a plain file";
  EXPECT_TRUE(WrittenBack(dir.Read("bbs/node1/DOOR.SYS"))) << dir.Read("bbs/node1/DOOR.SYS");
  EXPECT_NE(dir.Read("bbs/text/topten.txt").find("Gearhunt Top Ten Scores"), std::string::npos);
  EXPECT_NE(dir.Read("bbs/text/toptenG.txt").find("\x1b[1;37;40m"), std::string::npos);
  EXPECT_FALSE(fs::exists(At("GTPOST.ERR"))) << dir.Read("GTPOST.ERR");
}

TEST_F(DoorFiles, WritableBulletinsInAClosedFolderAreWritten) {
  // The score file names bulletins in a BBS folder where the door user may write the files but
  // not create any.
  std::string scores = "bbs/GRHUNT.BLT\r\n";
  for (int i = 0; i < 10; ++i) scores += "0,NO NAME\r\n";  // rewritten as " 0 ,NO NAME"
  Put("GRHUNT.BUL", scores);
  Put("bbs/GRHUNT.BLT", "old\r\n");
  Put("bbs/GRHUNTG.BLT", "old\r\n");
  chmod(At("bbs/GRHUNT.BLT").c_str(), 0666);
  chmod(At("bbs/GRHUNTG.BLT").c_str(), 0666);
  chmod(At("bbs").c_str(), 0555);
  DoorProcess::Setup setup{GRHUNT_BINARY, {}};
  if (geteuid() == 0) {
    // Root may create files anywhere: the door runs without that power, as a BBS user would.
    ASSERT_EQ(access("/usr/bin/setpriv", X_OK), 0) << "setpriv (util-linux) is needed as root";
    setup.binary = "/usr/bin/setpriv";
    setup.args = {"--bounding-set=-dac_override,-dac_read_search", GRHUNT_BINARY};
  }

  CallAndQuit(setup);
  chmod(At("bbs").c_str(), 0755);

  EXPECT_FALSE(fs::exists(At("GTPOST.ERR"))) << dir.Read("GTPOST.ERR");
  EXPECT_NE(dir.Read("bbs/GRHUNT.BLT").find("Gearhunt Top Ten Scores"), std::string::npos)
      << dir.Read("bbs/GRHUNT.BLT");
  EXPECT_NE(dir.Read("bbs/GRHUNTG.BLT").find("\x1b[1;37;40m"), std::string::npos);
  EXPECT_NE(dir.Read("GRHUNT.BUL"), scores) << "the score file was not rewritten";
  EXPECT_TRUE(WrittenBack(dir.Read("DOOR.SYS"))) << dir.Read("DOOR.SYS");
  EXPECT_EQ(std::distance(fs::directory_iterator(At("bbs")), fs::directory_iterator()), 2);
}

TEST_F(DoorFiles, CheckPrintsEveryFieldAndNoRawControlByte) {
  Put("DOOR.SYS", DoorSys("Eve \x1b[7;7H\x1b]2;owned\x07 Hacker", std::string("Test\0ville", 10)));
  ASSERT_TRUE(
      RunToTheEnd(dir.Path(), {GRHUNT_BINARY, {"--check", "DOOR.CFG"}}, At("check.out"), 0));

  std::string report = dir.Read("check.out");
  for (char c : report)
    EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 32 && c != 127))
        << "raw byte " << int(static_cast<unsigned char>(c)) << " in:\n"
        << report;
  EXPECT_NE(report.find("City: Test\\x00ville\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\\x1b[7;7H\\x1b]2;owned\\x07"), std::string::npos) << report;
  EXPECT_NE(report.find("LocalDisplay: "), std::string::npos) << "fields after the NUL are missing";
  EXPECT_NE(report.find("Writes: "), std::string::npos) << report;
}

}  // namespace
}  // namespace grhunt::e2e
