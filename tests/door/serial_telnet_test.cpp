// The telnet socket: the protocol's bytes never reach the door, the door's bytes reach the
// client exactly.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "door/serial/lines.h"
#include "platform/platform.h"
#include "tests/support/serial_wire.h"

namespace grhunt {
namespace {

using wiring::OpenLine;
using wiring::ReadFor;
using wiring::ReadLine;
using wiring::ReadQuiet;
using wiring::Wire;
using wiring::WriteAll;

// Plays a telnet client against the socket line and checks both directions byte by byte. Telnet
// opens a fresh line for a test, the client's bytes go in through w.peer, and ReadLine shows what
// is left for the door once commands and the second half of an Enter are gone. What the line
// answers by itself is read back from w.peer after a flush. Several cases cut a sequence between
// two writes, because the line has to remember where it was from one read to the next.
constexpr char IAC = '\xff', WILL = '\xfb', WONT = '\xfc', DO = '\xfd', DONT = '\xfe';
constexpr char ECHO_ = '\x01', SGA = '\x03', BINARY = '\x00', TTYPE = '\x18', NAWS = '\x1f';

// The braces build the string from three separate chars, so an option of zero, as in BINARY, is
// kept and does not end the string.
std::string Cmd(char verb, char option) {
  return {IAC, verb, option};
}

// The tests compare the client's bytes from the first one on, so nothing sent while opening may
// still be waiting in w.peer when this returns.
Wire Telnet() {
  Wire w = wiring::TelnetOnSocketPair().make(serial::kSendStallMs);
  OpenLine(w);
  return w;
}

TEST(TelnetLineTest, DoublesIacOnSend) {
  Wire w = Telnet();
  // The literal is cut before the b because b is a hex digit and would otherwise be taken into the
  // \xff escape.
  w.line->PortSendString(
      std::string("a\xff"
                  "b\xff\xff",
                  5));
  w.line->Flush();
  // Three of the five bytes are 0xFF and each is sent twice, which makes 8.
  EXPECT_EQ(ReadFor(w.peer, 8, 10000), std::string("a\xff\xff"
                                                   "b\xff\xff\xff\xff",
                                                   8));
}

TEST(TelnetLineTest, StripsCommandsAndAnswersNegotiation) {
  struct Case {
    const char* name;
    // A std::string with a given length, since some cases hold zero bytes that would cut a plain C
    // string short.
    std::string fromClient;
    std::string data;   // what the door reads
    std::string reply;  // what the line answers by itself
  };
  const Case cases[] = {
      {"agreeing to our offers", Cmd(DO, ECHO_) + Cmd(DO, SGA) + "k", "k", ""},
      {"a doubled IAC is one 0xFF byte", std::string("x\xff\xffy", 4), "x\xffy", ""},
      {"NOP and AYT between keys",
       std::string("1\xff\xf1"
                   "2\xff\xf6"
                   "3"),
       "123", ""},
      {"terminal type refused", Cmd(DO, TTYPE) + "k", "k", Cmd(WONT, TTYPE)},
      {"window size refused", Cmd(WILL, NAWS) + "k", "k", Cmd(DONT, NAWS)},
      {"client echo refused", Cmd(WILL, ECHO_) + "k", "k", Cmd(DONT, ECHO_)},
      {"binary accepted", Cmd(DO, BINARY) + Cmd(WILL, BINARY) + "k", "k",
       Cmd(WILL, BINARY) + Cmd(DO, BINARY)},
      {"subnegotiation skipped", std::string("\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0k", 10), "k", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Wire w = Telnet();
    WriteAll(w.peer, c.fromClient);
    EXPECT_EQ(ReadLine(*w.line, c.data.size(), 10000), c.data);
    // With the expected keys read, a command byte that slipped through would still be waiting and
    // show up here.
    EXPECT_FALSE(w.line->PortReceiveReady());
    // Reading the input is what makes the line answer; the flush then pushes out an answer that is
    // still collected, before the client looks for it.
    w.line->Flush();
    EXPECT_EQ(ReadQuiet(w.peer, 30), c.reply);
  }
}

TEST(TelnetLineTest, CommandSplitAcrossPacketsIsStillStripped) {
  Wire w = Telnet();
  WriteAll(w.peer, "\xff");
  // A lone IAC may be the start of a command or of a doubled 0xFF, so it has to be held back until
  // the next byte decides.
  EXPECT_FALSE(w.line->PortReceiveReady());
  WriteAll(w.peer, std::string("\xfd\x18", 2));
  // The two bytes complete DO TTYPE, so the read runs out its 100 ms empty. Had the line forgotten
  // the earlier IAC, they would arrive as two keys.
  EXPECT_EQ(ReadLine(*w.line, 1, 100), "");
  WriteAll(w.peer, "z");
  EXPECT_EQ(ReadLine(*w.line, 1, 10000), "z");
}

TEST(TelnetLineTest, EnterArrivesAsOneCr) {
  struct Case {
    const char* name;
    std::vector<std::string> packets;
    std::string keys;
  };
  const Case cases[] = {
      {"CR NUL", {std::string("a\r\0b", 4)}, "a\rb"},
      {"CR LF", {"a\r\nb"}, "a\rb"},
      {"bare CR", {"a\rb"}, "a\rb"},
      {"CR NUL split across packets", {"a\r", std::string("\0b", 2)}, "a\rb"},
      {"two Enters", {std::string("\r\0\r\n", 4)}, "\r\r"},
      {"LF alone stays", {"a\nb"}, "a\nb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Wire w = Telnet();
    std::string got;
    for (const std::string& p : c.packets) {
      WriteAll(w.peer, p);
      // A packet may end inside a CR pair: a short pause there, the whole wait for the last.
      got += ReadLine(*w.line, c.keys.size() - got.size(), &p == &c.packets.back() ? 10000 : 100);
    }
    EXPECT_EQ(got, c.keys);
  }
}

TEST(TelnetLineTest, TcpSocketGetsNoDelayAndAResetIsALostCarrier) {
  // The option queried below belongs to TCP, so the pair has to be made of TCP sockets; on another
  // kind getsockopt would fail.
  auto sockets = std::make_shared<wiring::SocketPair>(true);
  auto line = serial::MakeSocketLine(sockets->line);
  int16_t result = 0;
  line->PortOpen(1, result, LineSettings{.handshake = 3}, false);
  int noDelay = 0;
  socklen_t len = sizeof noDelay;
  ASSERT_EQ(getsockopt(sockets->line, IPPROTO_TCP, TCP_NODELAY, &noDelay, &len), 0);
  EXPECT_NE(noDelay, 0);
  EXPECT_FALSE(line->PortCarrierLost());

  linger abortive{1, 0};  // close with RST
  setsockopt(sockets->peer, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
  sockets->ClosePeer();
  // No byte is expected, so the result is ignored. The call gives the reset up to 200 ms to arrive
  // and makes the line read, where the error has to be taken as a lost carrier and not as a quiet
  // caller.
  ReadLine(*line, 1, 200);
  EXPECT_TRUE(line->PortCarrierLost());
  EXPECT_TRUE(line->TakeCarrierEvent());
}

}  // namespace
}  // namespace grhunt
