// Running the real grhunt binary for end-to-end tests: a BBS node directory with a
// configuration file, a DOOR.SYS and the data files; the door started on a line the test holds
// the other end of; waits with time limits, and no process left behind whatever happens.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"

namespace grhunt::e2e {

// Files as a BBS or a sysop leaves them in a door directory.
std::string ReadFile(const std::string& path);  // empty when it cannot be read
// Folders made as needed.
void WriteFile(const std::string& path, std::string_view contents);
// Each line ended by CR LF.
std::string CrLf(const std::vector<std::string>& lines);

// The 52 lines of the DOOR.SYS the end-to-end tests hand the door: a caller with minutes left on
// the given node.
std::vector<std::string> DoorSysLines(int node, const std::string& name, int minutes);

// A temporary node directory: DOOR.CFG naming DOOR.SYS, a caller with an hour left, a small
// title picture and instructions. Removed at destruction.
class NodeDir {
 public:
  NodeDir();
  NodeDir(const NodeDir&) = delete;
  NodeDir& operator=(const NodeDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string Read(const std::string& name) const;
  // Line 17 of the DOOR.SYS written here; the door writes it back as 12-24-93.
  static constexpr const char* kLastCallDate = "12/24/93";
  static constexpr const char* kTitleText = "GEARHUNT TEST TITLE";
  // Another file of the node (a configuration or drop file of a test's own).
  void Write(const std::string& name, std::string_view contents) const;
  // DOOR.SYS with the BBS's local display on (line 6): the node's screen shows the caller's.
  void ShowTheCallerLocally(int minutesLeft = 60) const;

 private:
  testing::TempDir dir_{"grhunt-e2e"};
  std::string path_ = dir_.Path().string();
};

// One run of the door, in its own session and process group, killed with the group at
// destruction if it is still running (and by the kernel should the test itself die).
class DoorProcess {
 public:
  struct Setup {
    std::string binary;               // the grhunt program
    std::vector<std::string> args;    // after the program name
    int in = -1, out = -1, err = -1;  // -1: /dev/null for in and out, a log file for err
    std::vector<int> inherit;         // passed on under the same numbers
    int controllingTty = -1;          // becomes the door's controlling terminal
    std::vector<std::string> env;     // NAME=value, added to (or replacing) the test's own
    std::string errorLog;             // where err goes when -1; default: door-stderr.log in cwd
    // The door's standard input, output and error and its controlling terminal: the pty fd.
    void OnTerminal(int fd) { in = out = err = controllingTty = fd; }
  };
  DoorProcess(const NodeDir& dir, Setup setup);
  // Started in cwd, a door directory that may serve several nodes.
  DoorProcess(const std::string& cwd, Setup setup);
  ~DoorProcess();
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // The waitpid status once the door has ended within timeoutMs, else nullopt.
  std::optional<int> WaitExit(int timeoutMs);
  void Signal(int sig);
  // After the exit: nothing the door started is left in its process group.
  bool GroupEmpty() const;
  // What the door wrote to its error output (when it went to the log file).
  std::string ErrorOutput() const;

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::optional<int> status_;
  std::string logPath_;
};

// The door (binary) in dir (DOOR.CFG) on a terminal of its own, 80 by 25 (the pty slave terminal as
// its standard input, output and error and its controlling terminal), with the caller on the socket
// line it inherits; line is closed here once the door has it.
std::unique_ptr<DoorProcess> StartOnItsOwnTerminal(const NodeDir& dir, const std::string& binary,
                                                   int terminal, int& line);

// The caller's end of the line: collects what the door sends and waits for texts in it.
class Caller {
 public:
  // telnet: strip the door's telnet commands and agree to ECHO and SGA like a client.
  explicit Caller(int fd, bool telnet = false) : fd_(fd), telnet_(telnet) {}
  // True when text arrives (after the previous match) within timeoutMs.
  bool WaitFor(std::string_view text, int timeoutMs);
  void Send(std::string_view bytes);
  // Takes in what arrives within timeoutMs (returning once something came and the line is
  // momentarily empty); the number of bytes added to Seen.
  size_t Pump(int timeoutMs);
  // The door closed its end (EOF or an error on read).
  bool Closed() const { return closed_; }
  // Forgets what was seen, to keep a long call's memory small.
  void ForgetSeen() {
    seen_.clear();
    matched_ = 0;
  }
  // Everything received so far, telnet commands removed.
  const std::string& Seen() const { return seen_; }
  // Printable summary of the last bytes seen, for failure messages.
  std::string Tail() const;

 private:
  void Take(const char* data, size_t size);
  int fd_;
  bool telnet_;
  std::string seen_;
  size_t matched_ = 0;
  std::string pendingCommand_;
  bool closed_ = false;
};

// Runs the door in cwd to its end with its output in outPath, a file rather than a terminal (as
// when a BBS runs --check): success when it exits with exitCode.
::testing::AssertionResult RunToTheEnd(const std::string& cwd, DoorProcess::Setup setup,
                                       const std::string& outPath, int exitCode);

// The caller answers the door's ANSI probe, passes the title and sees the menu.
::testing::AssertionResult ReachMenu(Caller& caller, std::string_view title = NodeDir::kTitleText);
// From the menu: the caller quits and answers the Enter prompt that follows.
::testing::AssertionResult QuitFromMenu(Caller& caller);

// Milliseconds on the steady clock.
int64_t NowMs();

}  // namespace grhunt::e2e
