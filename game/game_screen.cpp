// The game screen: arena frame, side panel with the keypad picture, credit line; the two print
// routines and the game's key reads.
#include <string>

#include "display/display.h"
#include "door/door.h"
#include "game/routines.h"

namespace grhunt {

void PrintAt(OutputContext& s, std::string_view text, int16_t fore, int16_t back, int16_t col,
             int16_t row) {
  Display(s, text, {.fore = fore, .back = back, .row = row, .col = col});
}

void PrintMarkupAt(OutputContext& s, std::string_view text, int16_t fore, int16_t back, int16_t col,
                   int16_t row) {
  Display(s, text, {.fore = fore, .back = back, .row = row, .col = col, .markup = 1});
}

std::string NumberText(int32_t value) {
  return value >= 0 ? " " + std::to_string(value) : std::to_string(value);
}

void DrawGameScreen(Session& s, int16_t level, int32_t score, int16_t ammo, int16_t extraChance) {
  ClearScreen(s, 0);
  BoxIt(s, {.top = 1, .left = 2, .bottom = 22, .right = 58, .style = 1, .borderFore = 9});
  BoxIt(s, {.top = 1,
            .left = 61,
            .bottom = 12,
            .right = 79,
            .style = 3,
            .borderFore = 14,
            .borderBack = 1,
            .fillFore = 1,
            .fillBack = 1});
  BoxIt(s, {.top = 13,
            .left = 61,
            .bottom = 22,
            .right = 79,
            .style = 3,
            .borderFore = 11,
            .borderBack = 1,
            .fillFore = 1,
            .fillBack = 1});
  PrintAt(s, kCreditLine, 9, 0, 2, 23);

  PrintAt(s, "Gearhunt", 14, 1, 65, 2);
  PrintAt(s, "Version  1.1", 14, 1, 65, 3);
  DrawLine(
      s, {.row = 4, .col = 65, .length = 12, .direction = "H", .style = 1, .fore = 14, .back = 1});

  PrintAt(s, "Level:", 14, 1, 63, 5);
  PrintAt(s, NumberText(level), 14, 1, 70, 5);
  PrintAt(s, "Score:", 14, 1, 63, 7);
  PrintAt(s, NumberText(score), 14, 1, 70, 7);
  PrintAt(s, "Time:", 14, 1, 63, 9);
  PrintAt(s, NumberText(s.caller.MinutesLeft), 14, 1, 70, 9);
  PrintAt(s, "Ammo:", 14, 1, 63, 11);
  PrintAt(s, NumberText(ammo), 14, 1, 70, 11);
  if (extraChance == 1) PrintAt(s, "\x01", 15, 1, 77, 11);

  PrintAt(s, "7    8    9", 12, 1, 65, 14);
  PrintAt(s, "\\  \x18  /", 11, 1, 67, 15);
  PrintMarkupAt(s, "4 @\xC4 YOU \xC4@ 6", 12, 1, 65, 16);
  PrintAt(s, "/  \x19  \\", 11, 1, 67, 17);
  PrintAt(s, "1    2    3", 12, 1, 65, 18);

  PrintMarkupAt(s, "^F^=Fire!  ^Q^=Quit", 15, 1, 63, 19);
  PrintMarkupAt(s, "^R^=Redraw Screen", 15, 1, 63, 20);
  PrintMarkupAt(s, "^I^= Instructions", 15, 1, 63, 21);
}

void ClearArena(OutputContext& s, int16_t shadow) {
  BoxIt(s, {.top = 1,
            .left = 2,
            .bottom = 22,
            .right = 58,
            .style = 3,
            .borderFore = 1,
            .fillFore = 1,
            .shadowBack = shadow});
}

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
      g.s, {.maxLen = 1, .waitLimit = waitSeconds, .autoReturn = 1, .directionDigits = true}));
}

int KeyDigit(std::string_view answer) {
  if (answer.size() == 1 && answer[0] >= '1' && answer[0] <= '9') return answer[0] - '0';
  return 0;
}

}  // namespace grhunt
