// Colour settings as Display builds them, ESC "[1;33;" + "44m" as a Pen, and the way such a
// setting is made to blink. Shared by the display's own units only.
#pragma once

#include <cstdint>
#include <vector>

#include "session/output.h"

namespace grhunt {

// ColorCodes' two pieces as one setting: white on black when colour is off.
Pen PenFor(const OutputContext& s, int16_t fore, int16_t back);

// x begins with a setting built for colour n. Up to 7 the "0" of "[0;" becomes "5"; brighter
// colours need the bold setting kept, so the setting is repeated with "5" in the copy.
void MakeBlink(std::vector<Piece>& x, int16_t n);

}  // namespace grhunt
