// The caller's byte stream into a whole run of the door on the fake platform: DOOR.CFG, a
// DOOR.SYS and the data files in the scratch directory, the line answering the terminal probe,
// GameMain until the run ends. Byte 0 picks the run's conditions; every further byte is typed
// 100 ms after the one before, except
//   0xFC  burst on or off: the bytes that follow arrive together
//   0xFD  a pause of one second, 0xFE of 30 seconds, 0xFF of ten minutes
// The caller hangs up ten seconds after his last byte, so every run ends; ending in any other way
// than ProgramEnd (a wait for ever, another exception, a crash) is a fault. Before every wait
// the caller's terminal (CP437, or UTF-8 with the caller's bytes read as UTF-8 keys) must show
// what the door holds as his screen, in the exact and in the lean stream.
#include <cstdlib>
#include <fstream>

#include "door/door.h"
#include "door/door_state.h"
#include "dropfile/dropfile.h"
#include "fuzz/fuzz_support.h"
#include "game/game.h"
#include "platform/fake/fake.h"
#include "session/caller_record.h"
#include "session/run_settings.h"
#include "session/session.h"

namespace {

using namespace grhunt;

// Byte 0.
constexpr uint8_t kNoProbeAnswer = 1;    // the caller's terminal does not answer the ANSI probe
constexpr uint8_t kNoColor = 2;          // the BBS says the caller has no colour
constexpr uint8_t kTwoMinutes = 4;       // two minutes left today
constexpr uint8_t kNearMidnight = 8;     // the call starts at 23:58
constexpr uint8_t kNoInstructions = 16;  // INSTRUCT.DAT is missing
// Bits 5-7: the seed of every game; bit 5 also picks the lean stream, bit 6 a UTF-8 caller.
constexpr uint8_t kLean = 32, kUtf8 = 64;

constexpr uint8_t kBurst = 0xFC, kPauseSecond = 0xFD, kPauseHalfMinute = 0xFE,
                  kPauseTenMinutes = 0xFF;

std::string SourceFile(const char* relative) {
  std::ifstream in(std::string(GRHUNT_SOURCE_DIR) + "/" + relative, std::ios::binary);
  if (!in) fuzz::Fault("data file missing from the source tree");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A caller of our own: Ada Tester, remote on COM2 at 19200, 45 minutes left.
std::string DoorSys(uint8_t how) {
  const char* lines[] = {"COM2:",
                         "19200",
                         "8",
                         "4",
                         "19200",
                         "Y",
                         "N",
                         "N",
                         "N",
                         "Ada Tester",
                         "Lakeside",
                         "555-0101",
                         "555-0102",
                         "SECRET",
                         "20",
                         "7",
                         "06/01/95",
                         "2700",
                         how & kTwoMinutes ? "2" : "45",
                         how & kNoColor ? "NG" : "GR",
                         "24",
                         "N",
                         "1,2",
                         "1",
                         "12/31/99",
                         "5",
                         "Z",
                         "1",
                         "2",
                         "0",
                         "1024",
                         "01/01/70",
                         "/bbs/node4/",
                         "/bbs/gen/",
                         "Sam Sysop",
                         "Ada",
                         "03:00",
                         "Y",
                         "Y",
                         "N",
                         "7",
                         "0",
                         "06/01/95",
                         "11:30",
                         "10:15",
                         "50",
                         "0",
                         "0",
                         "0",
                         "a tester",
                         "3",
                         "0"};
  std::string out;
  for (const char* l : lines) out += std::string(l) + "\r\n";
  return out;
}

// For triage: GRHUNT_FUZZ_SHOW=FILE prints how the run ended and the local screen at its end,
// and keeps the caller's byte stream in FILE.
void Show(fake::FakePlatform& p, const fake::FakeLine& line, const char* end) {
  const char* file = std::getenv("GRHUNT_FUZZ_SHOW");
  if (!file) return;
  std::fprintf(stderr, "%s after %lld ms, %zu bytes sent\n", end,
               static_cast<long long>(p.clock.NowMs()), line.Sent().size());
  for (int row = 1; row <= kScreenRows; ++row)
    std::fprintf(stderr, "|%s|\n", p.ScreenRow(row).c_str());
  std::ofstream(file, std::ios::binary) << line.Sent();
}

// What the run left for the BBS: a DOOR.SYS it can read, with no more time than the caller had.
void CheckWriteBack(const fuzz::ScratchDir& dir, int16_t minutesAtStart) {
  fake::FakePlatform p;
  Session s(p.clock, p.console, p.line);
  s.caller.DropFilePath = Upper(dir.PathOf("DOOR.SYS"));
  try {
    ReadDropFile(s);
  } catch (...) {
    fuzz::Fault("the DOOR.SYS written back cannot be read");
  }
  if (s.caller.UserName != "Ada Tester") fuzz::Fault("the caller's name changed");
  if (s.caller.MinutesLeftAtStart > minutesAtStart) fuzz::Fault("the caller gained time");
}

// Compares the caller's screen with the door's model each time the door is about to wait,
// while the line is up.
class CheckedLine : public fake::FakeLine {
 public:
  CheckedLine(fake::FakeClock& clock, bool utf8)
      : FakeLine(clock),
        terminal_(utf8 ? fake::CallerTerminal::Kind::Utf8 : fake::CallerTerminal::Kind::Cp437) {}
  const CallerOutput* out = nullptr;

  void PortSendString(std::string_view bytes) override {
    const size_t before = Sent().size();
    FakeLine::PortSendString(bytes);
    if (Sent().size() == before && !bytes.empty()) up_ = false;
    if (up_) terminal_.Receive(bytes);
  }
  void Flush() override {
    if (!up_ || !out) return;
    const ScreenModel& door = out->CallerScreen();
    for (int r = 1; r <= kScreenRows; ++r)
      for (int c = 1; c <= kScreenCols; ++c) {
        Cell want = door.At(r, c);
        if (want == CallerOutput::kUnwritten) want = Cell{};
        if (!LooksSame(want, terminal_.Screen().At(r, c)))
          fuzz::Fault("the caller's screen is not the door's");
      }
  }

 private:
  fake::CallerTerminal terminal_;
  bool up_ = true;
};

void Script(fake::FakeLine& line, const uint8_t* data, size_t size) {
  int64_t at = 500;
  bool burst = false;
  for (size_t i = 0; i < size; ++i) {
    switch (data[i]) {
      case kBurst:
        burst = !burst;
        continue;
      case kPauseSecond:
        at += 1000;
        continue;
      case kPauseHalfMinute:
        at += 30 * 1000;
        continue;
      case kPauseTenMinutes:
        at += 10 * 60 * 1000;
        continue;
      default:
        if (!burst) at += 100;
        line.Type(std::string(1, static_cast<char>(data[i])), at);
    }
  }
  line.HangUpAt(at + 10 * 1000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchDir dir;
  static const std::string title = SourceFile("data/GRHUNT11.DAT");
  static const std::string instructions = SourceFile("data/INSTRUCT.DAT");
  if (size < 1) return 0;
  const uint8_t how = data[0];

  dir.Reset();
  dir.Write("DOOR.CFG", "DOOR.SYS\r\nFuzz BBS\r\nSam\r\nSysop\r\n\r\n\r\n4\r\n");
  dir.Write("DOOR.SYS", DoorSys(how));
  dir.Write("GRHUNT11.DAT", title);
  if (!(how & kNoInstructions)) dir.Write("INSTRUCT.DAT", instructions);

  fake::FakePlatform p(how & kNearMidnight ? LocalTime{1995, 6, 1, 23, 58, 0, 4}
                                           : LocalTime{1995, 6, 1, 12, 0, 0, 4});
  CheckedLine line(p.clock, how & kUtf8);
  Session s(p.clock, p.console, line);
  line.out = &s.output.out;
  s.door.CommandLine = "DOOR.CFG";
  s.test.fixedSeed = how >> 5;
  s.options.charset = how & kUtf8 ? Charset::Utf8 : Charset::Cp437;
  s.options.output = how & kLean ? OutputMode::Lean : OutputMode::Exact;
  line.AnswerAnsiProbe(!(how & kNoProbeAnswer));
  Script(line, data + 1, size - 1);
  try {
    GameMain(s);
  } catch (const ProgramEnd& end) {
    Show(p, line, ("exit " + std::to_string(end.exitCode)).c_str());
    CheckWriteBack(dir, how & kTwoMinutes ? 2 : 45);
    return 0;
  } catch (const fake::WaitedForever&) {
    fuzz::Fault("the door waits for ever");
  }
  fuzz::Fault("GameMain returned");
}
