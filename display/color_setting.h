// Colour settings as Display builds them: 10 bytes, ESC "[1;33;" + "44m", and the way such a
// setting is made to blink. Shared by the display's own units only.
#pragma once

#include <cstdint>
#include <string>

#include "session/session.h"

namespace grhunt {

inline constexpr char kEsc = 27;
inline constexpr const char* kReset = "\x1b[0m";

// ColorCodes' two pieces joined.
std::string ColorSetting(const Session& s, int16_t fore, int16_t back);

// x begins with a setting built for colour n. Up to 7 the "0" of "[0;" becomes "5"; brighter
// colours need the bold setting kept, so the setting is repeated with "5" in the copy.
void MakeBlink(std::string& x, int16_t n);

}  // namespace grhunt
