// PCBoard kinds: PCBOARD.SYS (kind 1) and USERS.SYS (kind 2) with PCBOARD.DAT and the USERS
// file, read from the BBS sample laid out under a mapped drive C:, and written back in place.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "door/door_state.h"
#include "dropfile_fixture.h"
#include "session/caller_record.h"

namespace grhunt {
namespace {

// The tests edit in-memory copies of PCBOARD.SYS, PCBOARD.DAT and the USERS file, and a ReadKind
// helper then writes them under the temporary directory, names the drop file by its DOS path and
// reads it. Checks look at the caller record and the drop items, or call WriteDropFile and compare
// the files on disk with the in-memory copies, which still hold the bytes as they were before the
// read. Edits to a copy therefore come before the read, and changes to the caller record after it.
// Byte offsets count from 0 but USERS records from 1, so record 3 starts at 2 * 400 = 800.
constexpr size_t kRecord3 = 2 * 400;  // the sample caller's USERS record

// Reads a 16-bit value, low byte first. The casts to uint8_t matter where char is signed: a low
// byte of 0xFF would otherwise widen to -1 and swamp the high byte. A stored value above 32767
// comes back negative: 34407 reads as -31129, so a caller that wants a day number casts the result
// to uint16_t.
int16_t IntAt(const std::string& r, size_t at) {
  return static_cast<int16_t>(static_cast<uint8_t>(r[at]) | static_cast<uint8_t>(r[at + 1]) << 8);
}

// Stores the low 16 bits of v, low byte first: 34000 is 0x84D0 and goes in as D0 84. The record
// must already reach past at + 1, since indexing does not grow it.
void SetInt(std::string& r, size_t at, int v) {
  r[at] = static_cast<char>(v & 0xFF);
  r[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// Overwrites as many bytes as the text has, so a record keeps its length while the text ends
// inside it. A shorter text leaves the tail of the old field standing, which is why callers pad
// with blanks.
void SetText(std::string& r, size_t at, const std::string& text) {
  r.replace(at, text.size(), text);
}

// Offsets where two byte strings differ.
std::vector<size_t> Differences(const std::string& a, const std::string& b) {
  std::vector<size_t> at;
  // Runs to the longer length and tests the bounds before indexing, so bytes added or cut at the
  // end count as differences too. "AB" against "AXC" gives {1, 2}, in rising order, ready to
  // compare with a list.
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
    if (i >= a.size() || i >= b.size() || a[i] != b[i]) at.push_back(i);
  return at;
}

class PcboardTest : public DropFileTest {
 public:
  // Public because the lambdas in ReadFailures reach these through a PcboardTest&, and a derived
  // test class may not use protected members that way.
  std::string sys, dat, users;  // the files Install() lays out

  // Takes the line number counted from 1; it must lie within the file, as the index is not
  // checked. The text is split and joined again, so every line ends in CR LF afterwards. It
  // changes the copy in memory, and Install() must follow for the door to see it.
  void SetDatLine(size_t n, const std::string& text) {
    std::vector<std::string> lines = LinesOf(dat);
    lines[n - 1] = text;
    dat = Crlf(lines);
  }

 protected:
  void SetUp() override {
    // The base goes first: dir is empty until it has made the temporary directory, and the drive
    // mapping below needs it.
    DropFileTest::SetUp();
    s.paths.MapDrive('C', dir);
    sys = SampleFile("pcboard/PCBOARD.SYS");
    dat = SampleFile("pcboard/PCBOARD.DAT");
    users = SampleFile("pcboard/USERS");
    // The tests rely on these sizes. 146 is the 128-byte record plus 18 bytes that a write-back
    // must keep, and 1200 is three USERS records of 400 bytes, the caller's being the last.
    ASSERT_EQ(sys.size(), 146u);
    ASSERT_EQ(users.size(), 1200u);
  }

  // Replaces the whole of each file, so a second read in one test starts from the copies and not
  // from what a write-back left. It does not touch USERS.SYS.
  void Install() {
    Put("PCB/PCBOARD.SYS", sys);
    Put("PCB/PCBOARD.DAT", dat);
    Put("PCB/MAIN/USERS", users);
  }
  // Uses the DOS path and not Use(), so that the read has to go through the mapped drive C:. The
  // caller record is not cleared first.
  void ReadKind1() {
    Install();
    s.caller.DropFilePath = "C:\\PCB\\PCBOARD.SYS";
    ReadDropFile(s);
  }
  // As a real start reads it, its failures shown.
  void ReadKind1Shown() {
    Install();
    s.caller.DropFilePath = "C:\\PCB\\PCBOARD.SYS";
    ReadDropFileShown(s);
  }

  // A USERS.SYS of the 258- or 285-byte form; unused bytes hold a pattern that must survive.
  std::string UsersSys(int version, char aliasFlag = '1') {
    // Version 1500 and up gets the longer form, which has room for the alias.
    std::string r(version >= 1500 ? 285 : 258, '\xA5');
    SetInt(r, 0, version);
    // Starts at 0, so the 1 expected here after a kind 2 write-back must come from the door.
    r[39] = 0;
    // Clears the full width to NULs before copying the text, so no 0xA5 filler is left inside a
    // field. The text must fit the width, or it runs into the next field.
    auto padded = [&](size_t at, size_t width, const std::string& text) {
      r.replace(at, width, std::string(width, '\0'));
      SetText(r, at, text);
    };
    padded(40, 26, "JANE DOE");
    padded(66, 25, "Springfield, IL");
    padded(91, 13, "ROSEBUD");
    padded(104, 14, "217-555-0199");
    padded(118, 14, "217-555-0142");
    SetInt(r, 132, 34000);
    SetText(r, 134, "20:30 ");
    r[140] = 1;
    r[141] = 'Z';
    SetInt(r, 145, 40);
    SetInt(r, 147, 43);
    r[149] = 23;
    SetInt(r, 150, 5);
    SetInt(r, 152, 6);
    padded(158, 31, "From USERS.SYS");
    SetInt(r, 220, 25);
    // Zero here, while the USERS record may hold an expiration date; the write-back fills these
    // two bytes from that date.
    SetInt(r, 222, 0);
    // The shorter form ends at offset 257, so the alias flag and the alias would lie outside it.
    if (r.size() == 285) {
      r[258] = aliasFlag;
      padded(259, 26, "JDoe");
    }
    return r;
  }
  // Lays out the other three files as well, because kind 2 still takes the first name, time left
  // and node from PCBOARD.SYS and some dates from USERS.
  void ReadKind2(const std::string& usersSys) {
    Install();
    Put("PCB/USERS.SYS", usersSys);
    s.caller.DropFilePath = "C:\\PCB\\USERS.SYS";
    ReadDropFile(s);
  }

  // Runs a write-back that must fail and checks that it changed no file.
  RunTimeError FailedWriteBack() {
    // Get() returns an empty string for a file that is not there, so in a kind 1 test USERS.SYS
    // compares as empty before and after.
    std::vector<std::string> before;
    for (const char* f : {"PCB/PCBOARD.SYS", "PCB/MAIN/USERS", "PCB/USERS.SYS"})
      before.push_back(Get(f));
    RunTimeError e = ErrorOf([&] { WriteDropFile(s); });
    int i = 0;
    // Must list the files in the same order as the loop above, since the saved contents are
    // matched by position.
    for (const char* f : {"PCB/PCBOARD.SYS", "PCB/MAIN/USERS", "PCB/USERS.SYS"})
      EXPECT_EQ(Get(f), before[i++]) << f;
    return e;
  }
};

TEST_F(PcboardTest, Kind1SampleReadsFieldByField) {
  ReadKind1();
  const CallerRecord& c = s.caller;
  EXPECT_EQ(c.DropFileKind, DropFormat::PcboardSys);
  EXPECT_TRUE(c.LocalDisplay);
  EXPECT_FALSE(c.PrinterOn || c.PageBell || c.CallerAlarm);
  EXPECT_EQ(c.SysopNextFlag, " ");
  EXPECT_TRUE(c.ErrorCorrected);
  EXPECT_EQ(c.GraphicsMode, "Y");
  EXPECT_TRUE(c.ColorEnabled);
  EXPECT_EQ(c.NodeChatFlag, "A");
  EXPECT_EQ(c.PortSpeed, "38400");
  EXPECT_EQ(c.ConnectSpeed, "38400");
  EXPECT_FALSE(c.LocalMode);
  EXPECT_EQ(c.UserRecordNumber, 3);
  EXPECT_EQ(c.FirstName, "JANE");
  EXPECT_EQ(c.Password, "ROSEBUD");
  EXPECT_EQ(c.LogonMinute, 14 * 60 + 5);
  EXPECT_EQ(c.LogonTime, "14:05");
  EXPECT_EQ(c.TimeAllowed, 60);
  EXPECT_EQ(s.dropItems.KBytesAllowed, 10240 * 1024);
  // Built with a count because the literal "\0" would turn into an empty string.
  EXPECT_EQ(s.dropItems.Conference, std::string(1, '\0'));
  EXPECT_EQ(s.dropItems.LanguageExt, "    ");
  EXPECT_EQ(c.UserName, "JANE DOE");
  EXPECT_EQ(c.MinutesLeftAtStart, 45);
  EXPECT_EQ(c.NodeNumber, 2);
  EXPECT_EQ(c.ComPort, 1);
  // The USERS record named by PCBOARD.DAT line 29 (a DOS path on drive C:).
  EXPECT_EQ(s.dropItems.UsersPath, PathOf("PCB/MAIN/USERS"));
  EXPECT_EQ(c.City, "SPRINGFIELD, IL");
  EXPECT_EQ(c.DataPhone, "217-555-0142");
  EXPECT_EQ(c.HomePhone, "217-555-0142");
  EXPECT_EQ(c.LastCallDate, "03-10-24");
  EXPECT_EQ(c.ExpertMode, "N");
  EXPECT_EQ(c.Protocol, "Z");
  EXPECT_EQ(c.LastFileScanDate, "240310");
  EXPECT_EQ(c.SecurityLevel, 30);
  EXPECT_EQ(c.TimesOn, 42);
  EXPECT_EQ(c.PageLength, 24);
  EXPECT_EQ(c.Uploads, 3);
  EXPECT_EQ(c.Downloads, 12);
  // The comment keeps its trailing blanks: 12 characters and 18 blanks fill the 30-byte field.
  EXPECT_EQ(c.UserComment, "Likes trivia" + std::string(18, ' '));
  EXPECT_EQ(c.MinutesToday, 0);
  EXPECT_EQ(c.ExpirationDate, "000000");
}

TEST_F(PcboardTest, Kind1WriteBackChangesOnlyTheDoorsBytes) {
  // The leading blank shows the language being trimmed and padded again: " EN " goes back as "EN
  // ", which changes offsets 80 to 82 and leaves 83 blank.
  SetText(sys, 80, " EN ");
  ReadKind1();
  Leave(40, 10);
  s.caller.SecurityLevel = 31;  // the sysop raised it
  s.caller.SysopNextFlag = "N";
  s.caller.PageBell = true;
  ASSERT_TRUE(WriteDropFile(s));

  std::string sysBack = Get("PCB/PCBOARD.SYS");
  // Offset 110 is absent because 45 and 40 both fit the low byte at 109, so the high byte stays 0.
  EXPECT_EQ(Differences(sys, sysBack), (std::vector<size_t>{4, 5, 8, 54, 55, 80, 81, 82, 109}));
  EXPECT_EQ(sysBack.substr(4, 2), "-1");
  EXPECT_EQ(sysBack[8], 'N');
  EXPECT_EQ(IntAt(sysBack, 54), 10);
  EXPECT_EQ(sysBack.substr(80, 4), "EN  ");
  EXPECT_EQ(IntAt(sysBack, 109), 40);  // the time left now, not at start
  EXPECT_EQ(sysBack.size(), 146u);     // the BBS's bytes past the record stay

  std::string usersBack = Get("PCB/MAIN/USERS");
  // The security level is one byte, so raising 30 to 31 changes a single offset in the whole file.
  EXPECT_EQ(Differences(users, usersBack), std::vector<size_t>{kRecord3 + 107});
  EXPECT_EQ(usersBack[kRecord3 + 107], 31);
}

// A last-call date that is no date (a record's blanks) goes back as it was, not as "--".
TEST_F(PcboardTest, ALastCallDateThatIsNoDateGoesBackAsItWas) {
  SetText(users, kRecord3 + 87, "      ");
  ReadKind1();
  Leave(40, 10);
  ASSERT_TRUE(WriteDropFile(s));
  EXPECT_EQ(Get("PCB/MAIN/USERS").substr(kRecord3 + 87, 6), "      ");
}

TEST_F(PcboardTest, SysopNextFromPcboardDat) {
  // With the flag at offset 8 of PCBOARD.SYS blank, "-1" on this line gives "X". An 'N' in
  // PCBOARD.SYS then wins, though the line still says "-1".
  SetDatLine(78, "-1");
  ReadKind1();
  EXPECT_EQ(s.caller.SysopNextFlag, "X");
  sys[8] = 'N';
  ReadKind1();
  EXPECT_EQ(s.caller.SysopNextFlag, "N");
}

TEST_F(PcboardTest, NodeByteZeroStaysZero) {
  sys[111] = 0;
  ReadKind1();
  EXPECT_EQ(s.caller.NodeNumber, 0);
}

TEST_F(PcboardTest, PcbdatNamesTheConfigurationFile) {
  std::string otherUsers = users;
  // Two trailing blanks bring the text to 15 characters, enough to cover all of "SPRINGFIELD, IL".
  // The city thus tells which USERS file was read.
  SetText(otherUsers, kRecord3 + 25, "ELSEWHERE, IL  ");
  Put("OTHER/USERS", otherUsers);
  SetDatLine(29, "C:\\OTHER\\USERS");
  Put("OTHER/PCBOARD.DAT", dat);
  dat = SampleFile("pcboard/PCBOARD.DAT");  // the one beside the drop file names PCB\MAIN
  // Set before the read, which looks it up. The fixture clears it before and after each test, so
  // it does not leak into others.
  setenv("PCBDAT", "C:\\OTHER\\PCBOARD.DAT", 1);
  ReadKind1();
  EXPECT_EQ(s.caller.City, "ELSEWHERE, IL");
  EXPECT_EQ(DropFilesWritten(s),
            (std::vector<std::string>{PathOf("OTHER/USERS"), PathOf("PCB/PCBOARD.SYS")}));
}

// Each failure names the file it is about and why, for the error log and --check.
TEST_F(PcboardTest, ReadFailures) {
  // Each case spoils the copies in memory before they are installed. Record 4 is the nearest
  // number out of range: it would start at byte 1200, exactly where the USERS file ends.
  struct {
    const char* name;
    std::function<void(PcboardTest&)> spoil;
    int16_t code;
    int32_t location;
    const char* file;
    const char* why;
  } cases[] = {
      {"record beyond the USERS file", [](PcboardTest& t) { SetInt(t.sys, 23, 4); }, 63, 70,
       "PCB/MAIN/USERS", "the file holds 3 records of 400 bytes, not the caller's record 4"},
      {"record number 0", [](PcboardTest& t) { SetInt(t.sys, 23, 0); }, 63, 70, "PCB/PCBOARD.SYS",
       "names the caller's record 0, and the USERS file's records start at 1"},
      {"USERS missing", [](PcboardTest& t) { t.SetDatLine(29, "C:\\PCB\\MAIN\\NOUSERS"); }, 53, 70,
       "PCB/MAIN/NOUSERS", "No such file or directory"},
      {"PCBOARD.DAT short",
       [](PcboardTest& t) {
         std::vector<std::string> lines = LinesOf(t.dat);
         lines.resize(118);
         t.dat = Crlf(lines);
       },
       62, 60, "PCB/PCBOARD.DAT", "the file has 118 lines of the 119 the door reads"},
      {"PCBOARD.SYS cut short", [](PcboardTest& t) { t.sys.resize(100); }, 62, 50,
       "PCB/PCBOARD.SYS", "the file ends inside its 128-byte record"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Loaded afresh so that one case's damage does not reach the next; no case changes users.
    sys = SampleFile("pcboard/PCBOARD.SYS");
    dat = SampleFile("pcboard/PCBOARD.DAT");
    c.spoil(*this);
    RunTimeError e = ErrorOf([&] { ReadKind1(); });
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.location, c.location);
    EXPECT_EQ(e.detail, PathOf(c.file) + ": " + c.why);
  }
  // The last case left this copy cut to 100 bytes.
  sys = SampleFile("pcboard/PCBOARD.SYS");
  Install();
  // Removed after Install(), so ReadKind1() cannot be used here: it would write the file again.
  std::filesystem::remove(PathOf("PCB/PCBOARD.DAT"));
  s.caller.DropFilePath = "C:\\PCB\\PCBOARD.SYS";
  RunTimeError e = ErrorOf([&] { ReadDropFile(s); });
  EXPECT_EQ(e.code, 53);
  EXPECT_EQ(e.location, 60);
}

TEST_F(PcboardTest, BlankConnectSpeedEndsQuietly) {
  // Blanks the five bytes of the connect speed. The run then ends with code 1, yet nothing goes to
  // the caller or the screen; the reason is left in EndedBecause.
  SetText(sys, 18, "     ");
  EXPECT_EQ(ExitCodeOf([&] { ReadKind1Shown(); }), 1);
  EXPECT_EQ(p.line.Sent(), "");
  EXPECT_EQ(p.ScreenRow(1), std::string(80, ' '));
  EXPECT_EQ(s.door.EndedBecause, PathOf("PCB/PCBOARD.SYS") +
                                     ": the connect speed is blank, so no caller is on the line; "
                                     "run --check while a caller is on");
}

TEST_F(PcboardTest, WriteBackCheckedBeforeAnyByteIsWritten) {
  ReadKind1();
  Leave(40, 10);
  // Values on either side of what one byte holds: cut to a byte, 256 would become 0 and -1 would
  // become 255.
  for (int32_t level : {256, -1}) {
    s.caller.SecurityLevel = level;
    RunTimeError e = FailedWriteBack();
    EXPECT_EQ(e.code, 5);
    EXPECT_EQ(e.location, 9920);
  }
  // Put back to a good value, so that the next failure is due to the page length, where 300 would
  // be cut to 44.
  s.caller.SecurityLevel = 30;
  s.caller.PageLength = 300;
  EXPECT_EQ(FailedWriteBack().code, 5);
  s.caller.PageLength = 24;

  // The USERS file lost the caller's record while the door ran.
  Put("PCB/MAIN/USERS", users.substr(0, 800));
  RunTimeError e = FailedWriteBack();
  EXPECT_EQ(e.code, 63);
  EXPECT_EQ(e.location, 9920);
  EXPECT_EQ(e.detail, PathOf("PCB/MAIN/USERS") + ": the file no longer has the caller's record 3");
}

TEST_F(PcboardTest, Kind2ReadsTheUserFromUsersSys) {
  SetText(users, kRecord3 + 185, "940315");
  // UsersSys() differs from the USERS sample in values such as level 40 against 30 and page length
  // 23 against 24, so each check shows which file supplied the field.
  ReadKind2(UsersSys(1500));
  const CallerRecord& c = s.caller;
  EXPECT_EQ(c.DropFileKind, DropFormat::UsersSys);
  EXPECT_EQ(s.dropItems.UsersSysVersion, 1500);
  EXPECT_EQ(c.FirstName, "JANE");  // PCBOARD.SYS
  EXPECT_EQ(c.MinutesLeftAtStart, 45);
  EXPECT_EQ(c.NodeNumber, 2);
  EXPECT_EQ(c.LastCallDate, "03-10-24");  // USERS
  EXPECT_EQ(c.ExpirationDate, "940315");
  EXPECT_EQ(c.UserName, "JANE DOE");  // USERS.SYS from here on
  EXPECT_EQ(c.City, "Springfield, IL");
  EXPECT_EQ(c.Password, "ROSEBUD");
  EXPECT_EQ(c.DataPhone, "217-555-0199");
  EXPECT_EQ(c.HomePhone, "217-555-0142");
  EXPECT_EQ(c.ExpertMode, "Y");
  EXPECT_EQ(c.Protocol, "Z");
  EXPECT_EQ(c.SecurityLevel, 40);
  EXPECT_EQ(c.TimesOn, 43);
  EXPECT_EQ(c.PageLength, 23);
  EXPECT_EQ(c.Uploads, 5);
  EXPECT_EQ(c.Downloads, 6);
  EXPECT_EQ(c.UserComment, "From USERS.SYS");
  EXPECT_EQ(c.MinutesToday, 25);
  EXPECT_EQ(c.Alias, "JDoe");
}

TEST_F(PcboardTest, Kind2WriteBackToAllThreeFiles) {
  // A kind 1 write-back would rewrite this field; kind 2 must leave it, so offsets 80 to 82 are
  // missing from the differences checked below.
  SetText(sys, 80, " EN ");
  SetText(users, kRecord3 + 185, "940315");
  std::string usersSys = UsersSys(1500);
  ReadKind2(usersSys);
  Leave(40, 10);
  s.caller.TimeAdjust = -5;  // the sysop gave five minutes
  s.caller.SecurityLevel = 41;
  s.caller.Alias = "Janey";
  p.clock.SetWall({1995, 1, 15, 16, 45, 0, 0});
  ASSERT_TRUE(WriteDropFile(s));

  // USERS receives the user's data from USERS.SYS.
  std::string expectedUsers = users;
  // USERS pads with blanks, so the NUL padding from USERS.SYS must not be carried over: 15
  // characters and 9 blanks fill the 24-byte city.
  SetText(expectedUsers, kRecord3 + 25, "Springfield, IL" + std::string(24 - 15, ' '));
  SetText(expectedUsers, kRecord3 + 61, "217-555-0199 ");
  SetText(expectedUsers, kRecord3 + 98, "YZ");
  // 41 and not the 40 in USERS.SYS: the level comes from the caller record as it stands at exit.
  expectedUsers[kRecord3 + 107] = 41;
  SetInt(expectedUsers, kRecord3 + 108, 43);
  expectedUsers[kRecord3 + 110] = 23;
  SetInt(expectedUsers, kRecord3 + 111, 5);
  SetInt(expectedUsers, kRecord3 + 113, 6);
  SetText(expectedUsers, kRecord3 + 123, "From USERS.SYS" + std::string(16, ' '));
  EXPECT_EQ(Get("PCB/MAIN/USERS"), expectedUsers);

  std::string sysBack = Get("PCB/PCBOARD.SYS");
  EXPECT_EQ(Differences(sys, sysBack), (std::vector<size_t>{54, 55, 109}));  // no language

  std::string expectedUsersSys = usersSys;
  expectedUsersSys[39] = 1;
  SetText(expectedUsersSys, 134, "16:45 ");
  SetInt(expectedUsersSys, 145, 41);
  // The ten minutes used in this session are not added to the figure.
  SetInt(expectedUsersSys, 220, 20);     // 25 used today, less the five given
  SetInt(expectedUsersSys, 222, 34407);  // 15 March 1994
  SetText(expectedUsersSys, 259, "Janey" + std::string(21, ' '));
  EXPECT_EQ(Get("PCB/USERS.SYS"), expectedUsersSys);

  EXPECT_EQ(DropFilesWritten(s),
            (std::vector<std::string>{PathOf("PCB/MAIN/USERS"), PathOf("PCB/PCBOARD.SYS"),
                                      PathOf("PCB/USERS.SYS")}));
}

TEST_F(PcboardTest, UsersSysVersionChoosesTheForm) {
  // 1499: the 258-byte form, even when the file is longer; no alias.
  std::string longFile = UsersSys(1500);
  // Lowers the version but keeps all 285 bytes, so the version and not the file's length has to
  // pick the form. The bytes from 258 on must survive the write-back.
  SetInt(longFile, 0, 1499);
  ReadKind2(longFile);
  EXPECT_EQ(s.caller.Alias, "");
  Leave(40);
  ASSERT_TRUE(WriteDropFile(s));
  std::string back = Get("PCB/USERS.SYS");
  EXPECT_EQ(back.substr(258), longFile.substr(258));

  // 1500 with the alias flag "0": no alias, and the alias bytes are kept as they were.
  std::string noAlias = UsersSys(1500, '0');
  ReadKind2(noAlias);
  EXPECT_EQ(s.caller.Alias, "");
  ASSERT_TRUE(WriteDropFile(s));
  EXPECT_EQ(Get("PCB/USERS.SYS").substr(258), noAlias.substr(258));
}

TEST_F(PcboardTest, Kind2ExpirationDayNumber) {
  struct {
    const char* date;
    int dayNumber;
  } cases[] = {
      {"000000", 0}, {"940315", 34407}, {"991231", 36524}, {"000101", 36526}, {"250315", 45730}};
  for (auto c : cases) {
    users = SampleFile("pcboard/USERS");
    SetText(users, kRecord3 + 185, c.date);
    ReadKind2(UsersSys(1400));
    Leave(40);
    ASSERT_TRUE(WriteDropFile(s));
    // The cast is needed because the dates after the first row give numbers above 32767. Years 00
    // and 25 come out higher than 99, so they count as 2000 and 2025.
    EXPECT_EQ(static_cast<uint16_t>(IntAt(Get("PCB/USERS.SYS"), 222)), c.dayNumber) << c.date;
  }
}

TEST_F(PcboardTest, Kind2MissingOrShortFiles) {
  // USERS.SYS missing, cut short, or too short for the form its version names.
  struct {
    const char* name;
    // No value means that the file is not written. The last case is long enough for the 258-byte
    // record and fails later, at location 112, when version 1500 asks for 285 bytes.
    std::optional<std::string> usersSys;
    int16_t code;
    int32_t location;
    const char* why;
  } cases[] = {
      {"missing", std::nullopt, 53, 110, "No such file or directory"},
      {"short", UsersSys(1400).substr(0, 200), 62, 110, "the file ends inside its 258-byte record"},
      {"short of 285", UsersSys(1500).substr(0, 258), 62, 112,
       "the file ends inside its 285-byte record (version 1500)"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Install() leaves USERS.SYS alone, so one from an earlier case has to go first. Removing a
    // file that is not there is no error.
    std::filesystem::remove(PathOf("PCB/USERS.SYS"));
    Install();
    if (c.usersSys) Put("PCB/USERS.SYS", *c.usersSys);
    s.caller.DropFilePath = "C:\\PCB\\USERS.SYS";
    RunTimeError e = ErrorOf([&] { ReadDropFile(s); });
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.location, c.location);
    EXPECT_EQ(e.detail, PathOf("PCB/USERS.SYS") + ": " + c.why);
  }

  // PCBOARD.SYS short or missing beside USERS.SYS: a message and the end; nothing created.
  for (bool missing : {false, true}) {
    // One byte less than the 128-byte record needs.
    sys = SampleFile("pcboard/PCBOARD.SYS").substr(0, 127);
    Install();
    if (missing) std::filesystem::remove(PathOf("PCB/PCBOARD.SYS"));
    Put("PCB/USERS.SYS", UsersSys(1400));
    s.caller.DropFilePath = "C:\\PCB\\USERS.SYS";
    int64_t start = p.clock.NowMs();
    EXPECT_EQ(ExitCodeOf([&] { ReadDropFileShown(s); }), 1);
    // The message stays up for four seconds, counted on the fake clock, so the test itself does
    // not wait.
    EXPECT_EQ(p.clock.NowMs() - start, 4000);
    EXPECT_NE(p.ScreenRow(1).find("Error reading PCBOARD.SYS"), std::string::npos);
    EXPECT_EQ(std::filesystem::exists(PathOf("PCB/PCBOARD.SYS")), !missing);
    // What the log and --check say: which file, and what to do.
    EXPECT_EQ(s.door.EndedBecause, PathOf("PCB/PCBOARD.SYS") +
                                       ": missing or shorter than its 128-byte record; PCBoard "
                                       "writes it beside USERS.SYS for each call");
  }
}

}  // namespace
}  // namespace grhunt
