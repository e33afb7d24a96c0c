// A multi-node BBS for end-to-end runs of the real door: one door directory shared by every
// node (the game's data files, the score file, the bulletins, the error log), a configuration
// file and a drop file per node, the caller's end of each kind of line, and the checks of what
// the doors left behind.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/e2e_door.h"
#include "tests/support/serial_wire.h"

namespace grhunt::e2e {

enum class DropKind { DoorSys, Dorinfo, CallInfo };
enum class LineKind { SerialPty, StdioPty, TelnetSocket };
const char* KindName(DropKind kind);
const char* KindName(LineKind kind);

// The door directory, removed at destruction. Holds copies of the game's own data files
// GRHUNT11.DAT and INSTRUCT.DAT from dataDir.
class BbsDir {
 public:
  explicit BbsDir(const std::string& dataDir);
  BbsDir(const BbsDir&) = delete;
  BbsDir& operator=(const BbsDir&) = delete;

  const std::string& Path() const { return path_; }
  // NODEn.CFG naming noden\<drop file> the DOS way, and that drop file for a caller with
  // minutes left; "First Last" as the caller's name.
  void AddNode(int node, DropKind kind, const std::string& callerName, int minutes,
               int crateChance);
  static std::string ConfigName(int node) { return "NODE" + std::to_string(node) + ".CFG"; }
  // The drop file, relative to the directory.
  std::string DropFile(int node) const;
  // How the door stores the caller's name in the score file.
  std::string StoredName(int node) const;
  // Empty when the node's drop file was written back as the door writes it: the same lines,
  // the minutes left (now at most minutes and at least minutes - maxMinutesGone) and the
  // format's own rewrites; else what differs.
  std::string CheckWrittenBack(int node, int maxMinutesGone) const;

  std::string Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  // Every file under the directory, by relative path.
  std::map<std::string, std::string> Snapshot() const;

 private:
  struct Node {
    DropKind kind;
    std::string name;
    int minutes;
    // The file as the BBS left it: a rewrite replaces it, even with the same bytes.
    uint64_t inode = 0;
    int64_t modifiedNs = 0;
  };
  void Write(const std::string& relative, const std::string& contents) const;
  testing::TempDir dir_{"grhunt-bbs"};
  std::string path_ = dir_.Path().string();
  std::map<int, Node> nodes_;
};

// A new pty pair; safe to call from several threads at once.
std::unique_ptr<wiring::Pty> MakePty();

// The test's end of one caller's line and how a door is started on it.
class LineEnd {
 public:
  explicit LineEnd(LineKind kind);
  LineKind Kind() const { return kind_; }
  int CallerFd() const;
  bool Telnet() const { return kind_ == LineKind::TelnetSocket; }
  // The door program's setup on this line with the configuration file config; console is the
  // --console mode ("none" unless a test gives the sysop a terminal of his own).
  DoorProcess::Setup DoorSetup(const std::string& binary, const std::string& config,
                               const std::string& console = "none");
  // A socket with small buffers on both ends, so that a caller who stops reading holds up the
  // door's sending at once (a pty line is left as it is).
  void ShrinkBuffers();
  // Once the door runs: a BBS keeps no copy of a socket it handed over.
  void DoorStarted();
  // The caller goes: the pty master closes (the modem drops DCD) or the client disconnects.
  void Drop();
  // A telnet client that goes away with a reset instead of a close.
  void Reset();
  // The door's end of a pty line: its terminal settings can be read there.
  int DoorTty() const { return pty_ ? pty_->slave : -1; }

 private:
  LineKind kind_;
  std::unique_ptr<wiring::Pty> pty_;
  std::unique_ptr<wiring::SocketPair> tcp_;
};

// GRHUNT.BUL as read back: the bulletin's name and the ten places in order.
struct TopTenFile {
  std::string bulletinName;
  std::vector<std::pair<int32_t, std::string>> places;
  std::string error;  // empty when the file has the score file's layout
};
TopTenFile ParseScoreFile(const std::string& text);
// Empty when both bulletins show exactly the places of the score file, else what differs.
std::string CheckBulletins(const TopTenFile& scores, const std::string& plain,
                           const std::string& ansi);

}  // namespace grhunt::e2e
