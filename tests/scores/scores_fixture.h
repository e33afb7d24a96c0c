// A session on the fake platform, run inside a fresh temporary directory that becomes the
// current one (the score file lives there).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "display/display.h"
#include "platform/fake/fake.h"
#include "scores/scores.h"
#include "session/caller_record.h"
#include "session/run_settings.h"
#include "session/session.h"
#include "tests/support/temp_dir.h"

namespace grhunt::testing {

class ScoresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_.emplace("grhunt-scores", TempDir::Cwd::Enter);
    dir_ = temp_->Path();
    s.settings.DoorTitle = "Gearhunt";
    s.settings.DoorShortName = "GRHUNT";
    s.settings.DoorVersion = "v1.1";
    s.settings.InactivitySeconds = 180;
    s.caller.UserName = "ANN LEE";
    s.caller.AnsiEnabled = true;
    s.caller.ColorEnabled = true;
    s.caller.LocalDisplay = true;
    s.caller.MinutesLeft = 60;
    s.caller.MinutesLeftAtStart = 60;
    s.display.DoorStartMinute = 12 * 60;  // the fake clock starts at 12:00
  }
  void TearDown() override { temp_.reset(); }

  static std::string Read(const std::string& name) {
    return ReadWholeFile(name).value_or("<missing>");
  }
  static void Write(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(WriteFileAtomic(name, bytes));
  }
  // A score file with the given places; the rest hold the new-file contents.
  static std::string ScoreFile(const std::vector<std::pair<int32_t, std::string>>& places,
                               const std::string& bulletin = "GRHUNT.BLT") {
    std::string text = bulletin + "\r\n";
    for (size_t i = 0; i < 10; ++i) {
      if (i < places.size())
        text += std::to_string(places[i].first) + "," + places[i].second + "\r\n";
      else
        text += "0,NO NAME\r\n";
    }
    return text;
  }
  // Names in the directory, sorted.
  std::vector<std::string> Files() const {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(dir_))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  fake::FakePlatform p;
  Session s{p.clock, p.console, p.line};
  std::optional<TempDir> temp_;
  std::filesystem::path dir_;
};

}  // namespace grhunt::testing
