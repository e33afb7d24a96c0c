// The install as a sysop runs it: cmake --install into a prefix lays out the door, the kit for
// a door directory and the guide, and a door directory made from that kit plays a call started
// the way a Linux BBS starts a native door.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/e2e_door.h"
#include "tests/support/patience.h"
#include "tests/support/serial_wire.h"
#include "tests/support/temp_dir.h"

namespace grhunt::e2e {
namespace {

namespace fs = std::filesystem;

fs::path Source(const std::string& relative) {
  return fs::path(GRHUNT_SOURCE_DIR) / relative;
}

bool Executable(const fs::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) &&
         (st.st_mode & S_IXOTH);
}

// cmake --install of the build tree this test belongs to (grhunt is <build>/app/grhunt) into a
// fresh prefix, removed again at the end with the log beside it.
class InstalledPrefix {
 public:
  InstalledPrefix() {
    fs::path build = fs::path(GRHUNT_BINARY).parent_path().parent_path();
    std::string command =
        "cmake --install '" + build.string() + "' --prefix '" + path_ + "' >'" + log_ + "' 2>&1";
    status_ = std::system(command.c_str());
  }
  InstalledPrefix(const InstalledPrefix&) = delete;
  InstalledPrefix& operator=(const InstalledPrefix&) = delete;

  bool Ok() const { return status_ == 0; }
  std::string Log() const { return e2e::ReadFile(log_); }
  fs::path operator/(const std::string& relative) const { return fs::path(path_) / relative; }
  const std::string& Path() const { return path_; }

 private:
  testing::TempDir dir_{"grhunt-prefix"};
  std::string path_ = dir_.PathOf("prefix"), log_ = dir_.PathOf("install.log");
  int status_ = -1;
};

TEST(Install, LaysOutTheDoorTheDoorDirectoryKitAndTheGuide) {
  InstalledPrefix prefix;
  ASSERT_TRUE(prefix.Ok()) << prefix.Log();

  EXPECT_TRUE(Executable(prefix / "bin/grhunt"));
  struct {
    const char* installed;
    const char* source;
  } copies[] = {
      {"share/grhunt/GRHUNT11.DAT", "data/GRHUNT11.DAT"},
      {"share/grhunt/INSTRUCT.DAT", "data/INSTRUCT.DAT"},
      {"share/grhunt/GUEST.SYS", "docs/examples/GUEST.SYS"},
      {"share/doc/grhunt/SYSOP.md", "docs/SYSOP.md"},
      {"share/doc/grhunt/README.md", "README.md"},
  };
  for (auto c : copies) {
    SCOPED_TRACE(c.installed);
    ASSERT_TRUE(fs::is_regular_file(prefix / c.installed));
    std::string source = e2e::ReadFile(Source(c.source));
    EXPECT_FALSE(source.empty());
    EXPECT_EQ(e2e::ReadFile(prefix / c.installed), source);
  }

  // The start script is the one in the tree, told where this install put grhunt.
  fs::path script = prefix / "share/grhunt/gearhunt.sh";
  EXPECT_TRUE(Executable(script));
  std::string expected = e2e::ReadFile(Source("docs/examples/gearhunt.sh"));
  const std::string defaultLine = "GRHUNT=${GRHUNT:-/opt/gearhunt/bin/grhunt}";
  size_t at = expected.find(defaultLine);
  ASSERT_NE(at, std::string::npos);
  expected.replace(at, defaultLine.size(), "GRHUNT=${GRHUNT:-" + prefix.Path() + "/bin/grhunt}");
  EXPECT_EQ(e2e::ReadFile(script), expected);
}

// The installed kit copied into a node directory, the call started through the installed
// start script the way a Linux BBS starts a native door: fds 0-2 one cooked pty, the door's
// controlling terminal, the working directory somewhere else.
TEST(Install, DoorDirectoryFromTheKitPlaysACallToItsEnd) {
  InstalledPrefix prefix;
  ASSERT_TRUE(prefix.Ok()) << prefix.Log();
  NodeDir dir;
  for (const auto& entry : fs::directory_iterator(prefix / "share/grhunt"))
    fs::copy_file(entry.path(), fs::path(dir.Path()) / entry.path().filename(),
                  fs::copy_options::overwrite_existing);
  fs::copy_file(fs::path(dir.Path()) / "DOOR.CFG", fs::path(dir.Path()) / "NODE1.CFG");

  wiring::Pty pty;
  Caller caller(pty.master);
  DoorProcess::Setup setup{dir.Path() + "/gearhunt.sh", {"1"}};
  setup.OnTerminal(pty.slave);
  DoorProcess door("/", setup);

  ASSERT_TRUE(e2e::ReachMenu(caller, "Escape through the")) << "(the installed title picture)";
  caller.Send("Q");
  ASSERT_TRUE(caller.WaitFor("to Continue", testing::kPatienceMs))
      << "no top ten; seen: " << caller.Tail();
  caller.Send("\r");
  // After the 2-second closing banner.
  ASSERT_TRUE(caller.WaitFor("Thank you for using", testing::kPatienceMs)) << caller.Tail();

  auto status = door.WaitExit(testing::kPatienceMs);
  ASSERT_TRUE(status) << "the door still runs after its farewell";
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_NE(dir.Read("DOOR.SYS").find("\r\n12-24-93\r\n"), std::string::npos)
      << "DOOR.SYS not written back:\n"
      << dir.Read("DOOR.SYS");
  for (const char* made : {"GRHUNT.BUL", "GRHUNT.BLT", "GRHUNTG.BLT"})
    EXPECT_TRUE(fs::is_regular_file(fs::path(dir.Path()) / made)) << made;
  EXPECT_FALSE(fs::exists(fs::path(dir.Path()) / "GTPOST.ERR")) << dir.Read("GTPOST.ERR");
}

}  // namespace
}  // namespace grhunt::e2e
