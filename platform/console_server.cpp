// The door's side of the sysop consoles: a Unix-domain socket per node in the door directory,
// every console behind one epoll descriptor so that the door's one wait covers them all.
//
// Nothing here may hold up the caller: sockets are non-blocking, a console that stops reading
// is dropped once its backlog passes a bound, and one that breaks the protocol is dropped at
// once. Only the door's own user (or root) gets in.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace grhunt {

namespace link = console_link;

namespace {

constexpr size_t kMaxConsoles = 8;
// What may wait for a console beyond the socket's own buffer before it counts as gone.
constexpr size_t kMaxBacklog = 64 * 1024;
// Keys waiting for the door. A console whose keys pass this is not read until the door has
// taken half of them: the rest stays in its socket, in order, and nothing is dropped.
constexpr size_t kKeysHigh = 1024;
// Read per console and pass, so that one busy console cannot keep the door from its caller.
constexpr size_t kMaxReadPerPass = 16 * 1024;
constexpr size_t kCells = kScreenRows * kScreenCols;
constexpr int kEndGraceMs = 200;
// The attach timer's place in the epoll set (consoles count from 1, the listening socket is 0).
constexpr uint64_t kTimerId = UINT64_MAX;

// ---- The socket's removal on fatal signals and at exit

char g_socketPath[PATH_MAX] = {};
volatile sig_atomic_t g_socketArmed = 0;
int g_fatalSignalHandle = -1;  // RemoveSocketFile, registered while a socket is armed

// Also run by the fatal-signal handler.
void RemoveSocketFile() {
  if (g_socketArmed) {
    g_socketArmed = 0;
    unlink(g_socketPath);
  }
}

void ArmRemoval(const std::string& path) {
  std::strncpy(g_socketPath, path.c_str(), sizeof g_socketPath - 1);
  g_socketArmed = 1;
  if (g_fatalSignalHandle < 0) g_fatalSignalHandle = RememberForFatalSignal(RemoveSocketFile);
  static bool atExit = false;
  if (!atExit) atExit = std::atexit(RemoveSocketFile) == 0;
}

void DisarmRemoval() {
  RemoveSocketFile();
  ForgetForFatalSignal(g_fatalSignalHandle);
  g_fatalSignalHandle = -1;
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  addr = sockaddr_un{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

struct Console {
  int fd = -1;
  uint64_t id = 0;
  link::ConsoleReader reader;
  std::string backlog;   // bytes the socket would not take yet
  int64_t attachBy = 0;  // monotonic ms; a console still not attached then is dropped
  bool writeWatched = false;
  bool reading = true;  // in the epoll set; out of it while the door has enough of its keys
  bool gone = false;
};

// The server's descriptors, which it closes when it goes: the listening socket, the one wait it
// runs in and the attach deadline's timer.
struct ServerFds {
  int listen = -1, epoll = -1, timer = -1;
};

class Server final : public ConsoleServer {
 public:
  Server(ServerFds fds, std::string path, ino_t inode, std::function<link::NodeInfo()> info,
         int attachWithinMs)
      : listen_(fds.listen),
        epoll_(fds.epoll),
        timer_(fds.timer),
        path_(std::move(path)),
        inode_(inode),
        info_(std::move(info)),
        attachWithinMs_(attachWithinMs) {}

  ~Server() override {
    for (Console& c : consoles_) close(c.fd);
    close(listen_);
    close(timer_);
    close(epoll_);
    // Only our own socket: a door started on the node since may have made a new one.
    struct stat st {};
    if (lstat(path_.c_str(), &st) != 0 || st.st_ino != inode_) g_socketArmed = 0;
    DisarmRemoval();
  }

  int PollFd() const override { return epoll_; }

  void Publish(const ScreenModel& model) override {
    Service();
    SendChanges(model);
  }

  void SendChanges(const ScreenModel& model) {
    if (Attached() == 0) {
      published_ = false;  // nobody watches: the next console gets the whole screen anyway
      return;
    }
    if (published_ && model.Version() == version_) return;
    std::array<Cell, kCells> now;
    for (size_t i = 0; i < kCells; ++i)
      now[i] =
          model.At(static_cast<int>(i / kScreenCols) + 1, static_cast<int>(i % kScreenCols) + 1);
    int row = model.Row(), col = model.Col();
    bool shown = model.CursorVisible();
    version_ = model.Version();
    if (published_ && now == shadow_ && row == row_ && col == col_ && shown == shown_) return;
    std::vector<std::string> frames =
        link::EncodeScreen(published_ ? &shadow_ : nullptr, now, row, col, shown);
    shadow_ = now;
    row_ = row;
    col_ = col;
    shown_ = shown;
    published_ = true;
    for (Console& c : consoles_)
      if (c.reader.Attached())
        for (const std::string& f : frames) Send(c, f);
    Sweep();
  }

  void Bell() override {
    for (Console& c : consoles_)
      if (c.reader.Attached()) Send(c, link::Frame(link::Kind::Bell, {}));
    Sweep();
  }

  uint16_t ReadKey() override {
    if (keys_.empty()) Service();
    if (keys_.empty()) return 0;
    auto [code, from] = keys_.front();
    keys_.pop_front();
    if (from != 0) lastKeyFrom_ = from;
    if (keys_.size() < kKeysHigh / 2) ResumeReading();
    return code;
  }

  bool KeyReady() override {
    if (keys_.empty()) Service();
    return !keys_.empty();
  }

  void FlushKeys() override {
    Service();
    keys_.clear();
    ResumeReading();
  }

  void KeyWhenLeft(uint16_t key) override {
    leaveKey_ = key;
    leaveWatched_ = lastKeyFrom_;
    CheckLeft();
  }

  bool ShellPossible() const override { return Find(lastKeyFrom_) != nullptr; }

  void RunShell(int watchFd) override {
    Console* runner = Find(lastKeyFrom_);
    if (!runner) return;
    const uint64_t id = runner->id;
    shellDone_ = false;
    shellRunner_ = id;
    Send(*runner, link::Frame(link::Kind::RunShell, {}));
    Sweep();
    // The door waits as it does for a shell on its own terminal, but a hang-up of the caller
    // ends the wait: the door must not sit on a dead line until the sysop comes back.
    while (!shellDone_ && Find(id) && !HangupReceived()) {
      pollfd fds[3] = {{epoll_, POLLIN, 0}, {HangupFd(), POLLIN, 0}, {watchFd, POLLRDHUP, 0}};
      nfds_t n = watchFd >= 0 ? 3 : 2;
      if (poll(fds, n, -1) < 0 && errno != EINTR) break;
      if (n == 3 && (fds[2].revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL))) break;
      Service();
    }
    shellRunner_ = 0;
  }

  void End(const ScreenModel& model, int exitCode) override {
    // No accepting or reading now: the run whose figures a greeting would tell is over.
    SendChanges(model);
    std::string status;
    status += static_cast<char>(exitCode & 0xFF);
    status += static_cast<char>((exitCode >> 8) & 0xFF);
    for (Console& c : consoles_)
      if (c.reader.Attached()) Send(c, link::Frame(link::Kind::Ended, status));
    // What the sockets would not take at once gets a moment, all consoles together: the
    // closing screen is their last sight of the call. Never long; the caller has gone.
    for (int waited = 0; waited < kEndGraceMs; waited += 20) {
      std::vector<pollfd> fds;
      for (Console& c : consoles_)
        if (!c.gone && !c.backlog.empty()) fds.push_back({c.fd, POLLOUT, 0});
      if (fds.empty()) break;
      poll(fds.data(), fds.size(), 20);
      for (Console& c : consoles_)
        if (!c.backlog.empty()) Flush(c);
    }
  }

  size_t Attached() const override {
    size_t n = 0;
    for (const Console& c : consoles_)
      if (c.reader.Attached() && !c.gone) ++n;
    return n;
  }

 private:
  Console* Find(uint64_t id) {
    for (Console& c : consoles_)
      if (c.id == id && !c.gone) return &c;
    return nullptr;
  }
  const Console* Find(uint64_t id) const { return const_cast<Server*>(this)->Find(id); }

  void Service() {
    epoll_event events[16];
    int n = epoll_wait(epoll_, events, 16, 0);
    for (int i = 0; i < n; ++i) {
      if (events[i].data.u64 == 0) {
        Accept();
        continue;
      }
      if (events[i].data.u64 == kTimerId) {
        DropUnattached();
        continue;
      }
      Console* c = Find(events[i].data.u64);
      if (!c) continue;
      if (events[i].events & EPOLLOUT) Flush(*c);
      if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) Read(*c);
    }
    // A console out of the epoll set still gets what waits for it.
    for (Console& c : consoles_)
      if (!c.reading && !c.backlog.empty()) Flush(c);
    Sweep();
  }

  // Keeps the timer on the first console still to attach; off when there is none.
  void ArmAttachTimer() {
    int64_t first = 0;
    for (const Console& c : consoles_)
      if (!c.gone && !c.reader.Attached() && (first == 0 || c.attachBy < first)) first = c.attachBy;
    itimerspec when{};
    if (first != 0) {
      when.it_value.tv_sec = first / 1000;
      when.it_value.tv_nsec = (first % 1000) * 1000000;
    }
    timerfd_settime(timer_, first != 0 ? TFD_TIMER_ABSTIME : 0, &when, nullptr);
  }

  void DropUnattached() {
    uint64_t expirations = 0;
    [[maybe_unused]] ssize_t n = read(timer_, &expirations, sizeof expirations);
    int64_t now = MonotonicMs();
    for (Console& c : consoles_)
      if (!c.reader.Attached() && c.attachBy <= now) c.gone = true;
    Sweep();
    ArmAttachTimer();
  }

  void Accept() {
    while (true) {
      int fd = accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR) continue;
        return;  // EAGAIN, or a connection that went before it was taken
      }
      Console c;
      c.fd = fd;
      c.id = nextId_++;
      c.attachBy = MonotonicMs() + attachWithinMs_;
      ucred cred{};
      socklen_t len = sizeof cred;
      std::string refusal;
      if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
        refusal = "This console's user could not be told.";
      } else if (cred.uid != geteuid() && cred.uid != 0) {
        refusal = "This node's console is open only to " + UserName(geteuid()) +
                  " (the user the door runs as) and to root, not to " + UserName(cred.uid) + ".";
      } else if (consoles_.size() >= kMaxConsoles) {
        refusal = "This node has " + std::to_string(kMaxConsoles) + " consoles already.";
      }
      if (!refusal.empty()) {
        std::string f = link::Frame(link::Kind::Refused, refusal);
        [[maybe_unused]] ssize_t sent = send(fd, f.data(), f.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        close(fd);
        continue;
      }
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.u64 = c.id;
      if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) != 0) {
        close(fd);
        continue;
      }
      consoles_.push_back(std::move(c));
      Console& added = consoles_.back();
      link::NodeInfo info = info_ ? info_() : link::NodeInfo{};
      Send(added, link::Frame(link::Kind::Info, link::EncodeInfo(info)));
      ArmAttachTimer();
    }
  }

  void Read(Console& c) {
    char buf[4096];
    size_t total = 0;
    std::vector<link::ConsoleReader::Event> events;
    while (!c.gone && total < kMaxReadPerPass) {
      if (keys_.size() >= kKeysHigh) {
        StopReading(c);
        return;
      }
      ssize_t n = recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) {
        total += static_cast<size_t>(n);
        events.clear();
        bool ok = c.reader.Feed(std::string_view(buf, static_cast<size_t>(n)), events);
        for (const auto& e : events) Take(c, e);
        if (!ok) {
          c.gone = true;  // a console that breaks the protocol is dropped, the call goes on
          return;
        }
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      c.gone = true;  // closed or broken: detached
      return;
    }
  }

  void Take(Console& c, const link::ConsoleReader::Event& e) {
    using What = link::ConsoleReader::Event::What;
    switch (e.what) {
      case What::Attach:
        ArmAttachTimer();
        if (published_) {
          for (const std::string& f : link::EncodeScreen(nullptr, shadow_, row_, col_, shown_))
            Send(c, f);
        }
        break;
      case What::Key:
        keys_.emplace_back(e.key, c.id);
        break;
      case What::ShellDone:
        if (shellRunner_ == c.id) shellDone_ = true;
        break;
    }
  }

  void Send(Console& c, std::string_view bytes) {
    if (c.gone) return;
    if (!c.backlog.empty()) {
      if (c.backlog.size() + bytes.size() > kMaxBacklog) {
        c.gone = true;  // it stopped reading: dropped, never waited for
        return;
      }
      c.backlog.append(bytes);
      return;
    }
    while (!bytes.empty()) {
      ssize_t n = send(c.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        bytes.remove_prefix(static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      c.gone = true;
      return;
    }
    if (bytes.empty()) return;
    if (bytes.size() > kMaxBacklog) {
      c.gone = true;
      return;
    }
    c.backlog.assign(bytes);
    WatchWrites(c, true);
  }

  void Flush(Console& c) {
    while (!c.gone && !c.backlog.empty()) {
      ssize_t n = send(c.fd, c.backlog.data(), c.backlog.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        c.backlog.erase(0, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      c.gone = true;
      return;
    }
    if (!c.gone) WatchWrites(c, false);
  }

  void WatchWrites(Console& c, bool on) {
    if (c.writeWatched == on) return;
    if (!c.reading) {
      c.writeWatched = on;  // taken up when it is read again
      return;
    }
    epoll_event ev{};
    ev.events = EPOLLIN | (on ? EPOLLOUT : 0u);
    ev.data.u64 = c.id;
    if (epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &ev) == 0) c.writeWatched = on;
  }

  // Out of the epoll set: a socket the door does not read must not wake its waits.
  void StopReading(Console& c) {
    if (!c.reading) return;
    epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
    c.reading = false;
  }

  void ResumeReading() {
    for (Console& c : consoles_) {
      if (c.reading || c.gone) continue;
      epoll_event ev{};
      ev.events = EPOLLIN | (c.writeWatched ? EPOLLOUT : 0u);
      ev.data.u64 = c.id;
      if (epoll_ctl(epoll_, EPOLL_CTL_ADD, c.fd, &ev) == 0)
        c.reading = true;
      else
        c.gone = true;
    }
  }

  // The key asked for comes once the console watched has gone and no other is attached.
  void CheckLeft() {
    if (leaveKey_ == 0 || Find(leaveWatched_) != nullptr || Attached() != 0) return;
    keys_.emplace_back(leaveKey_, 0);
    leaveKey_ = 0;
  }

  // Drops the consoles found gone.
  void Sweep() {
    bool dropped = false;
    for (auto it = consoles_.begin(); it != consoles_.end();) {
      if (!it->gone) {
        ++it;
        continue;
      }
      if (it->reading) epoll_ctl(epoll_, EPOLL_CTL_DEL, it->fd, nullptr);
      close(it->fd);
      it = consoles_.erase(it);
      dropped = true;
    }
    if (dropped) CheckLeft();
  }

  int listen_, epoll_, timer_;
  std::string path_;
  ino_t inode_;
  std::function<link::NodeInfo()> info_;
  int attachWithinMs_;
  std::vector<Console> consoles_;
  uint64_t nextId_ = 1;  // 0 is the listening socket
  std::deque<std::pair<uint16_t, uint64_t>> keys_;
  uint64_t lastKeyFrom_ = 0;
  uint64_t shellRunner_ = 0;
  bool shellDone_ = false;
  uint16_t leaveKey_ = 0;
  uint64_t leaveWatched_ = 0;

  std::array<Cell, kCells> shadow_{};
  int row_ = 1, col_ = 1;
  bool shown_ = true;
  bool published_ = false;
  uint64_t version_ = 0;
};

// Binds path with mode 0600 from the start. No chmod afterwards: by then the name may be
// another file's (a link swapped in), and chmod would follow it.
int BindPrivate(int fd, const sockaddr_un& addr) {
  mode_t old = umask(0177);
  int r = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  int e = errno;
  umask(old);
  errno = e;
  return r;
}

}  // namespace

std::string ConsoleSocketName(std::string_view shortName, int node) {
  return std::string(shortName) + std::to_string(node) + ".SCK";
}

std::string WhatIsAt(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? "nothing" : std::strerror(errno);
  std::string owner = st.st_uid == geteuid() ? "" : " of " + UserName(st.st_uid);
  if (S_ISSOCK(st.st_mode)) return "a socket" + owner;
  if (S_ISDIR(st.st_mode)) return "a directory" + owner;
  if (S_ISLNK(st.st_mode)) return "a symbolic link" + owner;
  if (S_ISFIFO(st.st_mode)) return "a FIFO" + owner;
  if (S_ISREG(st.st_mode)) return "a file" + owner;
  return "a device" + owner;
}

std::unique_ptr<ConsoleServer> MakeConsoleServer(const std::string& path,
                                                 std::function<link::NodeInfo()> info,
                                                 std::string& error, int attachWithinMs) {
  sockaddr_un addr{};
  if (!FillAddress(path, addr)) {
    error = "the socket's name is too long";
    return nullptr;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  auto fail = [&](std::string why) {
    error = std::move(why);
    close(fd);
    return nullptr;
  };
  if (BindPrivate(fd, addr) != 0) {
    if (errno != EADDRINUSE) return fail(path + ": " + std::strerror(errno));
    // Something has the name. A live door answers; a socket of ours nobody listens on is what
    // a killed door left behind and goes. Anything else is left alone.
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != geteuid())
      return fail(path + " is " + WhatIsAt(path) + ", not this door's socket");
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool live =
        probe >= 0 && connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    bool refused = !live && errno == ECONNREFUSED;
    std::string why = live ? "" : std::strerror(errno);
    if (probe >= 0) close(probe);
    if (live) return fail("another door is running on this node (" + path + ")");
    if (!refused) return fail(path + ": " + why);
    unlink(path.c_str());
    if (BindPrivate(fd, addr) != 0) return fail(path + ": " + std::strerror(errno));
  }
  struct stat st {};
  lstat(path.c_str(), &st);
  ArmRemoval(path);
  int ep = epoll_create1(EPOLL_CLOEXEC);
  int timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (ep < 0 || timer < 0 || listen(fd, 8) != 0) {
    error = std::strerror(errno);
    if (ep >= 0) close(ep);
    if (timer >= 0) close(timer);
    close(fd);
    DisarmRemoval();
    return nullptr;
  }
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = 0;
  epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
  ev.data.u64 = kTimerId;
  epoll_ctl(ep, EPOLL_CTL_ADD, timer, &ev);
  return std::make_unique<Server>(ServerFds{.listen = fd, .epoll = ep, .timer = timer}, path,
                                  st.st_ino, std::move(info), attachWithinMs);
}

}  // namespace grhunt
