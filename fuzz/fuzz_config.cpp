// The command line and the configuration file: start-up's reading of both, then the game's own
// line of the file. Byte 0 picks the environment and the file's name on disk; the rest is the
// command line, the split line, and the configuration file's contents (no split line: no
// file). RunTimeError and ProgramEnd are the door's own ends; anything else is a fault.
#include <cstdlib>

#include "door/door.h"
#include "door/door_state.h"
#include "fuzz/fuzz_support.h"
#include "game/routines.h"
#include "platform/fake/fake.h"
#include "session/session.h"

namespace {

using namespace grhunt;

// Byte 0.
constexpr uint8_t kLowerCaseName = 1;   // the file on disk is door.cfg
constexpr uint8_t kPcbEnvironment = 2;  // PCBDRIVE, PCBDIR, PCBNODE, WCNODEID and IRQ set

// The file start-up would open for this command line, or "" when it opens none. A fuzzed name
// must not lead the door to a device or a file outside the scratch directory.
std::string ConfigPathOf(std::string line) {
  line = Upper(line);
  line.erase(0, std::min(line.find_first_not_of(' '), line.size()));
  if (IsLocalRun(line)) return {};
  std::string path = line.substr(0, line.find(' '));
  size_t b = path.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : path.substr(b);
}

void SetEnvironment(bool on) {
  const std::pair<const char*, const char*> vars[] = {
      {"PCBDRIVE", "C:"}, {"PCBDIR", "\\PCB"}, {"PCBNODE", "3"}, {"WCNODEID", "7"}, {"IRQ", "5"}};
  for (auto [name, value] : vars) {
    if (on)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchDir dir;
  if (size < 1) return 0;
  const uint8_t how = data[0];
  std::vector<std::string> parts =
      fuzz::SplitParts(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

  dir.Reset();
  if (parts.size() > 1) dir.Write(how & kLowerCaseName ? "door.cfg" : "DOOR.CFG", parts[1]);
  SetEnvironment(how & kPcbEnvironment);

  fake::FakePlatform p;
  Session s(p.clock, p.console, p.line);
  if (std::string path = ConfigPathOf(parts[0]);
      !path.empty() && !dir.MayRead(s.paths.Resolve(path)))
    return 0;
  s.door.CommandLine = parts[0];
  try {
    ReadCommandLineAndConfiguration(s);
    int16_t chance = ReadCrateChance(s);
    if (chance < 1 || chance > 8) fuzz::Fault("crate chance outside 1 to 8");
  } catch (const RunTimeError&) {
  } catch (const ProgramEnd&) {
  } catch (const fake::WaitedForever&) {
    fuzz::Fault("reading the configuration waits for ever");
  }
  return 0;
}
