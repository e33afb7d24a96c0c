// Terminal display: the one output routine Display with its colour markup, the screen
// primitives, the sysop's status rows, name case and the small PC services. Everything here
// draws on both screens, the caller's and the local console, through the output context's sink.
// The drawing routines take only the OutputContext (a Session hands over its own); the routines
// that also read the caller's figures, the clock or the line take the Session; the file tests take
// the paths.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "session/output.h"

namespace grhunt {

class DosPaths;
class Session;

// ---- Positioned drawing

// A place on the screen, row before column as every routine here takes it. The constructor is
// explicit so that a call names it (Pos{row, col}) and a colour cannot stand in its place.
struct Pos {
  constexpr explicit Pos(int16_t row, int16_t col) : row(row), col(col) {}
  int16_t row;
  int16_t col;
};

// A text's colours: foreground 0-15 (16-31 blink), background 0-7. Named at the call
// (TextColor{fore, back}) for the same reason as Pos.
struct TextColor {
  constexpr explicit TextColor(int16_t fore, int16_t back) : fore(fore), back(back) {}
  int16_t fore;
  int16_t back;
};

// ---- Colour markup and rendering

// The two pieces of the ANSI colour setting for (fore, back): ESC "[1;33;" and "44m".
void ColorCodes(const OutputContext& s, int16_t fore, int16_t back, std::string& forePiece,
                std::string& backPiece);

enum class TextCase { AsWritten, Upper, Lower };

// How Display shows a text. A field left out keeps the plain case: white on black (15 on 0, the
// colour the door returns to after every call, so a forgotten colour never gives black on black),
// at the tracked cursor, as written.
struct DisplayOptions {
  int16_t fore = 15;  // base colours of the whole text
  int16_t back = 0;
  bool blink = false;  // the base colour blinks
  bool beep = false;   // the caller also gets a bell (the local screen does not)
  int16_t row = 0;     // where the text starts; 0 keeps the tracked row or column
  int16_t col = 0;
  bool newline = false;                     // NewLines(1) after the text
  bool centre = false;                      // centred on the 80-column line
  TextCase caseMode = TextCase::AsWritten;  // written back into the caller's variable
  bool markup = false;                      // the colour markup is interpreted
};

// The single output routine, for both screens.
void Display(OutputContext& s, std::string& text, const DisplayOptions& how = {});
// The same for a text the caller does not need back.
void Display(OutputContext& s, std::string_view text, const DisplayOptions& how = {});
// How many characters a text with colour markup shows: the text without its codes.
size_t MarkupWidth(const OutputContext& s, std::string_view text);

// ---- Screen primitives

// back is reduced to 0-7 in the caller's variable; a constant or a temporary is reduced in a copy.
void ClearScreen(Session& s, int16_t& back);
void ClearScreen(Session& s, const int16_t& back = 0);
void NewLines(OutputContext& s, int16_t count);
void ClrEol(OutputContext& s, Pos at, int16_t back);

// A box's frame: which of its edges are double lines. Blank draws the frame in spaces.
enum class BoxStyle : int16_t {
  Blank = 0,
  Single = 1,
  Double = 2,
  DoubleSides = 3,      // double left and right edges, single top and bottom
  DoubleTopBottom = 4,  // double top and bottom edges, single left and right
};

// A framed box on rows top..bottom and columns left..right (right > left, bottom > top). A field
// left out gives a blank frame, no filling, no shadow and no title; colours left out are white on
// black.
struct BoxItOptions {
  int16_t top = 0, left = 0, bottom = 0, right = 0;
  BoxStyle style = BoxStyle::Blank;
  int16_t borderFore = 15;
  int16_t borderBack = 0;
  int16_t fillFore = 0;  // the interior is filled when either fill colour is nonzero
  int16_t fillBack = 0;
  int16_t fillChar = ' ';
  int16_t shadowBack = -1;  // 0-7 casts a shadow in that background; anything else none
  std::string title;        // kept only when it fits: at most the interior width less 4
  int16_t titleFore = 15;
  int16_t titleBack = 0;
};
// A title that does not fit is emptied, in the caller's options when they are a variable.
void BoxIt(OutputContext& s, BoxItOptions& box);
void BoxIt(OutputContext& s, const BoxItOptions& box);

enum class LineDirection : int16_t { Horizontal, Vertical };
// What a line's first and last cells are: more line, or junctions that join it to box edges of
// single or double lines.
enum class LineEnds : int16_t { Plain = 0, JoinSingle = 1, JoinDouble = 2 };
enum class LineStyle : int16_t { Single = 1, Double = 2 };

// A line that joins the lines and box edges already on the screen. A field left out gives a plain
// horizontal single line in white on black.
struct DrawLineOptions {
  int16_t row = 0, col = 0;  // where it starts: kept to rows 1-22 and columns 1-80
  int16_t length = 0;        // at least 2, cut at the screen's edge
  LineDirection direction = LineDirection::Horizontal;
  LineEnds ends = LineEnds::Plain;
  LineStyle style = LineStyle::Single;
  int16_t fore = 15;
  int16_t back = 0;
};
// The start and length as drawn are written back into the caller's options when they are a
// variable.
void DrawLine(OutputContext& s, DrawLineOptions& line);
void DrawLine(OutputContext& s, const DrawLineOptions& line);

// ---- Local status rows (never sent to the caller)

// What the status rows keep between draws (the session's display part).
struct DisplayState {
  int16_t DoorStartMinute = 0;  // the minute of day the door started, for the time left
  bool HelpShown = false;       // the rows show the sysop's key help, not the caller's figures
};

// Recomputes MinutesUsed and MinutesLeft, then draws the bar when LocalDisplay is on.
void StatusLine(Session& s);
void StatusHelp(Session& s);

// ---- Name case and PC services

void FixNameCase(std::string& name);
void ProperCase(std::string& text);
// Waits n seconds through the wait primitive (output is sent first); ends early when the
// caller's line is hung up.
void DelaySeconds(Session& s, int16_t n);
// Waits up to n seconds; a local key ends it early (the key is taken). Returns true on a key.
bool DelaySecondsOrKey(Session& s, int16_t n);
int16_t FileMissing(const DosPaths& paths, const std::string& name);  // -1 missing, 0 exists
int16_t CanOpenFile(const DosPaths& paths, const std::string& name);  // -1 can, 0 cannot
void DosVersion(int16_t& major, int16_t& minor);
void FlushLocalKeys(OutputContext& s);
// fast: copied at once, not paced to the display's retrace.
void ScrSave(const OutputContext& s, std::array<uint16_t, 2000>& cells, int16_t page, bool fast);
void LocalBackspace(OutputContext& s, int16_t& row, int16_t& col);
void BigText(OutputContext& s, std::string_view text, std::string_view fill, Pos at, int16_t attr);

}  // namespace grhunt
