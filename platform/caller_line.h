// The caller's line: the eight port operations of the door layer. Backends live in door/serial;
// the interface sits here so that the display can send without reaching upward.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/clock.h"

namespace grhunt {

// How PortOpen sets the line: data bits, parity and speed 0 keep what the BBS left.
struct LineSettings {
  int16_t dataBits = 0, parity = 0;
  int32_t speed = 0;
  int16_t handshake = 0;
};

class CallerLine : public WaitSource {
 public:
  virtual void PortOpen(int16_t port, int16_t& irqOrResult, const LineSettings& settings,
                        bool useFossil) = 0;
  virtual void PortClose() = 0;
  virtual void PortFlushInput() = 0;
  virtual bool PortReceiveReady() = 0;
  virtual uint8_t PortReadByte() = 0;  // 0 when nothing is waiting; never waits
  virtual void PortSendString(std::string_view bytes) = 0;
  virtual bool PortCarrierLost() = 0;
  virtual void PortSetDtr(bool on) = 0;
  // Sends whatever output is still buffered.
  virtual void Flush() {}

  bool InputReady() override { return PortReceiveReady(); }
  void BeforeWait() override { Flush(); }

  // The carrier-lost event: raised by PortReceiveReady/PortSendString when they find the
  // carrier gone. Taking it clears it.
  bool TakeCarrierEvent() {
    bool was = carrierEvent_;
    carrierEvent_ = false;
    return was;
  }

 protected:
  void RaiseCarrierEvent() { carrierEvent_ = true; }

 private:
  bool carrierEvent_ = false;
};

// No line at all (a local run): sends go nowhere, the carrier is never lost.
std::unique_ptr<CallerLine> MakeNullLine();

}  // namespace grhunt
