// What every descriptor-backed line shares: received bytes wait in a buffer filled by read() in
// chunks, output is collected and written when the door is about to wait (or the buffer passes
// a few KB), a send that stalls for too long and a hang-up count as a lost carrier.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.h"

namespace grhunt::serial {

class BufferedLine : public CallerLine {
 public:
  explicit BufferedLine(int64_t stallMs) : stallMs_(stallMs) {}

  // Opening keeps what the BBS set up and never hangs up; a line that cannot be used raises
  // RunTimeError 68 (or reports 0 instead of the FOSSIL signature with useFossil).
  void PortOpen(int16_t port, int16_t& irqOrResult, const LineSettings& settings,
                bool useFossil) final;
  // Sends what is buffered, then gives back what open changed; descriptors stay open so that a
  // later PortOpen (the idle reset) finds the same connection.
  void PortClose() final;
  void PortFlushInput() final;
  bool PortReceiveReady() final;
  uint8_t PortReadByte() final;
  void PortSendString(std::string_view bytes) final;
  bool PortCarrierLost() final;
  void PortSetDtr(bool) override {}
  void Flush() final;
  int PollFd() const override { return open_ ? inFd_ : -1; }

  bool IsOpen() const { return open_; }

 protected:
  // Takes the line for the door; false when it cannot be used, after NotAttached said why.
  virtual bool Attach(const LineSettings& settings) = 0;
  // A descriptor the BBS handed over, as the error log names it.
  static std::string HandedLine(int fd) {
    return "the caller's line (descriptor " + std::to_string(fd) + " from the BBS)";
  }
  // Why a handed descriptor cannot be the line: not open at all, or not what notWhat says.
  static std::string HandedLineProblem(int fd, const char* notWhat);
  // Why the line cannot be used ("what: why"), for the error log; false, for Attach to return.
  bool NotAttached(std::string why) {
    notAttached_ = std::move(why);
    return false;
  }
  // Gives back what Attach changed.
  virtual void Detach() = 0;
  virtual ssize_t ReadSome(char* buf, size_t size);
  virtual ssize_t WriteSome(const char* buf, size_t size);
  // Bytes as they came off the line; a protocol layer strips its own and passes the rest on.
  virtual void Received(const char* data, size_t size) { AppendInput(data, size); }
  // Bytes the door sends; a protocol layer may escape them.
  virtual void Encode(std::string_view bytes) { AppendOutput(bytes); }
  // True when the modem lines say the carrier is gone (lines without them: false).
  virtual bool ModemSaysLost() { return false; }
  // How often a wait must wake to look at the modem lines (0: never).
  virtual int ModemPollMs() const { return 0; }
  // Called whenever the line is asked about its state, before anything else.
  virtual void Tick() {}

  void AppendInput(const char* data, size_t size) { in_.append(data, size); }
  void AppendOutput(std::string_view bytes) { out_.append(bytes); }
  // Must be called by every final backend's destructor while it still is that backend.
  void Shutdown();

  int inFd_ = -1;
  int outFd_ = -1;

 private:
  bool CarrierGone();
  bool HangupSeen();
  void Fill(size_t maxBytes, bool untilData);
  bool WaitWritable(int64_t deadlineMs);

  int64_t stallMs_;
  bool open_ = false;
  bool lost_ = false;  // latched: a hang-up, EOF, broken write or stalled send
  std::string in_;
  size_t inPos_ = 0;
  std::string out_;
  std::string notAttached_;
};

}  // namespace grhunt::serial
