// A TCP connection the door makes to its BBS: some BBSes hand a native door no descriptor but
// listen on a port for it and relay plain bytes, speaking telnet to the caller themselves. So
// nothing is negotiated here: a telnet WILL ECHO would reach the caller's screen as garbage.
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "door/serial/buffered_line.h"
#include "door/serial/lines.h"

namespace grhunt::serial {

namespace {

// "HOST:PORT" or "[V6ADDR]:PORT" split at the last colon; false when either part is empty.
bool SplitHostPort(const std::string& text, std::string& host, std::string& port) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  host = text.substr(0, colon);
  port = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  if (host.empty() || port.empty()) return false;
  for (char ch : port)
    if (ch < '0' || ch > '9') return false;
  return true;
}

// Waits for a non-blocking connect to finish; false when it failed or took too long.
bool Connected(int fd, int64_t deadlineMs, std::string& why) {
  for (;;) {
    int64_t left = deadlineMs - MonotonicMs();
    if (left <= 0) {
      why = "no answer in time";
      return false;
    }
    pollfd p{fd, POLLOUT, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) {
      if (HangupReceived()) {
        why = "the door was hung up while it connected";
        return false;
      }
      continue;
    }
    if (r <= 0) continue;
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) return true;
    why = std::strerror(err ? err : errno);
    return false;
  }
}

// The connection, or -1 with why set.
int Connect(const std::string& hostPort, int timeoutMs, std::string& why) {
  std::string host, port;
  if (!SplitHostPort(hostPort, host, port)) {
    why = "not a host:port";
    return -1;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (int r = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); r != 0) {
    why = gai_strerror(r);
    return -1;
  }
  int64_t deadline = MonotonicMs() + timeoutMs;
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
    bool made = false;
    if (errno == EINPROGRESS)
      made = Connected(fd, deadline, why);
    else
      why = std::strerror(errno);
    if (!made) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  return fd;
}

class ConnectLine final : public BufferedLine {
 public:
  ConnectLine(std::string hostPort, int timeoutMs, int64_t stallMs)
      : BufferedLine(stallMs), hostPort_(std::move(hostPort)), timeoutMs_(timeoutMs) {}
  ~ConnectLine() override {
    Shutdown();
    if (inFd_ >= 0) close(inFd_);
  }

 protected:
  // Connects once: the idle reset finds the same connection, and one that is gone stays gone
  // (its end was the caller's lost carrier).
  bool Attach(const LineSettings&) override {
    if (inFd_ >= 0) return true;
    if (tried_) return false;
    tried_ = true;
    std::string why;
    inFd_ = outFd_ = Connect(hostPort_, timeoutMs_, why);
    if (inFd_ < 0) return NotAttached(hostPort_ + ": " + why);
    // One key, one packet: the caller is waiting for the answer to each.
    int one = 1;
    setsockopt(inFd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
  }
  void Detach() override {}

  ssize_t ReadSome(char* buf, size_t size) override { return recv(inFd_, buf, size, MSG_DONTWAIT); }
  ssize_t WriteSome(const char* buf, size_t size) override {
    return send(outFd_, buf, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  }

 private:
  std::string hostPort_;
  int timeoutMs_;
  bool tried_ = false;
};

}  // namespace

std::unique_ptr<CallerLine> MakeConnectLine(std::string hostPort, int timeoutMs, int64_t stallMs) {
  return std::make_unique<ConnectLine>(std::move(hostPort), timeoutMs, stallMs);
}

}  // namespace grhunt::serial
