// One run of the door: the caller record, the door's settings and state, the tracked cursor, the
// line, the local console, the clock and the random source, all in one Session that main owns.
// Every layer reads the record, so it sits below all of them.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace grhunt {

// Ends the program after every destructor has run (DoorExit, ErrorTrap, CarrierLost).
struct ProgramEnd {
  int exitCode = 0;
};

// The failure codes of the error table, as the error log shows them.
namespace error {
enum Code : int16_t {
  kNextWithoutFor = 1,
  kSyntaxError = 2,
  kReturnWithoutGosub = 3,
  kOutOfData = 4,
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kSubscriptOutOfRange = 9,
  kDuplicateDefinition = 10,
  kDivisionByZero = 11,
  kTypeMismatch = 13,
  kOutOfStringSpace = 14,
  kDeviceTimeout = 24,
  kForWithoutNext = 26,
  kWhileWithoutWend = 29,
  kWendWithoutWhile = 30,
  kFieldOverflow = 50,
  kInternalError = 51,  // no message of its own: "Undefined error"
  kBadFileNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kFileAlreadyOpen = 55,
  kDeviceIo = 57,
  kFileAlreadyExists = 58,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadRecordNumber = 63,
  kBadFileName = 64,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kPathFileAccess = 75,
  kPathNotFound = 76,
};
}  // namespace error

// A failing file, device or arithmetic step: the failure code of the error table and the
// location number of the step.
struct RunTimeError {
  int16_t code = 0;
  int32_t location = 0;
};

// What the failed file step did: a file that is written is created when missing, so a missing
// name there means its folder.
enum class FileStep { Read, Write };
// The failure code for the errno of a failed open, read, write or lock.
error::Code FileErrorCode(int err, FileStep step);

// The caller and the line, filled once at start-up, written back at exit.
struct CallerRecord {
  // Identity
  std::string UserName, FirstName, LastName, Alias, City, Password, HomePhone, DataPhone, BirthDate;
  int16_t UserRecordNumber = 0;
  int32_t SecurityLevel = 0;

  // Line and node
  std::string ConnectSpeed, PortSpeed;
  int16_t ComPort = 0;
  std::string ComPortName;
  bool LocalMode = false;
  int16_t NodeNumber = 0;
  bool ErrorCorrected = false;
  // A line the BBS hands over already open (DOOR32.SYS): its standard input/output, or a telnet
  // socket or serial device by descriptor. None: the port and the options choose the line.
  struct OpenLine {
    enum class Kind { None, Stdio, Socket, Serial } kind = Kind::None;
    int fd = -1;
    bool operator==(const OpenLine&) const = default;
  } HandedLine;

  // Time
  int16_t MinutesLeftAtStart = 0;
  std::string LogonTime;
  int16_t LogonMinute = 0;
  int16_t MinutesUsed = 0;
  int16_t MinutesLeft = 0;
  int16_t TimeAdjust = 0;
  int16_t MinutesToday = 0;
  int16_t TimeAllowed = 0;

  // Terminal
  bool AnsiEnabled = false;
  bool ColorEnabled = false;
  std::string GraphicsMode;
  int16_t PageLength = 0;
  std::string ExpertMode;
  std::string Protocol;

  // BBS switches
  bool LocalDisplay = false;
  bool PrinterOn = false;
  bool PageBell = false;
  bool CallerAlarm = false;
  std::string SysopNextFlag;
  std::string NodeChatFlag;

  // Statistics
  int16_t TimesOn = 0;
  std::string LastCallDate;
  int32_t Uploads = 0, Downloads = 0;
  std::string LastFileScanDate, ExpirationDate, UserComment;
  int32_t DailyDownloadK = 0, DailyDownloadLimitK = 0, FilesToday = 0, UploadK = 0, DownloadK = 0,
          MessagesLeft = 0;

  // Bookkeeping
  int16_t DropFileKind = 0;
  std::string DropFilePath;

  // From the configuration file (the BBS and its sysop).
  std::string BbsName, SysopFirstName, SysopLastName, SysopName;

  // Items of one drop-file format kept only to be written back unchanged. Their layout belongs
  // to the drop-file layer (dropfile/items.h): a format's change rebuilds only that layer.
  std::any priv;
};

// Set by the game before DoorStartup.
struct DoorSettings {
  std::string DoorTitle;
  std::string DoorShortName;
  std::string DoorVersion;
  int16_t InactivitySeconds = 0;
};

