// Which line a run gets, and what the door hears about a line it cannot use.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

#include "door/door.h"
#include "door/serial/lines.h"
#include "session/caller_record.h"
#include "session/run_settings.h"
#include "session/session.h"
#include "tests/support/serial_wire.h"

namespace grhunt {
namespace {

TEST(CallerLineTest, SocketOptionNamesADescriptor) {
  const std::pair<const char*, int> cases[] = {
      {"socket:5", 5},   {"socket:0", 0},    {"socket:", -1},
      {"socket:-3", -1}, {"socket:5x", -1},  {"socket:99999999999", -1},
      {"stdio", -1},     {"/dev/ttyS0", -1},
  };
  for (auto [text, fd] : cases) EXPECT_EQ(serial::SocketDescriptor(text), fd) << text;
}

TEST(CallerLineTest, OptionsAndDropFileChooseTheLine) {
  using Kind = serial::LineChoice::Kind;
  struct Case {
    const char* port;
    bool local;
    int16_t comPort;
    bool fossil;
    serial::LineChoice line;
  };
  const Case cases[] = {
      {"", false, 1, false, {Kind::Device, "/dev/ttyS0"}},
      {"", false, 4, false, {Kind::Device, "/dev/ttyS3"}},
      {"", false, 0, false, {Kind::None}},
      {"", false, 2, true, {Kind::Stdio}},  // /FD: the BBS relays the caller on stdin/stdout
      {"stdio", false, 2, false, {Kind::Stdio}},
      {"socket:7", false, 1, true, {Kind::Socket, "", 7}},
      {"socket:x", false, 1, false, {Kind::Socket, "", -1}},
      {"/dev/pts/3", false, 0, true, {Kind::Device, "/dev/pts/3"}},
      {"stdio", true, 1, true, {Kind::None}},  // LOCAL, or a drop file saying LOCAL
  };
  for (const Case& c : cases) {
    auto got = serial::ChooseLine(c.port, c.local, c.comPort, c.fossil);
    EXPECT_TRUE(got == c.line) << "--port=" << c.port << " local " << c.local << " COM" << c.comPort
                               << " fossil " << c.fossil;
  }
}

// A drop file that names a line the BBS handed over open (DOOR32.SYS) picks it when no --port is
// given; --port picks its own line over it. --check names each as below.
TEST(CallerLineTest, HandedLineAndConnectOption) {
  using Kind = serial::LineChoice::Kind;
  using Handed = CallerRecord::OpenLine;
  struct Case {
    const char* port;
    Handed handed;
    serial::LineChoice line;
    const char* name;
  };
  const Case cases[] = {
      {"", {Handed::Kind::Socket, 5}, {Kind::Socket, "", 5}, "socket:5"},
      {"", {Handed::Kind::Stdio, -1}, {Kind::Stdio}, "stdio"},
      {"", {Handed::Kind::Serial, 4}, {Kind::Serial, "", 4}, "serial:4"},
      {"", {}, {Kind::Device, "/dev/ttyS1"}, "/dev/ttyS1"},
      {"stdio", {Handed::Kind::Socket, 5}, {Kind::Stdio}, "stdio"},
      {"connect:127.0.0.1:8123",
       {Handed::Kind::Socket, 5},
       {Kind::Connect, "127.0.0.1:8123"},
       "connect:127.0.0.1:8123"},
      {"connect:[::1]:99", {}, {Kind::Connect, "[::1]:99"}, "connect:[::1]:99"},
      {"socket:x", {}, {Kind::Socket, "", -1}, "socket:-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = serial::ChooseLine(c.port, false, 2, false, c.handed);
    EXPECT_TRUE(got == c.line);
    EXPECT_EQ(serial::LineName(got), c.name);
  }
  EXPECT_EQ(serial::LineName(serial::ChooseLine("", true, 1, false, {Handed::Kind::Socket, 5})),
            "none");
  EXPECT_EQ(serial::LineName(serial::ChooseLine("", false, 0, false)), "none");
  // The file's own word on the line goes before the /FD of an old command line.
  EXPECT_EQ(serial::LineName(serial::ChooseLine("", false, 2, true, {Handed::Kind::Socket, 5})),
            "socket:5");
}

// The line the door connects to carries plain bytes: nothing is negotiated, nothing escaped,
// nothing taken out of what the BBS relays.
TEST(CallerLineTest, ConnectedLineSpeaksNoTelnet) {
  wiring::Wire w = wiring::ConnectToListener().make(serial::kSendStallMs);
  EXPECT_EQ(wiring::OpenLine(w, false), 0);
  w.line->PortSendString("\xff\x1b[2J");
  w.line->Flush();
  EXPECT_EQ(wiring::ReadQuiet(w.peer, 200), "\xff\x1b[2J");
  wiring::WriteAll(w.peer, "\xff\xfb\x01\r\n");
  EXPECT_EQ(wiring::ReadLine(*w.line, 5, 2000), "\xff\xfb\x01\r\n");
}

// A local run gets a line that ignores everything, whatever the options say.
TEST(CallerLineTest, LocalRunHasNoLine) {
  RunOptions options;
  options.port = "stdio";
  CallerRecord caller;
  caller.LocalMode = true;
  caller.ComPort = 1;
  auto line = MakeCallerLine(options, caller, true);
  int16_t result = 0;
  line->PortOpen(1, result, LineSettings{.handshake = 3}, false);
  line->PortSendString("nobody");
  EXPECT_FALSE(line->PortCarrierLost());
  EXPECT_FALSE(line->PortReceiveReady());
}

// A line that cannot be used: with FOSSIL the door hears "no driver" (and shows its message);
// otherwise the open fails as a device error, which the door logs.
// A loopback port nobody listens on.
std::string ClosedPort() {
  wiring::Listener gone;
  std::string address = "127.0.0.1:" + std::to_string(gone.port);
  return address;  // closed with gone
}

// A listener whose queue is full and that never accepts: a new connection gets no answer.
struct FullListener {
  FullListener() {
    listen(relay.fd, 0);
    for (int& fd : queued) {
      fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(static_cast<uint16_t>(relay.port));
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    usleep(50000);
  }
  ~FullListener() {
    for (int fd : queued) close(fd);
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(relay.port); }
  wiring::Listener relay;
  int queued[4] = {-1, -1, -1, -1};
};

TEST(CallerLineTest, UnusableLineIsReportedNotTakenForACaller) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  FullListener full;
  const std::string pipeLine =
      "the caller's line (descriptor " + std::to_string(pipeFds[0]) + " from the BBS): ";
  const std::string closed = ClosedPort();
  // The log names the line and why it cannot be used.
  struct Case {
    const char* name;
    std::function<std::unique_ptr<CallerLine>()> make;
    std::string why;  // how the failure's detail begins
  };
  const Case cases[] = {
      {"missing device", [] { return serial::MakeDeviceLine("/dev/grhunt-no-such-tty"); },
       "/dev/grhunt-no-such-tty: No such file or directory"},
      {"device that is no terminal", [] { return serial::MakeDeviceLine("/dev/null"); },
       "/dev/null: not a terminal device"},
      {"malformed socket option", [] { return serial::MakeSocketLine(-1); },
       "the caller's line: no descriptor is named (--port=socket:N)"},
      {"descriptor that is no socket", [&] { return serial::MakeSocketLine(pipeFds[0]); },
       pipeLine + "not a connected stream socket"},
      {"closed standard input", [] { return serial::MakeStdioLine({.in = 1000, .out = 1001}); },
       "the caller's line (standard input): Bad file descriptor"},
      {"handed descriptor that is no terminal",
       [&] { return serial::MakeDeviceLineOnFd(pipeFds[0]); }, pipeLine + "not a terminal device"},
      {"handed descriptor that is not open", [] { return serial::MakeDeviceLineOnFd(1000); },
       "the caller's line (descriptor 1000 from the BBS): no such descriptor is open"},
      {"no handed descriptor", [] { return serial::MakeDeviceLineOnFd(-1); },
       "the caller's line: no device is named"},
      {"connection refused", [&] { return serial::MakeConnectLine(closed); },
       closed + ": Connection refused"},
      {"connection timed out", [&] { return serial::MakeConnectLine(full.Address(), 300); },
       full.Address() + ": no answer in time"},
      {"no port to connect to", [] { return serial::MakeConnectLine("127.0.0.1"); },
       "127.0.0.1: not a host:port"},
      {"host that is not there", [] { return serial::MakeConnectLine("no-such-host.invalid:23"); },
       "no-such-host.invalid:23: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fossil = c.make();
    int16_t result = 0x7777;
    fossil->PortOpen(1, result, LineSettings{.handshake = 3}, true);
    EXPECT_EQ(result, 0);
    fossil->PortSendString("x");
    EXPECT_FALSE(fossil->PortCarrierLost());
    EXPECT_FALSE(fossil->TakeCarrierEvent());

    auto direct = c.make();
    try {
      direct->PortOpen(1, result, LineSettings{.handshake = 3}, false);
      ADD_FAILURE() << "open did not fail";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.code, 68);
      EXPECT_EQ(e.detail.substr(0, c.why.size()), c.why) << e.detail;
    }
  }
  close(pipeFds[0]);
  close(pipeFds[1]);
}

}  // namespace
}  // namespace grhunt
