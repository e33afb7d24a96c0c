#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/fake/fake.h"
#include "platform/platform.h"
#include "platform/test_seams.h"
#include "tests/support/temp_dir.h"

namespace grhunt {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

TEST(DosPathsTest, ResolvesDrivesBackslashesAndCase) {
  TempDir t{"grhunt-platform"};
  t.Write("pcb/Main/pcboard.sys", "x");
  DosPaths paths;
  paths.MapDrive('c', t.PathOf(""));
  EXPECT_EQ(paths.Resolve("C:\\PCB\\MAIN\\PCBOARD.SYS"), t.PathOf("pcb/Main/pcboard.sys"));
  EXPECT_EQ(paths.Resolve("c:/pcb/main/PCBOARD.SYS"), t.PathOf("pcb/Main/pcboard.sys"));
  // A new file keeps the name as given, in the directory that matched.
  EXPECT_EQ(paths.Resolve("C:\\PCB\\MAIN\\NEW.TXT"), t.PathOf("pcb/Main/NEW.TXT"));
  // A missing directory keeps the rest as given.
  EXPECT_EQ(paths.Resolve("C:\\NOPE\\MAIN"), t.PathOf("NOPE/MAIN"));
  // An unmapped drive is dropped.
  EXPECT_EQ(paths.Resolve("D:\\X\\Y.SYS"), "/X/Y.SYS");
  // Linux paths pass through.
  EXPECT_EQ(paths.Resolve(t.PathOf("PCB/MAIN/PCBOARD.SYS")), t.PathOf("pcb/Main/pcboard.sys"));
}

TEST(DosPathsTest, RelativePathsMatchInCurrentDirectory) {
  TempDir t{"grhunt-platform"};
  t.Write("grhunt.bul", "x");
  fs::path old = fs::current_path();
  fs::current_path(t.Path());
  DosPaths paths;
  EXPECT_EQ(paths.Resolve("GRHUNT.BUL"), "grhunt.bul");
  EXPECT_EQ(paths.Resolve("GTPOST.ERR"), "GTPOST.ERR");
  fs::current_path(old);
}

TEST(WriteFileAtomicTest, ReplacesWholeAndKeepsMode) {
  TempDir t{"grhunt-platform"};
  std::string f = t.PathOf("DOOR.SYS");
  ASSERT_TRUE(WriteFileAtomic(f, "one\r\n"));
  chmod(f.c_str(), 0640);
  ASSERT_TRUE(WriteFileAtomic(f, "two\r\n"));
  EXPECT_EQ(*ReadWholeFile(f), "two\r\n");
  struct stat st {};
  stat(f.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(fs::directory_iterator(t.Path()), fs::directory_iterator()), 1);
}

TEST(WriteFileAtomicTest, FullDiskLeavesOldFile) {
  TempDir t{"grhunt-platform"};
  std::string f = t.PathOf("DOOR.SYS");
  ASSERT_TRUE(WriteFileAtomic(f, "old contents\r\n"));
  pid_t pid = fork();
  if (pid == 0) {
    InstallSignalHandlers();  // SIGXFSZ ignored: the write fails instead
    rlimit lim{100, 100};
    setrlimit(RLIMIT_FSIZE, &lim);
    bool ok = WriteFileAtomic(f, std::string(4096, 'x'));
    _exit(ok ? 1 : (errno == EFBIG ? 0 : 2));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(*ReadWholeFile(f), "old contents\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(t.Path()), fs::directory_iterator()), 1);
}

// A BBS links its own copy to the door's file: the link stays, the file it ends at changes.
TEST(WriteFileAtomicTest, SymlinkChainKeepsTheLinks) {
  TempDir t;
  fs::create_directories(t.Path().string() + "/bbs/text");
  std::string target = t.Path().string() + "/bbs/text/TOPTEN.TXT";
  ASSERT_TRUE(WriteFileAtomic(target, "old\r\n"));
  fs::create_symlink("bbs/text/TOPTEN.TXT", t.Path().string() + "/middle.lnk");  // relative to its folder
  fs::create_directories(t.Path().string() + "/door");
  fs::create_symlink(t.Path().string() + "/middle.lnk", t.Path().string() + "/door/GRHUNT.BLT");

  ASSERT_TRUE(WriteFileAtomic(t.Path().string() + "/door/GRHUNT.BLT", "new\r\n"));
  EXPECT_TRUE(fs::is_symlink(t.Path().string() + "/door/GRHUNT.BLT"));
  EXPECT_TRUE(fs::is_symlink(t.Path().string() + "/middle.lnk"));
  EXPECT_EQ(*ReadWholeFile(target), "new\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(t.Path().string() + "/door"), fs::directory_iterator()), 1)
      << "no temporary file left beside the link";
  EXPECT_EQ(std::distance(fs::directory_iterator(t.Path().string() + "/bbs/text"), fs::directory_iterator()),
            1);
}

TEST(WriteFileAtomicTest, DanglingLinkCreatesItsTarget) {
  TempDir t;
  fs::create_symlink("GRHUNT.NEW", t.Path().string() + "/GRHUNT.BLT");
  ASSERT_TRUE(WriteFileAtomic(t.Path().string() + "/GRHUNT.BLT", "list\r\n"));
  EXPECT_TRUE(fs::is_symlink(t.Path().string() + "/GRHUNT.BLT"));
  EXPECT_EQ(*ReadWholeFile(t.Path().string() + "/GRHUNT.NEW"), "list\r\n");
}

// A folder the door user may not create files in, holding a file he may write: written in
// place. A child drops to an ordinary user, as root may create files anywhere.
TEST(WriteFileAtomicTest, WritableFileInAClosedFolderIsWrittenInPlace) {
  TempDir t;
  chmod(t.Path().string().c_str(), 0755);
  std::string dir = t.Path().string() + "/bbs";
  std::string f = dir + "/GRHUNT.BLT";
  fs::create_directories(dir);
  ASSERT_TRUE(WriteFileAtomic(f, "an old and longer list\r\n"));
  chmod(f.c_str(), 0666);
  chmod(dir.c_str(), 0555);
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    if (WriteFileAtomic(dir + "/OTHER.BLT", "x")) _exit(4);  // no file can be made there
    _exit(WriteFileAtomic(f, "new list\r\n") ? 0 : 2);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  chmod(dir.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(*ReadWholeFile(f), "new list\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(FakeClockTest, WaitsJumpToDeadlineOrScriptedInput) {
  fake::FakePlatform p({1995, 1, 15, 23, 59, 50, 0});
  // 180 virtual seconds pass in one wait.
  p.clock.WaitUntil(180000, {&p.line, &p.console});
  EXPECT_EQ(p.clock.NowMs(), 180000);
  EXPECT_EQ(p.clock.Local().hour, 0);  // past midnight
  EXPECT_EQ(p.clock.Local().day, 16);
  p.line.Type("k", 200000);
  p.clock.WaitUntil(kForever, {&p.line, &p.console});
  EXPECT_EQ(p.clock.NowMs(), 200000);
  EXPECT_EQ(p.line.PortReadByte(), 'k');
  p.keys().Press(13, 250000);
  p.clock.WaitUntil(300000, {&p.line, &p.console});
  EXPECT_EQ(p.clock.NowMs(), 250000);
  EXPECT_EQ(p.console.ReadKey(), 13);
  EXPECT_THROW(p.clock.WaitUntil(kForever, {&p.line, &p.console}), fake::WaitedForever);
}

TEST(FakeLineTest, HangUpRaisesCarrierEventAndDropsSends) {
  fake::FakePlatform p;
  p.line.HangUpAt(1000);
  p.line.PortSendString("before");
  p.clock.WaitUntil(kForever, {&p.line});
  EXPECT_EQ(p.clock.NowMs(), 1000);
  p.line.PortSendString("after");
  EXPECT_EQ(p.line.Sent(), "before");
  EXPECT_TRUE(p.line.TakeCarrierEvent());
  EXPECT_FALSE(p.line.TakeCarrierEvent());
}

TEST(FakeLineTest, AnswersTheAnsiProbe) {
  fake::FakePlatform p;
  p.line.AnswerAnsiProbe(true);
  p.line.PortSendString("\x1b[6n");
  p.clock.WaitUntil(5000, {&p.line});
  std::string got;
  while (p.line.PortReceiveReady()) got += static_cast<char>(p.line.PortReadByte());
  EXPECT_EQ(got, "\x1b[24;80R");
}

TEST(RealClockTest, WaitReturnsAtDeadline) {
  auto clock = MakeRealClock();
  int64_t start = clock->NowMs();
  clock->WaitUntil(start + 30, {});
  EXPECT_GE(clock->NowMs() - start, 29);
}

TEST(RealClockTest, HangupWakesAWait) {
  InstallSignalHandlers();
  ClearHangupForTests();
  auto clock = MakeRealClock();
  int64_t start = clock->NowMs();
  pid_t self = getpid();
  pid_t child = fork();
  if (child == 0) {
    usleep(50000);
    kill(self, SIGHUP);
    _exit(0);
  }
  clock->WaitUntil(start + 20000, {});
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(HangupReceived());
  EXPECT_LT(clock->NowMs() - start, 10000);
  ClearHangupForTests();
}

// The caller hangs up just as the door starts to wait, after the line was last asked: the wait
// must not sleep on to its deadline.
TEST(RealClockTest, HangupWhileTheSourcesAreAskedStillWakesTheWait) {
  struct HangsUpWhenAsked : WaitSource {
    bool InputReady() override {
      raise(SIGHUP);
      return false;
    }
  } source;
  InstallSignalHandlers();
  ClearHangupForTests();
  auto clock = MakeRealClock();
  int64_t start = clock->NowMs();
  clock->WaitUntil(start + 20000, {&source});
  EXPECT_TRUE(HangupReceived());
  EXPECT_LT(clock->NowMs() - start, 10000);
  ClearHangupForTests();
}

// A hang-up can land between a failing call and the read of its errno; the handler's own write
// (which fails once the wake-up pipe is full) must not change what the interrupted code sees.
TEST(RealClockTest, HangupKeepsErrno) {
  InstallSignalHandlers();
  ClearHangupForTests();
  for (int i = 0; i < 1 << 17; ++i) raise(SIGHUP);  // more than any pipe holds
  errno = ERANGE;
  raise(SIGHUP);
  EXPECT_EQ(errno, ERANGE);
  ClearHangupForTests();
}

TEST(KernelVersionTest, IsAtLeastThree) {
  int major = 0, minor = 0;
  KernelVersion(major, minor);
  EXPECT_GE(major, 3);
}

}  // namespace
}  // namespace grhunt

namespace grhunt {
namespace {

TEST(SplitDosLinesTest, LineEndsAndEndOfFileMark) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitDosLines("a\r\nb\r\n"), (V{"a", "b"}));
  EXPECT_EQ(SplitDosLines("a\nb"), (V{"a", "b"}));            // written on Linux, no last end
  EXPECT_EQ(SplitDosLines("a\rb\r\r\n"), (V{"a", "b", ""}));  // lone CR, then an empty line
  EXPECT_EQ(SplitDosLines("a\r\n\x1a"
                          "junk\r\n"),
            (V{"a"}));
  EXPECT_EQ(SplitDosLines("1\n2\n3\n4\n", 2), (V{"1", "2"}));
  EXPECT_EQ(SplitDosLines(""), V{});
}

}  // namespace
}  // namespace grhunt
