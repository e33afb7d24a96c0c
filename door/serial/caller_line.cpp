/*
 * Decides which line a run reaches the caller on and builds the backend for it. ChooseLine turns
 * the port option, the drop file's record and the fossil flag into a LineChoice, plain data, where
 * the first rule that matches wins. MakeCallerLine makes an object from that choice and
 * CallerLineName a text, both from the same arguments, so the name reported cannot drift from the
 * line used. Choosing opens no descriptor.
 */
#include "door/door.h"
#include "door/serial/lines.h"
#include "session/caller_record.h"
#include "session/run_settings.h"

namespace grhunt {

namespace serial {

LineChoice ChooseLine(const std::string& portOption, bool localMode, int16_t comPort, bool fossil,
                      const CallerRecord::OpenLine& handed) {
  using Kind = LineChoice::Kind;
  using Handed = CallerRecord::OpenLine::Kind;
  if (localMode) return {};
  if (portOption == "stdio") return {Kind::Stdio};
  // The kind stays Socket even when the number is bad: "socket:7" gives fd 7, "socket:7x" gives -1
  // and does not fall through to the device rule below.
  if (portOption.rfind("socket:", 0) == 0) return {Kind::Socket, "", SocketDescriptor(portOption)};
  // 8 is the length of "connect:", so "connect:bbs:2323" leaves "bbs:2323", which is split and
  // checked only when the line is opened.
  if (portOption.rfind("connect:", 0) == 0) return {Kind::Connect, portOption.substr(8)};
  if (!portOption.empty()) return {Kind::Device, portOption};
  switch (handed.kind) {
    case Handed::Stdio:
      return {Kind::Stdio};
    case Handed::Socket:
      return {Kind::Socket, "", handed.fd};
    case Handed::Serial:
      return {Kind::Serial, "", handed.fd};
    case Handed::None:
      break;
  }
  if (fossil) return {Kind::Stdio};
  if (comPort < 1) return {};  // port 0: no line, as on the PC
  // COM ports count from 1 and ttyS devices from 0, so comPort 2 gives /dev/ttyS1.
  return {Kind::Device, "/dev/ttyS" + std::to_string(comPort - 1)};
}

std::string LineName(const LineChoice& line) {
  using Kind = LineChoice::Kind;
  switch (line.kind) {
    case Kind::Stdio:
      return "stdio";
    case Kind::Socket:
      return "socket:" + std::to_string(line.fd);
    case Kind::Serial:
      return "serial:" + std::to_string(line.fd);
    case Kind::Connect:
      return "connect:" + line.device;
    case Kind::Device:
      return line.device;
    case Kind::None:
      break;
  }
  return "none";
}

}  // namespace serial

std::unique_ptr<CallerLine> MakeCallerLine(const RunOptions& options, const CallerRecord& caller,
                                           bool fossil) {
  using Kind = serial::LineChoice::Kind;
  serial::LineChoice c =
      serial::ChooseLine(options.port, caller.LocalMode, caller.ComPort, fossil, caller.HandedLine);
  switch (c.kind) {
    case Kind::Stdio:
      return serial::MakeStdioLine();
    // A malformed socket:N gives a line that fails when the door opens it, so the failure is
    // reported the way every unusable line is.
    case Kind::Socket:
      return serial::MakeSocketLine(c.fd);
    case Kind::Device:
      return serial::MakeDeviceLine(c.device);
    case Kind::Serial:
      return serial::MakeDeviceLineOnFd(c.fd);
    case Kind::Connect:
      return serial::MakeConnectLine(c.device);
    case Kind::None:
      break;
  }
  return MakeNullLine();
}

std::string CallerLineName(const RunOptions& options, const CallerRecord& caller, bool fossil) {
  return serial::LineName(serial::ChooseLine(options.port, caller.LocalMode, caller.ComPort, fossil,
                                             caller.HandedLine));
}

}  // namespace grhunt
