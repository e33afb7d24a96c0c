// The sysop's console for a headless node: connects to the node's socket in the door directory,
// keeps a copy of the node's local screen from the door's frames and draws it with the local
// console's renderer; the keys typed here go back as the node's local keyboard.
//
// The console trusts nothing it has not checked: the door directory must not be writable by
// others, the name must be a socket itself (not a link), and the process listening must run as
// the directory's owner, this user or root, before a single frame is read. Text from the door
// reaches the terminal as glyphs.
#include "app/attach.h"

#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "game/game.h"
#include "platform/platform.h"

namespace grhunt {

namespace {

namespace link = console_link;

// Ctrl-]: the key that detaches, as telnet's escape.
constexpr uint16_t kDetachKey = 0x1D;
// The door greets between its own pauses, the longest of which last a few seconds.
constexpr int kGreetingMs = 10000;

// A path of this machine for the sysop's terminal: its own characters, no control byte.
std::string Printable(std::string path) {
  for (char& c : path)
    if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) c = '?';
  return path;
}

std::string ShownUser(uid_t uid) {
  return Printable(UserName(uid));
}

std::string OwnerOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return "its owner";
  return ShownUser(st.st_uid);
}

// A door directory others may write lets them plant a fake door's socket (or swap one in): it
// is refused, as ssh refuses a key file others may read. The socket itself is never followed
// (a link there is named, not connected to). Empty when the mode is safe, else why not.
std::string LooseDirectory() {
  struct stat st {};
  if (stat(".", &st) != 0 || !(st.st_mode & (S_IWGRP | S_IWOTH))) return "";
  std::error_code ec;
  std::string dir = Printable(std::filesystem::current_path(ec).string());
  char octal[8];
  std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return "the door directory " + dir + " may be written by other users (mode " + octal +
         "), so a console there cannot tell the door from an impostor; chmod go-w " + dir +
         " mends it";
}

// Whether the process at the other end may be the door: it runs as the door directory's owner,
// as this user, or as root. Empty when it may, else why not.
std::string UntrustedPeer(int fd, int node) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
    return "who listens on node " + std::to_string(node) + "'s socket could not be told";
  struct stat dir {};
  bool ownsDir = stat(".", &dir) == 0 && dir.st_uid == cred.uid;
  if (ownsDir || cred.uid == getuid() || cred.uid == geteuid() || cred.uid == 0) return "";
  return "node " + std::to_string(node) + "'s socket is held by a program of " +
         ShownUser(cred.uid) + ", who owns neither the door directory nor this console: refused";
}

