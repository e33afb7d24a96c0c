// The top-ten list: the score file, the plain and ANSI bulletins written from it, and the viewer.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "session/errors.h"

namespace grhunt {

class Session;

struct TopTen {
  std::string fileName;      // the score file, "GRHUNT.BUL"
  std::string bulletinName;  // line 1 of the score file
  std::array<int32_t, 10> scores{};
  std::array<std::string, 10> names;
};

// Makes sure a usable score file exists and reads it.
void LoadTopTen(Session& s, TopTen& list);
// Merges the caller's score (name: caller.UserName) and rewrites the three files, under a lock
// so that nodes finishing at once all keep their scores.
void AddTopTenScore(Session& s, int32_t score);
void WriteTopTenFiles(Session& s, const TopTen& list);
// The ANSI bulletin's name for a plain bulletin name: GRHUNT.BLT -> GRHUNTG.BLT.
std::string AnsiBulletinName(const std::string& bulletinName);
// ask: the caller is asked first whether he wants to see it.
void ShowTopTen(Session& s, bool ask);

}  // namespace grhunt
