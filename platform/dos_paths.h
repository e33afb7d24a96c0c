// DOS paths: drive maps and names matched without regard to case.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace grhunt {

class DosPaths {
 public:
  // "C:" -> "/srv/bbs". A drive without a map is dropped.
  void MapDrive(char letter, std::string directory);
  // A DOS or Linux path to the Linux path to open: "\" becomes "/", drive letters mapped, and
  // each component that does not exist as given is matched without regard to case. Components
  // that match nothing keep the name as given (so a new file gets it).
  std::string Resolve(std::string_view path) const;

 private:
  std::map<char, std::string> drives_;
};

}  // namespace grhunt
