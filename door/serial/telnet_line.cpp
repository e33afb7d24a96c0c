// An inherited TCP socket with a telnet client on the other end: IAC doubled on send, commands
// stripped on receive, the client asked to go character at a time.
// clang-format off
#include <cstddef>  // libtelnet.h uses size_t without including it
#include <libtelnet.h>
// clang-format on
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <string>

#include "door/serial/buffered_line.h"
#include "door/serial/lines.h"

namespace grhunt::serial {

namespace {

// What we agree to: we echo and suppress go-ahead (so the client sends each key as typed), and
// either side may send 8-bit bytes. Everything else is refused.
const telnet_telopt_t kTelnetOptions[] = {{TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
                                          {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
                                          {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
                                          {-1, 0, 0}};

// A caller's socket is a stream with someone at the other end. A listening socket, one never
// connected, or a datagram socket would read as a caller who hung up at once.
bool ConnectedStream(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  int type = 0, listening = 0;
  socklen_t len = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM) return false;
  len = sizeof listening;
  if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0 || listening) return false;
  sockaddr_storage peer{};
  len = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0) return true;
  // A connection the caller reset before the door started was one: its loss is a lost carrier.
  int pending = 0;
  len = sizeof pending;
  return getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &len) == 0 && pending != 0;
}

class TelnetLine final : public BufferedLine {
 public:
  TelnetLine(int fd, int64_t stallMs) : BufferedLine(stallMs) {
    inFd_ = outFd_ = fd;
    telnet_ = telnet_init(kTelnetOptions, &TelnetLine::OnEvent, 0, this);
  }
  ~TelnetLine() override {
    Shutdown();
    if (telnet_) telnet_free(telnet_);
  }

 protected:
  bool Attach(const LineSettings&) override {
    // Checked when the line is first taken; an idle reset keeps the connection it has.
    if (!telnet_) return NotAttached("the caller's line: the telnet layer could not be made");
    if (!negotiated_ && inFd_ < 0)
      return NotAttached("the caller's line: no descriptor is named (--port=socket:N)");
    if (!negotiated_ && !ConnectedStream(inFd_))
      return NotAttached(HandedLineProblem(inFd_, "not a connected stream socket"));
    // One key, one packet: the caller is waiting for the answer to each.
    int one = 1;
    setsockopt(inFd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (!negotiated_) {
      telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
      telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
      negotiated_ = true;
    }
    return true;
  }

  // The connection and its telnet state outlive an idle reset.
  void Detach() override {}

  ssize_t ReadSome(char* buf, size_t size) override { return recv(inFd_, buf, size, MSG_DONTWAIT); }
  ssize_t WriteSome(const char* buf, size_t size) override {
    return send(outFd_, buf, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  }
  void Received(const char* data, size_t size) override { telnet_recv(telnet_, data, size); }
  void Encode(std::string_view bytes) override { telnet_send(telnet_, bytes.data(), bytes.size()); }

 private:
  static void OnEvent(telnet_t*, telnet_event_t* ev, void* self) {
    auto* line = static_cast<TelnetLine*>(self);
    switch (ev->type) {
      case TELNET_EV_DATA:
        line->TakeData(ev->data.buffer, ev->data.size);
        break;
      case TELNET_EV_SEND:
        line->AppendOutput({ev->data.buffer, ev->data.size});
        break;
      default:
        break;  // negotiation is tracked by libtelnet; other commands mean nothing here
    }
  }

  // A telnet client ends a line with CR NUL or CR LF; the door knows only CR.
  void TakeData(const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      char c = data[i];
      if (afterCr_ && (c == '\n' || c == '\0')) {
        afterCr_ = false;
        continue;
      }
      afterCr_ = c == '\r';
      AppendInput(&c, 1);
    }
  }

  telnet_t* telnet_ = nullptr;
  bool negotiated_ = false;
  bool afterCr_ = false;
};

}  // namespace

std::unique_ptr<CallerLine> MakeSocketLine(int fd, int64_t stallMs) {
  return std::make_unique<TelnetLine>(fd, stallMs);
}

int SocketDescriptor(const std::string& port) {
  constexpr std::string_view kPrefix = "socket:";
  if (port.compare(0, kPrefix.size(), kPrefix) != 0) return -1;
  const char* first = port.data() + kPrefix.size();
  const char* last = port.data() + port.size();
  int fd = -1;
  auto [end, ec] = std::from_chars(first, last, fd);
  if (ec != std::errc() || end != last || first == last || fd < 0) return -1;
  return fd;
}

}  // namespace grhunt::serial
