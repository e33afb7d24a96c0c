// door_prompt_wait [SECONDS]: a door waiting at a one-key prompt (InputLine with a wait limit)
// on the real clock, with a pty as the caller's line and nobody typing. Prints the CPU time the
// wait used; a waiting door should use next to none (goal: under 20 ms for 10 seconds).
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "display/display.h"
#include "door/door.h"
#include "door/door_state.h"
#include "platform/platform.h"
#include "session/caller_record.h"
#include "session/run_settings.h"
#include "session/session.h"

namespace {

double CpuMs() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000.0 +
         (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  if (seconds <= 0) seconds = 10;

  // The caller's side of the pty stays open and silent for the whole wait.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("door_prompt_wait: pty");
    return 1;
  }
  std::string slave = ptsname(master);

  grhunt::InstallSignalHandlers();
  auto clock = grhunt::MakeRealClock();
  grhunt::LocalConsole console(nullptr, nullptr);
  auto none = grhunt::MakeNullLine();
  grhunt::Session s(*clock, console, *none);
  s.options.port = slave;
  grhunt::CallerRecord& c = s.caller;
  c.UserName = "BENCH CALLER";
  c.ConnectSpeed = "38400";
  c.ComPort = 1;
  c.LocalDisplay = c.AnsiEnabled = c.ColorEnabled = true;
  c.MinutesLeftAtStart = c.MinutesLeft = 60;
  s.settings.DoorTitle = "Gearhunt";
  s.settings.DoorVersion = "v1.1";
  s.settings.InactivitySeconds = 180;
  s.display.DoorStartMinute = grhunt::MinuteOfDay(s);
  s.door.CommandLine = "DOOR.CFG";

  double cpu = 0;
  int64_t wall = 0;
  try {
    s.ownedLine = grhunt::MakeCallerLine(s.options, s.caller, false);
    s.port = s.ownedLine.get();
    int16_t irq = 0;
    s.port->PortOpen(c.ComPort, irq, grhunt::LineSettings{.handshake = 3}, false);
    s.onCarrierEvent = [&s] { grhunt::CarrierLost(s); };
    s.door.CarrierTrap = true;

    double cpuStart = CpuMs();
    int64_t start = clock->NowMs();
    grhunt::InputLine(s, {.maxLen = 1, .waitLimit = seconds, .autoReturn = true, .promptFore = 11});
    wall = clock->NowMs() - start;
    cpu = CpuMs() - cpuStart;
    s.port->PortClose();
  } catch (const grhunt::ProgramEnd& end) {
    std::fprintf(stderr, "door_prompt_wait: the run ended (exit %d) before the wait did\n",
                 end.exitCode);
    return 1;
  } catch (const grhunt::RunTimeError& e) {
    std::fprintf(stderr, "door_prompt_wait: run-time error %d opening %s\n", e.code, slave.c_str());
    return 1;
  }
  std::printf("line: %s\n", slave.c_str());
  std::printf("answer: \"%s\" after %lld ms\n", s.door.InputText.c_str(),
              static_cast<long long>(wall));
  std::printf("CPU: %.2f ms (%.3f ms per second waited; goal under 20 ms for 10 s)\n", cpu,
              wall > 0 ? cpu * 1000.0 / wall : 0.0);
  close(master);
  return 0;
}
