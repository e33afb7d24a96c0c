// The rules the drop-file readers and writers share.
#include "dropfile/common.h"

#include <cerrno>
#include <cstdio>

#include "dropfile/dropfile.h"
#include "session/caller_record.h"

namespace grhunt::dropfile {

// Shared steps under the drop-file readers and writers: cutting text by position, checking and
// rewriting numbered lines, and turning file trouble into exceptions. Text readers go through
// ReadTextDropFile, which calls ReadDropFileData, which calls DropFileCheck, so a path is resolved
// and tested before its bytes are split. A file that cannot be opened, is too large or is empty
// ends as a DropFileError, while a failing read or write step ends as a RunTimeError.
// WriteTextDropFile goes the other way, joining the lines and replacing the file named in the
// caller record.
void FailOn(const std::string& path, int16_t code, int32_t location, const std::string& why) {
  throw RunTimeError{code, location, ShownPath(path) + ": " + why};
}

// Line numbers count from 1 as in the file layouts, and at() throws for a number outside the
// current size. Call Resize first when the store may be short.
void TextLines::Set(std::initializer_list<std::pair<size_t, std::string>> lines) {
  for (const auto& [k, text] : lines) lines_.at(k - 1) = text;
}

// Passes the text through a 16-bit number and back, so a line no record field holds still goes out
// in plain decimal form.
void TextLines::Renumber16(std::initializer_list<size_t> lines) {
  for (size_t k : lines) lines_.at(k - 1) = Number(ToNumber16(lines_.at(k - 1)));
}

void TextLines::Renumber32(std::initializer_list<size_t> lines) {
  for (size_t k : lines) lines_.at(k - 1) = Number(ToNumber32(lines_.at(k - 1)));
}

void TextLines::Resize(size_t count) {
  lines_.resize(count);
}

// ---- Text cutting

std::string TrimLeft(std::string_view text) {
  size_t b = text.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string() : std::string(text.substr(b));
}

std::string TrimRight(std::string_view text) {
  size_t e = text.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(text.substr(0, e + 1));
}

std::string Mid(std::string_view text, size_t start, size_t length) {
  // A start of 0 would wrap in start - 1, and one past the end would make substr throw, so both
  // give empty text. Mid("12-31-99", 4, 2) cuts "31".
  if (start < 1 || start > text.size()) return {};
  return std::string(text.substr(start - 1, length));
}

std::string Left(std::string_view text, size_t n) {
  return std::string(text.substr(0, n));
}

std::string Right(std::string_view text, size_t n) {
  // The size test comes first because text.size() - n would wrap for a text shorter than n.
  return n >= text.size() ? std::string(text) : std::string(text.substr(text.size() - n));
}

std::string Fixed(std::string_view text, size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string Number(int32_t n) {
  return std::to_string(n);
}

std::string NumberWithBlank(int32_t n) {
  return n < 0 ? Number(n) : " " + Number(n);
}

std::string YesNo(bool yes) {
  return yes ? "Y" : "N";
}

// ---- Clock

bool IsDate(std::string_view text) {
  // The length test guarantees that positions 2 and 5 exist before they are indexed below.
  if (text.size() != 8 && text.size() != 10) return false;
  auto digit = [&](size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  for (size_t i = 0; i < text.size(); ++i) {
    bool separator = i == 2 || i == 5;
    // Only the shape is tested: digits everywhere except at positions 2 and 5, which must hold
    // something else.
    if (separator ? digit(i) : !digit(i)) return false;
  }
  // Both separators must be the same, so "12/31/99" passes and "12/31-99" does not.
  return text[2] == text[5];
}

std::string TodayMMDDYY(const DropFileContext& s) {
  LocalTime t = s.clock.Local();
  return TwoDigits(t.month) + "-" + TwoDigits(t.day) + "-" + TwoDigits(t.year);
}

int16_t TimeItemMinute(std::string_view hhmm) {
  // "13:45" gives 13 * 60 + 45 = 825. Two-digit parts reach at most 99 * 60 + 99 = 6039, so the
  // cast to 16 bits loses nothing.
  int32_t m = int32_t{ToNumber16(Left(hhmm, 2))} * 60 + ToNumber16(Right(hhmm, 2));
  return static_cast<int16_t>(m);
}

void LogonNow(const DropFileContext& s) {
  s.caller.LogonTime = ClockHHMM(s.clock.Local());
  // Derived from the text just stored, not from a second clock reading, so the two fields cannot
  // disagree across a minute change.
  s.caller.LogonMinute = TimeItemMinute(s.caller.LogonTime);
}

// ---- Files

std::string Resolved(const DropFileContext& s, std::string_view path) {
  return s.paths.Resolve(path);
}

std::vector<std::string> SplitLines(std::string_view data, size_t maxLines) {
  return SplitDosLines(data, maxLines);
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

[[noreturn]] void Unreadable(std::string detail, int32_t location) {
  // The code is the file-not-found one whatever the cause; the real reason travels in detail.
  throw DropFileError{.kind = DropFileError::Kind::Unreadable,
                      .text = "Error reading System File!!",
                      .detail = std::move(detail),
                      .code = error::kFileNotFound,
                      .location = location};
}

std::string DropFileCheck(const DropFileContext& s, const std::string& path, int32_t location) {
  std::string resolved = Resolved(s, path);
  if (CanRead(resolved)) return resolved;
  // errno must still be the one CanRead left, so put no other call between the test and this line.
  // Unreadable does not return, which is why no return follows.
  Unreadable(FileErrorDetail(resolved, errno), location);
}

std::string ReadDropFileData(const DropFileContext& s, const std::string& path, int32_t location) {
  const std::string resolved = DropFileCheck(s, path, location);
  // Cleared so that an EFBIG left by some earlier call is not taken for this file's.
  errno = 0;
  std::optional<std::string> data = ReadWholeFile(resolved, kMaxReadFileBytes);
  if (!data) {
    // Too large is the file's fault, not a failing step: the same message as an unreadable one.
    if (errno == EFBIG) Unreadable(FileErrorDetail(resolved, EFBIG), location);
    throw FileError(resolved, errno, FileStep::Read, location);
  }
  return std::move(*data);
}

std::vector<std::string> ReadTextDropFile(const DropFileContext& s, const std::string& path,
                                          size_t count, int32_t location, bool keepBlanks) {
  std::string data = ReadDropFileData(s, path, location);
  // A BBS that failed to write the file leaves it empty: nothing of the caller can be read.
  if (data.find_first_not_of("\r\n\x1a") == std::string::npos)
    Unreadable(ShownPath(Resolved(s, path)) + ": the file is empty", location);
  // Lines beyond count are dropped here, and the resize below fills a short file with empty ones,
  // so readers can ask for each line up to count without testing. A 32-line DOOR.SYS comes back as
  // 52 lines, 33 to 52 empty.
  std::vector<std::string> lines = SplitLines(data, count);
  lines.resize(count);
  if (!keepBlanks)
    for (std::string& l : lines) l = Trim(l);
  return lines;
}

void WriteTextDropFile(const DropFileContext& s, const std::vector<std::string>& lines,
                       int32_t location) {
  errno = 0;
  // The target is the record's DropFilePath, not the path a reader was given: after USERINFO.DAT
  // was read with its DOOR.SYS, only USERINFO.DAT is replaced.
  const std::string resolved = Resolved(s, s.caller.DropFilePath);
  if (!WriteFileAtomic(resolved, JoinLines(lines)))
    throw FileError(resolved, errno, FileStep::Write, location);
}

void PortItem(const DropFileContext& s, const std::string& path, size_t lineNumber,
              int32_t location) {
  CallerRecord& c = s.caller;
  const std::string& text = c.ComPortName;
  // Three characters are enough for substr(3) below, which then gives empty text; fewer would make
  // it throw std::out_of_range.
  if (text.size() < 3)
    FailOn(Resolved(s, path), error::kIllegalFunctionCall, location,
           "line " + std::to_string(lineNumber) +
               ", the caller's port, is too short to name one (COM1: for port 1, COM0: for a "
               "local call)");
  c.ComPort = ToNumber16(std::string_view(text).substr(3));
  // "COM0:" lands here as port 0. Since ConnectSpeed is overwritten, a reader must store the
  // file's speed before calling PortItem. The word LOCAL matters more than the flag, because
  // Normalise later sets LocalMode again from ConnectSpeed.
  if (c.ComPort < 1 || c.ComPort > 15) {
    c.ComPort = 0;
    c.ConnectSpeed = "LOCAL";
    c.LocalMode = true;
  }
}

}  // namespace grhunt::dropfile
