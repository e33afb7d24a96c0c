// What every kind of caller's line must do, on a pty or a socket with the test as the caller.
#include <gtest/gtest.h>
#include <signal.h>

#include "door/serial/lines.h"
#include "platform/platform.h"
#include "platform/test_seams.h"
#include "tests/support/serial_wire.h"

namespace grhunt {
namespace {

using wiring::Backend;
using wiring::OpenLine;
using wiring::ReadFor;
using wiring::ReadLine;
using wiring::ReadQuiet;
using wiring::Wire;
using wiring::WriteAll;

// Puts each kind of line through the same checks, with the test acting as the caller. The backend
// given as the test parameter builds a Wire: the door's side is w.line, the caller's side w.peer,
// and w.hangUp ends the call. A test opens the line before any traffic, then writes on one side
// and compares what comes out on the other. The hang-up mark set by a signal outlives a single
// line, so it is cleared after each test; otherwise the next line would start with its carrier
// lost.
class EveryLine : public ::testing::TestWithParam<Backend> {
 protected:
  void TearDown() override { ClearHangupForTests(); }
  Wire Make(int64_t stallMs = serial::kSendStallMs) { return GetParam().make(stallMs); }
};

TEST_P(EveryLine, CarriesBytesBothWaysUnchangedAndSendsWhenTheDoorWaits) {
  Wire w = Make();
  EXPECT_EQ(OpenLine(w), serial::kFossilSignature);

  WriteAll(w.peer, "ab\r\x01\xfe");
  EXPECT_EQ(ReadLine(*w.line, 5, 10000), "ab\r\x01\xfe");
  EXPECT_FALSE(w.line->PortReceiveReady());
  // A read with nothing waiting returns 0 at once, the same value as a NUL byte, so the door has
  // to ask PortReceiveReady first.
  EXPECT_EQ(w.line->PortReadByte(), 0);

  // Output is collected until the door is about to wait.
  const std::string turn = "\x1b[10;5Hx\r\n\xb0\xdb\x1b[0m";
  w.line->PortSendString(turn);
  EXPECT_EQ(ReadQuiet(w.peer, 50), "");
  auto clock = MakeRealClock();
  // The deadline is already due, so this wait does not sleep; entering it is what sends the
  // collected output.
  clock->WaitUntil(clock->NowMs(), {w.line.get()});
  EXPECT_EQ(ReadFor(w.peer, turn.size(), 10000), turn);
  EXPECT_FALSE(w.line->PortCarrierLost());
  EXPECT_FALSE(w.line->TakeCarrierEvent());
}

TEST_P(EveryLine, LongOutputLeavesWithoutWaitingForTheDoor) {
  Wire w = Make();
  OpenLine(w);
  const std::string screen(3000, 'x');
  w.line->PortSendString(screen);
  // Two sends make 6000 bytes, with no flush and no wait after them. At least 4096 must still
  // reach the caller, so a full buffer has to empty itself.
  w.line->PortSendString(screen);  // passes the buffer's limit
  EXPECT_GE(ReadFor(w.peer, 4096, 10000).size(), 4096u);
}

TEST_P(EveryLine, FlushInputDiscardsWhatTheCallerTyped) {
  Wire w = Make();
  OpenLine(w);
  WriteAll(w.peer, "junk");
  // Reading the first byte proves that the burst has arrived, so the flush has "unk" to discard
  // and does not run ahead of it.
  EXPECT_EQ(ReadLine(*w.line, 1, 10000), "j");
  w.line->PortFlushInput();
  EXPECT_FALSE(w.line->PortReceiveReady());
  WriteAll(w.peer, "k");
  EXPECT_EQ(ReadLine(*w.line, 1, 10000), "k");
}

TEST_P(EveryLine, CallerHangingUpIsALostCarrierAndWakesTheWait) {
  Wire w = Make();
  OpenLine(w);
  w.hangUp();

  auto clock = MakeRealClock();
  int64_t start = clock->NowMs();
  // A wait that missed the hang-up sleeps on to its deadline.
  clock->WaitUntil(start + 20000, {w.line.get()});
  // Half the 20 s deadline leaves a slow machine plenty of room and still tells a wake-up from a
  // wait that ran out.
  EXPECT_LT(clock->NowMs() - start, 10000);

  EXPECT_TRUE(w.line->PortCarrierLost());
  EXPECT_FALSE(w.line->PortReceiveReady());
  EXPECT_TRUE(w.line->TakeCarrierEvent());
  w.line->PortSendString("anyone there?");
  // The event was already taken above; sending on a dead line has to raise it again, so the door
  // learns of the loss even if it only writes.
  EXPECT_TRUE(w.line->TakeCarrierEvent());
}

TEST_P(EveryLine, HangupSignalIsALostCarrier) {
  InstallSignalHandlers();
  ClearHangupForTests();
  Wire w = Make();
  OpenLine(w);
  // This key is typed before the signal, yet PortReceiveReady must be false afterwards: a lost
  // carrier hides input that was still waiting.
  WriteAll(w.peer, "k");
  // The handler has run by the time raise returns. The peer stays open, so the signal alone has to
  // count as the loss.
  raise(SIGHUP);

  EXPECT_TRUE(w.line->PortCarrierLost());
  EXPECT_FALSE(w.line->PortReceiveReady());
  EXPECT_TRUE(w.line->TakeCarrierEvent());
  w.line->PortSendString("goodbye");
  w.line->Flush();
  EXPECT_TRUE(w.line->TakeCarrierEvent());
  // The peer could still read, so silence here shows that output after the hang-up is dropped, not
  // merely delayed.
  EXPECT_EQ(ReadQuiet(w.peer, 50), "");
}

TEST_P(EveryLine, SendThatMakesNoProgressIsALostCarrier) {
  constexpr int64_t kStallMs = 200;
  Wire w = Make(kStallMs);
  OpenLine(w);
  // The caller stops reading: the line's buffers fill, then the send stalls.
  const std::string chunk(64 * 1024, 'x');
  auto clock = MakeRealClock();
  int64_t start = clock->NowMs();
  bool lost = false;
  // At most 256 chunks of 64 KiB, 16 MiB in all, are offered, so a line that never reports the
  // stall ends in a failed assertion and not in an endless loop.
  for (int i = 0; i < 256 && !lost; ++i) {
    w.line->PortSendString(chunk);
    lost = w.line->TakeCarrierEvent();
  }
  int64_t took = clock->NowMs() - start;
  ASSERT_TRUE(lost);
  // The lower bound catches a line that gives up before its 200 ms are over; the upper one catches
  // a line that fell back on the default limit.
  EXPECT_GE(took, kStallMs);
  EXPECT_LT(took, serial::kSendStallMs / 2) << "the stall limit given was not the one used";
  EXPECT_TRUE(w.line->PortCarrierLost());
}

TEST_P(EveryLine, IdleResetKeepsTheConnection) {
  Wire w = Make();
  OpenLine(w);
  w.line->PortSendString("before");
  w.line->PortClose();
  // No flush was called, so the close itself has to send what was collected.
  EXPECT_EQ(ReadFor(w.peer, 6, 10000), "before");
  EXPECT_FALSE(w.line->PortCarrierLost());

  int16_t result = 0;
  w.line->PortOpen(1, result, LineSettings{.handshake = 3}, true);
  // Opening again after a close gives the same signature as the first open, on the connection that
  // was kept.
  EXPECT_EQ(result, serial::kFossilSignature);
  EXPECT_FALSE(w.line->PortCarrierLost());
  WriteAll(w.peer, "q");
  EXPECT_EQ(ReadLine(*w.line, 1, 10000), "q");
  w.line->PortSendString("after");
  w.line->Flush();
  EXPECT_EQ(ReadFor(w.peer, 5, 10000), "after");  // no second greeting either
}

INSTANTIATE_TEST_SUITE_P(Lines, EveryLine,
                         ::testing::Values(wiring::DeviceOnPty(), wiring::StdioOnPty(),
                                           wiring::TelnetOnSocketPair(),
                                           wiring::HandedDeviceOnPty(),
                                           wiring::ConnectToListener()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace grhunt
