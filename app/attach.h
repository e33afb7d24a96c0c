// grhunt --attach[=NODE]: the sysop's console for a node that has no terminal of its own.
#pragma once

namespace grhunt {

// Shows node's screen on this terminal and sends the keys typed here as the node's local
// keyboard, until the call ends (exit 0), the sysop detaches with Ctrl-] (0) or the door cannot
// be reached (1). A node of -1 lists the nodes running in the current directory.
int RunAttach(int node);

}  // namespace grhunt
