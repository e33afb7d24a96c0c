// Terminal settings of the caller's line: the raw mode the door works in, and the way back to
// the BBS's settings on every way out, fatal signals and exit() included.
#pragma once

#include <termios.h>

namespace grhunt::serial {

// The BBS's settings with what the door needs on top: no echo, no canonical input, no CR/LF or
// flow-control translation, no signals from the caller's keys. Speed and framing are kept.
termios RawSettings(const termios& bbs);

// tcsetattr(TCSANOW) that also works from a background process group.
bool SetTty(int fd, const termios& t);

// Remembers what to put back on fd should the program end without closing the line: its
// settings (when saved is given) and its file status flags. Returns a slot for ForgetForExit,
// or -1 when every slot is taken. ours is what the line set, put back if a chained signal
// handler lets the program run on.
int RememberForExit(int fd, const termios* saved, const termios* ours, int savedFlags);
void ForgetForExit(int slot);

// Puts back everything remembered (async-signal-safe).
void RestoreRemembered();

}  // namespace grhunt::serial
