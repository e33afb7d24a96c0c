// What a sysop console sends the door, read two ways. Byte 0 gives the size of the pieces the
// stream comes in (0: all at once); the rest is the console's bytes.
// 1. The frame checker alone: every key it lets through is one the local keyboard can give, and
//    once a console broke a rule nothing more comes from it.
// 2. The door's socket: a console connects, sends the bytes and goes. The door takes only
//    keyboard keys from it, never waits for it, and has dropped it at the end.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "fuzz/fuzz_support.h"
#include "platform/platform.h"

namespace {

using namespace grhunt;
namespace link = console_link;

void CheckReader(std::string_view bytes, size_t piece) {
  link::ConsoleReader reader;
  bool broken = false;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    std::vector<link::ConsoleReader::Event> events;
    bool ok = reader.Feed(bytes.substr(at, piece), events);
    if (broken && (ok || !events.empty())) fuzz::Fault("a dropped console was read again");
    for (const auto& e : events) {
      if (e.what == link::ConsoleReader::Event::What::Key && !link::IsKeyboardCode(e.key))
        fuzz::Fault("a key no keyboard gives came through");
      if (e.what != link::ConsoleReader::Event::What::Attach && !reader.Attached())
        fuzz::Fault("a console that never attached was heard");
    }
    broken = broken || !ok;
  }
}

struct Door {
  fuzz::ScratchDir dir;
  std::string path = dir.PathOf("GRHUNT1.SCK");
  std::unique_ptr<ConsoleServer> server;
  ScreenModel model;
  Door() {
    std::string error;
    server = MakeConsoleServer(
        path,
        [] {
          return link::NodeInfo{1, 60, "Fuzz Caller"};
        },
        error);
    if (!server) fuzz::Fault("no console socket");
  }
};

void CheckServer(std::string_view bytes, size_t piece) {
  static Door door;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, door.path.c_str(), sizeof addr.sun_path - 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    fuzz::Fault("cannot connect to the door");
  for (int pass = 0; pass < 64; ++pass) {
    if (!bytes.empty()) {
      size_t n = std::min(piece, bytes.size());
      ssize_t sent = send(fd, bytes.data(), n, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent > 0) bytes.remove_prefix(static_cast<size_t>(sent));
      if (sent < 0 && errno == EPIPE) bytes = {};  // dropped already
    } else if (fd >= 0) {
      close(fd);
      fd = -1;
    }
    // The screen changes now and then, so that the door has something to send.
    door.model.Put(1 + pass % 25, 1 + pass % 80, Cell{static_cast<uint8_t>('A' + pass % 26), 7});
    door.server->Publish(door.model);
    for (uint16_t k; (k = door.server->ReadKey()) != 0;)
      if (!link::IsKeyboardCode(k)) fuzz::Fault("the door took a key no keyboard gives");
    char sink[4096];
    if (fd >= 0)
      while (recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
      }
    if (fd < 0 && door.server->Attached() == 0 && pass > 8) break;
  }
  if (fd >= 0) close(fd);
  for (int pass = 0; pass < 8; ++pass) door.server->Publish(door.model);
  if (door.server->Attached() != 0) fuzz::Fault("a console that went is still attached");
  door.server->FlushKeys();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t piece = data[0] == 0 ? size : data[0];
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  CheckReader(bytes, piece);
  CheckServer(bytes, piece);
  return 0;
}
