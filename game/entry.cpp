// The door's run: its identity for the door layer, start-up, the terminal checks, the title
// picture, and the loop that runs one screen after another.
#include <cerrno>
#include <cstdlib>

#include "display/display.h"
#include "door/door.h"
#include "door/door_state.h"
#include "dropfile/dropfile.h"
#include "game/game.h"
#include "game/routines.h"
#include "platform/os.h"
#include "session/caller_record.h"
#include "session/run_settings.h"
#include "session/session.h"

namespace grhunt {

Game::Game(Session& session) : s(session), output(session.output) {}

Game::~Game() {
  s.door.BeforeTimeExpiredExit = nullptr;
}

namespace {

[[noreturn]] void RunScreens(Game& g, Screen screen) {
  for (;;) screen = RunScreen(g, screen);
}

bool IsLocalSpeed(const std::string& speed) {
  return Upper(speed) == "LOCAL";
}

bool IsBlank(const std::string& line) {
  return line.find_first_not_of(" \t") == std::string::npos;
}

// Digits with an optional sign, blanks around.
bool IsNumber(const std::string& line) {
  size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  size_t last = line.find_last_not_of(" \t");
  if (line[first] == '-' || line[first] == '+') ++first;
  if (first > last) return false;
  for (size_t i = first; i <= last; ++i)
    if (line[i] < '0' || line[i] > '9') return false;
  return true;
}

// The caller is told that files are missing; the sysop learns from the log which one.
bool DataFileMissing(Session& s, const char* name) {
  if (!FileMissing(s.paths, name)) return false;
  const std::string path = s.paths.Resolve(name);
  CanRead(path);
  LogFailure(s, error::kFileNotFound, 0, FileErrorDetail(path, errno));
  return true;
}

}  // namespace

void GameMain(Session& s) {
  WithErrorTrap(s, [&] {
    Game g(s);
    RunScreens(g, StartUp(g));
  });
  std::abort();  // not reached: the screens and the trap both end by throwing ProgramEnd
}

Screen StartUp(Game& g) {
  Session& s = g.s;
  s.settings.DoorTitle = "Gearhunt";
  s.settings.DoorShortName = kDoorShortName;
  s.settings.DoorVersion = "v1.1";
  s.settings.InactivitySeconds = 180;
  DoorStartup(s);
  g.CrateChance = ReadCrateChance(s);
  DetectAnsi(s);
  s.settings.ArrowKeyWords = true;

  if (!s.caller.AnsiEnabled) {
    ClearScreen(s, 0);
    PrintAt(s, "Gearhunt requires ANSI.SYS compatibility!", TextColor{15, 0}, Pos{5, 30});
    PrintAt(s, "Returning you to the BBS", TextColor{15, 0}, Pos{6, 30});
    DelaySeconds(s, 3);
    DoorExit(s, true);
  }

  // Colour stays on for the whole run; the caller's own setting goes back into the drop file.
  g.SavedColorFlag = s.caller.ColorEnabled;
  if (!s.caller.ColorEnabled) {
    PrintAt(s, "You will need to be in Color Mode to play Gearhunt.", TextColor{15, 0},
            Pos{10, 30});
    PrintAt(s, "Type Y to switch to Color or N to return to the BBS [Y/n] > ", TextColor{15, 0},
            Pos{11, 30});
    if (ReadKey(g, 60, KeyEnd::OneKey) == "N") DoorExit(s, true);
    s.caller.ColorEnabled = true;
  }

  ClearScreen(s, 0);
  if (DataFileMissing(s, "GRHUNT11.DAT")) return Screen::MissingFiles;
  std::string title = "GRHUNT11.DAT";
  ShowFile(s, title, AfterFile::WaitForStopKey, true);
  if (DataFileMissing(s, "INSTRUCT.DAT")) return Screen::MissingFiles;
  SetUpSprites(g);
  return Screen::Menu;
}

int16_t ReadCrateChance(Session& s) {
  ConfigChannel& cfg = s.door.Config;
  int16_t chance = 4;
  std::string line;
  // Line 5 follows the door's own four. GTUSER.BBS takes lines 5 and 6 for its port and node
  // (start-up has read them), so its crate chance is line 7; a file laid out for every drop
  // file, with those two lines left empty, has it there too.
  constexpr size_t kLine5 = 4, kLine7 = 6;
  if (cfg.open && cfg.next == kLine5 && cfg.lines.size() > kLine7 && IsBlank(cfg.lines[kLine5]) &&
      IsNumber(cfg.lines[kLine7]))
    cfg.next = kLine7;
  if (!IsLocalSpeed(s.caller.ConnectSpeed) && cfg.ReadLine(line)) {
    chance = ToNumber16(line);
    if (chance > 8) chance = 8;
  }
  cfg.Close();
  if (chance == 0) chance = 4;
  if (chance < 0) chance = 1;
  return chance;
}

void SetUpSprites(Game& g) {
  auto set = [&](int16_t kind, std::array<std::string, 3> rows, std::array<int16_t, 6> colours) {
    Sprite& sp = g.sprites[static_cast<size_t>(kind)];
    sp.rows = std::move(rows);
    for (size_t r = 0; r < 3; ++r) {
      sp.fore[r] = colours[r * 2];
      sp.back[r] = colours[r * 2 + 1];
    }
  };
  // The player's shade block sits in the light red markup pair.
  set(SpritePlayer, {"\x01", "-^\xB1^-", "/ \\"}, {15, 0, 15, 0, 15, 0});
  set(SpriteRobot, {"\xE9", "\x11\xF0\x10", "\x99\x99\x99"}, {1, 0, 1, 7, 8, 0});
  set(SpriteWreck, {"\xEB", "\xEB\xEB\xEB", "\xEB\xEB\xEB"}, {8, 0, 8, 0, 8, 0});
  set(SpriteBlank, {" ", "   ", "   "}, {0, 0, 0, 0, 0, 0});
}

Screen RunScreen(Game& g, Screen screen) {
  switch (screen) {
    case Screen::Menu:
      return MainMenu(g);
    case Screen::NewGame:
      return NewGame(g);
    case Screen::Play:
      return TurnLoop(g);
    case Screen::LevelChange:
      return LevelChange(g);
    case Screen::Caught:
      return Caught(g);
    case Screen::GameOver:
      return GameOverScreen(g);
    case Screen::Trapped:
      return TrappedEnding(g);
    case Screen::MissingFiles:
      return MissingFilesScreen(g);
    case Screen::Exit:
      break;
  }
  ExitGame(g);
}

Screen MissingFilesScreen(Game& g) {
  Session& s = g.s;
  ClearScreen(s, 0);
  PrintAt(s, "All files required to run Gearhunt 1.0 are not present.  Please", TextColor{15, 0},
          Pos{10, 8});
  PrintAt(s, "re-install Gearhunt from its distribution archive, or call our", TextColor{15, 0},
          Pos{11, 8});
  PrintAt(s, "support BBS to obtain an unaltered copy of the archive.            ",
          TextColor{15, 0}, Pos{12, 8});
  PressEnter(s);
  return Screen::Exit;
}

}  // namespace grhunt
