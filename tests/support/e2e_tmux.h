// A terminal for the end-to-end tests that a person would use: a tmux pane of 80 by 25 (and a
// row for what a program prints at its end) in a tmux server of the test's own.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <string>

#include "tests/support/e2e_door.h"
#include "tests/support/patience.h"
#include "tests/support/temp_dir.h"

namespace grhunt::e2e {

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs command in sh, its output and error output together.
inline std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(("(" + command + ") 2>&1").c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

inline bool TmuxInstalled() {
  return Shell("tmux -V").find("tmux") != std::string::npos;
}

// One command run in dir; CONSOLE_EXIT=<status> is printed when it ends.
class TmuxPane {
 public:
  TmuxPane(const std::string& dir, const std::string& command) {
    Shell(Tmux() + " new-session -d -x 80 -y 26 -c " + Quote(dir) + " " +
          Quote("SHELL=/bin/sh " + command + "; echo CONSOLE_EXIT=$?; sleep 600"));
  }
  ~TmuxPane() { Kill(); }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;
  std::string Screen() const { return Shell(Tmux() + " capture-pane -p -t 0"); }
  std::string Row(int row) const {
    std::istringstream in(Screen());
    std::string line;
    for (int r = 1; r <= row && std::getline(in, line); ++r)
      if (r == row) return line;
    return "";
  }
  bool WaitFor(const std::string& text, int timeoutMs = testing::kPatienceMs) const {
    return WaitForAny({text}, timeoutMs);
  }
  // Whether the pane shows one of texts within timeoutMs (a shell's prompt: # or $).
  bool WaitForAny(std::initializer_list<std::string> texts,
                  int timeoutMs = testing::kPatienceMs) const {
    for (int64_t end = NowMs() + timeoutMs; NowMs() < end; usleep(30000)) {
      const std::string screen = Screen();
      for (const std::string& text : texts)
        if (screen.find(text) != std::string::npos) return true;
    }
    return false;
  }
  void Keys(const std::string& keys) const { Shell(Tmux() + " send-keys -t 0 " + keys); }
  // The terminal closes, as when the sysop's window or SSH session goes.
  void Kill() { Shell(Tmux() + " kill-server"); }

 private:
  // The server's socket in a folder of the test's own, gone with it (tmux leaves it behind).
  std::string Tmux() const {
    return "tmux -S " + Quote(socketDir_.PathOf("server")) + " -f /dev/null";
  }
  testing::TempDir socketDir_{"grhunt-tmux"};
};

}  // namespace grhunt::e2e
