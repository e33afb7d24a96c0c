// The sysop's console for a headless node: connects to the node's socket in the door directory,
// keeps a copy of the node's local screen from the door's frames and draws it with the local
// console's renderer; the keys typed here go back as the node's local keyboard.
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

std::string Utf8(std::string_view cp437) {
  std::string out;
  for (char c : cp437) AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

std::string OwnerOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return "its owner";
  passwd pw{}, *found = nullptr;
  char buf[1024];
  if (getpwuid_r(st.st_uid, &pw, buf, sizeof buf, &found) == 0 && found) return found->pw_name;
  return "uid " + std::to_string(st.st_uid);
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
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return true;
    std::string n = std::to_string(node);
    switch (errno) {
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
        why = path + ": " + std::strerror(errno);
    }
    return false;
  }
  int Fd() const { return fd_; }
  // Reads what has come, waiting up to timeoutMs (-1: for ever) for something; false when the
  // door closed the connection.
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
      frames_.Feed(std::string_view(buf, static_cast<size_t>(n)));
      return true;
    }
    return n < 0 && (errno == EAGAIN || errno == EINTR);
  }
  link::FrameReader::Result Next(link::Kind& kind, std::string& payload) {
    return frames_.Next(kind, payload);
  }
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
    int64_t waited = 0;
    link::Kind kind{};
    std::string payload;
    while (waited < kGreetingMs) {
      auto r = Next(kind, payload);
      if (r == link::FrameReader::Result::Frame) {
        if (kind == link::Kind::Info && link::DecodeInfo(payload, info)) return true;
        why = kind == link::Kind::Refused ? "the door refused: " + payload
                                          : "the door's greeting was not understood";
        return false;
      }
      if (r == link::FrameReader::Result::Bad || !Fill(100)) break;
      waited += 100;
    }
    why = "the door did not answer";
    return false;
  }

 private:
  int fd_ = -1;
  link::FrameReader frames_;
};

std::string SocketPath(int node) {
  return ConsoleSocketName(kDoorShortName, node);
}

int ListNodes() {
  namespace fs = std::filesystem;
  struct Row {
    link::NodeInfo info;
    std::string note;
  };
  std::vector<Row> rows;
  std::error_code ec;
  const std::string prefix = kDoorShortName;
  for (const auto& entry : fs::directory_iterator(".", ec)) {
    std::string name = entry.path().filename().string();
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.rfind(prefix, 0) != 0 || upper.size() <= prefix.size() + 4 ||
        upper.substr(upper.size() - 4) != ".SCK")
      continue;
    std::string digits = upper.substr(prefix.size(), upper.size() - prefix.size() - 4);
    if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code sec;
    if (!entry.is_socket(sec)) continue;
    int node = std::stoi(digits);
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
  std::string here = fs::current_path(ec).string();
  if (rows.empty()) {
    std::printf("No node is running in %s.\n(Run grhunt --attach in the door directory.)\n",
                here.c_str());
    return 0;
  }
  std::printf("Nodes running in %s:\n%5s  %12s  %s\n", here.c_str(), "Node", "Minutes left",
              "Caller");
  for (const Row& r : rows) {
    if (r.note.empty())
      std::printf("%5d  %12d  %s\n", r.info.node, r.info.minutesLeft, Utf8(r.info.name).c_str());
    else
      std::printf("%5d  %12s  (%s)\n", r.info.node, "", r.note.c_str());
  }
  return 0;
}

enum class End { CallEnded, Detached, TerminalGone, DoorGone, NotUnderstood };

}  // namespace

int RunAttach(int node) {
  if (node < 0) return ListNodes();
  const std::string path = SocketPath(node);
  DoorLink door;
  std::string why;
  link::NodeInfo info;
  if (!door.Connect(path, node, why) || !door.Greeting(info, why)) {
    std::fprintf(stderr, "grhunt: %s\n", why.c_str());
    return 1;
  }
  InstallSignalHandlers();  // the sysop's terminal closing is a SIGHUP: detach
  ScreenModel model;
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
    if (!door.Send(link::Kind::Attach, std::string(1, static_cast<char>(link::kVersion)))) {
      end = End::DoorGone;
    } else {
      bool running = true;
      while (running) {
        // Everything the door sent so far, then one drawing of it.
        link::Kind kind{};
        std::string payload;
        for (link::FrameReader::Result r;
             running && (r = door.Next(kind, payload)) != link::FrameReader::Result::NeedMore;) {
          if (r == link::FrameReader::Result::Bad) {
            end = End::NotUnderstood;
            running = false;
            break;
          }
          switch (kind) {
            case link::Kind::Screen:
              if (!link::ApplyScreen(payload, model)) {
                end = End::NotUnderstood;
                running = false;
              }
              break;
            case link::Kind::Bell:
              term.renderer->Bell();
              break;
            case link::Kind::RunShell:
              term.renderer->Draw(model);
              term.renderer->Suspend();
              RunCommandShell();
              term.renderer->Resume();
              // A door that ended meanwhile has said so in frames still to be read.
              door.Send(link::Kind::ShellDone, {});
              break;
            case link::Kind::Ended:
              if (payload.size() == 2)
                exitStatus = static_cast<int16_t>(static_cast<uint8_t>(payload[0]) |
                                                  (static_cast<uint8_t>(payload[1]) << 8));
              end = End::CallEnded;
              running = false;
              break;
            default:
              break;  // a greeting again, or something newer: nothing to do here
          }
        }
        term.renderer->Draw(model);
        if (!running) break;

        std::string keys;
        for (uint16_t k; (k = term.keys->ReadKey()) != 0;) {
          if (k == kDetachKey) {
            end = End::Detached;
            running = false;
            break;
          }
          keys += static_cast<char>(k & 0xFF);
          keys += static_cast<char>(k >> 8);
          if (keys.size() / 2 == link::kMaxKeysPerFrame) {
            door.Send(link::Kind::Keys, keys);
            keys.clear();
          }
        }
        if (!keys.empty()) door.Send(link::Kind::Keys, keys);  // a closed door is read below
        if (!running) break;

        int keyFd = term.keys->PollFd();
        if (keyFd < 0 || HangupReceived()) {
          end = End::TerminalGone;
          break;
        }
        pollfd fds[3] = {{door.Fd(), POLLIN, 0}, {keyFd, POLLIN, 0}, {HangupFd(), POLLIN, 0}};
        if (poll(fds, 3, -1) < 0 && errno != EINTR) break;
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !door.ReadNow()) {
          // Frames that came before the close are still shown.
          while (door.Next(kind, payload) == link::FrameReader::Result::Frame) {
            if (kind == link::Kind::Screen) link::ApplyScreen(payload, model);
            if (kind == link::Kind::Ended) end = End::CallEnded;
          }
          if (end != End::CallEnded) end = End::DoorGone;
          term.renderer->Draw(model);
          break;
        }
      }
    }
  }  // the terminal is given back here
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

}  // namespace grhunt
