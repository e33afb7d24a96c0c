// Sysop consoles over a Unix-domain socket (grhunt --attach)
//
// One socket per node in the door directory. A frame is a kind byte, a 16-bit little-endian
// payload length and the payload. The door greets every connection with Info; a console that
// sends Attach gets the whole screen (one Screen frame), then Screen frames with the cells that
// changed, and sends Keys (PC key codes, 16 bits each) back. RunShell asks the console to run
// the sysop's shell in its own terminal; it answers ShellDone. Ended carries the door's exit
// status when the call is over.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen_model.h"

namespace grhunt {

namespace console_link {

enum class Kind : uint8_t {
  // door to console
  Info = 1,      // u16 node, i16 minutes left, u8 length, the caller's name (CP437)
  Screen = 2,    // u8 cursor row, u8 cursor col, u8 cursor shown, then runs: u16 first cell
                 // (row-major from 0), u16 count, count x (character, attribute)
  Bell = 3,      // empty
  RunShell = 4,  // empty
  Ended = 5,     // i16 exit status
  Refused = 6,   // the reason, as text
  // console to door
  Attach = 0x41,     // u8 protocol version
  Keys = 0x42,       // 1 to kMaxKeysPerFrame key codes
  ShellDone = 0x43,  // empty
};

inline constexpr uint8_t kVersion = 1;
inline constexpr size_t kHeaderSize = 3;
inline constexpr size_t kMaxPayload = 8192;
inline constexpr size_t kMaxKeysPerFrame = 64;

std::string Frame(Kind kind, std::string_view payload);

// Cuts a byte stream into frames. A length above kMaxPayload breaks the stream for good.
class FrameReader {
 public:
  enum class Result { Frame, NeedMore, Bad };
  void Feed(std::string_view bytes) { buffer_.append(bytes); }
  Result Next(Kind& kind, std::string& payload);
  size_t Buffered() const { return buffer_.size() - used_; }

 private:
  std::string buffer_;
  size_t used_ = 0;
  bool bad_ = false;
};

// True for the codes the local keyboard can give: a character (1-255) or one of the extended
// keys it knows. A console may send nothing else.
bool IsKeyboardCode(uint16_t code);

// What the door reads from one console: the frames decoded and checked. Once a frame breaks
// the rules (unknown kind, wrong length, a key no keyboard gives, keys before Attach) the
// console is to be dropped, and nothing more comes out.
class ConsoleReader {
 public:
  struct Event {
    enum class What { Attach, Key, ShellDone } what;
    uint16_t key = 0;
  };
  // Appends what the console sent and the events it makes; false once the console broke a rule.
  bool Feed(std::string_view bytes, std::vector<Event>& events);
  bool Attached() const { return attached_; }

 private:
  FrameReader frames_;
  bool attached_ = false;
  bool bad_ = false;
};

struct NodeInfo {
  int node = 0;
  int minutesLeft = 0;
  std::string name;
};
std::string EncodeInfo(const NodeInfo& info);
bool DecodeInfo(std::string_view payload, NodeInfo& info);

// Screen frames for the cells of now that differ from before (all of them when before is
// null), cursor included; each frame within kMaxPayload.
std::vector<std::string> EncodeScreen(const std::array<Cell, kScreenRows * kScreenCols>* before,
                                      const std::array<Cell, kScreenRows * kScreenCols>& now,
                                      int row, int col, bool cursorShown);
// Applies a Screen payload to a model; false when it is malformed (the model may then hold
// part of it).
bool ApplyScreen(std::string_view payload, ScreenModel& model);

// Text from a door (its name for the caller, a refusal) as UTF-8 for the sysop's terminal:
// every byte the glyph code page 437 shows for it, so no control byte ever gets through.
std::string DoorText(std::string_view cp437);

// What a console reads from its door: the greeting, then the screen (applied to the model) and
// what the door asks for. Once a frame is malformed the door is not understood, and nothing
// more comes out. Kinds this console does not know are passed over.
class DoorReader {
 public:
  struct Event {
    enum class What { Info, Refused, Screen, Bell, RunShell, Ended } what;
    NodeInfo info;     // Info
    std::string text;  // Refused: the reason, as DoorText
    int status = 0;    // Ended: the door's exit status
  };
  // Appends what the door sent and the events it makes; false once the door broke a rule.
  bool Feed(std::string_view bytes, ScreenModel& model, std::vector<Event>& events);

 private:
  FrameReader frames_;
  bool bad_ = false;
};

}  // namespace console_link

// The door's side: the listening socket and every console attached to it, all behind one
// descriptor for the wait.
class ConsoleServer {
 public:
  virtual ~ConsoleServer() = default;
  virtual int PollFd() const = 0;
  // Accepts, reads and writes what is waiting, then sends what changed on the screen.
  virtual void Publish(const ScreenModel& model) = 0;
  virtual void Bell() = 0;
  virtual uint16_t ReadKey() = 0;  // 0 when no console key is waiting
  virtual bool KeyReady() = 0;
  virtual void FlushKeys() = 0;
  // Whether the console whose key was read last is still there to run a shell.
  virtual bool ShellPossible() const = 0;
  virtual void RunShell(int watchFd) = 0;
  virtual void End(const ScreenModel& model, int exitCode) = 0;
  virtual size_t Attached() const = 0;
  // When the console whose key was read last has gone and no console is attached, key is read
  // next as if typed there (once). 0 forgets it.
  virtual void KeyWhenLeft(uint16_t key) = 0;
};

// The socket's name in the door directory: shortName, the node number and ".SCK".
std::string ConsoleSocketName(std::string_view shortName, int node);

// Listens on path (a socket made with mode 0600; a stale one of this user's, left by a killed
// door, is replaced). Null, with the reason in error, when the node cannot be offered: another
// live door holds it, or something else has its name (a file, a directory, a link, another
// user's socket). The socket is removed when the server goes, at exit and on fatal signals.
// info gives what Info frames say; a console that has not attached within attachWithinMs of
// connecting is dropped.
std::unique_ptr<ConsoleServer> MakeConsoleServer(const std::string& path,
                                                 std::function<console_link::NodeInfo()> info,
                                                 std::string& error, int attachWithinMs = 5000);

// What is at path, in words: "nothing", "a socket", "a directory of bob", ... (the owner named
// when it is not this process's user). Nothing is followed: a link is a link.
std::string WhatIsAt(const std::string& path);

}  // namespace grhunt
