// DOS paths from configuration and drop files, mapped onto the Linux file system.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>

#include "platform/platform.h"

namespace grhunt {

void DosPaths::MapDrive(char letter, std::string directory) {
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  drives_[static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))] =
      std::move(directory);
}

namespace {

bool Exists(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0;
}

// The entry of dir whose name equals name without regard to case; "" when none.
std::string MatchIgnoringCase(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      // Several names may differ only in case: take the same one every time.
      if (found.empty() || std::string(e->d_name) < found) found = e->d_name;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

std::string DosPaths::Resolve(std::string_view path) const {
  std::string p(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  std::string prefix;
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
    p.erase(0, 2);
    if (auto it = drives_.find(letter); it != drives_.end()) {
      prefix = it->second;
      if (!p.empty() && p[0] != '/') p.insert(p.begin(), '/');
    }
  }
  std::string out = prefix;
  bool absolute = !p.empty() && p[0] == '/';
  if (out.empty() && absolute) out = "/";
  bool matching = true;  // once a component is missing, the rest are kept as given
  size_t i = absolute ? 1 : 0;
  bool first = true;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string comp = p.substr(i, j - i);
    i = j + 1;
    if (comp.empty()) continue;
    std::string dir = out;
    std::string joined;
    if (dir.empty())
      joined = comp;
    else if (dir.back() == '/')
      joined = dir + comp;
    else
      joined = dir + "/" + comp;
    if (matching && comp != "." && comp != ".." && !Exists(joined)) {
      std::string m = MatchIgnoringCase(dir.empty() ? "." : dir, comp);
      if (!m.empty()) {
        joined = joined.substr(0, joined.size() - comp.size()) + m;
      } else {
        matching = false;
      }
    }
    out = joined;
    first = false;
  }
  if (first && out.empty()) return p;
  return out;
}

}  // namespace grhunt
