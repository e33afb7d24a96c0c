// A session on the fake platform with a fresh directory for drop files. ReadDropFileShown is the
// door's read, with its failures shown as a real start shows them. The record names the
// drop file upper-cased, as start-up leaves it; the resolver finds the real name.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "door/door.h"
#include "dropfile/dropfile.h"
#include "dropfile/items.h"
#include "platform/fake/fake.h"
#include "session/caller_record.h"
#include "session/session.h"
#include "tests/support/temp_dir.h"

namespace grhunt {

inline std::string Crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

inline std::string Lf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

inline std::string UpperCase(std::string t) {
  for (char& c : t)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return t;
}

inline std::string SampleFile(const std::string& relative) {
  std::ifstream in(std::string(GRHUNT_SOURCE_DIR) + "/tests/dropfile/fixtures/samples/" + relative,
                   std::ios::binary);
  EXPECT_TRUE(in) << relative;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Splits a file at CR LF or LF, as a BBS would read it back.
inline std::vector<std::string> LinesOf(const std::string& data) {
  std::vector<std::string> lines;
  std::string cur;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\n') {
      if (!cur.empty() && cur.back() == '\r') cur.pop_back();
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += data[i];
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

class DropFileTest : public ::testing::Test {
 protected:
  explicit DropFileTest(LocalTime start = {1995, 1, 15, 12, 0, 0, 0}) : p(start) {}

  void SetUp() override {
    // Inside it, so that the error log of a run that ends early is written there too.
    temp_.emplace("grhunt-dropfile", testing::TempDir::Cwd::Enter);
    dir = temp_->Path().string();
    unsetenv("PCBDAT");
  }
  void TearDown() override {
    unsetenv("PCBDAT");
    temp_.reset();
  }

  std::string PathOf(const std::string& name) const { return dir + "/" + name; }
  // Writes a file (sub-directories made as needed) and returns its real path.
  std::string Put(const std::string& name, const std::string& contents) {
    std::string path = PathOf(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }
  std::string Get(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Names the drop file in the record as start-up would: upper case.
  void Use(const std::string& name) { s.caller.DropFilePath = UpperCase(PathOf(name)); }
  // Puts the file, names it and reads it.
  void Read(const std::string& name, const std::string& contents) {
    Put(name, contents);
    Use(name);
    ReadDropFile(s);
  }
  // The door's time figures at exit, as the status line would have left them.
  void Leave(int16_t minutesLeft, int16_t minutesUsed = 0) {
    s.caller.MinutesLeft = minutesLeft;
    s.caller.MinutesUsed = minutesUsed;
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
      if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fake::FakePlatform p;
  Session s{p.clock, p.console, p.line};
  std::optional<testing::TempDir> temp_;
  std::string dir;
};

// The error a call throws, for checking its code and location.
template <typename F>
RunTimeError ErrorOf(F&& f) {
  try {
    f();
  } catch (const RunTimeError& e) {
    return e;
  }
  ADD_FAILURE() << "no RunTimeError";
  return {};
}

template <typename F>
int ExitCodeOf(F&& f) {
  try {
    f();
  } catch (const ProgramEnd& e) {
    return e.exitCode;
  }
  ADD_FAILURE() << "no ProgramEnd";
  return -100;
}

}  // namespace grhunt
