// A scripted caller at the real door: keeps the screen his terminal shows, tells which of the
// game's screens is up, and picks the keys of a turn the way a quick player would.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "tests/support/e2e_door.h"
#include "tests/support/e2e_screen.h"

namespace grhunt::e2e {

enum class View {
  Unknown,
  Title,         // the title picture, waiting for the space bar
  Menu,          // the main menu
  Turn,          // a level in play, waiting for the turn's key
  QuitQuestion,  // level (L) or game (G)?
  PlayAgain,     // GAME OVER, play again (Y/N)?
  OneChance,     // the extra chance spent, press space
  Trapped,       // the trapped ending, press Enter
  Instructions,  // an instructions page, press Enter
  PressEnter,    // the Enter prompt on row 23 (the top ten)
  Chat,          // the sysop broke in for a chat
  Closing,       // the closing banner before the farewell
  Farewell,      // the door's thanks: the run is ending
};
const char* ViewName(View v);

class Player {
 public:
  Player(int fd, bool telnet, uint32_t seed);

  // Reads until the line has been quiet for quietMs after something came, or until maxMs passed
  // with nothing; true when something came.
  bool Settle(int quietMs, int maxMs);
  // Reads whatever comes for ms.
  void Listen(int ms);
  // Reads until the door sends text (from now on), or timeoutMs passes.
  bool WaitForText(std::string_view text, int timeoutMs);
  // Settles and looks until v shows or timeoutMs passes.
  bool WaitForView(View v, int timeoutMs);
  View Look() const;
  void Send(std::string_view keys) { line_.Send(keys); }
  bool Closed() const { return line_.Closed(); }

  // The side panel's figures; -1 when not shown.
  int32_t PanelScore() const { return screen_.NumberAt(7, 70); }
  int32_t PanelAmmo() const { return screen_.NumberAt(11, 70); }
  int32_t PanelLevel() const { return screen_.NumberAt(5, 70); }
  // The key or keys of one turn: fire at a robot in line while shots last, else head for the
  // EXIT, now and then a random digit or a redraw.
  std::string TurnKeys();

  std::mt19937& Random() { return rng_; }
  const CallerScreen& Screen() const { return screen_; }
  // The screen and the last bytes received, for failure messages.
  std::string Describe() const;

 private:
  void Absorb();
  Caller line_;
  CallerScreen screen_;
  std::mt19937 rng_;
  std::string recent_;  // the last bytes received
};

}  // namespace grhunt::e2e
