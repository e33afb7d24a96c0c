/*
 * Builds both ends of a caller's line for tests: the door's line object on one side of a pty or
 * socket, a bare descriptor for the caller on the other. Each backend's make function returns a
 * Wire whose keep member owns the descriptors, while peer, tty and hangUp merely refer to them. A
 * test makes a wire, opens it with OpenLine, which also takes the greeting off the caller's end,
 * and then exchanges bytes through WriteAll, ReadFor and ReadLine.
 */
#include "tests/support/serial_wire.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "door/serial/lines.h"
#include "tests/support/patience.h"

namespace grhunt::wiring {

namespace {

// Setting fd to -1 makes a second call do nothing, so a hang-up in the middle of a test and the
// destructor afterwards close the descriptor once. A second close could hit an unrelated file that
// had been given the same number.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Milliseconds on the monotonic clock, so that setting the system's time does not stretch or cut a
// deadline.
int64_t Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

Pty::Pty() {
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
    throw std::runtime_error("openpty failed");
  // A child process that kept a copy of the master across exec would hold the line up after
  // CloseMaster.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  char name[128];
  // ttyname()'s buffer is shared between threads; tests open ptys from several at once.
  if (ttyname_r(slave, name, sizeof name) != 0) throw std::runtime_error("ttyname_r failed");
  path = name;
}

Pty::~Pty() {
  CloseFd(master);
  CloseFd(slave);
}

// With its master gone the slave sees a hang-up. A Wire's peer still holds the old number
// afterwards and must not be used.
void Pty::CloseMaster() {
  CloseFd(master);
}

SocketPair::SocketPair(bool tcp) {
  if (!tcp) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
      throw std::runtime_error("socketpair failed");
    line = sv[0];
    peer = sv[1];
    return;
  }
  // The port is left at 0, so the kernel picks a free one and getsockname reads it back for the
  // connect below.
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("loopback listen failed");
  peer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // One thread can do both ends: the kernel completes the connection into the listener's queue, so
  // connect returns before accept4 is called.
  if (connect(peer, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    throw std::runtime_error("loopback connect failed");
  line = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
}

SocketPair::~SocketPair() {
  CloseFd(line);
  CloseFd(peer);
}

void SocketPair::ClosePeer() {
  CloseFd(peer);
}

Backend DeviceOnPty() {
  return {"Device", [](int64_t stallMs) {
            auto pty = std::make_shared<Pty>();
            Wire w;
            // The line gets the slave by its path, whereas the stdio and handed-over backends pass
            // on the descriptor that is already open.
            w.line = serial::MakeDeviceLine(pty->path, stallMs);
            w.peer = pty->master;
            w.tty = pty->slave;
            // The raw pointer is good only as long as keep holds the pty, so hangUp must not be
            // called once the Wire is gone. A shared pointer is not needed here, as both sit in
            // the same Wire.
            w.hangUp = [p = pty.get()] { p->CloseMaster(); };
            w.keep = pty;
            return w;
          }};
}

Backend StdioOnPty() {
  return {"Stdio", [](int64_t stallMs) {
            auto pty = std::make_shared<Pty>();
            Wire w;
            w.line = serial::MakeStdioLine({.in = pty->slave, .out = pty->slave}, stallMs);
            w.peer = pty->master;
            w.tty = pty->slave;
            w.hangUp = [p = pty.get()] { p->CloseMaster(); };
            w.keep = pty;
            return w;
          }};
}

Backend TelnetOnSocketPair() {
  return {"Telnet", [](int64_t stallMs) {
            auto sp = std::make_shared<SocketPair>();
            // Small buffers, so that a caller who stops reading stalls the line quickly.
            int small = 4096;
            // What a stalled caller leaves unread piles up in the line's send buffer and the
            // caller's receive buffer, so both are made small.
            setsockopt(sp->line, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
            setsockopt(sp->peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            Wire w;
            w.line = serial::MakeSocketLine(sp->line, stallMs);
            w.peer = sp->peer;
            w.greeting = "\xff\xfb\x01\xff\xfb\x03";  // WILL ECHO, WILL SGA
            w.hangUp = [s = sp.get()] { s->ClosePeer(); };
            w.keep = sp;
            return w;
          }};
}

Backend HandedDeviceOnPty() {
  return {"HandedDevice", [](int64_t stallMs) {
            auto pty = std::make_shared<Pty>();
            Wire w;
            w.line = serial::MakeDeviceLineOnFd(pty->slave, stallMs);
            w.peer = pty->master;
            w.tty = pty->slave;
            w.hangUp = [p = pty.get()] { p->CloseMaster(); };
            w.keep = pty;
            return w;
          }};
}

Listener::Listener() {
  fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // Small buffers for what is accepted, so that a door whose caller stops reading stalls soon.
  int small = 4096;
  // Set before listen, since accepted sockets take their buffer size from the listening one.
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("loopback listen failed");
  port = ntohs(addr.sin_port);
}

Listener::~Listener() {
  CloseFd(fd);
  CloseFd(accepted);
}

int Listener::Accept(int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  // Polling first bounds the wait, as accept4 alone would block. On a timeout the earlier
  // connection stays open in accepted; it is closed only when a new one is there to replace it.
  if (poll(&p, 1, timeoutMs) != 1) return -1;
  CloseFd(accepted);
  accepted = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  return accepted;
}

Backend ConnectToListener() {
  return {"Connect", [](int64_t stallMs) {
            auto relay = std::make_shared<Listener>();
            Wire w;
            w.line = serial::MakeConnectLine("127.0.0.1:" + std::to_string(relay->port),
                                             serial::kConnectTimeoutMs, stallMs);
            // The connection is made by the first open; opening again keeps it.
            int16_t result = 0;
            // The line is opened here already, because peer exists only once the connection has
            // been made. It waits in the listener's queue until Accept takes it on the next line.
            w.line->PortOpen(1, result, LineSettings{.handshake = 3}, true);
            w.peer = relay->Accept(testing::kPatienceMs);
            if (w.peer < 0) throw std::runtime_error("the line did not connect");
            w.hangUp = [r = relay.get()] { CloseFd(r->accepted); };
            w.keep = relay;
            return w;
          }};
}

int16_t OpenLine(Wire& w, bool fossil) {
  int16_t result = 0;
  w.line->PortOpen(1, result, LineSettings{.handshake = 3}, fossil);
  w.line->Flush();
  // Taking the greeting off here keeps it out of what the test reads later. A short or different
  // one throws, while the result word is handed back unexamined for the test to check.
  if (!w.greeting.empty()) {
    std::string got = ReadFor(w.peer, w.greeting.size(), testing::kPatienceMs);
    if (got != w.greeting) throw std::runtime_error("unexpected greeting");
  }
  return result;
}

std::string ReadFor(int fd, size_t n, int timeoutMs) {
  std::string out;
  int64_t deadline = Now() + timeoutMs;
  char buf[65536];
  while (out.size() < n) {
    int64_t left = deadline - Now();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the deadline check, which decides whether to
    // end.
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    // No more than the bytes still wanted are read, so whatever follows them stays for the next
    // call.
    ssize_t got = read(fd, buf, std::min(sizeof buf, n - out.size()));
    // End of stream or a read error ends the wait early with what has come so far.
    if (got <= 0) break;
    out.append(buf, static_cast<size_t>(got));
  }
  return out;
}

std::string ReadQuiet(int fd, int timeoutMs) {
  // The count can't be reached, so this takes the whole of timeoutMs unless the other end closes;
  // keep the time short.
  return ReadFor(fd, SIZE_MAX, timeoutMs);
}

void WriteAll(int fd, std::string_view bytes) {
  // A write may take only part of the bytes, so the rest is offered again until none is left.
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("write to the caller's end failed");
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

std::string ReadLine(CallerLine& line, size_t n, int timeoutMs) {
  static std::unique_ptr<Clock> clock = MakeRealClock();
  std::string out;
  int64_t deadline = clock->NowMs() + timeoutMs;
  while (out.size() < n && clock->NowMs() < deadline) {
    // Count and time are checked again after each wait, so one that ends with nothing to read just
    // goes round. The inner loop then drains what is ready without passing n.
    clock->WaitUntil(deadline, {&line});
    while (out.size() < n && line.PortReceiveReady()) out += static_cast<char>(line.PortReadByte());
  }
  return out;
}

}  // namespace grhunt::wiring
