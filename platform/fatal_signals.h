// What must be put back when the program dies of a signal (the caller's line settings, the
// sysop's terminal): one list of fatal signals, one set of handlers, and the parts register
// what to restore with it, whatever order they start in.
#pragma once

namespace grhunt {

// Installs the handlers once per process, for SIGINT, SIGTERM, SIGQUIT, SIGSEGV, SIGBUS,
// SIGFPE, SIGILL and SIGABRT (a signal ignored when they are installed stays ignored). Call it
// before curses starts: curses leaves a signal alone that already has a handler.
void InstallFatalSignalHandlers();

// Registers restore to run when a fatal signal arrives; the handlers are installed if they are
// not yet. Restores run newest first, then the signal takes the course it had before (its
// default, or the handler that was there, a sanitizer's for instance). Should that handler let
// the program run on, each resume (when given) runs, oldest first. Both run inside a signal
// handler: async-signal-safe calls only. Returns a handle for Forget, -1 when all places are
// taken.
int RememberForFatalSignal(void (*restore)(), void (*resume)() = nullptr);
void ForgetForFatalSignal(int handle);

}  // namespace grhunt
