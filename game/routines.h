// The game's routines. Every screen returns the screen that follows it, and one loop in GameMain
// runs them, so that a caller who plays a hundred levels uses no more stack than one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "display/display.h"
#include "game/model.h"

namespace grhunt {

enum class Screen {
  Menu,          // the main menu
  NewGame,       // a new game from level 1
  Play,          // the turn loop
  LevelChange,   // the step to the next (or the replayed) level
  Caught,        // a robot and the player have met
  GameOver,      // GAME OVER and the play-again question
  Trapped,       // the trapped ending
  Exit,          // the normal end of the run
  MissingFiles,  // a data file is not there
};

// ---- Entry and menu (entry.cpp, menu.cpp)

// Door settings, door start-up, crate chance, the terminal checks and the title picture.
Screen StartUp(Game& g);
// The crate chance from the game's line of the configuration file; closes the file.
int16_t ReadCrateChance(Session& s);
void SetUpSprites(Game& g);
Screen RunScreen(Game& g, Screen screen);
Screen MissingFilesScreen(Game& g);
Screen MainMenu(Game& g);
void ShowInstructions(Game& g);
[[noreturn]] void ExitGame(Game& g);

// ---- Key reads (game_screen.cpp)

enum class KeyEnd { OneKey, Enter };
// One key as the game reads them: one character, no echo, an empty prompt. The answer is in
// upper case; "-1" when the wait limit passed.
std::string ReadKey(Game& g, int32_t waitSeconds, KeyEnd end, int16_t promptRow = 0,
                    int16_t promptCol = 0);
// The turn's key and the aim after F: as ReadKey with OneKey, and the arrows and the keypad
// keys a terminal sends give their direction's digit.
std::string ReadDirectionKey(Game& g, int32_t waitSeconds);
// The digit 1 to 9 an answer stands for, else 0.
int KeyDigit(std::string_view answer);

// ---- Arena and layout (arena.cpp)

// The sprite's head at (x, y) = at's (col, row), its cells marked code in the grid.
void DrawSprite(Game& g, Pos at, SpriteKind kind, CellCode code);
// INT(RND x n)
int16_t RandomInt(Game& g, int n);
Screen NewGame(Game& g);
void SetUpLevel(Game& g);
void LayOutLevel(Game& g);
void LayOutExit(Game& g);
void LayOutBlocks(Game& g);
void LayOutCrate(Game& g);
void PlacePlayer(Game& g);
void PlaceRobots(Game& g);
void DrawArenaContents(Game& g);
void RedrawAll(Game& g);
// True when any of the seven cells of (x, y) holds code.
bool FootprintHas(const ArenaGrid& grid, int x, int y, CellCode code);
bool FootprintAbove(const ArenaGrid& grid, int x, int y, CellCode code);

// ---- Turn loop and player commands (turn.cpp)

Screen TurnLoop(Game& g);
// One turn; the screen to go to when the turn ends the level's screen.
std::optional<Screen> PlayTurn(Game& g);
struct KeyResult {
  bool robotsMove = true;      // false: R and I start a new turn at once
  std::optional<Screen> next;  // the key ended the level's screen
};
KeyResult HandleKey(Game& g, std::string_view answer);
std::optional<Screen> MovePlayer(Game& g, int key);
enum class Target { Free, Blocked, Caught, Exit };
Target CheckPlayerTarget(Game& g, int16_t x, int16_t y);
// The panel refresh and the checks that end a turn.
std::optional<Screen> EndOfTurn(Game& g);
Screen QuitQuestion(Game& g);
// The time limit ends the call in a game: the panel says so and the score goes to the top ten.
void TimeIsOut(Game& g);

// ---- Robots (robots.cpp)

std::optional<Screen> MoveRobots(Game& g);
// True when the step reached the player.
bool TryRobotStep(Game& g, Robot& r, int16_t x, int16_t y);

// ---- Firing (firing.cpp)

enum class Bolt { Up, Down, Left, Right };
void Fire(Game& g);
void ShootBolt(Game& g, Bolt direction);
void RobotHit(Game& g, int16_t x, int16_t y);

// ---- Levels and endings (levels.cpp)

Screen LevelChange(Game& g);
Screen Caught(Game& g);
void OneChanceScreen(Game& g);
Screen GameOverScreen(Game& g);
Screen TrappedEnding(Game& g);

// ---- Game screen and print routines (game_screen.cpp)

void PrintAt(OutputContext& s, std::string_view text, TextColor color, Pos at);
void PrintMarkupAt(OutputContext& s, std::string_view text, TextColor color, Pos at);
// A panel figure: a leading blank when not negative, else the minus sign.
std::string NumberText(int32_t value);
// The side panel's figures (the time left is the caller's).
struct PanelFigures {
  int16_t level = 1;
  int32_t score = 0;
  int16_t ammo = 0;
  int16_t extraChance = 0;  // 1: the extra-chance mark
};
PanelFigures PanelOf(const GameState& st);
void DrawGameScreen(Session& s, const PanelFigures& panel);
// shadow -1 for none; the trapped ending passes 0 (black).
void ClearArena(OutputContext& s, int16_t shadow = -1);

inline constexpr std::string_view kCreditLine = "Gearhunt 1.1 - a door game for Linux BBSes";

}  // namespace grhunt
