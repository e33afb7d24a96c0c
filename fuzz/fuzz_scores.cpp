// The score file: a fuzzed GRHUNT.BUL loaded, a score merged and the three files rewritten, then
// the viewer. Byte 0 holds switches, bytes 1-4 the score (little-endian); the rest is the
// caller's name, the split line and the score file (no split line: no file).
// What the door writes it must read back as written, and a list in order stays in order.
#include <cstdlib>
#include <cstring>

#include "display/display.h"
#include "fuzz/fuzz_support.h"
#include "platform/fake/fake.h"
#include "scores/scores.h"
#include "session/caller_record.h"
#include "session/run_settings.h"
#include "session/session.h"

namespace {

using namespace grhunt;

// Byte 0.
constexpr uint8_t kTwoGames = 1;  // the caller plays a second game, scoring half as much
constexpr uint8_t kViewer = 2;    // the caller looks at the list afterwards

bool InOrder(const TopTen& t) {
  for (size_t i = 1; i < t.scores.size(); ++i)
    if (t.scores[i] > t.scores[i - 1]) return false;
  return true;
}

bool Same(const TopTen& a, const TopTen& b) {
  return a.bulletinName == b.bulletinName && a.scores == b.scores && a.names == b.names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchDir dir;
  if (size < 5) return 0;
  const uint8_t how = data[0];
  int32_t score;
  std::memcpy(&score, data + 1, sizeof score);
  std::vector<std::string> parts =
      fuzz::SplitParts(std::string_view(reinterpret_cast<const char*>(data) + 5, size - 5));

  dir.Reset();
  fake::FakePlatform p;
  Session s(p.clock, p.console, p.line);
  s.settings.DoorTitle = "Gearhunt";
  s.settings.DoorShortName = "GRHUNT";
  s.settings.InactivitySeconds = 180;
  s.caller.UserName = parts[0];
  s.caller.AnsiEnabled = s.caller.ColorEnabled = s.caller.LocalDisplay = true;
  s.caller.MinutesLeft = s.caller.MinutesLeftAtStart = 60;
  s.display.DoorStartMinute = 12 * 60;
  if (parts.size() > 1) {
    // Line 1 names the bulletins the door writes: they must lie in the scratch directory.
    const std::string& file = parts[1];
    std::string name = file.substr(0, std::min(file.find_first_of("\r\n"), file.size()));
    if (!name.empty() && (!dir.Inside(s.paths.Resolve(name)) ||
                          !dir.Inside(s.paths.Resolve(AnsiBulletinName(name)))))
      return 0;
    dir.Write("GRHUNT.BUL", file);
  }

  try {
    TopTen before;
    LoadTopTen(ScoreFilesOf(s), before);
    AddTopTenScore(s, score);
    if (how & kTwoGames) AddTopTenScore(s, score / 2);
    TopTen after;
    LoadTopTen(ScoreFilesOf(s), after);
    if (InOrder(before) && !InOrder(after)) fuzz::Fault("a list in order is out of order");
    WriteTopTenFiles(ScoreFilesOf(s), after);
    TopTen again;
    LoadTopTen(ScoreFilesOf(s), again);
    if (!Same(after, again)) fuzz::Fault("the score file does not read back as written");
    if (how & kViewer) {
      p.line.Type("\r\r\r", 1000);
      ShowTopTen(s, false);
    }
  } catch (const RunTimeError&) {
  } catch (const ProgramEnd&) {
  } catch (const fake::WaitedForever&) {
    fuzz::Fault("the top ten waits for ever");
  }
  return 0;
}
