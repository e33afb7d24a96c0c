#include "door/serial/buffered_line.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "door/serial/lines.h"
#include "session/errors.h"
#include "session/session.h"

namespace grhunt::serial {

namespace {

// Output waits in the buffer until the door is about to wait, or until it grows this big.
constexpr size_t kOutputHighWater = 4096;
constexpr size_t kReadChunk = 4096;
// A flush of the input reads at most this much: a caller who floods the line cannot keep the
// door inside the flush.
constexpr size_t kFlushLimit = 1 << 20;

bool WouldBlock(int e) {
  return e == EAGAIN || e == EWOULDBLOCK;
}

}  // namespace

std::string BufferedLine::HandedLineProblem(int fd, const char* notWhat) {
  return HandedLine(fd) + ": " +
         (fcntl(fd, F_GETFD) < 0 ? std::string("no such descriptor is open") : notWhat);
}

void BufferedLine::PortOpen(int16_t, int16_t& irqOrResult, const LineSettings& settings,
                            bool useFossil) {
  if (open_) PortClose();
  // A broken write must come back as EPIPE, not end the program.
  struct sigaction old {};
  if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
  open_ = Attach(settings);
  if (useFossil) {
    irqOrResult = open_ ? kFossilSignature : 0;
  } else if (!open_) {
    throw RunTimeError{error::kDeviceUnavailable, 0, notAttached_};
  }
}

void BufferedLine::PortClose() {
  if (!open_) return;
  Flush();
  Detach();
  open_ = false;
  in_.clear();
  inPos_ = 0;
}

void BufferedLine::Shutdown() {
  PortClose();
}

void BufferedLine::PortFlushInput() {
  if (!open_) return;
  Tick();
  in_.clear();
  inPos_ = 0;
  if (CarrierGone()) return;
  Fill(kFlushLimit, false);
  in_.clear();
  inPos_ = 0;
}

bool BufferedLine::PortReceiveReady() {
  if (!open_) return false;
  Tick();
  if (CarrierGone()) {
    RaiseCarrierEvent();
    return false;
  }
  if (inPos_ < in_.size()) return true;
  Fill(16 * kReadChunk, true);
  if (lost_) {
    RaiseCarrierEvent();
    return false;
  }
  return inPos_ < in_.size();
}

uint8_t BufferedLine::PortReadByte() {
  if (!open_) return 0;
  if (inPos_ >= in_.size()) {
    Tick();
    if (CarrierGone()) return 0;
    Fill(16 * kReadChunk, true);
    if (inPos_ >= in_.size()) return 0;
  }
  uint8_t b = static_cast<uint8_t>(in_[inPos_++]);
  if (inPos_ == in_.size()) {
    in_.clear();
    inPos_ = 0;
  }
  return b;
}

void BufferedLine::PortSendString(std::string_view bytes) {
  if (!open_) return;
  if (CarrierGone()) {
    out_.clear();
    RaiseCarrierEvent();
    return;
  }
  Encode(bytes);
  if (out_.size() >= kOutputHighWater) Flush();
}

bool BufferedLine::PortCarrierLost() {
  if (!open_) return false;
  Tick();
  if (CarrierGone()) return true;
  // While typed-ahead bytes wait here the line was there a moment ago, and a line gone since
  // shows when they are used up (end of file or an error on the next read): no system call for
  // every key of a flood.
  if (inPos_ < in_.size()) return false;
  // Ask the descriptor without reading from it: a closed pty master or a peer that went away.
  pollfd p{inFd_, POLLRDHUP, 0};
  if (poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL))) {
    lost_ = true;
    return true;
  }
  return false;
}

void BufferedLine::Flush() {
  if (!open_ || out_.empty()) return;
  if (CarrierGone()) {
    out_.clear();
    RaiseCarrierEvent();
    return;
  }
  size_t done = 0;
  int64_t lastProgress = MonotonicMs();
  while (done < out_.size()) {
    ssize_t n = WriteSome(out_.data() + done, out_.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      lastProgress = MonotonicMs();
    } else if (n < 0 && errno == EINTR) {
      if (HangupSeen()) break;
    } else if (n < 0 && WouldBlock(errno)) {
      if (!WaitWritable(lastProgress + stallMs_)) {
        lost_ = true;
        break;
      }
    } else {
      lost_ = true;  // EPIPE, EIO, ECONNRESET: the other end is gone
      break;
    }
  }
  out_.clear();
  if (lost_) RaiseCarrierEvent();
}

ssize_t BufferedLine::ReadSome(char* buf, size_t size) {
  return read(inFd_, buf, size);
}

ssize_t BufferedLine::WriteSome(const char* buf, size_t size) {
  return write(outFd_, buf, size);
}

bool BufferedLine::HangupSeen() {
  if (HangupReceived()) lost_ = true;
  return lost_;
}

bool BufferedLine::CarrierGone() {
  if (HangupSeen()) return true;
  if (ModemSaysLost()) return true;  // not latched: DCD may come back before anyone asks
  return false;
}

void BufferedLine::Fill(size_t maxBytes, bool untilData) {
  char buf[kReadChunk];
  size_t total = 0;
  // Read until a data byte is waiting or the descriptor is empty: a chunk may hold nothing but
  // protocol bytes.
  while (total < maxBytes && !lost_) {
    ssize_t n = ReadSome(buf, sizeof buf);
    if (n > 0) {
      total += static_cast<size_t>(n);
      Received(buf, static_cast<size_t>(n));
      if (untilData && inPos_ < in_.size()) break;
    } else if (n == 0) {
      lost_ = true;  // EOF: the BBS or the peer closed the line
    } else if (errno == EINTR) {
      HangupSeen();
    } else if (WouldBlock(errno)) {
      break;
    } else {
      lost_ = true;  // EIO from a hung-up tty, ECONNRESET from a socket
    }
  }
}

bool BufferedLine::WaitWritable(int64_t deadlineMs) {
  for (;;) {
    if (CarrierGone()) return false;
    int64_t left = deadlineMs - MonotonicMs();
    if (left <= 0) return false;
    int slice = ModemPollMs();
    int timeout = static_cast<int>(std::min<int64_t>(left, slice > 0 ? slice : left));
    pollfd fds[2] = {{outFd_, POLLOUT, 0}, {HangupFd(), POLLIN, 0}};
    int r = poll(fds, HangupFd() >= 0 ? 2 : 1, timeout);
    if (r < 0 && errno != EINTR) return false;
    if (r <= 0) continue;
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return false;
    if (fds[0].revents & POLLOUT) return true;
  }
}

}  // namespace grhunt::serial
