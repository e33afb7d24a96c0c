// The game screen: arena frame, side panel with the keypad picture, credit line; the two print
// routines and the game's key reads.
#include <string>

#include "display/display.h"
#include "door/door.h"
#include "game/routines.h"
#include "platform/text.h"
#include "session/caller_record.h"
#include "session/session.h"

namespace grhunt {

// Sits between the game and the display and input layers. PrintAt and PrintMarkupAt differ only in
// the markup option. PanelOf reduces the game state to the panel's figures, and DrawGameScreen
// paints an empty arena and panel from them, so callers draw the arena contents afterwards.
// Answers come back in upper case, and KeyDigit turns them into numbers.
void PrintAt(OutputContext& s, std::string_view text, TextColor color, Pos at) {
  Display(s, text, {.fore = color.fore, .back = color.back, .row = at.row, .col = at.col});
}

void PrintMarkupAt(OutputContext& s, std::string_view text, TextColor color, Pos at) {
  Display(s, text,
          {.fore = color.fore, .back = color.back, .row = at.row, .col = at.col, .markup = true});
}

// A blank takes the place of the minus sign, so 50 becomes " 50" and the digits start in the same
// column for either sign.
std::string NumberText(int32_t value) {
  return value >= 0 ? " " + std::to_string(value) : std::to_string(value);
}

PanelFigures PanelOf(const GameState& st) {
  return {.level = st.Level, .score = st.Score, .ammo = st.Ammo, .extraChance = st.ExtraChance};
}

void DrawGameScreen(Session& s, const PanelFigures& panel) {
  // The binding goes by position, not by name: these names must keep the order in which
  // PanelFigures declares its members.
  const auto [level, score, ammo, extraChance] = panel;
  ClearScreen(s, 0);
  // The frame leaves rows 2 to 21 and columns 3 to 57 inside, the same range InFlight allows a
  // bolt.
  BoxIt(
      s,
      {.top = 1, .left = 2, .bottom = 22, .right = 58, .style = BoxStyle::Single, .borderFore = 9});
  BoxIt(s, {.top = 1,
            .left = 61,
            .bottom = 12,
            .right = 79,
            .style = BoxStyle::DoubleSides,
            .borderFore = 14,
            .borderBack = 1,
            .fillFore = 1,
            .fillBack = 1});
  BoxIt(s, {.top = 13,
            .left = 61,
            .bottom = 22,
            .right = 79,
            .style = BoxStyle::DoubleSides,
            .borderFore = 11,
            .borderBack = 1,
            .fillFore = 1,
            .fillBack = 1});
  PrintAt(s, kCreditLine, TextColor{9, 0}, Pos{23, 2});

  PrintAt(s, "Gearhunt", TextColor{14, 1}, Pos{2, 65});
  PrintAt(s, "Version  1.1", TextColor{14, 1}, Pos{3, 65});
  DrawLine(s, {.row = 4,
               .col = 65,
               .length = 12,
               .direction = LineDirection::Horizontal,
               .style = LineStyle::Single,
               .fore = 14,
               .back = 1});

  PrintAt(s, "Level:", TextColor{14, 1}, Pos{5, 63});
  PrintAt(s, NumberText(level), TextColor{14, 1}, Pos{5, 70});
  PrintAt(s, "Score:", TextColor{14, 1}, Pos{7, 63});
  PrintAt(s, NumberText(score), TextColor{14, 1}, Pos{7, 70});
  PrintAt(s, "Time:", TextColor{14, 1}, Pos{9, 63});
  // The minutes come from the caller record, not from the panel figures, and are as of this
  // drawing.
  PrintAt(s, NumberText(s.caller.MinutesLeft), TextColor{14, 1}, Pos{9, 70});
  PrintAt(s, "Ammo:", TextColor{14, 1}, Pos{11, 63});
  PrintAt(s, NumberText(ammo), TextColor{14, 1}, Pos{11, 70});
  // OneChanceScreen blanks this same cell when the extra chance is used, so both positions must
  // move together.
  if (extraChance == 1) PrintAt(s, "\x01", TextColor{15, 1}, Pos{11, 77});

  // Fire replaces this row and row 18 while it waits for a direction, then prints the same strings
  // again; change them in both places.
  PrintAt(s, "7    8    9", TextColor{12, 1}, Pos{14, 65});
  PrintAt(s, "\\  \x18  /", TextColor{11, 1}, Pos{15, 67});
  PrintMarkupAt(s, "4 @\xC4 YOU \xC4@ 6", TextColor{12, 1}, Pos{16, 65});
  PrintAt(s, "/  \x19  \\", TextColor{11, 1}, Pos{17, 67});
  PrintAt(s, "1    2    3", TextColor{12, 1}, Pos{18, 65});

  PrintMarkupAt(s, "^F^=Fire!  ^Q^=Quit", TextColor{15, 1}, Pos{19, 63});
  PrintMarkupAt(s, "^R^=Redraw Screen", TextColor{15, 1}, Pos{20, 63});
  PrintMarkupAt(s, "^I^= Instructions", TextColor{15, 1}, Pos{21, 63});
}

// The box has the arena frame's own bounds, so the side panel stays. Only the screen changes; the
// grid keeps its cells.
void ClearArena(OutputContext& s, int16_t shadow) {
  BoxIt(s, {.top = 1,
            .left = 2,
            .bottom = 22,
            .right = 58,
            .style = BoxStyle::DoubleSides,
            .borderFore = 1,
            .fillFore = 1,
            .shadowBack = shadow});
}

// With KeyEnd::Enter autoReturn stays off. Callers must expect an empty answer too: the menu
// redraws on it.
std::string ReadKey(Game& g, int32_t waitSeconds, KeyEnd end, int16_t promptRow,
                    int16_t promptCol) {
  return Upper(InputLine(g.s, {.maxLen = 1,
                               .waitLimit = waitSeconds,
                               .autoReturn = end == KeyEnd::OneKey,
                               .promptRow = promptRow,
                               .promptCol = promptCol}));
}

std::string ReadDirectionKey(Game& g, int32_t waitSeconds) {
  return Upper(InputLine(
      g.s, {.maxLen = 1, .waitLimit = waitSeconds, .autoReturn = true, .directionDigits = true}));
}

// Zero means no direction: an empty answer, a letter and "0" itself all give it, while "7" gives
// 7. Fire then returns without spending a shot.
int KeyDigit(std::string_view answer) {
  if (answer.size() == 1 && answer[0] >= '1' && answer[0] <= '9') return answer[0] - '0';
  return 0;
}

}  // namespace grhunt