// The configuration file, left open by start-up after its own lines for the host program.
struct ConfigChannel {
  bool open = false;
  std::vector<std::string> lines;  // the whole file, lines without their ends
  size_t next = 0;                 // index of the next line to read
  bool ReadLine(std::string& line) {
    if (!open || next >= lines.size()) return false;
    line = lines[next++];
    return true;
  }
  bool AtEnd() const { return !open || next >= lines.size(); }
  void Close() { open = false; }
};

// A run without a line, as the sysop starts one: LOCAL anywhere on the DOS-style command line,
// in any case.
inline bool IsLocalRun(std::string_view commandLine) {
  return Upper(commandLine).find("LOCAL") != std::string::npos;
}

// Owned by the door layer.
struct DoorState {
  std::string CommandLine;  // the DOS-style line, upper-cased, leading blanks removed
  bool LocalRun() const { return IsLocalRun(CommandLine); }
  bool FossilMode = false;
  int16_t IrqNumber = 0;
  bool ArrowKeyWords = false;
  int32_t LastKeyTime = 0;
  int16_t LastKeyCode = 0;
  std::string InputText;
  bool NoNewlineOnce = false;
  bool CarrierTrap = false;
  bool InCarrierLost = false;
  bool ChatActive = false;
  // While ChatActive: what the chat changed for its own time, for its end or an exit inside it
  // to give back.
  bool ChatLocalDisplay = false;
  int16_t ChatStartMinute = 0;
  ConfigChannel Config;
  // Set while a game runs: the time limit ends the call only after this has kept the game's
  // score. Called once, from the time-limit check, before its message and the exit.
  std::function<void()> BeforeTimeExpiredExit;
};

// Owned by the display layer: what the status rows keep between draws.
struct DisplayState {
  int16_t DoorStartMinute = 0;  // the minute of day the door started, for the time left
  bool HelpShown = false;       // the rows show the sysop's key help, not the caller's figures
};

// How the caller's terminal reads characters. A session built without the command line (tests,
// tools) speaks CP437 as the door always did; grhunt's own default is Auto.
enum class Charset { Auto, Cp437, Utf8 };
// Exact: every byte as the door's routines make it. Lean: at each wait, only what changed.
enum class OutputMode { Exact, Lean };

// Platform choices from the "--" options.
struct RunOptions {
  // --port: "", "stdio", "socket:N", "connect:HOST:PORT" or a device path
  std::string port;
  std::string console;                    // --console: "", "none", "tty"
  bool check = false;                     // --check
  Charset charset = Charset::Cp437;       // --charset
  OutputMode output = OutputMode::Exact;  // --output
  // The node has no sysop terminal: its console is offered to grhunt --attach.
  bool offerConsoles = false;
};

// An ANSI colour setting, ESC "[" weight ";3" fore ";4" back "m": weight '0', '1' (bright) or
// '5' (blink), fore and back the ANSI colour digits.
struct Pen {
  char weight = '1', fore = '7', back = '0';
  bool operator==(const Pen&) const = default;
};

// One piece of a coloured text: a colour setting, the reset ESC[0m, or characters.
struct Piece {
  enum class Kind : uint8_t { Pen, Reset, Text } kind = Kind::Text;
  Pen pen;
  std::string text;
};

class Session;

// The one way to the caller's screen. Text at a position in colour, clears, line ends and
// controls go in once; the sink keeps the model of the caller's screen, shows the same on the
// local console (when LocalDisplay is on), and encodes the caller's bytes (unless LocalMode):
// the ANSI-BBS stream (plain text for a caller without ANSI), in CP437 or UTF-8, exact or lean.
class CallerOutput {
 public:
  explicit CallerOutput(Session& s);

  // Display's string: at (row, col) the coloured copy, or the plain copy where there is no
  // colour or no ANSI; a bell after it for the caller.
  void Text(int row, int col, const std::vector<Piece>& coloured, std::string_view plain,
            bool bell);
  // The whole screen in pen's background, cursor home.
  void Clear(Pen pen);
  // Line ends: local ones on the local console, caller ones to the caller.
  void LineEnds(int local, int caller);
  // From (row, col) to the end of the line in pen's background.
  void EraseToEol(int row, int col, Pen pen);
  // Backspace, blank, backspace: the caller's last echoed character.
  void EraseBack();
  // A prepared text or ANSI picture, sent as it is.
  void Picture(std::string_view bytes);
  // A request to the caller's terminal that changes nothing on its screen (the probe).
  void Control(std::string_view bytes);
  // Before every wait: a lean stream sends what changed.
  void Flush();

  void SetUtf8(bool on) { utf8_ = on; }
  bool Utf8() const { return utf8_; }
  // The caller's screen as a CP437 ANSI-BBS terminal of 80 x 25 shows it. Cells the door has
  // not written since the call began (the BBS's screen) hold kUnwritten.
  const ScreenModel& CallerScreen() const { return model_; }
  static constexpr Cell kUnwritten{0, 0xFF};

