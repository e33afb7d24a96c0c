// Which line the caller is on: --port when given, else /FD (the BBS relays the caller on
// standard input/output), else COM port n of the drop file as /dev/ttyS(n-1); nothing for a
// local run.
#include "door/door.h"
#include "door/serial/lines.h"

namespace grhunt {

std::unique_ptr<CallerLine> MakeCallerLine(const RunOptions& options, const CallerRecord& caller,
                                           bool fossil) {
  const std::string& port = options.port;
  if (caller.LocalMode) return MakeNullLine();
  if (port == "stdio") return serial::MakeStdioLine();
  // A malformed socket:N gives a line that cannot be opened, reported when the door opens it.
  if (port.rfind("socket:", 0) == 0) return serial::MakeSocketLine(serial::SocketDescriptor(port));
  if (!port.empty()) return serial::MakeDeviceLine(port);
  if (fossil) return serial::MakeStdioLine();
  if (caller.ComPort < 1) return MakeNullLine();
  return serial::MakeDeviceLine("/dev/ttyS" + std::to_string(caller.ComPort - 1));
}

}  // namespace grhunt
