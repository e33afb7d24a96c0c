// What tests put in place of the real thing for the whole process; the door never calls these.
// A session's own seams are its TestSeams record.
#pragma once

namespace grhunt {

// Forgets the hang-up signals received so far, so that the next case starts with the line up.
void ClearHangupForTests();

}  // namespace grhunt