 private:
  bool Lean() const;
  void ToCaller(std::string_view bytes);
  void Emit(std::string_view bytes);
  void StartLeanFallback();
  std::string LeanChanges(int& attr, int& row, int& col, bool& known);
  std::string Owed() const;
  void SyncedTerminal();

  Session& s_;
  ScreenModel model_;
  AnsiInterpreter interpreter_{model_};
  bool utf8_ = false;
  // UTF-8 encoding: where in an escape sequence the last byte left off.
  enum class Seq : uint8_t { Ground, Escape, Csi } seq_ = Seq::Ground;

  // Lean: the caller's screen and terminal state when the last output left.
  ScreenModel shown_;
  int termRow_ = 1, termCol_ = 1;
  bool termKnown_ = false;
  int termAttr_ = -1;  // -1: not known
  // Where the exact stream left the cursor and colour when this interval began; owed_ while the
  // terminal's differ.
  bool owed_ = false;
  uint8_t startAttr_ = 0x07;
  int startRow_ = 1, startCol_ = 1;
  bool startWrap_ = false;
  std::string pending_;  // this interval's exact bytes, from the state at its start
  // A clear in this interval: sent ahead of the changes, in the colour the exact stream had.
  bool cleared_ = false;
  std::string clearBytes_;
  uint8_t attrBeforeClear_ = 0x07, attrAfterClear_ = 0x07;
  int bells_ = 0;
  bool fallback_ = false;  // this interval goes out exact
  uint64_t scrollsAtStart_ = 0;
};

// One uniform generator in [0, 1).
class Random {
 public:
  void Seed(uint32_t seed) { engine_.seed(seed); }
  double Next() { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }

 private:
  std::mt19937 engine_{1};
};

// What tests, benchmarks and fuzzers put in place of the real thing. The door never sets any of
// it; left empty, every run behaves as the door's own. The process's own seams (the hang-up
// flag) are in platform/test_seams.h.
struct TestSeams {
  // The seed every new game takes instead of one from the time of day.
  std::optional<uint32_t> fixedSeed;
  // Builds the caller's line once the record names it, in place of the line start-up would
  // keep or open.
  std::function<std::unique_ptr<CallerLine>(const Session&)> makeLine;
};

class Session {
 public:
  // The door's own run: start-up opens the line the record names; until then the door talks to
  // nobody.
  Session(Clock& clock, LocalConsole& console)
      : clock(clock),
        console(console),
        ownedLine(MakeNullLine()),
        port(ownedLine.get()),
        opensLineFromRecord_(true) {}
  // A run on this line, kept for the whole run (tests, tools, benchmarks).
  Session(Clock& clock, LocalConsole& console, CallerLine& line)
      : clock(clock), console(console), port(&line) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  CallerRecord caller;
  DoorSettings settings;
  DoorState door;
  DisplayState display;
  RunOptions options;
  DosPaths paths;
  Random random;
  TestSeams test;

  // Tracked cursor shared by all output and input routines.
  int16_t CursorRow = 1;
  int16_t CursorCol = 1;
  bool RawTextOnce = false;

  Clock& clock;
  LocalConsole& console;
  // The line start-up opened (or the run's own null line before it), when port points at it.
  std::unique_ptr<CallerLine> ownedLine;
  CallerLine* port;  // never null; a closed or absent line ignores sends
  CallerOutput out{*this};

  // Set by the door layer: runs CarrierLost when the trap is on.
  std::function<void()> onCarrierEvent;

  // Sends to the caller and runs the carrier trap if the send found the carrier gone.
  void SendToCaller(std::string_view bytes) {
    port->PortSendString(bytes);
    CheckCarrierEvent();
  }
  void CheckCarrierEvent() {
    if (port->TakeCarrierEvent() && door.CarrierTrap && !door.InCarrierLost && onCarrierEvent)
      onCarrierEvent();
  }
  // Waits until deadlineMs or input from the caller or the local keyboard; output is sent and
  // the local screen drawn first.
  void WaitForInput(int64_t deadlineMs) {
    out.Flush();
    clock.WaitUntil(deadlineMs, {port, &console});
  }
  // Waits without waking for input (output is still sent first).
  void Sleep(int64_t deadlineMs) {
    out.Flush();
    port->BeforeWait();
    console.BeforeWait();
    clock.WaitUntil(deadlineMs, {});
  }

  // Whether start-up opens the line the record names (the door's own run).
  bool OpensLineFromRecord() const { return opensLineFromRecord_; }

 private:
  bool opensLineFromRecord_ = false;
};

}  // namespace grhunt
