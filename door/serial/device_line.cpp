// A serial device by termios: a modem line, a USB adapter, a null-modem cable or a pty.
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/timerfd.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "door/serial/buffered_line.h"
#include "door/serial/lines.h"
#include "door/serial/tty_settings.h"

namespace grhunt::serial {

namespace {

// How often a waiting door looks at DCD on a line whose drop does not wake poll() (CLOCAL set).
constexpr int kModemPollMs = 500;

speed_t SpeedCode(int32_t bps) {
  static const std::pair<int32_t, speed_t> kRates[] = {
      {300, B300},     {600, B600},       {1200, B1200},    {2400, B2400},
      {4800, B4800},   {9600, B9600},     {19200, B19200},  {38400, B38400},
      {57600, B57600}, {115200, B115200}, {230400, B230400}};
  for (auto [rate, code] : kRates)
    if (rate == bps) return code;
  return B0;
}

// Settings the door never passes (0 keeps the BBS's), for a caller that does.
void ApplyFraming(termios& t, const LineSettings& settings) {
  const int16_t dataBits = settings.dataBits, parity = settings.parity;
  const int32_t speed = settings.speed;
  if (speed_t code = SpeedCode(speed); code != B0) cfsetspeed(&t, code);
  if (dataBits >= 5 && dataBits <= 8) {
    static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag = (t.c_cflag & ~CSIZE) | kSizes[dataBits - 5];
  }
  switch (std::toupper(parity)) {
    case 'N':
      t.c_cflag &= ~(PARENB | PARODD);
      break;
    case 'E':
      t.c_cflag = (t.c_cflag | PARENB) & ~PARODD;
      break;
    case 'O':
      t.c_cflag |= PARENB | PARODD;
      break;
    default:
      break;
  }
}

// Handshake 1 is XON/XOFF, 2 RTS/CTS, 3 both.
void ApplyHandshake(termios& t, int16_t handshake) {
  if (handshake & 1) t.c_iflag |= IXON | IXOFF;
  if (handshake & 2)
    t.c_cflag |= CRTSCTS;
  else
    t.c_cflag &= ~CRTSCTS;
}

class DeviceLine final : public BufferedLine {
 public:
  DeviceLine(std::string path, int64_t stallMs) : BufferedLine(stallMs), path_(std::move(path)) {}
  // A device the BBS opened and handed over: it stays the BBS's.
  DeviceLine(int fd, int64_t stallMs) : BufferedLine(stallMs), handedFd_(fd) {}

  ~DeviceLine() override {
    Shutdown();
    if (handedFd_ >= 0 && fd_ >= 0) fcntl(fd_, F_SETFL, handedFlags_);
    // HUPCL is clear, so this close never drops DTR.
    for (int fd : {epoll_, timer_, handedFd_ < 0 ? fd_ : -1})
      if (fd >= 0) close(fd);
  }

  void PortSetDtr(bool on) override {
    if (fd_ < 0) return;
    int bits = TIOCM_DTR;
    ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits);
  }

  int PollFd() const override { return IsOpen() && timerArmed_ ? epoll_ : BufferedLine::PollFd(); }

 protected:
  bool Attach(const LineSettings& settings) override {
    if (fd_ < 0 && handedFd_ >= 0) {
      if (!isatty(handedFd_))
        return NotAttached(HandedLineProblem(handedFd_, "not a terminal device"));
      fd_ = handedFd_;
      // Reads and writes must never block the door; the BBS gets its descriptor back as it was.
      handedFlags_ = fcntl(fd_, F_GETFL);
      fcntl(fd_, F_SETFL, handedFlags_ | O_NONBLOCK);
    }
    if (fd_ < 0) {
      if (path_.empty()) return NotAttached("the caller's line: no device is named");
      fd_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd_ < 0) return NotAttached(Named() + ": " + std::strerror(errno));
      if (!isatty(fd_)) {
        close(fd_);
        fd_ = -1;
        return NotAttached(Named() + ": not a terminal device");
      }
    }
    if (tcgetattr(fd_, &saved_) != 0) return NotAttached(Named() + ": " + std::strerror(errno));
    // The BBS's settings are given back without HUPCL: closing the device must never hang up
    // the caller the BBS expects back.
    saved_.c_cflag &= ~HUPCL;
    termios ours = RawSettings(saved_);
    ApplyFraming(ours, settings);
    ApplyHandshake(ours, settings.handshake);
    if (!SetTty(fd_, ours)) return NotAttached(Named() + ": " + std::strerror(errno));
    slot_ =
        RememberForExit(fd_, &saved_, &ours, handedFd_ >= 0 ? handedFlags_ : fcntl(fd_, F_GETFL));
    int bits = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd_, TIOCMBIS, &bits);
    int status = 0;
    modemLines_ = ioctl(fd_, TIOCMGET, &status) == 0;
    inFd_ = outFd_ = fd_;
    // Without CLOCAL a DCD drop hangs the tty up and wakes poll(); with it only a look at the
    // modem lines finds it, so a waiting door wakes now and then.
    if (modemLines_ && (ours.c_cflag & CLOCAL)) ArmModemTimer();
    return true;
  }

  void Detach() override {
    DisarmModemTimer();
    SetTty(fd_, saved_);
    ForgetForExit(slot_);
    slot_ = -1;
  }

  bool ModemSaysLost() override {
    if (!modemLines_) return false;
    int status = 0;
    if (ioctl(fd_, TIOCMGET, &status) != 0) return false;
    return !(status & TIOCM_CAR);
  }

  int ModemPollMs() const override { return modemLines_ ? kModemPollMs : 0; }

  void Tick() override {
    if (!timerArmed_) return;
    uint64_t expirations;
    [[maybe_unused]] ssize_t n = read(timer_, &expirations, sizeof expirations);
  }

 private:
  // The line as the error log names it.
  std::string Named() const { return handedFd_ >= 0 ? HandedLine(handedFd_) : path_; }
  void ArmModemTimer() {
    if (epoll_ < 0) {
      timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
      epoll_ = epoll_create1(EPOLL_CLOEXEC);
      if (timer_ < 0 || epoll_ < 0) return;
      epoll_event in{EPOLLIN, {.fd = fd_}}, tick{EPOLLIN, {.fd = timer_}};
      if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd_, &in) != 0 ||
          epoll_ctl(epoll_, EPOLL_CTL_ADD, timer_, &tick) != 0)
        return;
    }
    itimerspec every{{0, kModemPollMs * 1000000L}, {0, kModemPollMs * 1000000L}};
    timerArmed_ = timerfd_settime(timer_, 0, &every, nullptr) == 0;
  }

  void DisarmModemTimer() {
    if (!timerArmed_) return;
    itimerspec off{};
    timerfd_settime(timer_, 0, &off, nullptr);
    timerArmed_ = false;
  }

  std::string path_;
  int handedFd_ = -1;
  int handedFlags_ = 0;
  int fd_ = -1;
  termios saved_{};
  int slot_ = -1;
  bool modemLines_ = false;
  int epoll_ = -1, timer_ = -1;
  bool timerArmed_ = false;
};

}  // namespace

std::unique_ptr<CallerLine> MakeDeviceLineOnFd(int fd, int64_t stallMs) {
  return std::make_unique<DeviceLine>(fd, stallMs);
}

std::unique_ptr<CallerLine> MakeDeviceLine(std::string path, int64_t stallMs) {
  return std::make_unique<DeviceLine>(std::move(path), stallMs);
}

}  // namespace grhunt::serial
