// Which line a run gets, and what the door hears about a line it cannot use.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "door/door.h"
#include "door/serial/lines.h"
#include "session/session.h"

namespace grhunt {
namespace {

TEST(CallerLineTest, SocketOptionNamesADescriptor) {
  const std::pair<const char*, int> cases[] = {
      {"socket:5", 5},   {"socket:0", 0},    {"socket:", -1},
      {"socket:-3", -1}, {"socket:5x", -1},  {"socket:99999999999", -1},
      {"stdio", -1},     {"/dev/ttyS0", -1},
  };
  for (auto [text, fd] : cases) EXPECT_EQ(serial::SocketDescriptor(text), fd) << text;
}

TEST(CallerLineTest, OptionsAndDropFileChooseTheLine) {
  using Kind = serial::LineChoice::Kind;
  struct Case {
    const char* port;
    bool local;
    int16_t comPort;
    bool fossil;
    serial::LineChoice line;
  };
  const Case cases[] = {
      {"", false, 1, false, {Kind::Device, "/dev/ttyS0"}},
      {"", false, 4, false, {Kind::Device, "/dev/ttyS3"}},
      {"", false, 0, false, {Kind::None}},
      {"", false, 2, true, {Kind::Stdio}},  // /FD: the BBS relays the caller on stdin/stdout
      {"stdio", false, 2, false, {Kind::Stdio}},
      {"socket:7", false, 1, true, {Kind::Socket, "", 7}},
      {"socket:x", false, 1, false, {Kind::Socket, "", -1}},
      {"/dev/pts/3", false, 0, true, {Kind::Device, "/dev/pts/3"}},
      {"stdio", true, 1, true, {Kind::None}},  // LOCAL, or a drop file saying LOCAL
  };
  for (const Case& c : cases) {
    auto got = serial::ChooseLine(c.port, c.local, c.comPort, c.fossil);
    EXPECT_TRUE(got == c.line) << "--port=" << c.port << " local " << c.local << " COM" << c.comPort
                               << " fossil " << c.fossil;
  }
}

// A local run gets a line that ignores everything, whatever the options say.
TEST(CallerLineTest, LocalRunHasNoLine) {
  RunOptions options;
  options.port = "stdio";
  CallerRecord caller;
  caller.LocalMode = true;
  caller.ComPort = 1;
  auto line = MakeCallerLine(options, caller, true);
  int16_t result = 0;
  line->PortOpen(1, result, 0, 0, 0, 3, false);
  line->PortSendString("nobody");
  EXPECT_FALSE(line->PortCarrierLost());
  EXPECT_FALSE(line->PortReceiveReady());
}

// A line that cannot be used: with FOSSIL the door hears "no driver" (and shows its message);
// otherwise the open fails as a device error, which the door logs.
TEST(CallerLineTest, UnusableLineIsReportedNotTakenForACaller) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  struct Case {
    const char* name;
    std::function<std::unique_ptr<CallerLine>()> make;
  };
  const Case cases[] = {
      {"missing device", [] { return serial::MakeDeviceLine("/dev/grhunt-no-such-tty"); }},
      {"device that is no terminal", [] { return serial::MakeDeviceLine("/dev/null"); }},
      {"malformed socket option", [] { return serial::MakeSocketLine(-1); }},
      {"descriptor that is no socket", [&] { return serial::MakeSocketLine(pipeFds[0]); }},
      {"closed standard input", [] { return serial::MakeStdioLine(1000, 1001); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fossil = c.make();
    int16_t result = 0x7777;
    fossil->PortOpen(1, result, 0, 0, 0, 3, true);
    EXPECT_EQ(result, 0);
    fossil->PortSendString("x");
    EXPECT_FALSE(fossil->PortCarrierLost());
    EXPECT_FALSE(fossil->TakeCarrierEvent());

    auto direct = c.make();
    try {
      direct->PortOpen(1, result, 0, 0, 0, 3, false);
      ADD_FAILURE() << "open did not fail";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.code, 68);
    }
  }
  close(pipeFds[0]);
  close(pipeFds[1]);
}

}  // namespace
}  // namespace grhunt
