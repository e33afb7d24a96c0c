// Test wiring for the caller's line: a backend on one end of a pty or a socket, the test as
// the caller on the other.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace grhunt::wiring {

// A pty pair in its default (cooked) settings, as a BBS leaves it. Both ends are closed at
// destruction unless taken.
struct Pty {
  Pty();
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  void CloseMaster();
  int master = -1;
  int slave = -1;
  std::string path;  // the slave's /dev/pts/N
};

// A connected pair of stream sockets; line is the door's end.
struct SocketPair {
  explicit SocketPair(bool tcp = false);
  ~SocketPair();
  void ClosePeer();
  int line = -1;
  int peer = -1;
};

// One line and the caller's end of it.
struct Wire {
  std::unique_ptr<CallerLine> line;
  int peer = -1;                 // the caller's end
  int tty = -1;                  // the line's terminal, when it has one
  std::string greeting;          // what the line sends by itself right after opening
  std::function<void()> hangUp;  // the caller goes away
  std::shared_ptr<void> keep;    // owns the pty or sockets
};

struct Backend {
  std::string name;
  std::function<Wire(int64_t stallMs)> make;
};
Backend DeviceOnPty();
Backend StdioOnPty();
Backend TelnetOnSocketPair();
// A serial device the BBS left open, handed over by descriptor.
Backend HandedDeviceOnPty();
// A relay listening on loopback that the line connects to (plain bytes, no telnet).
Backend ConnectToListener();

// A loopback TCP listener, as a BBS that waits for its door to connect.
struct Listener {
  Listener();
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  // The next connection, or -1 when none came within timeoutMs; kept in accepted.
  int Accept(int timeoutMs);
  int fd = -1;
  int port = 0;
  int accepted = -1;
};

// PortOpen as the door does it (dataBits 0, parity 0, speed 0, handshake 3); returns the result
// word. The greeting is sent and read off the caller's end.
int16_t OpenLine(Wire& w, bool fossil = true);

// Reads from fd until n bytes came or timeoutMs passed.
std::string ReadFor(int fd, size_t n, int timeoutMs);
// Everything that arrives at fd within timeoutMs.
std::string ReadQuiet(int fd, int timeoutMs);
void WriteAll(int fd, std::string_view bytes);
// Reads n bytes from the line through the wait primitive, or what came within timeoutMs.
std::string ReadLine(CallerLine& line, size_t n, int timeoutMs);

}  // namespace grhunt::wiring
