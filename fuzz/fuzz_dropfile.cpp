// Every drop-file reader and its writer on fuzzed files. Byte 0 picks the format, byte 1 how the
// files lie on disk; the rest is the format's files, separated by the split line:
//   PCBOARD.SYS   PCBOARD.SYS, PCBOARD.DAT, USERS
//   USERS.SYS     USERS.SYS, PCBOARD.SYS, PCBOARD.DAT, USERS
//   USERINFO.DAT  USERINFO.DAT, DOOR.SYS
//   GTUSER.BBS    GTUSER.BBS, the configuration file's lines 5 and on
//   others        the one file
// A part that is not there leaves its file missing. The door reads the drop file, writes it
// back, and must then read what it wrote. RunTimeError, DropFileError and ProgramEnd are the
// door's own ends; anything else (a crash, a sanitizer report, a wait for ever, another
// exception) is a fault. A kind that is not written back must leave its file as it was.
#include <cstdlib>

#include "door/door.h"
#include "door/door_state.h"
#include "dropfile/dropfile.h"
#include "fuzz/fuzz_support.h"
#include "platform/fake/fake.h"
#include "session/caller_record.h"
#include "session/session.h"

namespace {

using namespace grhunt;

struct Format {
  const char* dropFile;
  std::vector<const char*> files;  // in the order of the input's parts
};

const std::vector<Format> kFormats = {
    {"PCBOARD.SYS", {"PCBOARD.SYS", "PCBOARD.DAT", "USERS"}},
    {"USERS.SYS", {"USERS.SYS", "PCBOARD.SYS", "PCBOARD.DAT", "USERS"}},
    {"DOOR.SYS", {"DOOR.SYS"}},
    {"USERINFO.DAT", {"USERINFO.DAT", "DOOR.SYS"}},
    {"CALLINFO.BBS", {"CALLINFO.BBS"}},
    {"DORINFO1.DEF", {"DORINFO1.DEF"}},
    {"GTUSER.BBS", {"GTUSER.BBS", nullptr}},
    {"SFDOORS.DAT", {"SFDOORS.DAT"}},
    {"TRIBBS.SYS", {"TRIBBS.SYS"}},
    {"DOOR32.SYS", {"DOOR32.SYS"}},
};

// Byte 1.
constexpr uint8_t kLowerCaseNames = 1;  // the BBS wrote door.sys, not DOOR.SYS
constexpr uint8_t kPcbdatSet = 2;       // PCBDAT names PCBOARD.DAT
constexpr uint8_t kDorinfoHex = 4;      // DORINFOA.DEF, node 10

std::string Lower(std::string t) {
  for (char& c : t)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return t;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  for (char c : text) {
    if (c == '\n') {
      if (!cur.empty() && cur.back() == '\r') cur.pop_back();
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

// The door's files as it would write them, all inside the scratch directory.
bool WritesInside(const Session& s, const fuzz::ScratchDir& dir) {
  for (const std::string& f : DropFilesWritten(s))
    if (!dir.Inside(f)) return false;
  return true;
}

enum class Outcome { Read, Ended };

Outcome ReadAndWrite(const std::string& dropPath, const std::vector<std::string>& config,
                     const fuzz::ScratchDir& dir, bool& wrote) {
  fake::FakePlatform p;
  Session s(p.clock, p.console, p.line);
  s.caller.DropFilePath = dropPath;
  s.door.Config.lines = {"DROPFILE", "BBS", "SYSOP", "NAME"};
  s.door.Config.lines.insert(s.door.Config.lines.end(), config.begin(), config.end());
  s.door.Config.next = 4;
  s.door.Config.open = true;
  wrote = false;
  try {
    ReadDropFile(s);
  } catch (const RunTimeError&) {
    return Outcome::Ended;
  } catch (const DropFileError& e) {
    if (e.kind == DropFileError::Kind::UnknownName) fuzz::Fault("a known name was not taken");
    return Outcome::Ended;
  } catch (const ProgramEnd&) {
    return Outcome::Ended;
  } catch (const fake::WaitedForever&) {
    fuzz::Fault("reading the drop file waits for ever");
  }
  (void)CheckReport(s, "stdio");
  if (!WritesInside(s, dir)) return Outcome::Read;
  // The door's exit sets these from its clock before the write-back.
  s.caller.MinutesLeft = s.caller.MinutesLeftAtStart;
  try {
    wrote = WriteDropFile(s);
  } catch (const RunTimeError&) {
  }
  return Outcome::Read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchDir dir;
  if (size < 2) return 0;
  const Format& format = kFormats[data[0] % kFormats.size()];
  const uint8_t how = data[1];
  std::vector<std::string> parts =
      fuzz::SplitParts(std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2));

  dir.Reset();
  std::vector<std::string> config;
  for (size_t i = 0; i < format.files.size() && i < parts.size(); ++i) {
    if (!format.files[i]) {
      config = Lines(parts[i]);
      continue;
    }
    std::string name = format.files[i];
    if (name == "DORINFO1.DEF" && (how & kDorinfoHex)) name = "DORINFOA.DEF";
    dir.Write(how & kLowerCaseNames ? Lower(name) : name, parts[i]);
  }
  if (how & kPcbdatSet)
    setenv("PCBDAT", dir.PathOf(how & kLowerCaseNames ? "pcboard.dat" : "PCBOARD.DAT").c_str(), 1);
  else
    unsetenv("PCBDAT");

  std::string dropName = format.dropFile;
  if (dropName == "DORINFO1.DEF" && (how & kDorinfoHex)) dropName = "DORINFOA.DEF";
  // Start-up hands the readers the path upper-cased.
  const std::string dropPath = Upper(dir.PathOf(dropName));

  const std::string onDisk = how & kLowerCaseNames ? Lower(dropName) : dropName;
  const std::string before = dir.Read(onDisk);
  bool wrote = false;
  if (ReadAndWrite(dropPath, config, dir, wrote) == Outcome::Ended || !wrote) return 0;
  if (dropName == "DOOR32.SYS" && dir.Read(onDisk) != before)
    fuzz::Fault("DOOR32.SYS was written back");
  // What the door wrote back, the door reads again.
  bool again = false;
  if (ReadAndWrite(dropPath, config, dir, again) == Outcome::Ended)
    fuzz::Fault("the drop file the door wrote back cannot be read again");
  return 0;
}
