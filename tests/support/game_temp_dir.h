// A fresh directory that is the current directory while the object lives, for tests that run
// the door where its data, score and drop files are.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace grhunt::testing {

class GameTempDir {
 public:
  GameTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "grhunt-game-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~GameTempDir() {
    std::error_code ignored;
    std::filesystem::current_path(old_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  GameTempDir(const GameTempDir&) = delete;
  GameTempDir& operator=(const GameTempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  void Write(const std::string& name, std::string_view bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Has(const std::string& name) const { return std::filesystem::exists(path_ / name); }

 private:
  std::filesystem::path path_, old_;
};

}  // namespace grhunt::testing
