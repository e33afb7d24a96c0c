// The items of each drop-file format that the door reads only to write them back unchanged. The
// session keeps them beside the record (Session::dropItems); only this layer reads them, but for
// --check, which names PCBoard's other files from their paths.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace grhunt::dropfile {

// A text drop file's lines as read (blanks removed unless the kind keeps them), numbered from 1
// as the formats number them. A writer starts from them and replaces the lines the record
// fills, so every other line goes back as it came.
class TextLines {
 public:
  TextLines() = default;
  explicit TextLines(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  const std::string& Line(size_t k) const { return lines_.at(k - 1); }
  const std::vector<std::string>& All() const { return lines_; }

  void Set(std::initializer_list<std::pair<size_t, std::string>> lines);
  // Kept numbers go back as the door writes a number: ToNumber's value, no blanks.
  void Renumber16(std::initializer_list<size_t> lines);
  void Renumber32(std::initializer_list<size_t> lines);
  // Exactly count lines: later ones dropped, missing ones empty as in a short file.
  void Resize(size_t count);

 private:
  std::vector<std::string> lines_;
};

struct DropFileItems {
  // PCBoard kinds: the raw records as read (every byte not rewritten goes back as read),
  // and the resolved files they came from.
  std::string PcboardSysRecord;  // 128 bytes
  std::string UsersRecord;       // 400 bytes, record UserRecordNumber of the USERS file
  std::string UsersSysRecord;    // 258 or 285 bytes
  std::string PcboardSysPath;
  std::string PcboardDatPath;  // beside the drop file, or where PCBDAT names it
  std::string UsersPath;
  int16_t UsersSysVersion = 0;
  int32_t KBytesAllowed = 0;
  std::string LanguageExt;
  std::string Conference;  // PCBOARD.SYS byte 65

  // The text kinds: each file's lines as read.
  TextLines DoorSysLines;
  TextLines UserinfoLines;
  TextLines CallInfoLines;
  TextLines DorinfoLines;
  TextLines SfdoorsLines;
  TextLines TribbsLines;
};

}  // namespace grhunt::dropfile