// The door's end of one node, read frame by frame.
class DoorLink {
 public:
  ~DoorLink() {
    if (fd_ >= 0) close(fd_);
  }
  // Connects; on failure a sentence saying why.
  bool Connect(const std::string& path, int node, std::string& why) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) {
      why = "the socket's name is too long";
      return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    std::string n = std::to_string(node);
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode)) {
      // The door could not offer its console there; it says so in its error log.
      why = path + " is " + WhatIsAt(path) + ", not a door's socket: the door on node " + n +
            " offers no console until it is moved away (GTPOST.ERR names it)";
      errno = ENOTSOCK;
      return false;
    }
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      why = UntrustedPeer(fd_, node);
      if (why.empty()) return true;
      close(fd_);
      fd_ = -1;
      errno = EPERM;
      return false;
    }
    int e = errno;
    switch (e) {
      case ENOENT:
        why = "no door is running on node " + n + " here (no " + path +
              "; run grhunt --attach in the door directory)";
        break;
      case ECONNREFUSED:
        why =
            "the door on node " + n + " is gone (" + path + " is left from a run that was killed)";
        break;
      case EACCES:
      case EPERM:
        why = "node " + n + "'s console is open only to " + OwnerOf(path) +
              " (the user the BBS runs doors as) and to root";
        break;
      default:
        why = path + ": " + std::strerror(e);
    }
    errno = e;
    return false;
  }
  int Fd() const { return fd_; }
  // Reads what has come, waiting up to timeoutMs (-1: for ever) for something; false when the
  // door closed the connection or sent what this console does not understand.
  bool Fill(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    int r = poll(&p, 1, timeoutMs);
    if (r <= 0) return r == 0 || errno == EINTR;
    return ReadNow();
  }
  bool ReadNow() {
    char buf[16384];
    ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      if (!reader_.Feed(std::string_view(buf, static_cast<size_t>(n)), model_, events_))
        notUnderstood_ = true;
      return !notUnderstood_;
    }
    return n < 0 && (errno == EAGAIN || errno == EINTR);
  }
  // The events read so far, taken.
  std::vector<link::DoorReader::Event> Take() { return std::exchange(events_, {}); }
  bool NotUnderstood() const { return notUnderstood_; }
  const ScreenModel& Model() const { return model_; }
  bool Send(link::Kind kind, std::string_view payload) {
    std::string f = link::Frame(kind, payload);
    std::string_view rest = f;
    while (!rest.empty()) {
      ssize_t n = send(fd_, rest.data(), rest.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      rest.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  // The greeting: Info, or Refused with its reason.
  bool Greeting(link::NodeInfo& info, std::string& why) {
    using What = link::DoorReader::Event::What;
    for (int64_t waited = 0; waited < kGreetingMs; waited += 100) {
      for (auto& e : Take()) {
        if (e.what == What::Info) {
          info = e.info;
          return true;
        }
        why = e.what == What::Refused ? "the door refused: " + e.text
                                      : "the door's greeting was not understood";
        return false;
      }
      if (notUnderstood_) {
        why = "the door's greeting was not understood";
        return false;
      }
      if (!Fill(100)) break;
    }
    why = "the door did not answer";
    return false;
  }

 private:
  int fd_ = -1;
  link::DoorReader reader_;
  ScreenModel model_;
  std::vector<link::DoorReader::Event> events_;
  bool notUnderstood_ = false;
};

std::string SocketPath(int node) {
  return ConsoleSocketName(kDoorShortName, node);
}

// The node number of a console socket's name, GRHUNT<N>.SCK as the door makes it; -1 otherwise.
int NodeOfSocketName(const std::string& name) {
  const std::string prefix = kDoorShortName;
  if (name.rfind(prefix, 0) != 0 || name.size() <= prefix.size() + 4 ||
      name.substr(name.size() - 4) != ".SCK")
    return -1;
  std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
  if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(digits);
}

int ListNodes() {
  namespace fs = std::filesystem;
  struct Row {
    link::NodeInfo info;
    std::string note;
  };
  std::error_code ec;
  std::string here = Printable(fs::current_path(ec).string());
  if (std::string loose = LooseDirectory(); !loose.empty()) {
    std::fprintf(stderr, "grhunt: %s\n", loose.c_str());
    return 1;
  }
  std::vector<Row> rows;
  for (const auto& entry : fs::directory_iterator(".", ec)) {
    std::string name = entry.path().filename().string();
    int node = NodeOfSocketName(name);
    if (node < 0) continue;
    DoorLink door;
    std::string why;
    Row row;
    row.info.node = node;
    if (!door.Connect(name, node, why)) {
      if (errno == ECONNREFUSED) continue;  // left by a killed door: nothing runs there
      row.note = why;
    } else if (!door.Greeting(row.info, why)) {
      row.note = why;
    }
    rows.push_back(row);
  }
  std::sort(rows.begin(), rows.end(),
            [](const Row& a, const Row& b) { return a.info.node < b.info.node; });
  if (rows.empty()) {
    std::printf("No node is running in %s.\n(Run grhunt --attach in the door directory.)\n",
                here.c_str());
    return 0;
  }
  std::printf("Nodes running in %s:\n%5s  %12s  %s\n", here.c_str(), "Node", "Minutes left",
              "Caller");
  for (const Row& r : rows) {
    if (r.note.empty())
      std::printf("%5d  %12d  %s\n", r.info.node, r.info.minutesLeft,
                  link::DoorText(r.info.name).c_str());
    else
      std::printf("%5d  %12s  (%s)\n", r.info.node, "", r.note.c_str());
  }
  return 0;
}

enum class End { CallEnded, Detached, TerminalGone, DoorGone, NotUnderstood };

// Connects to the node's door and takes its greeting; says why not on standard error.
bool ConnectToNode(DoorLink& door, int node) {
  if (std::string loose = LooseDirectory(); !loose.empty()) {
    std::fprintf(stderr, "grhunt: %s\n", loose.c_str());
    return false;
  }
  std::string why;
  link::NodeInfo info;
  if (!door.Connect(SocketPath(node), node, why) || !door.Greeting(info, why)) {
    std::fprintf(stderr, "grhunt: %s\n", why.c_str());
    return false;
  }
  return true;
}

// One sysop console on a node's door, from the attach request to the end: the door's screen
// drawn, the sysop's keys sent, one wait for either.
class AttachedConsole {
 public:
  AttachedConsole(DoorLink& door, TerminalConsoleParts& term) : door_(door), term_(term) {}
  // Runs until the call ends, the sysop detaches, either side goes away or the door sends
  // something not understood.
  End Run();
  int ExitStatus() const { return exitStatus_; }

 private:
  // Everything the door sent so far; false when the console is to stop.
  // doorGone: the door closed its end; what it sent before is still shown.
  bool HandleDoorEvents(bool doorGone = false);
  // The keys typed since the last pass; false when the sysop detached.
  bool ForwardKeys();
  // Waits for the door or a key; false when the console is to stop.
  bool WaitForDoorOrKeys();
  void Redraw() { term_.renderer->Draw(door_.Model()); }

  DoorLink& door_;
  TerminalConsoleParts& term_;
  End end_ = End::DoorGone;
  int exitStatus_ = 0;
};

End AttachedConsole::Run() {
  if (!door_.Send(link::Kind::Attach, std::string(1, static_cast<char>(link::kVersion))))
    return end_;
  while (true) {
    const bool running = HandleDoorEvents();
    Redraw();
    if (!running || !ForwardKeys() || !WaitForDoorOrKeys()) return end_;
  }
}

bool AttachedConsole::HandleDoorEvents(bool doorGone) {
  using What = link::DoorReader::Event::What;
  for (const auto& e : door_.Take()) {
    switch (e.what) {
      case What::Bell:
        term_.renderer->Bell();
        break;
      case What::RunShell:
        if (doorGone) break;  // no door left to give the shell back to
        Redraw();
        term_.renderer->Suspend();
        RunCommandShell();
        term_.renderer->Resume();
        // A door that ended meanwhile has said so in frames still to be read.
        door_.Send(link::Kind::ShellDone, {});
        break;
      case What::Ended:
        exitStatus_ = e.status;
        end_ = End::CallEnded;
        return false;
      default:
        break;  // the screen is in the model already; a greeting again means nothing
    }
  }
  if (door_.NotUnderstood()) {
    end_ = End::NotUnderstood;
    return false;
  }
  return true;
}

bool AttachedConsole::ForwardKeys() {
  std::string keys;
  bool detached = false;
  for (uint16_t k; (k = term_.keys->ReadKey()) != 0;) {
    if (k == kDetachKey) {
      detached = true;
      break;
    }
    keys += static_cast<char>(k & 0xFF);
    keys += static_cast<char>(k >> 8);
    if (keys.size() / 2 == link::kMaxKeysPerFrame) {
      door_.Send(link::Kind::Keys, keys);
      keys.clear();
    }
  }
  if (!keys.empty()) door_.Send(link::Kind::Keys, keys);  // a closed door is read below
  if (detached) end_ = End::Detached;
  return !detached;
}

bool AttachedConsole::WaitForDoorOrKeys() {
  const int keyFd = term_.keys->PollFd();
  if (keyFd < 0 || HangupReceived()) {
    end_ = End::TerminalGone;
    return false;
  }
  pollfd fds[3] = {{door_.Fd(), POLLIN, 0}, {keyFd, POLLIN, 0}, {HangupFd(), POLLIN, 0}};
  if (poll(fds, 3, -1) < 0 && errno != EINTR) return false;
  if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !door_.ReadNow()) {
    // Frames that came before the close are still shown.
    HandleDoorEvents(/*doorGone=*/true);
    if (end_ != End::CallEnded && end_ != End::NotUnderstood) end_ = End::DoorGone;
    Redraw();
    return false;
  }
  return true;
}

// What the sysop reads when the console has ended, and the console's exit status.
int ReportEnd(End end, int node, int exitStatus) {
  std::string n = std::to_string(node);
  switch (end) {
    case End::CallEnded:
      // The closing screen stays in the terminal: the renderer leaves the last screen as lines.
      std::printf("grhunt: the call on node %s ended (the door's exit status %d).\n", n.c_str(),
                  exitStatus);
      return 0;
    case End::Detached:
      std::printf("grhunt: detached from node %s; the call goes on.\n", n.c_str());
      return 0;
    case End::TerminalGone:
      return 0;
    case End::DoorGone:
      std::fprintf(stderr, "grhunt: the door on node %s closed this console's connection.\n",
                   n.c_str());
      return 1;
    case End::NotUnderstood:
      std::fprintf(stderr, "grhunt: node %s sent something this console does not understand.\n",
                   n.c_str());
      return 1;
  }
  return 1;
}

}  // namespace

int RunAttach(int node) {
  if (node < 0) return ListNodes();
  DoorLink door;
  if (!ConnectToNode(door, node)) return 1;
  InstallSignalHandlers();  // the sysop's terminal closing is a SIGHUP: detach
  End end = End::DoorGone;
  int exitStatus = 0;
  {
    TerminalConsoleParts term = MakeTerminalConsole();
    if (!term.renderer || !term.keys) {
      std::fprintf(stderr,
                   "grhunt: --attach needs a terminal (standard input and output a terminal, "
                   "TERM set, a UTF-8 locale available)\n");
      return 1;
    }
    AttachedConsole console(door, term);
    end = console.Run();
    exitStatus = console.ExitStatus();
  }  // the terminal is given back here
  return ReportEnd(end, node, exitStatus);
}

}  // namespace grhunt
