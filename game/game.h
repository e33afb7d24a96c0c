// The game: entry and menu, arena and layout, turn loop, robots, firing, levels and endings, and
// the game screen. GameMain runs the whole door for one caller and ends by throwing ProgramEnd.
#pragma once

#include "session/errors.h"

namespace grhunt {

class Session;

// The door's short name: the score file, and the console sockets grhunt --attach looks for.
inline constexpr const char* kDoorShortName = "GRHUNT";

// The door's whole run: settings, start-up, the screens, the exit. Never returns normally.
[[noreturn]] void GameMain(Session& s);

}  // namespace grhunt
