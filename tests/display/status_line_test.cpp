// The sysop's status rows: time figures, the normal bar and the key help.
#include <gtest/gtest.h>

#include "display_fixture.h"
#include "door/door_state.h"
#include "session/caller_record.h"
#include "session/run_settings.h"

namespace grhunt {
namespace {

// Holds a caller whose figures can be worked out by hand at 12:00. StatusLine reads the record,
// the settings and the door's start minute, computes the time used and left, and writes rows 24
// and 25 of the local screen. StatusHelp switches those rows between this bar and the key help. A
// test changes fields first and draws afterwards, as nothing is redrawn by an assignment. Logon at
// 11:45 gives 15 minutes used, and 50 minutes at 11:55 leave 45.
class StatusLineTest : public DisplayTest {
 protected:
  StatusLineTest() {
    CallerRecord& c = s.caller;
    c.NodeNumber = 1;
    c.ConnectSpeed = "14400";
    c.ErrorCorrected = true;
    c.UserName = "JOHN DOE";
    c.DropFileKind = DropFormat::PcboardSys;
    c.SysopNextFlag = "X";
    c.LogonTime = "11:45";
    c.LogonMinute = 11 * 60 + 45;
    c.LastCallDate = "01-14-95";
    c.SecurityLevel = 10;
    c.TimesOn = 5;
    c.Uploads = 3;
    c.Downloads = 12;
    c.MinutesLeftAtStart = 50;
    s.settings.DoorTitle = "Gearhunt";
    s.settings.DoorVersion = " v1.1";
    s.display.DoorStartMinute = 11 * 60 + 55;  // the clock stands at 12:00
    // An unusual cursor position, so that a bar which failed to put the cursor back would be
    // noticed.
    s.output.CursorRow = 6;
    s.output.CursorCol = 17;
  }

