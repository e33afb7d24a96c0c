// The backends behind CallerLine: a serial device, standard input/output relayed by the BBS,
// an inherited telnet socket. MakeCallerLine (door.h) picks one; tests build them directly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "session/caller_record.h"

namespace grhunt::serial {

// A send that makes no progress for this long counts as a lost carrier, so that an XOFF that
// never ends or a frozen client cannot hold the node for ever.
inline constexpr int64_t kSendStallMs = 60000;

// The result PortOpen reports with useFossil when the line can be used.
inline constexpr int16_t kFossilSignature = 0x1954;

// A tty by path (modem line, USB adapter, null-modem cable, pty), opened by PortOpen.
std::unique_ptr<CallerLine> MakeDeviceLine(std::string path, int64_t stallMs = kSendStallMs);
// Descriptors the BBS handed over, normally 0 and 1; they stay open after the line is gone.
struct StdioFds {
  int in = 0, out = 1;
};
std::unique_ptr<CallerLine> MakeStdioLine(StdioFds fds = {}, int64_t stallMs = kSendStallMs);
// An inherited TCP socket spoken to in telnet; it stays open after the line is gone.
std::unique_ptr<CallerLine> MakeSocketLine(int fd, int64_t stallMs = kSendStallMs);

// A serial device the BBS left open on descriptor fd; it stays open after the line is gone.
std::unique_ptr<CallerLine> MakeDeviceLineOnFd(int fd, int64_t stallMs = kSendStallMs);

// How long the door tries to reach the BBS that asked it to connect.
inline constexpr int kConnectTimeoutMs = 10000;
// A TCP connection the door makes to the BBS at "HOST:PORT" when the line is opened: plain
// bytes both ways (the BBS speaks telnet to the caller itself). Refused, timed out or
// malformed: the line cannot be used.
std::unique_ptr<CallerLine> MakeConnectLine(std::string hostPort, int timeoutMs = kConnectTimeoutMs,
                                            int64_t stallMs = kSendStallMs);

// "socket:N" to N; -1 when the text names no descriptor.
int SocketDescriptor(const std::string& port);

// The line a run is on: --port when given, else the line the drop file says the BBS handed
// over open, else /FD (the BBS relays the caller on standard input/output), else COM port n of
// the drop file as /dev/ttyS(n-1); none for a local run.
struct LineChoice {
  enum class Kind { None, Stdio, Socket, Device, Serial, Connect } kind = Kind::None;
  std::string device;  // Device: its path; Connect: HOST:PORT
  int fd = -1;         // Socket, Serial; -1 when the option names no descriptor
  bool operator==(const LineChoice&) const = default;
};
LineChoice ChooseLine(const std::string& portOption, bool localMode, int16_t comPort, bool fossil,
                      const CallerRecord::OpenLine& handed = {});
// What --check shows for the line: stdio, socket:N, serial:N, connect:HOST:PORT, the device's
// path, or none.
std::string LineName(const LineChoice& line);

}  // namespace grhunt::serial
