// The top-ten viewer: the plain bulletin's 14 lines in the viewer's own colours.
#include <unistd.h>

#include <cerrno>

#include "display/display.h"
#include "door/door.h"
#include "scores/score_file_access.h"
#include "scores/scores.h"
#include "session/session.h"

namespace grhunt {

namespace {

using namespace scores;

void SorryNoList(Session& s) {
  NewLines(s, 2);
  Display(s, "Sorry, couldn't find the Top Ten List!",
          {.fore = 12, .beep = true, .newline = true, .centre = true});
  PressEnter(s);
}

// Title, date, upper rule, place 1, places 2-10, lower rule.
constexpr int16_t kLineColours[14] = {15, 10, 14, 12, 11, 11, 11, 11, 11, 11, 11, 11, 11, 14};

}  // namespace

void ShowTopTen(Session& s, bool ask) {
  ClearScreen(s, 0);
  if (ask) {
    Display(s, "                Would you like to see the Top Ten List? [Y/n] > ",
            {.fore = 14, .row = 11, .col = 1});
    std::string answer = InputLine(
        s, {.maxLen = 1, .echoFore = 10, .autoReturn = true, .promptFore = 11, .echo = true});
    if (answer == "N" || answer == "n") return;
  }

  // Without a readable score file, or with a bulletin that is gone, there is no list to show.
  // Files are replaced by renaming, so reading needs no lock; deleting does.
  std::optional<std::string> bulletin;
  std::string path = s.paths.Resolve(ShortNameFile(ScoreFilesOf(s), ".BUL"));
  std::optional<std::string> scoreFile;
  if (CanRead(path)) scoreFile = ReadWholeFile(path);
  if (scoreFile && scoreFile->size() < kShortestScoreFile) {
    ScoreLock lock(ScoreFilesOf(s));
    std::optional<std::string> again = ReadWholeFile(path);
    if (again && again->size() < kShortestScoreFile)
      unlink(path.c_str());  // the next score writes a new one
    scoreFile.reset();
  }
  if (scoreFile) {
    std::vector<std::string> lines = SplitLines(*scoreFile);
    std::string name = lines.empty() ? std::string() : lines[0];
    std::string bulletinPath = name.empty() ? std::string() : s.paths.Resolve(name);
    if (CanRead(bulletinPath)) {
      bulletin = ReadWholeFile(bulletinPath);
      if (!bulletin) throw FileError(bulletinPath, errno, FileStep::Read, kLocViewer);
    }
  }
  if (!bulletin) {
    SorryNoList(s);
    return;
  }

  ClearScreen(s, 0);
  std::vector<std::string> lines = SplitLines(*bulletin);
  for (size_t i = 0; i < 14 && i < lines.size(); ++i)
    Display(s, std::string_view(lines[i]), {.fore = kLineColours[i], .newline = true});
  PressEnter(s);
}

}  // namespace grhunt
