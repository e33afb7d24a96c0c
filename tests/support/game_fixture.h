// A game on the fake platform for unit tests: an ANSI colour caller on a remote line with the
// local screen on, an hour left, the sprites set up and an empty arena to build grids in.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "door/door_state.h"
#include "game/routines.h"
#include "platform/fake/fake.h"
#include "session/caller_record.h"
#include "session/run_settings.h"
#include "session/session.h"

namespace grhunt::testing {

class GameTest : public ::testing::Test {
 protected:
  GameTest() {
    CallerRecord& c = s.caller;
    c.UserName = c.FirstName = "Jane Doe";
    c.AnsiEnabled = c.ColorEnabled = c.LocalDisplay = true;
    c.LocalMode = false;
    c.ConnectSpeed = "38400";
    c.MinutesLeftAtStart = c.MinutesLeft = 60;
    s.display.DoorStartMinute = 12 * 60;  // the fake clock starts at noon
    s.door.LastKeyTime = 12 * 3600;
    s.settings.DoorTitle = "Gearhunt";
    s.settings.DoorShortName = "GRHUNT";
    s.settings.InactivitySeconds = 180;
    SetUpSprites(g);
    g.CrateChance = 4;
    st.Level = 1;
    st.Ammo = 50;
    st.ExtraChance = 1;
    st.WallColor = 9;
    st.RobotColor = 1;
  }

  // Hand-made arenas. Heads as everywhere: the seven cells hang below and beside them.
  void PutPlayer(int16_t x, int16_t y) {
    st.PlayerX = x;
    st.PlayerY = y;
    DrawSprite(g, Pos{y, x}, SpritePlayer, CellPlayer);
  }
  void PutRobot(int i, int16_t x, int16_t y) {
    Robot& r = g.robots[static_cast<size_t>(i)];
    r = Robot{x, y, 1};
    if (i > st.RobotCount) st.RobotCount = static_cast<int16_t>(i);
    ++st.RobotsLeft;
    DrawSprite(g, Pos{y, x}, SpriteRobot, CellRobot);
  }
  void PutWreck(int16_t x, int16_t y) { DrawSprite(g, Pos{y, x}, SpriteWreck, CellWreck); }
  void PutWalls(int x0, int x1, int y0, int y1) {
    for (int x = x0; x <= x1; ++x)
      for (int y = y0; y <= y1; ++y) g.grid.Set(x, y, CellWall);
  }
  void PutCrate(int16_t x, int16_t y, int16_t amount) {
    g.grid.Set(x, y, CellCrate);
    st.CrateX = x;
    st.CrateY = y;
    st.CrateAmount = amount;
  }
  void PutExit() {
    for (int x = 28; x <= 31; ++x) g.grid.Set(x, 2, CellExit);
    g.grid.Set(27, 2, CellWall);
    g.grid.Set(32, 2, CellWall);
    PrintAt(s, "EXIT", TextColor{12, 7}, Pos{2, 28});
  }
  int CountCells(int16_t code) const {
    int n = 0;
    for (int x = 0; x < kGridColumns; ++x)
      for (int y = 0; y < kGridRows; ++y) n += g.grid.At(x, y) == code;
    return n;
  }
  // The caller types text this many milliseconds from now.
  void TypeIn(std::string_view text, int64_t afterMs = 100) {
    p.line.Type(text, p.clock.NowMs() + afterMs);
  }
  // The local screen's character at (column, row).
  char ScreenAt(int col, int row) const { return p.ScreenRow(row)[static_cast<size_t>(col - 1)]; }
  std::string ScreenText(int col, int row, size_t length) const {
    return p.ScreenRow(row).substr(static_cast<size_t>(col - 1), length);
  }

  fake::FakePlatform p;
  Session s{p.clock, p.console, p.line};
  Game g{s};
  GameState& st = g.state;
};

}  // namespace grhunt::testing