  // Text laid out at columns, the rest blank, 80 wide.
  static std::string Row(std::initializer_list<std::pair<int, std::string>> parts) {
    // Columns count from 1 as on the screen. A part must end by column 80, or the replacement
    // makes the row longer than 80.
    std::string row(80, ' ');
    for (const auto& [col, text] : parts) row.replace(col - 1, text.size(), text);
    return row;
  }
};

TEST_F(StatusLineTest, NormalBarLayout) {
  StatusLine(s);
  EXPECT_EQ(p.ScreenRow(24),
            Row({{1, "1 (14400E) JOHN DOE"}, {33, "Gearhunt v1.1"}, {71, " 15"}, {74, "X11:45"}}));
  EXPECT_EQ(p.ScreenRow(25), Row({{1, "G (01-14-95)"},
                                  {15, "Sec(0)=10"},
                                  {27, "Times On= 5   Up:Dn=3:12"},
                                  {60, "HOME=Help"},
                                  {71, " 45"},
                                  {75, "12:00"}}));
  // The node number's field is two columns wide and coloured as a whole, even when the number has
  // one digit.
  EXPECT_EQ(At(24, 1).attr, 0x4E);
  EXPECT_EQ(At(24, 2).attr, 0x4E);
  EXPECT_EQ(At(24, 3).attr, 0x70);
  // The next-caller flag has the bar's 0x70 with the blink bit 0x80 added.
  EXPECT_EQ(At(24, 74).attr, 0xF0);
  EXPECT_EQ(At(25, 80).attr, 0x70);
  EXPECT_EQ(Sent(), "");

  // Back in the door's normal state.
  const ScreenModel& m = p.console.Model();
  EXPECT_EQ(m.WindowTop(), 1);
  EXPECT_EQ(m.WindowBottom(), 23);
  EXPECT_EQ(m.Attr(), 0x0F);
  EXPECT_EQ(m.Row(), 6);
  EXPECT_EQ(m.Col(), 17);
  EXPECT_TRUE(m.CursorVisible());
}

TEST_F(StatusLineTest, LineDetailsFollowTheRecord) {
  s.caller.LocalMode = true;
  s.caller.DropFileKind = DropFormat::DoorSys;
  s.caller.AnsiEnabled = false;
  StatusLine(s);
  // The fixture still has ErrorCorrected set, yet the E after the speed is gone with these
  // settings.
  EXPECT_EQ(p.ScreenRow(24).substr(0, 19), "1 (14400) JOHN DOE ");
  EXPECT_EQ(p.ScreenRow(24).substr(73, 2), " 1");  // no next-caller flag, logon time at 75
  EXPECT_EQ(p.ScreenRow(25)[0], 'A');
}

// Minutes that come out negative are carried over midnight by adding 1440. At 00:05 the logon of
// 23:40 gives 5 - 1420 + 1440 = 25 used, and the door's start at 23:50 gives 15, leaving 60 - 15 =
// 45.
TEST_F(StatusLineTest, FiguresAcrossMidnight) {
  p.clock.SetWall({1995, 1, 15, 23, 50, 0, 0});
  s.display.DoorStartMinute = 23 * 60 + 50;
  s.caller.LogonMinute = 23 * 60 + 40;
  s.caller.MinutesLeftAtStart = 60;
  p.clock.SetWall({1995, 1, 16, 0, 5, 0, 1});
  StatusLine(s);
  EXPECT_EQ(s.caller.MinutesUsed, 25);
  EXPECT_EQ(s.caller.MinutesLeft, 45);
  EXPECT_EQ(p.ScreenRow(24).substr(70, 3), " 25");
  EXPECT_EQ(p.ScreenRow(25).substr(70, 10), " 45 00:05 ");

  s.caller.TimeAdjust = 50;
  s.caller.LocalDisplay = false;  // the figures are still recomputed
  StatusLine(s);
  // 45 - 50 would be -5, and the time left is held at zero.
  EXPECT_EQ(s.caller.MinutesLeft, 0);
  // With the local display off the row is not repainted, so it still shows the earlier figure.
  EXPECT_EQ(p.ScreenRow(25).substr(70, 3), " 45");

  s.caller.LocalDisplay = true;
  s.caller.LogonMinute = 0;
  s.display.DoorStartMinute = 0;
  p.clock.SetWall({1995, 1, 16, 17, 5, 0, 1});
  StatusLine(s);
  EXPECT_EQ(s.caller.MinutesUsed, 1025);
  // At 17:05, 1025 minutes have passed since midnight. The fourth digit takes column 70, to the
  // left of the usual field.
  EXPECT_EQ(p.ScreenRow(24).substr(69, 4), "1025");
}

TEST_F(StatusLineTest, NodeNumberOfOneOrTwoDigits) {
  s.caller.NodeNumber = 7;
  StatusLine(s);
  EXPECT_EQ(p.ScreenRow(24).substr(0, 3), "7 (");
  EXPECT_EQ(At(24, 2).attr, 0x4E);
  s.caller.NodeNumber = 12;
  StatusLine(s);
  // Two digits use up the field, so the bracket follows without a blank.
  EXPECT_EQ(p.ScreenRow(24).substr(0, 3), "12(");
  EXPECT_EQ(At(24, 2).attr, 0x4E);
  EXPECT_EQ(At(24, 3).attr, 0x70);
}

TEST_F(StatusLineTest, TimesOnFormats) {
  struct {
    int16_t timesOn;
    const char* shown;
  } cases[] = {{5, "Times On= 5   Up:Dn="},
               {42, "Times On=42  Up:Dn="},
               {999, "Times On=999  Up:Dn="},
               {1234, "Times On=1,234  Up:Dn="},
               {12345, "Times On=12,345  Up:Dn="}};
  for (auto c : cases) {
    s.caller.TimesOn = c.timesOn;
    StatusLine(s);
    const std::string shown = c.shown;
    EXPECT_EQ(p.ScreenRow(25).substr(26, shown.size()), shown);
  }
}

// Figures and texts wider than their fields are shortened at their own end of the bar.
TEST_F(StatusLineTest, WideFiguresKeepToTheirFields) {
  CallerRecord& c = s.caller;
  c.MinutesLeftAtStart = 32000;  // five digits of time left
  c.LogonMinute = 0;
  s.display.DoorStartMinute = 0;
  c.UserName = std::string(70, 'N');
  c.LastCallDate = "01-14-1995 (Sat)";
  c.SecurityLevel = 1234567;
  c.TimesOn = 32000;
  c.Uploads = 123456;
  c.Downloads = 99999;
  StatusLine(s);
  EXPECT_EQ(p.ScreenRow(24), "1 (14400E) " + std::string(57, 'N') + "  720X11:45 ");
  EXPECT_EQ(p.ScreenRow(25), Row({{1, "G (01-14-1995)"},
                                  {15, "Sec(0)=1234k"},
                                  {27, "Times On=32,000  Up:Dn=123k:99k"},
                                  {60, "HOME=Help"},
                                  {71, "31k"},
                                  {75, "12:00"}}));
  for (auto [minutes, shown] : {std::pair{999, " 999 "},
                                {1000, "1000 "},
                                {9999, "9999 "},
                                {10000, " 10k "},
                                {32000, " 32k "}}) {
    // The 720 makes up for the minutes from midnight to noon, so the time left is exactly the
    // value in the list. The largest sum, 32720, still fits in int16_t.
    c.MinutesLeftAtStart = static_cast<int16_t>(minutes + 720);
    StatusLine(s);
    EXPECT_EQ(p.ScreenRow(25).substr(69, 5), shown) << minutes;
  }
}

// A DOOR32.SYS caller on a socket: his speed, and no call count or last call made up.
TEST_F(StatusLineTest, FieldsTheDropFileLeavesOutStayBlank) {
  s.caller.ConnectSpeed = "38400";
  s.caller.ErrorCorrected = false;
  s.caller.LastCallDate.clear();
  s.caller.TimesOn = 0;
  s.caller.Uploads = s.caller.Downloads = 0;
  StatusLine(s);
  EXPECT_EQ(p.ScreenRow(24).substr(0, 19), "1 (38400) JOHN DOE ");
  // A call count of zero is left blank, but the transfer counts show 0:0. An empty date drops its
  // brackets too.
  EXPECT_EQ(p.ScreenRow(25).substr(0, 50),
            Row({{1, "G"}, {15, "Sec(0)=10"}, {27, "Times On=     Up:Dn=0:0"}}).substr(0, 50));
}

TEST_F(StatusLineTest, LongNameMovesTheTitle) {
  s.caller.UserName = "BARTHOLOMEW MAXIMILIAN VANDERBILT";  // ends in column 44
  StatusLine(s);
  const std::string row = p.ScreenRow(24);
  // The title usually starts in column 33. Here it is pushed to column 47, two blanks after the
  // name.
  EXPECT_EQ(row.substr(43, 16), "T  Gearhunt v1.1");
}

TEST_F(StatusLineTest, StatusHelpTogglesTheKeyHelp) {
  s.caller.PrinterOn = true;
  s.caller.CallerAlarm = true;
  StatusHelp(s);
  EXPECT_TRUE(s.display.HelpShown);
  const std::string help24 =
      "1 ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1A = Level+   "
      "\x1B = Level- ";
  EXPECT_EQ(p.ScreenRow(24), help24);
  EXPECT_EQ(p.ScreenRow(25),
            "  F3=Print[Y]  F4=Page[N]  F5=Shell  F7=Alarm[Y]  F8=Dump  F9=Display  F10=Chat ");
  EXPECT_EQ(p.console.Model().WindowBottom(), 23);

  StatusHelp(s);
  EXPECT_FALSE(s.display.HelpShown);
  EXPECT_EQ(p.ScreenRow(24).substr(0, 19), "1 (14400E) JOHN DOE");

  // A drop file kind other than the two with the ALT keys gets a first row with just the time and
  // level keys.
  s.caller.DropFileKind = static_cast<DropFormat>(5);
  StatusHelp(s);
  EXPECT_EQ(p.ScreenRow(24),
            "1  \x18 = Add Time     \x19 = Subtract Time     \x1A = Add Level     \x1B = "
            "Subtract Level  ");

  // In the game the arrows are the caller's: the help names the keys that work there.
  s.settings.ArrowKeyWords = true;
  // The help is on at this point and StatusHelp alone would switch it off. StatusLine draws the
  // normal bar and clears HelpShown, so the call after it shows the help again.
  StatusLine(s);
  StatusHelp(s);
  EXPECT_EQ(p.ScreenRow(24),
            "1  PgUp = Add Time  PgDn = Subtract Time  Ins = Add Level  Del = "
            "Subtract Level ");
  s.caller.DropFileKind = DropFormat::UsersSys;
  s.caller.PageBell = true;
  StatusLine(s);
  StatusHelp(s);
  EXPECT_EQ(p.ScreenRow(24),
            "1 ALT-N = NEXT   ALT-X = DOS    PgUp=Time+  PgDn=Time-  "
            "Ins=Level+  Del=Level-  ");
  EXPECT_EQ(p.ScreenRow(25),
            "  F3=Print[Y]  F4=Page[Y]  F5=Shell  F7=Alarm[Y]  F8=Dump  F9=Display  F10=Chat ");

  s.caller.LocalDisplay = false;
  const auto before = p.console.Model().Save();
  // The flag keeps toggling while the local display is off, but neither call touches the screen.
  StatusHelp(s);
  EXPECT_FALSE(s.display.HelpShown);
  StatusHelp(s);
  EXPECT_TRUE(s.display.HelpShown);
  EXPECT_EQ(p.console.Model().Save(), before);
}

}  // namespace
}  // namespace grhunt
