#include "door/door.h"
#include "door/serial/lines.h"

namespace grhunt {

namespace serial {

LineChoice ChooseLine(const std::string& portOption, bool localMode, int16_t comPort, bool fossil) {
  using Kind = LineChoice::Kind;
  if (localMode) return {};
  if (portOption == "stdio") return {Kind::Stdio};
  if (portOption.rfind("socket:", 0) == 0) return {Kind::Socket, "", SocketDescriptor(portOption)};
  if (!portOption.empty()) return {Kind::Device, portOption};
  if (fossil) return {Kind::Stdio};
  if (comPort < 1) return {};  // port 0: no line, as on the PC
  return {Kind::Device, "/dev/ttyS" + std::to_string(comPort - 1)};
}

}  // namespace serial

std::unique_ptr<CallerLine> MakeCallerLine(const RunOptions& options, const CallerRecord& caller,
                                           bool fossil) {
  using Kind = serial::LineChoice::Kind;
  serial::LineChoice c = serial::ChooseLine(options.port, caller.LocalMode, caller.ComPort, fossil);
  switch (c.kind) {
    case Kind::Stdio:
      return serial::MakeStdioLine();
    // A malformed socket:N gives a line that fails when the door opens it, so the failure is
    // reported the way every unusable line is.
    case Kind::Socket:
      return serial::MakeSocketLine(c.fd);
    case Kind::Device:
      return serial::MakeDeviceLine(c.device);
    case Kind::None:
      break;
  }
  return MakeNullLine();
}

}  // namespace grhunt
