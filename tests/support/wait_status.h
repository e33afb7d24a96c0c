// A child's wait status as words, for failure messages: "exited 98" says more than "25088".
#pragma once

#include <string.h>
#include <sys/wait.h>

#include <string>

namespace grhunt::testing {

inline std::string WaitStatusText(int status) {
  if (WIFEXITED(status)) return "exited " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status))
    return std::string("killed by ") + strsignal(WTERMSIG(status)) +
           (WCOREDUMP(status) ? " (core dumped)" : "");
  if (WIFSTOPPED(status)) return std::string("stopped by ") + strsignal(WSTOPSIG(status));
  return "wait status " + std::to_string(status);
}

}  // namespace grhunt::testing
