// The sysop's local console: the screen model, the interpreter writing into it, and the
// optional terminal parts (renderer, keyboard).
#include <sys/epoll.h>
#include <unistd.h>

#include "platform/platform.h"

namespace grhunt {

LocalConsole::LocalConsole(std::unique_ptr<Renderer> renderer, std::unique_ptr<KeySource> keys)
    : renderer_(std::move(renderer)), keys_(std::move(keys)) {}

// The last words of a run (the farewell, "Returning you to DOS") come after the last wait:
// they are drawn before the terminal is given back.
LocalConsole::~LocalConsole() {
  server_.reset();  // a run that did not say it ended: the consoles just lose the node
  Present();
  if (bothFd_ >= 0) close(bothFd_);
}

void LocalConsole::OfferToConsoles(std::unique_ptr<ConsoleServer> server) {
  server_ = std::move(server);
}

bool LocalConsole::RunShell(int watchFd) {
  // F5 typed on a console runs the shell there; typed here, on this terminal (a node without
  // one runs it on a console).
  if (server_ && server_->ShellPossible() && (lastFromServer_ || !renderer_)) {
    Present();
    server_->RunShell(watchFd);
    drawn_ = ~0ull;  // this terminal is drawn again whole
    return true;
  }
  // A key from a console that has gone runs no shell here (only one typed on this terminal),
  // nor does any on a terminal that hung up or was given up: nobody would end that shell.
  if (!renderer_ || lastFromServer_ || !renderer_->Usable()) return false;
  renderer_->Suspend();
  RunCommandShell();
  Resume();
  return true;
}

void LocalConsole::CallEnded(int exitCode) {
  if (!server_) return;
  server_->End(model_, exitCode);
  server_.reset();
}

void LocalConsole::Write(std::string_view bytes) {
  interpreter_.Write(bytes);
}

void LocalConsole::SetColor(int fore, int back) {
  uint8_t attr = static_cast<uint8_t>((fore & 15) | ((back & 7) << 4));
  if (fore & 16) attr |= 0x80;
  model_.SetAttr(attr);
}

void LocalConsole::Bell() {
  if (renderer_) renderer_->Bell();
  if (server_) server_->Bell();
}

uint16_t LocalConsole::ReadKey() {
  if (pendingKey_) {
    uint16_t k = pendingKey_;
    pendingKey_ = 0;
    lastFromServer_ = pendingFromServer_;
    return k;
  }
  bool fromServer = false;
  uint16_t k = NextKey(fromServer);
  if (k) lastFromServer_ = fromServer;
  return k;
}

uint16_t LocalConsole::NextKey(bool& fromServer) {
  fromServer = false;
  if (keys_)
    if (uint16_t k = keys_->ReadKey()) return k;
  fromServer = server_ != nullptr;
  return server_ ? server_->ReadKey() : 0;
}

bool LocalConsole::KeyReady() {
  if (!pendingKey_) pendingKey_ = NextKey(pendingFromServer_);
  return pendingKey_ != 0;
}

void LocalConsole::KeyWhenConsoleLeaves(uint16_t key) {
  if (server_ && (key == 0 || lastFromServer_)) server_->KeyWhenLeft(key);
}

void LocalConsole::FlushKeys() {
  pendingKey_ = 0;
  if (keys_)
    while (keys_->ReadKey() != 0) {
    }
  if (server_) server_->FlushKeys();
}

void LocalConsole::Present() {
  if (server_) server_->Publish(model_);
  if (renderer_ && model_.Version() != drawn_) {
    renderer_->Draw(model_);
    drawn_ = model_.Version();
  }
}

void LocalConsole::Suspend() {
  if (renderer_) renderer_->Suspend();
}

void LocalConsole::Resume() {
  if (renderer_) {
    renderer_->Resume();
    drawn_ = ~0ull;
    Present();
  }
}

int LocalConsole::PollFd() const {
  int keyFd = keys_ ? keys_->PollFd() : -1;
  if (!server_) return keyFd;
  if (keyFd < 0 && bothKeyFd_ < 0) return server_->PollFd();
  // The sysop's terminal and the consoles both: one descriptor for the wait, holding the two.
  if (bothFd_ < 0) {
    bothFd_ = epoll_create1(EPOLL_CLOEXEC);
    if (bothFd_ < 0) return keyFd >= 0 ? keyFd : server_->PollFd();
    epoll_event ev{};
    ev.events = EPOLLIN;
    epoll_ctl(bothFd_, EPOLL_CTL_ADD, server_->PollFd(), &ev);
  }
  if (keyFd != bothKeyFd_) {
    // A terminal that hung up is left out, or it would wake every wait.
    if (bothKeyFd_ >= 0) epoll_ctl(bothFd_, EPOLL_CTL_DEL, bothKeyFd_, nullptr);
    epoll_event ev{};
    ev.events = EPOLLIN;
    if (keyFd >= 0 && epoll_ctl(bothFd_, EPOLL_CTL_ADD, keyFd, &ev) != 0) keyFd = -1;
    bothKeyFd_ = keyFd;
  }
  return bothFd_;
}

std::optional<int64_t> LocalConsole::NextEventMs() const {
  return keys_ ? keys_->NextEventMs() : std::nullopt;
}

namespace {

class NullLine final : public CallerLine {
 public:
  void PortOpen(int16_t, int16_t& irqOrResult, const LineSettings&, bool useFossil) override {
    if (useFossil) irqOrResult = 0;
  }
  void PortClose() override {}
  void PortFlushInput() override {}
  bool PortReceiveReady() override { return false; }
  uint8_t PortReadByte() override { return 0; }
  void PortSendString(std::string_view) override {}
  bool PortCarrierLost() override { return false; }
  void PortSetDtr(bool) override {}
};

}  // namespace

std::unique_ptr<CallerLine> MakeNullLine() {
  return std::make_unique<NullLine>();
}

}  // namespace grhunt
