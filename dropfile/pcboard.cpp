// PCBoard drop files: PCBOARD.SYS (kind 1) or USERS.SYS with the PCBOARD.SYS beside it
// (kind 2), read together with PCBOARD.DAT and the caller's record in the USERS file. All
// records are held as read and written back in place with only the door's bytes changed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "dropfile/common.h"
#include "dropfile/dropfile.h"
#include "session/caller_record.h"

namespace grhunt::dropfile {

namespace {

// Takes a caller's session out of PCBoard's binary files and puts the changed values back. Reading
// is a chain: PCBOARD.SYS gives the caller's record number, PCBOARD.DAT gives the path of the
// USERS file, and the two together find the caller's record; for kind 2, USERS.SYS then supplies
// the name, city and counters. Raw records stay in s.items and decoded values go to s.caller, so
// WritePcboard needs a complete read first: it patches copies of those records and writes them
// back at their old offsets. Offsets in the item helpers count from 0, while Mid counts from 1.
constexpr size_t kPcboardSysLength = 128;
constexpr size_t kUsersLength = 400;
constexpr size_t kUsersSysShort = 258;
constexpr size_t kUsersSysLong = 285;
// From version 1500 on, the USERS.SYS record is handled as 285 bytes, below that as 258. The 27
// extra bytes are the alias flag at 258 and the 26-byte alias at 259.
constexpr int16_t kUsersSysLongVersion = 1500;

// Owns one descriptor, so a throw between opening and writing still closes it. Opening does not
// throw: callers test ok() or call MustBeOpen at once, while errno still holds the result of open.
class File {
 public:
  // path_ must stay declared before fd_, because members are initialised in that order and open
  // reads path_. O_NONBLOCK keeps the open from hanging on a FIFO.
  File(std::string path, int flags)
      : path_(std::move(path)),
        fd_(open(path_.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) {}
  // Two owners would close the same descriptor number twice.
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  // The file opened, or the failure naming it.
  void MustBeOpen(int32_t location) const {
    if (!ok()) throw FileError(path_, errno, FileStep::Read, location);
  }
  // Gives -1 for anything but a regular file, which then fails the callers' test for a large
  // enough file.
  int64_t Size() const {
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
  }
  // Reads length bytes at offset; false (errno set, 0 for a short file) when not all are there.
  bool ReadAt(int64_t offset, size_t length, std::string& out) const {
    out.assign(length, '\0');
    size_t got = 0;
    // pread may return fewer bytes than asked, so the loop goes on from got. End of file sets no
    // errno of its own; clearing it is what lets ReadRecord tell a short file from a failed read.
    while (got < length) {
      ssize_t n = pread(fd_, out.data() + got, length - got, offset + static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) errno = 0;
        return false;
      }
      got += static_cast<size_t>(n);
    }
    return true;
  }
  // ReadAt, or the failure naming the file: a file that ends too soon is error 62, what saying
  // what it ends inside.
  void ReadRecord(int64_t offset, size_t length, std::string& out, int32_t location,
                  const std::string& what) const {
    if (ReadAt(offset, length, out)) return;
    if (errno != 0) throw FileError(path_, errno, FileStep::Read, location);
    FailOn(path_, error::kInputPastEnd, location, "the file ends inside " + what);
  }
  // WriteAt and Close, or the failure naming the file.
  void WriteRecord(int64_t offset, std::string_view bytes, int32_t location) {
    // When WriteAt fails, Close is skipped, so errno is still the write's and the destructor
    // closes the file. After a success the descriptor is gone: one File object writes one record.
    if (!WriteAt(offset, bytes) || !Close())
      throw FileError(path_, errno, FileStep::Write, location);
  }
  bool WriteAt(int64_t offset, std::string_view bytes) const {
    size_t put = 0;
    while (put < bytes.size()) {
      ssize_t n =
          pwrite(fd_, bytes.data() + put, bytes.size() - put, offset + static_cast<off_t>(put));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A return of 0 sets no errno, so a reason is supplied in place of a stale code.
        if (n == 0) errno = ENOSPC;
        return false;
      }
      put += static_cast<size_t>(n);
    }
    return true;
  }
  // Closes now, reporting a failed close (a delayed write error).
  bool Close() {
    int fd = fd_;
    // Cleared before the close, so the destructor cannot close the number again, even when close
    // fails.
    fd_ = -1;
    return close(fd) == 0;
  }

