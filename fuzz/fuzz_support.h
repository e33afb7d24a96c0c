// What the fuzz targets share: a scratch directory of their own, the fuzz input cut into the
// files of one run, and a loud end for outcomes the door must never reach.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"

namespace grhunt::fuzz {

// Parts of one input, each a file or a text of its own, are separated by this line.
inline constexpr std::string_view kSplit = "\n----8<----\n";

inline std::vector<std::string> SplitParts(std::string_view data) {
  std::vector<std::string> parts;
  for (;;) {
    size_t at = data.find(kSplit);
    if (at == std::string_view::npos) break;
    parts.emplace_back(data.substr(0, at));
    data.remove_prefix(at + kSplit.size());
  }
  parts.emplace_back(data);
  return parts;
}

// A directory of this process under TMPDIR, emptied for every input and made the current
// directory, so that names without a directory stay inside it. Its name is in capitals and
// digits, so the upper-cased path the door works with still resolves to it.
class ScratchDir {
 public:
  ScratchDir() { Reset(); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  void Reset() const {
    dir_.Empty();
    std::error_code ignored;
    std::filesystem::current_path(path_, ignored);
  }
  const std::string& Path() const { return path_; }
  std::string PathOf(std::string_view name) const { return path_ + "/" + std::string(name); }
  void Write(std::string_view name, std::string_view bytes) const {
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
  }
  std::string Read(std::string_view name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // True when a path, as the door would open it, lies in this directory. The door may write
  // only there, and read only there or where nothing exists: a target must not let it reach
  // the machine's files or devices.
  bool Inside(const std::string& resolved) const {
    std::error_code ec;
    std::string p = std::filesystem::weakly_canonical(resolved, ec).string();
    return !ec && (p == path_ || p.rfind(path_ + "/", 0) == 0);
  }
  bool MayRead(const std::string& resolved) const {
    std::error_code ec;
    return Inside(resolved) || (!std::filesystem::exists(resolved, ec) && !ec);
  }

 private:
  testing::TempDir dir_{"GRHUNT-FUZZ", testing::TempDir::Cwd::Enter};
  std::string path_ = dir_.Path().string();
};

// A file name from fuzzed text with every directory part taken away.
inline std::string BaseName(std::string_view name) {
  size_t cut = name.find_last_of("/\\:");
  return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

[[noreturn]] inline void Fault(const char* what) {
  std::fprintf(stderr, "fuzz fault: %s\n", what);
  std::abort();
}

}  // namespace grhunt::fuzz
