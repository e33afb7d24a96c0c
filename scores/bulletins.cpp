// The top-ten list written out: the plain bulletin, the score file and the ANSI bulletin.
#include <cstdio>
#include <filesystem>

#include "platform/clock.h"
#include "platform/dos_paths.h"
#include "platform/text.h"
#include "scores/score_file_access.h"
#include "scores/scores.h"
#include "session/run_settings.h"

namespace grhunt {

namespace {

using namespace scores;

constexpr char kEsc = '\x1b';

std::string Blanks(int n) {
  return std::string(n > 0 ? static_cast<size_t>(n) : 0, ' ');
}

// Cursor forward; a figure below 1 would be read as 1 or as garbage, so it moves nothing.
std::string Forward(int n) {
  if (n < 1) return {};
  return std::string(1, kEsc) + "[" + std::to_string(n) + "C";
}

std::string Color(std::string_view setting) {
  return std::string(1, kEsc) + std::string(setting);
}

// The score right-aligned in 10 characters.
std::string ScoreField(int32_t score) {
  std::string digits = std::to_string(score);
  return Blanks(10 - static_cast<int>(digits.size())) + digits;
}

// The print form of a number: a blank or "-", the digits, a blank.
std::string PrintForm(int32_t score) {
  std::string digits = std::to_string(score);
  return (score < 0 ? digits : " " + digits) + " ";
}

// Two names of one file (the case the resolver matched, a ./ before it, a link).
bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace

std::string AnsiBulletinName(const std::string& bulletinName) {
  // DOS names split at the backslash; a Linux path may use slashes.
  size_t cut = bulletinName.find_last_of("\\/");
  size_t start = cut == std::string::npos ? 0 : cut + 1;
  std::string dir = bulletinName.substr(0, start);
  std::string file = bulletinName.substr(start);
  size_t dot = file.find('.');
  if (dot == std::string::npos) {
    if (file.size() >= 8) file.resize(7);
    return dir + file + "G";
  }
  if (dot + 1 == 9) return dir + file.substr(0, 7) + "G" + file.substr(dot);
  return dir + file.substr(0, dot) + "G" + file.substr(dot);
}

void WriteTopTenFiles(const ScoreFiles& files, const TopTen& list) {
  const std::string crlf = "\r\n";
  LocalTime now = files.clock.Local();
  std::string title = files.settings.DoorTitle + " Top Ten Scores";
  std::string date = "Last updated on " + TwoDigits(now.month) + "-" + TwoDigits(now.day) + "-" +
                     std::to_string(now.year) + " at " + TwoDigits(now.hour) + ":" +
                     TwoDigits(now.minute);
  int titleIndent = (80 - static_cast<int>(title.size())) / 2;
  int dateIndent = (80 - static_cast<int>(date.size())) / 2;
  const std::string rule(79, '=');
  const std::string doubleRule(79, '\xCD');

  std::string plain, ansi, scoreFile;
  plain += Blanks(titleIndent) + title + crlf;
  ansi += Color("[1;37;40m") + Forward(titleIndent) + title + crlf;
  plain += Blanks(dateIndent) + date + crlf;
  ansi += Color("[1;32;40m") + Forward(dateIndent) + date + crlf;
  plain += rule + crlf;
  ansi += Color("[1;33;40m") + doubleRule + crlf;
  scoreFile += list.bulletinName + crlf;

  for (int i = 0; i < 10; ++i) {
    int place = i + 1;
    std::string entry = " " + std::to_string(place) + ". " + list.names[i];
    int entryLength = static_cast<int>(entry.size());
    // Place 10 starts a column earlier so the dots line up; the score field starts in column
    // 57 of the plain bulletin and column 61 of the ANSI one.
    int indent = place == 10 ? 9 : 10;
    scoreFile += PrintForm(list.scores[i]) + "," + list.names[i] + crlf;
    plain += Blanks(indent) + entry + Blanks(56 - indent - entryLength) +
             ScoreField(list.scores[i]) + crlf;
    std::string colour = Color(place == 1 ? "[1;31;40m" : "[1;36;40m");
    ansi += colour + Forward(indent + 1) + entry + colour +
            Forward((place == 10 ? 50 : 49) - entryLength) + ScoreField(list.scores[i]) + crlf;
  }
  plain += rule + crlf;
  // The BBS's next text must not come out in the bulletin's colour.
  ansi += Color("[1;33;40m") + doubleRule + Color("[0m") + crlf;

  // Every name goes through the DOS path resolver; each file is replaced whole. The score file
  // goes first: a bulletin that cannot be written must not cost the caller his place.
  const std::string scorePath = files.paths.Resolve(list.fileName);
  WriteWholeFile(scorePath, scoreFile, kLocScoreFile);
  if (list.bulletinName.empty())
    throw RunTimeError{error::kBadFileName, kLocPlainBulletin,
                       ShownPath(scorePath) + ": " + std::string(kEmptyBulletinName)};
  // A bulletin named as the score file itself would replace the list it was made from: the
  // score file is kept and that bulletin is not written.
  const std::string plainPath = files.paths.Resolve(list.bulletinName);
  if (!SameFile(plainPath, scorePath)) WriteWholeFile(plainPath, plain, kLocPlainBulletin);
  // A name such as ABCDEFGG.TXT gives itself as the ANSI name: the ANSI bulletin would replace
  // the plain one, so only the plain one is kept.
  const std::string ansiPath = files.paths.Resolve(AnsiBulletinName(list.bulletinName));
  if (!SameFile(ansiPath, plainPath) && !SameFile(ansiPath, scorePath))
    WriteWholeFile(ansiPath, ansi, kLocAnsiBulletin);
}

}  // namespace grhunt
