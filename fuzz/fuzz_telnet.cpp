// The caller's telnet stream on an inherited socket: what the client sends (telnet commands,
// negotiation, data) read through the socket line, then what the door sends back. Byte 0: bit 0
// makes the client hang up after its bytes, bits 1-7 the size of the pieces it sends them in (0:
// all at once). The rest is the client's bytes, the split line, and the door's bytes.
// The door must see only data bytes, and a client without commands sees exactly its bytes less
// the NUL or LF after a CR; the door's bytes reach the client whole, IAC doubled; a hang-up is
// noticed.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "door/serial/lines.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace grhunt;

constexpr uint8_t kHangUp = 1;
constexpr char kIac = '\xFF';

// Everything waiting on the client's side.
std::string Drain(int fd) {
  std::string got;
  char buf[4096];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      got.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return got;
    }
  }
}

void SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fuzz::Fault("the test client cannot send");
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void ReadAll(CallerLine& line, std::string& into) {
  while (line.PortReceiveReady()) into += static_cast<char>(line.PortReadByte());
}

// A telnet client's data with CR NUL and CR LF as the door takes them: a lone CR.
std::string AsTheDoorTakesIt(std::string_view sent) {
  std::string out;
  bool afterCr = false;
  for (char c : sent) {
    if (afterCr && (c == '\n' || c == '\0')) {
      afterCr = false;
      continue;
    }
    afterCr = c == '\r';
    out += c;
  }
  return out;
}

std::string IacDoubled(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    out += c;
    if (c == kIac) out += kIac;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t how = data[0];
  const size_t piece = how >> 1;
  std::vector<std::string> parts =
      fuzz::SplitParts(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  const std::string& fromClient = parts[0];
  const std::string toClient = parts.size() > 1 ? parts[1] : std::string();

  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) fuzz::Fault("no socket pair");
  {
    std::unique_ptr<CallerLine> line = serial::MakeSocketLine(fds[0], 1000);
    int16_t irq = 0;
    line->PortOpen(1, irq, LineSettings{.handshake = 3}, false);
    line->Flush();
    (void)Drain(fds[1]);  // the door's own negotiation

    std::string received;
    for (size_t at = 0; at < fromClient.size();) {
      size_t n = piece == 0 ? fromClient.size() - at : std::min(piece, fromClient.size() - at);
      SendAll(fds[1], std::string_view(fromClient).substr(at, n));
      at += n;
      ReadAll(*line, received);
    }
    if (received.size() > fromClient.size()) fuzz::Fault("the door read bytes nobody sent");
    if (fromClient.find(kIac) == std::string::npos && received != AsTheDoorTakesIt(fromClient))
      fuzz::Fault("data without telnet commands did not arrive as sent");
    line->Flush();
    (void)Drain(fds[1]);  // answers to the client's negotiation

    line->PortSendString(toClient);
    line->Flush();
    if (Drain(fds[1]) != IacDoubled(toClient)) fuzz::Fault("the door's bytes arrived changed");

    if (how & kHangUp) {
      close(fds[1]);
      fds[1] = -1;
      ReadAll(*line, received);
      if (!line->PortCarrierLost()) fuzz::Fault("the client's hang-up went unnoticed");
    }
    line->PortClose();
  }
  close(fds[0]);
  if (fds[1] >= 0) close(fds[1]);
  return 0;
}
