// A fresh directory under the system's temporary directory, removed with everything in it when
// the object goes. After the prefix its name holds digits alone (the process and a count), so
// that the upper-cased path the door works with still names it and nothing else.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace grhunt::testing {

class TempDir {
 public:
  // Enter makes it the current directory while it lives, for runs of the door that find their
  // data, score and drop files there.
  enum class Cwd { Keep, Enter };

  explicit TempDir(std::string_view prefix = "grhunt", Cwd cwd = Cwd::Keep) {
    static std::atomic<unsigned> made{0};
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (;;) {
      path_ = base /
              (std::string(prefix) + "-" + std::to_string(getpid()) + "-" + std::to_string(++made));
      if (mkdir(path_.c_str(), 0700) == 0) break;
      // One of the same name may be left by an earlier process of the same number.
      if (errno != EEXIST)
        throw std::runtime_error("cannot make " + path_.string() + ": " + std::strerror(errno));
    }
    if (cwd == Cwd::Enter) {
      old_ = std::filesystem::current_path();
      std::filesystem::current_path(path_);
    }
  }
  ~TempDir() {
    std::error_code ignored;
    if (old_) std::filesystem::current_path(*old_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The path of name inside it, as a string ("" gives the directory with a slash).
  std::string PathOf(std::string_view name) const {
    std::string path = path_.string();
    (path += '/') += name;
    return path;
  }

  // Removes everything in it; it stays, and stays the current directory if it is.
  void Empty() const {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ignored))
      std::filesystem::remove_all(entry.path(), ignored);
  }
  // Writes a file, making the directories on its way.
  void Write(std::string_view name, std::string_view bytes) const {
    const std::filesystem::path file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }
  std::string Read(std::string_view name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Has(std::string_view name) const { return std::filesystem::exists(path_ / name); }

 private:
  std::filesystem::path path_;
  std::optional<std::filesystem::path> old_;
};

}  // namespace grhunt::testing
