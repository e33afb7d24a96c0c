// The output path: the sink every byte for the caller's screen goes through, and the narrow
// context the drawing routines take (the sink, the tracked cursor and the local console). A
// routine that takes an OutputContext draws; it cannot reach the caller's line, the door's state
// or the drop file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/local_console.h"
#include "platform/screen_model.h"

namespace grhunt {

// Read through references only: a change to the record or the options does not rebuild the
// drawing routines.
struct CallerRecord;
struct RunOptions;
enum class OutputMode;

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

// What the caller's line gets: Exact or Lean, Auto decided from the record (a call that is not
// local, at a connect speed below kLeanBelowBps, is lean). An unknown speed counts as fast.
OutputMode ChosenOutput(const RunOptions& options, const CallerRecord& caller);
// Why: "--output=lean", "auto: a local call", "auto: connect speed 9600, below 38400", ...
std::string ChosenOutputReason(const RunOptions& options, const CallerRecord& caller);

// The one way to the caller's screen. Text at a position in colour, clears, line ends and
// controls go in once; the sink keeps the model of the caller's screen, shows the same on the
// local console (when LocalDisplay is on), and encodes the caller's bytes (unless LocalMode):
// the ANSI-BBS stream (plain text for a caller without ANSI), in CP437 or UTF-8, exact or lean.
class CallerOutput {
 public:
  // Hands encoded bytes to the caller's line.
  using Sender = std::function<void(std::string_view)>;
  // The record and options are read at every call, not copied: start-up fills them later.
  CallerOutput(const CallerRecord& caller, const RunOptions& options, LocalConsole& console,
               Sender send);
  ~CallerOutput();
  CallerOutput(const CallerOutput&) = delete;
  CallerOutput& operator=(const CallerOutput&) = delete;

  // Display's string: at (row, col) the coloured copy, or the plain copy where there is no
  // colour or no ANSI; a bell after it for the caller.
  void Text(int row, int col, const std::vector<Piece>& coloured, std::string_view plain,
            bool bell);
  // The whole screen in pen's background, cursor home.
  void Clear(Pen pen);
  // Line ends: local ones on the local console; for the caller, those that stay on the shared
  // rows, then those that scroll his text up as the local window scrolls.
  struct CallerEnds {
    int moves = 0, scrolls = 0;
  };
  void LineEnds(int local, CallerEnds caller);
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

  // What the sink decides from the record: nothing goes to the caller (a local call), the local
  // console shows the caller's screen, the caller's text is coloured.
  bool LocalOnly() const;
  bool LocalShown() const;
  bool Coloured() const;

  void SetUtf8(bool on);
  bool Utf8() const;
  // The caller's screen as a CP437 ANSI-BBS terminal of 80 x 25 shows it. Cells the door has
  // not written since the call began (the BBS's screen) hold kUnwritten.
  const ScreenModel& CallerScreen() const;
  static constexpr Cell kUnwritten{0, 0xFF};

 private:
  // The caller's screen, the encoder and the lean stream's bookkeeping, in caller_output.cpp:
  // a change to the encoder rebuilds that unit alone.
  struct Encoder;
  std::unique_ptr<Encoder> encoder_;
};

// What the drawing routines take: the tracked cursor they move, the sink they write through and
// the local console whose screen they read (boxes and lines join what is already there).
class OutputContext {
 public:
  OutputContext(const CallerRecord& caller, const RunOptions& options, LocalConsole& console,
                CallerOutput::Sender send)
      : console(console), out(caller, options, console, std::move(send)) {}
  OutputContext(const OutputContext&) = delete;
  OutputContext& operator=(const OutputContext&) = delete;

  // Tracked cursor shared by all output and input routines.
  int16_t CursorRow = 1;
  int16_t CursorCol = 1;

  LocalConsole& console;
  CallerOutput out;
};

}  // namespace grhunt
