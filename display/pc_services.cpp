// Small PC and DOS services on Linux: whole-second waits, file tests, the system version, the
// local keyboard and screen.
#include "display/display.h"
#include "platform/os.h"
#include "session/session.h"

namespace grhunt {

namespace {

// DOS names end at their first zero byte.
std::string UpToZero(const std::string& name) {
  return name.substr(0, name.find('\0'));
}

}  // namespace

void DelaySeconds(Session& s, int16_t n) {
  if (n <= 0) return;
  const int64_t deadline = s.clock.NowMs() + int64_t{n} * 1000;
  // A caller who hangs up during the pause ends it, so that the run ends at once instead of
  // after the pause. The line wakes the wait for that until the caller types ahead: from then
  // on it stays ready, and the rest of the pause is slept through without it.
  bool watchLine = true;
  while (s.clock.NowMs() < deadline) {
    if (HangupReceived() || s.port->PortCarrierLost()) return;
    if (watchLine && s.port->PortReceiveReady()) watchLine = false;
    if (!watchLine) {
      s.Sleep(deadline);
      continue;
    }
    s.output.out.Flush();
    s.console.BeforeWait();
    s.clock.WaitUntil(deadline, {s.port});
  }
}

bool DelaySecondsOrKey(Session& s, int16_t n) {
  const int64_t deadline = s.clock.NowMs() + int64_t{n > 0 ? n : 0} * 1000;
  for (;;) {
    if (s.console.KeyReady()) {
      s.console.ReadKey();
      return true;
    }
    if (s.clock.NowMs() >= deadline) return false;
    // Only the keyboard may end this wait: caller bytes stay queued for the next input, and
    // waking for them would spin until the deadline.
    s.output.out.Flush();
    s.port->BeforeWait();
    s.clock.WaitUntil(deadline, {&s.console});
  }
}

int16_t FileMissing(const DosPaths& paths, const std::string& name) {
  const std::string dosName = UpToZero(name);
  if (dosName.empty()) return -1;
  return FileExists(paths.Resolve(dosName)) ? 0 : -1;
}

int16_t CanOpenFile(const DosPaths& paths, const std::string& name) {
  // The DOS name buffer holds 79 characters.
  const std::string dosName = UpToZero(name).substr(0, 79);
  if (dosName.empty()) return 0;
  return CanRead(paths.Resolve(dosName)) ? -1 : 0;
}

void DosVersion(int16_t& major, int16_t& minor) {
  int ma = 0, mi = 0;
  KernelVersion(ma, mi);
  if (ma == 0) {
    major = 1;
    minor = 0;
    return;
  }
  major = static_cast<int16_t>(ma);
  minor = static_cast<int16_t>(mi);
}

void FlushLocalKeys(OutputContext& s) {
  s.console.FlushKeys();
}

// One page and no retrace to wait for: page and fast change nothing.
void ScrSave(const OutputContext& s, std::array<uint16_t, 2000>& cells, int16_t, bool) {
  cells = s.console.Model().Save();
}

void LocalBackspace(OutputContext& s, int16_t& row, int16_t& col) {
  ScreenModel& m = s.console.Model();
  int r = m.Row(), c = m.Col();
  if (c > 1) {
    --c;
  } else if (r > 1) {
    --r;
    c = kScreenCols;
  }
  m.Put(r, c, Cell{' ', m.At(r, c).attr});
  m.Locate(r, c);
  row = static_cast<int16_t>(r);
  col = static_cast<int16_t>(c);
}

}  // namespace grhunt