 private:
  std::string path_;
  int fd_;
};

std::string RecordOf(size_t length) {
  return "its " + std::to_string(length) + "-byte record";
}

// ---- Record items

int16_t GetInt(const std::string& r, size_t at) {
  // Low byte first: DC 05 gives 0x05DC = 1500. Without the uint8_t casts a byte of 0x80 or more
  // would be sign-extended over the other half; the sign comes from the 16-bit result, so FF FF is
  // -1.
  return static_cast<int16_t>(static_cast<uint8_t>(r[at]) | static_cast<uint8_t>(r[at + 1]) << 8);
}

// A 32-bit value goes in by its low 16 bits.
void PutInt(std::string& r, size_t at, int32_t v) {
  // 70000 is 0x11170, so 70 11 is stored and GetInt reads back 4464.
  r[at] = static_cast<char>(v & 0xFF);
  r[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

uint8_t GetByte(const std::string& r, size_t at) {
  return static_cast<uint8_t>(r[at]);
}

void PutText(std::string& r, size_t at, size_t width, std::string_view text) {
  // The items behind this one stay at their offsets only while Fixed returns exactly width
  // characters.
  r.replace(at, width, Fixed(text, width));
}

std::string Item(const std::string& r, size_t at, size_t width) {
  return r.substr(at, width);
}

// Zero-padded text of USERS.SYS.
std::string PaddedItem(const std::string& r, size_t at, size_t width) {
  // NULs become blanks before Trim, so "ANN" followed by NULs comes out as "ANN".
  std::string t = r.substr(at, width);
  for (char& ch : t)
    if (ch == '\0') ch = ' ';
  return Trim(t);
}

std::string Switch(bool on) {
  // Both texts are two characters, the width of the switch fields. FromPcboardSys takes "-1" as on
  // and anything else as off.
  return on ? "-1" : " 0";
}

// ---- Reading

[[noreturn]] void ShortPcboardSys(const std::string& path) {
  throw DropFileError{.kind = DropFileError::Kind::ShortPcboardSys,
                      .text = "Error reading PCBOARD.SYS",
                      .detail = ShownPath(path) + ": missing or shorter than " +
                                RecordOf(kPcboardSysLength) +
                                "; PCBoard writes it beside USERS.SYS for each call"};
}

// Decodes the record in p.PcboardSysRecord, which must already have its full 128 bytes, since the
// offsets are not checked. For kind 2 the password and user name are passed over here, and
// FromUsersSys fills them later.
void FromPcboardSys(const DropFileContext& s, bool kind1) {
  CallerRecord& c = s.caller;
  DropFileItems& p = s.items;
  const std::string& r = p.PcboardSysRecord;
  c.PortSpeed = Trim(Item(r, 13, 5));
  c.ConnectSpeed = Upper(Trim(Item(r, 18, 5)));
  // No caller on the line: end before anything is shown.
  if (c.ConnectSpeed.empty())
    throw DropFileError{.kind = DropFileError::Kind::NoCaller,
                        .detail = ShownPath(p.PcboardSysPath) +
                                  ": the connect speed is blank, so no caller is on the line; "
                                  "run --check while a caller is on"};
  c.LocalDisplay = Item(r, 0, 2) == "-1";
  c.PrinterOn = Item(r, 2, 2) == "-1";
  c.PageBell = Item(r, 4, 2) == "-1";
  c.CallerAlarm = Item(r, 6, 2) == "-1";
  c.SysopNextFlag = Item(r, 8, 1);
  c.ErrorCorrected = Item(r, 9, 2) == "-1";
  c.ColorEnabled = r[11] == 'Y';
  c.GraphicsMode = c.ColorEnabled ? "Y" : "N";
  c.NodeChatFlag = Item(r, 12, 1);
  // ReadUsersRecord turns this number into a file offset and checks its range; here it is taken as
  // it stands.
  c.UserRecordNumber = GetInt(r, 23);
  c.FirstName = Trim(Item(r, 25, 15));
  if (kind1) c.Password = Trim(Item(r, 40, 12));
  c.LogonMinute = GetInt(r, 52);
  if (kind1) c.MinutesUsed = GetInt(r, 54);
  c.LogonTime = Item(r, 56, 5);
  c.TimeAllowed = GetInt(r, 61);
  // The record counts in units of 1024: 20 becomes 20480 here, and WritePcboard divides it back to
  // 20.
  p.KBytesAllowed = int32_t{GetInt(r, 63)} * 1024;
  p.Conference = Item(r, 65, 1);
  if (kind1) {
    p.LanguageExt = Item(r, 80, 4);
    c.UserName = Trim(Item(r, 84, 25));
  }
  c.MinutesLeftAtStart = GetInt(r, 109);
  c.NodeNumber = GetByte(r, 111);
  c.ComPort = ToNumber16(Item(r, 125, 1));
}

std::string PcboardDatName(const DropFileContext& s, bool kind1) {
  if (std::string env = GetEnv("PCBDAT"); !env.empty()) return env;
  std::string path = Trim(s.caller.DropFilePath);
  // Cuts the file name off the end and keeps the directory: 3 characters turn PCBOARD.SYS into
  // PCBOARD.DAT, 9 remove USERS.SYS whole. The min keeps a shorter path from wrapping the unsigned
  // length.
  size_t cut = kind1 ? 3 : 9;
  return path.substr(0, path.size() - std::min(cut, path.size())) + (kind1 ? "DAT" : "PCBOARD.DAT");
}

void ReadPcboardDat(const DropFileContext& s, bool kind1) {
  CallerRecord& c = s.caller;
  // Cleared so that a code left by an earlier call is not reported as the reason this read failed.
  errno = 0;
  const std::string& path = s.items.PcboardDatPath = Resolved(s, PcboardDatName(s, kind1));
  std::optional<std::string> data = ReadWholeFile(path, kMaxReadFileBytes);
  if (!data) throw FileError(path, errno, FileStep::Read, loc::kPcboardDatRead);
  std::vector<std::string> lines = SplitLines(*data, 119);
  if (lines.size() < 119)
    FailOn(path, error::kInputPastEnd, loc::kPcboardDatRead,
           "the file has " + std::to_string(lines.size()) + " lines of the 119 the door reads");
  // DOS ignores blanks around a file name; Linux would not.
  s.items.UsersPath = Resolved(s, Trim(lines[28]));
  if (ToNumber16(lines[77]) == -1 && c.SysopNextFlag == " ") c.SysopNextFlag = "X";
}

// A record number outside the file is refused: write-back would otherwise add a record of
// someone else's data, or of nothing, to the BBS's user file.
void ReadUsersRecord(const DropFileContext& s, int32_t location) {
  CallerRecord& c = s.caller;
  int16_t n = c.UserRecordNumber;
  const std::string record = "the caller's record " + std::to_string(n);
  // The failure names PCBOARD.SYS, because the bad number came from there and not from the USERS
  // file.
  if (n < 1)
    FailOn(s.items.PcboardSysPath, error::kBadRecordNumber, location,
           "names " + record + ", and the USERS file's records start at 1");
  File f(s.items.UsersPath, O_RDONLY);
  f.MustBeOpen(location);
  // Record 3 starts at 2 * 400 = 800, so the file must have at least 1200 bytes.
  int64_t offset = int64_t{n - 1} * kUsersLength;
  if (int64_t size = f.Size(); size < offset + static_cast<int64_t>(kUsersLength))
    FailOn(s.items.UsersPath, error::kBadRecordNumber, location,
           "the file holds " + std::to_string(std::max<int64_t>(size, 0) / int64_t{kUsersLength}) +
               " records of " + std::to_string(kUsersLength) + " bytes, not " + record);
  f.ReadRecord(offset, kUsersLength, s.items.UsersRecord, location, record);
}

void FromUsersRecord(const DropFileContext& s, bool kind1) {
  CallerRecord& c = s.caller;
  const std::string& u = s.items.UsersRecord;
  std::string last = Trim(Item(u, 87, 6));  // YYMMDD
  // Turns "941225" into "12-25-94"; WritePcboard reverses it.
  c.LastCallDate = Mid(last, 3, 2) + "-" + Mid(last, 5, 2) + "-" + Mid(last, 1, 2);
  c.LastFileScanDate = Item(u, 101, 6);
  c.ExpirationDate = Item(u, 185, 6);
  // For kind 2 the remaining fields come from USERS.SYS through FromUsersSys, so just the three
  // dates are taken from this record.
  if (!kind1) return;
  c.City = Trim(Item(u, 25, 24));
  c.DataPhone = Trim(Item(u, 61, 13));
  c.HomePhone = Trim(Item(u, 74, 13));
  c.ExpertMode = Item(u, 98, 1);
  c.Protocol = Item(u, 99, 1);
  c.SecurityLevel = GetByte(u, 107);
  c.TimesOn = GetInt(u, 108);
  c.PageLength = GetByte(u, 110);
  c.Uploads = GetInt(u, 111);
  c.Downloads = GetInt(u, 113);
  c.UserComment = Item(u, 123, 30);
  c.MinutesToday = GetInt(u, 183);
}

void ReadUsersSysRecord(const DropFileContext& s) {
  CallerRecord& c = s.caller;
  DropFileItems& p = s.items;
  File f(Resolved(s, c.DropFilePath), O_RDONLY);
  f.MustBeOpen(loc::kUsersSysRead258);
  // The length depends on the version, which is inside the record, so the short form is read
  // first. A long record is then read again from offset 0 and replaces the first read, leaving one
  // unbroken string.
  f.ReadRecord(0, kUsersSysShort, p.UsersSysRecord, loc::kUsersSysRead258,
               RecordOf(kUsersSysShort));
  p.UsersSysVersion = GetInt(p.UsersSysRecord, 0);
  if (p.UsersSysVersion >= kUsersSysLongVersion)
    f.ReadRecord(0, kUsersSysLong, p.UsersSysRecord, loc::kUsersSysRead285,
                 RecordOf(kUsersSysLong) + " (version " + std::to_string(p.UsersSysVersion) + ")");
}

void FromUsersSys(const DropFileContext& s) {
  CallerRecord& c = s.caller;
  const std::string& r = s.items.UsersSysRecord;
  // The text fields here are one byte wider than their counterparts in the other files, such as 25
  // against 24 for the city, so the widths cannot be shared.
  c.UserName = PaddedItem(r, 40, 26);
  c.City = PaddedItem(r, 66, 25);
  c.Password = PaddedItem(r, 91, 13);
  // The phones are zero-padded like the names; NULs copied into the USERS file would
  // corrupt its blank-padded fields.
  c.DataPhone = PaddedItem(r, 104, 14);
  c.HomePhone = PaddedItem(r, 118, 14);
  c.ExpertMode = GetByte(r, 140) == 1 ? "Y" : "N";
  c.Protocol = Item(r, 141, 1);
  c.SecurityLevel = GetInt(r, 145);
  c.TimesOn = GetInt(r, 147);
  c.PageLength = GetByte(r, 149);
  c.Uploads = GetInt(r, 150);
  c.Downloads = GetInt(r, 152);
  c.UserComment = PaddedItem(r, 158, 31);
  c.MinutesToday = GetInt(r, 220);
  c.Alias.clear();
  // The size test must come first, since a short record has no byte 258. Alias was cleared above,
  // so a short record or a "0" flag leaves it empty.
  if (r.size() == kUsersSysLong && r[258] != '0') c.Alias = PaddedItem(r, 259, 26);
}

// "991231" gives 1999 and day 36159 + 334 + 31 = 36524. Without the noDate case, "000000" would
// count as year 2000 and give 36525 instead of 0.
int16_t ExpirationDayNumber(const std::string& yymmdd) {
  const int16_t yy = ToNumber16(Mid(yymmdd, 1, 2)), mm = ToNumber16(Mid(yymmdd, 3, 2)),
                dd = ToNumber16(Mid(yymmdd, 5, 2));
  // Two-digit years from 80 are 19xx, the others 20xx; no date at all (000000) stays day 0.
  const bool noDate = yy == 0 && mm == 0 && dd == 0;
  return DayNumber({.year = (yy >= 80 || noDate ? 1900 : 2000) + yy, .month = mm, .day = dd});
}

}  // namespace

// The order of the four steps matters: the record number and the USERS path must be known before
// the caller's record can be read. A blank connect speed ends the chain before PCBOARD.DAT is
// opened.
void ReadPcboardSys(const DropFileContext& s) {
  CallerRecord& c = s.caller;
  DropFileItems& p = s.items;
  p.PcboardSysPath = DropFileCheck(s, c.DropFilePath, loc::kPcboardSysRead1);
  {
    File f(p.PcboardSysPath, O_RDONLY);
    f.MustBeOpen(loc::kPcboardSysRead1);
    // A cut-short record would be padded on write-back with bytes the BBS never wrote.
    f.ReadRecord(0, kPcboardSysLength, p.PcboardSysRecord, loc::kPcboardSysRead1,
                 RecordOf(kPcboardSysLength));
  }
  FromPcboardSys(s, true);
  ReadPcboardDat(s, true);
  ReadUsersRecord(s, loc::kUsersRead1);
  FromUsersRecord(s, true);
}

void ReadUsersSys(const DropFileContext& s) {
  CallerRecord& c = s.caller;
  DropFileItems& p = s.items;
  const std::string& path = c.DropFilePath;
  // Nine characters is the length of "USERS.SYS", so the directory part is kept.
  p.PcboardSysPath =
      Resolved(s, path.substr(0, path.size() - std::min<size_t>(9, path.size())) + "PCBOARD.SYS");
  {
    File f(p.PcboardSysPath, O_RDONLY);
    // A missing file goes on to the PCBoard-specific message below; another open error, such as
    // denied access, is reported as itself.
    if (!f.ok() && errno != ENOENT) f.MustBeOpen(loc::kPcboardSysRead2);
    if (!f.ok() || !f.ReadAt(0, kPcboardSysLength, p.PcboardSysRecord))
      ShortPcboardSys(p.PcboardSysPath);
  }
  FromPcboardSys(s, false);
  ReadPcboardDat(s, false);
  ReadUsersRecord(s, loc::kUsersRead2);
  FromUsersRecord(s, false);
  ReadUsersSysRecord(s);
  FromUsersSys(s);
}

// Builds all the new records in memory from the ones read, then opens the files, then writes.
// Bytes without a Put or an assignment below go back as they were read.
void WritePcboard(const DropFileContext& s) {
  const CallerRecord& c = s.caller;
  const DropFileItems& p = s.items;
  const bool kind1 = c.DropFileKind == DropFormat::PcboardSys;
  const bool longForm = p.UsersSysVersion >= kUsersSysLongVersion;
  const int32_t locUsers = kind1 ? loc::kUsersWrite1 : loc::kUsersWrite2;
  const int32_t locSys = kind1 ? loc::kPcboardSysWrite1 : loc::kPcboardSysWrite2;
  const int32_t locUsersSys = longForm ? loc::kUsersSysWrite285 : loc::kUsersSysWrite258;

  // Everything is checked and every file opened before the first byte is written, so a
  // failure leaves all of them as they were.
  if (c.SecurityLevel < 0 || c.SecurityLevel > 255 || c.PageLength < 0 || c.PageLength > 255)
    FailOn(p.UsersPath, error::kIllegalFunctionCall, locUsers,
           "the caller's security level " + std::to_string(c.SecurityLevel) + " or page length " +
               std::to_string(c.PageLength) + " does not fit the byte his record keeps it in");
  const std::string notRead = "the door holds no whole record of the file to write back";
  // The writes below index fixed offsets, so a record of another size would be overrun or written
  // back incomplete.
  if (p.UsersRecord.size() != kUsersLength)
    FailOn(p.UsersPath, error::kIllegalFunctionCall, locUsers, notRead);
  if (p.PcboardSysRecord.size() != kPcboardSysLength)
    FailOn(p.PcboardSysPath, error::kIllegalFunctionCall, locSys, notRead);
  if (!kind1 && p.UsersSysRecord.size() != (longForm ? kUsersSysLong : kUsersSysShort))
    FailOn(Resolved(s, c.DropFilePath), error::kIllegalFunctionCall, locUsersSys, notRead);

  std::string users = p.UsersRecord;
  PutText(users, 25, 24, c.City);
  PutText(users, 61, 13, c.DataPhone);
  PutText(users, 74, 13, c.HomePhone);
  // When LastCallDate is not a date, the six bytes read are kept. "12-25-94" goes back as
  // "941225".
  if (IsDate(c.LastCallDate))
    PutText(users, 87, 6,
            Mid(c.LastCallDate, 7, 2) + Mid(c.LastCallDate, 1, 2) + Mid(c.LastCallDate, 4, 2));
  PutText(users, 98, 1, c.ExpertMode);
  PutText(users, 99, 1, c.Protocol);
  PutText(users, 101, 6, c.LastFileScanDate);
  // The range check above makes this cast lossless: 200 is stored as one byte and GetByte returns
  // 200.
  users[107] = static_cast<char>(c.SecurityLevel);
  PutInt(users, 108, c.TimesOn);
  users[110] = static_cast<char>(c.PageLength);
  PutInt(users, 111, c.Uploads);
  PutInt(users, 113, c.Downloads);
  PutText(users, 123, 30, c.UserComment);
  PutText(users, 185, 6, c.ExpirationDate);

  std::string sys = p.PcboardSysRecord;
  PutText(sys, 0, 2, Switch(c.LocalDisplay));
  PutText(sys, 2, 2, Switch(c.PrinterOn));
  PutText(sys, 4, 2, Switch(c.PageBell));
  PutText(sys, 6, 2, Switch(c.CallerAlarm));
  PutText(sys, 8, 1, c.SysopNextFlag);
  PutText(sys, 11, 1, c.GraphicsMode);
  PutText(sys, 12, 1, c.NodeChatFlag);
  PutInt(sys, 54, c.MinutesUsed);
  PutInt(sys, 63, p.KBytesAllowed / 1024);
  // Kind 2 does not read this item, so writing it would replace the file's four bytes with a value
  // nobody filled in.
  if (kind1) PutText(sys, 80, 4, Trim(p.LanguageExt));
  // This offset was read into MinutesLeftAtStart but is written from MinutesLeft.
  PutInt(sys, 109, c.MinutesLeft);

  std::string usersSys = p.UsersSysRecord;
  if (!kind1) {
    usersSys[39] = 1;
    PutText(usersSys, 134, 6, ClockHHMM(s.clock.Local()) + " ");
    PutText(usersSys, 141, 1, c.Protocol);
    PutInt(usersSys, 145, c.SecurityLevel);
    usersSys[149] = static_cast<char>(c.PageLength);
    PutInt(usersSys, 150, c.Uploads);
    PutInt(usersSys, 152, c.Downloads);
    PutInt(usersSys, 220, int32_t{c.MinutesToday} + c.TimeAdjust);
    PutInt(usersSys, 222, ExpirationDayNumber(c.ExpirationDate));
    // With the alias flag "0" the door never read the alias: keep it rather than blank it.
    if (longForm && usersSys[258] != '0') PutText(usersSys, 259, 26, c.Alias);
  }

  File usersFile(p.UsersPath, O_RDWR);
  usersFile.MustBeOpen(locUsers);
  const int64_t usersOffset = int64_t{c.UserRecordNumber - 1} * kUsersLength;
  // The size is tested again because the USERS file may have changed since the read; writing past
  // its end would lengthen it. The test on the number comes before any use of the offset.
  if (c.UserRecordNumber < 1 || usersFile.Size() < usersOffset + static_cast<int64_t>(kUsersLength))
    FailOn(p.UsersPath, error::kBadRecordNumber, locUsers,
           "the file no longer has the caller's record " + std::to_string(c.UserRecordNumber));
  File sysFile(p.PcboardSysPath, O_RDWR);
  sysFile.MustBeOpen(locSys);
  // File can be neither copied nor moved, so emplace builds it in place, and for kind 1 it stays
  // empty.
  std::optional<File> usersSysFile;
  if (!kind1) {
    usersSysFile.emplace(Resolved(s, c.DropFilePath), O_RDWR);
    usersSysFile->MustBeOpen(locUsersSys);
  }

  usersFile.WriteRecord(usersOffset, users, locUsers);
  sysFile.WriteRecord(0, sys, locSys);
  if (usersSysFile) usersSysFile->WriteRecord(0, usersSys, locUsersSys);
}

std::vector<std::string> PcboardFilesWritten(const DropFileContext& s) {
  const CallerRecord& c = s.caller;
  // For kind 1 the drop file is PCBOARD.SYS itself and is already listed; USERS.SYS is added for
  // kind 2. The paths are filled in by reading, so this list is complete only after a read.
  std::vector<std::string> files = {s.items.UsersPath, s.items.PcboardSysPath};
  if (c.DropFileKind == DropFormat::UsersSys) files.push_back(Resolved(s, c.DropFilePath));
  return files;
}

}  // namespace grhunt::dropfile

namespace grhunt {

int16_t DayNumber(const CalendarDate& date) {
  const auto [year, month, day] = date;
  // Entry 0 is a filler, so the month number is the index: March finds 59, the days of January and
  // February.
  static constexpr std::array<int32_t, 13> kDaysBefore = {0,   0,   31,  59,  90,  120, 151,
                                                          181, 212, 243, 273, 304, 334};
  // Integer division drops the fraction: 1 January 1990 gives 90 * 36525 / 100 = 32872, plus day 1
  // is 32873, which is returned as -32663. A month outside 1 to 12 adds nothing and does not reach
  // the table.
  int32_t n = (year - 1900) * 36525 / 100 + day;
  if (month >= 1 && month <= 12) n += kDaysBefore[month];
  // Dates after 1989 pass 32767: the BBS reads the 16 bits unsigned.
  return static_cast<int16_t>(static_cast<uint16_t>(n & 0xFFFF));
}

}  // namespace grhunt
