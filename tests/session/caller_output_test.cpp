// The caller's screen through the one output path: a UTF-8 terminal sees what a CP437 one sees,
// the charset probe, UTF-8 keys, and the lean stream leaving the same screen as the exact one,
// read as an ANSI-BBS terminal reads it and as a VT-style one does (a clear leaves the cursor).
#include <gtest/gtest.h>

#include <fstream>

#include "display/display.h"
#include "door/door.h"
#include "game/game.h"
#include "session/caller_record.h"
#include "tests/support/caller_terminal.h"
#include "tests/support/game_session.h"

namespace grhunt::testing {
namespace {

using Kind = CallerTerminal::Kind;

// One call from start to end: the sample DOOR.SYS caller on a terminal of the given kind.
struct Call {
  Call(Kind kind, Charset charset, OutputMode output, Dialect dialect = Dialect::AnsiBbs)
      : line(p.clock, kind, dialect) {
    s.options.charset = charset;
    s.options.output = output;
    std::ifstream in(std::string(GRHUNT_SAMPLES_DIR) + "/linux-bbs-doorsys/DOOR.SYS",
                     std::ios::binary);
    dir.Write("DOOR.SYS", std::string(std::istreambuf_iterator<char>(in), {}));
    dir.Write("DOOR.CFG", "DOOR.SYS\r\nTest BBS\r\nSam\r\nSysop\r\n\r\n\r\n4\r\n");
    dir.Write("GRHUNT11.DAT", ReadSourceFile("data/GRHUNT11.DAT"));
    dir.Write("INSTRUCT.DAT", ReadSourceFile("data/INSTRUCT.DAT"));
    s.test.fixedSeed = 3;
  }
  int Run() {
    s.door.CommandLine = "DOOR.CFG";
    try {
      GameMain(s);
    } catch (const ProgramEnd& end) {
      return end.exitCode;
    }
  }

  TempDir dir{"grhunt-game", TempDir::Cwd::Enter};
  fake::FakePlatform p;
  TerminalCaller line;
  Session s{p.clock, p.console, line};
};

// The title, the instructions, the top ten, a few turns, the quit and the top ten again.
void Tour(TerminalCaller& caller) {
  caller.On("to enter the maze", " ");
  caller.On("uit now", "i");
  for (int page = 0; page < 5; ++page) caller.On("Press <", "\r");
  caller.On("uit now", "h");
  caller.On("to Continue", "\r");
  caller.On("uit now", "s");
  for (const char* key : {"8", "9", "7", "6", "R", "4", "5", "8"}) caller.On("Ammo:", key);
  caller.On("Ammo:", "q");
  caller.On("Are you quitting", "G");
  caller.On("uit now", "q");
  caller.On("to Continue", "\r");
}

// A long game: moves, shots and the answers to its prompts (Y plays again), about 300 key reads
// in all, most of them game turns. After the last key the caller sits idle until the door ends
// the run.
void LongGame(TerminalCaller& caller) {
  caller.On("to enter the maze", " ");
  caller.On("uit now", "s");
  constexpr std::string_view kKeys = "8979F8F94698F7177933F2F1YY 2186F6F48 8R9Y ";
  for (int i = 0; i < 300; ++i) {
    const std::string_view key = kKeys.substr((static_cast<size_t>(i) * 7) % kKeys.size(), 1);
    // Each key once the door has shown something since the last one was read.
    caller.On("", std::string(key));
  }
}

struct Toured {
  std::vector<ScreenModel> screens;
  size_t bytes = 0;
};

using Script = void (*)(TerminalCaller&);

Toured TakeTheTour(Kind kind, Charset charset, OutputMode output,
                   Dialect dialect = Dialect::AnsiBbs, Script script = Tour) {
  Call call(kind, charset, output, dialect);
  script(call.line);
  EXPECT_EQ(call.Run(), 0);
  EXPECT_EQ(call.line.StepsLeft(), 0u);
  if (dialect == Dialect::AnsiBbs) {
    // What the door holds as the caller's screen is what the terminal shows.
    EXPECT_EQ(ScreenDifferences(call.line.terminal.Screen(), call.s.output.out.CallerScreen()), "");
  }
  return {call.line.screensAtKeys, call.line.Sent().size()};
}

std::string Cursor(const ScreenModel& m) {
  return std::to_string(m.Row()) + "," + std::to_string(m.Col()) +
         (m.PendingWrap() ? " waiting to wrap" : "");
}

void ExpectSameScreens(const Toured& a, const Toured& b) {
  ASSERT_EQ(a.screens.size(), b.screens.size());
  for (size_t i = 0; i < a.screens.size(); ++i) {
    ASSERT_EQ(ScreenDifferences(a.screens[i], b.screens[i]), "") << "at key read " << i;
    ASSERT_EQ(Cursor(a.screens[i]), Cursor(b.screens[i])) << "at key read " << i;
  }
}

TEST(CallerScreen, AUtf8TerminalSeesEveryScreenAsTheCp437OneDoes) {
  const Toured cp437 = TakeTheTour(Kind::Cp437, Charset::Cp437, OutputMode::Exact);
  ASSERT_GT(cp437.screens.size(), 20u);
  ExpectSameScreens(cp437, TakeTheTour(Kind::Utf8, Charset::Utf8, OutputMode::Exact));
  // Asked, not forced: the probe finds the UTF-8 terminal.
  ExpectSameScreens(cp437, TakeTheTour(Kind::Utf8, Charset::Auto, OutputMode::Exact));
}

// Title, menu, instructions, top ten and a long game, each key read's screen and cursor: lean
// as exact, and on a VT-style terminal as on an ANSI-BBS one.
TEST(CallerScreen, TheLeanStreamLeavesEveryScreenAsTheExactOneOnEitherKindOfTerminal) {
  for (Script script : {Script{Tour}, Script{LongGame}}) {
    const Toured exact =
        TakeTheTour(Kind::Cp437, Charset::Cp437, OutputMode::Exact, Dialect::AnsiBbs, script);
    if (script == Script{LongGame}) {
      ASSERT_GT(exact.screens.size(), 250u);
    }
    for (Dialect dialect : {Dialect::AnsiBbs, Dialect::Vt}) {
      SCOPED_TRACE(dialect == Dialect::Vt ? "VT-style" : "ANSI-BBS");
      ExpectSameScreens(
          exact, TakeTheTour(Kind::Cp437, Charset::Cp437, OutputMode::Exact, dialect, script));
      const Toured lean =
          TakeTheTour(Kind::Cp437, Charset::Cp437, OutputMode::Lean, dialect, script);
      ExpectSameScreens(exact, lean);
      EXPECT_LT(lean.bytes, exact.bytes);
      ExpectSameScreens(exact,
                        TakeTheTour(Kind::Utf8, Charset::Utf8, OutputMode::Lean, dialect, script));
    }
  }
}

// A caller who typed far ahead at the menu: the exact stream answers every key as it always
// did; the lean one sends the screen as it stands when the door next waits, the same screen.
TEST(CallerScreen, TypeaheadGetsTheScreenAsItStandsAtTheNextWait) {
  const std::string flood(100 * 1000, 'x');
  struct Flooded {
    size_t bytes;
    ScreenModel screen;
  };
  auto run = [&](OutputMode output) {
    Call call(Kind::Cp437, Charset::Cp437, output);
    call.line.On("to enter the maze", " ");
    call.line.On("uit now", flood + "q");
    EXPECT_EQ(call.Run(), 0);
    EXPECT_EQ(call.line.StepsLeft(), 0u);
    return Flooded{call.line.Sent().size(), call.line.terminal.Screen()};
  };
  const Flooded exact = run(OutputMode::Exact), lean = run(OutputMode::Lean);
  EXPECT_GT(exact.bytes, flood.size() * 10);
  EXPECT_LT(lean.bytes, 20 * 1000u);
  EXPECT_EQ(ScreenDifferences(exact.screen, lean.screen), "");
}

// ---- The lean stream around what it cannot diff: pictures, scrolling, clears, bells

TEST(LeanStream, ExactStretchesStartFromTheExactStreamsCursorAndColour) {
  using Op = void (*)(Session&);
  auto text = [](Session& s, int row, int col, Pen pen, const char* t) {
    s.output.out.Text(row, col, {Piece{Piece::Kind::Pen, pen, {}}, Piece{Piece::Kind::Text, {}, t}},
                      t, false);
  };
  static auto blinkingRedCorner = [](Session& s) {
    s.output.out.Text(
        3, 78,
        {Piece{Piece::Kind::Pen, Pen{'5', '1', '4'}, {}}, Piece{Piece::Kind::Text, {}, "\xDA"}},
        "\xDA", true);
  };
  const struct {
    const char* name;
    std::vector<Op> intervals;  // each ends with a flush
  } cases[] = {
      {"a picture drawn where the last text ended",
       {[](Session& s) {
          s.output.out.Clear(Pen{'1', '7', '0'});
          blinkingRedCorner(s);
        },
        [](Session& s) { s.output.out.Picture("after\x1b[1;32mgreen\r\nnext"); }}},
      {"line ends that scroll after a clear",
       {[](Session& s) { blinkingRedCorner(s); },
        [](Session& s) {
          s.output.out.Clear(Pen{'0', '7', '4'});
          s.output.out.Text(24, 1, {Piece{Piece::Kind::Text, {}, "bottom"}}, "bottom", false);
          s.output.out.LineEnds(0, {.moves = 3});
          s.output.out.EraseBack();
        }}},
      {"a clear after a lean stretch",
       {[](Session& s) { blinkingRedCorner(s); },
        [](Session& s) {
          s.output.out.Clear(Pen{'1', '3', '1'});
          s.output.out.EraseToEol(5, 10, Pen{'0', '7', '6'});
          // Drawn again and again, so that the changes are shorter than the exact bytes.
          for (int i = 0; i < 4; ++i) blinkingRedCorner(s);
        }}},
  };
  for (const auto& c : cases) {
    fake::FakePlatform p;
    Session s{p.clock, p.console, p.line};
    s.caller.AnsiEnabled = s.caller.ColorEnabled = true;
    s.options.output = OutputMode::Lean;
    CallerTerminal terminal(Kind::Cp437);
    text(s, 1, 1, Pen{'0', '2', '0'}, "start");
    for (Op op : c.intervals) {
      s.output.out.Flush();
      op(s);
      s.output.out.Flush();
      terminal.Receive(p.line.TakeSent());
      EXPECT_EQ(ScreenDifferences(terminal.Screen(), s.output.out.CallerScreen()), "") << c.name;
    }
    // The picture and the line ends moved the terminal's cursor as they moved the door's.
    EXPECT_EQ(terminal.Screen().Row(), s.output.out.CallerScreen().Row()) << c.name;
    EXPECT_EQ(terminal.Screen().Col(), s.output.out.CallerScreen().Col()) << c.name;
  }
}

TEST(LeanStream, TheBellStillRings) {
  fake::FakePlatform p;
  Session s{p.clock, p.console, p.line};
  s.caller.AnsiEnabled = s.caller.ColorEnabled = true;
  s.options.output = OutputMode::Lean;
  s.output.out.Text(2, 2, {Piece{Piece::Kind::Text, {}, "x"}}, "x", true);
  EXPECT_EQ(p.line.Sent(), "");  // nothing before the wait
  s.output.out.Flush();
  EXPECT_EQ(std::count(p.line.Sent().begin(), p.line.Sent().end(), '\a'), 1);
}

// ---- The probe

struct Probe {
  explicit Probe(Kind kind, Charset charset = Charset::Auto, Dialect dialect = Dialect::AnsiBbs,
                 std::string_view left = "Loading the door...")
      : line(p.clock, kind, dialect) {
    s.options.charset = charset;
    // What the BBS left on the caller's screen.
    line.terminal.Receive(left);
  }
  fake::FakePlatform p;
  TerminalCaller line;
  Session s{p.clock, p.console, line};
};

// Wherever the BBS left the cursor (column 80 too, where a glyph cannot advance it), the probe
// tells the terminals apart in one round trip and leaves the cursor, and the BBS's text before
// the probe's room, as they were.
TEST(CharsetProbe, ATerminalIsTakenForWhatItIsWhereverTheCursorStartsAndKeepsNoTrace) {
  const struct {
    Kind kind;
    bool utf8;
  } kinds[] = {
      {Kind::Utf8, true},
      {Kind::Cp437, false},
      {Kind::Utf8BehindConvertingBbs, false},
  };
  const struct {
    std::string left;
    int kept;  // the columns of the BBS's text that stay
  } starts[] = {
      {"Loading the door...", 19},
      {"", 0},
      {std::string(78, '.'), 77},
      {std::string(79, '.'), 77},                          // the cursor in column 80
      {std::string(80, '.'), 77},                          // and waiting to wrap there
      {std::string(24, '\n') + std::string(80, '.'), 77},  // on the bottom row
  };
  for (const auto& k : kinds)
    for (const auto& start : starts)
      for (Dialect dialect : {Dialect::AnsiBbs, Dialect::Vt}) {
        Probe probe(k.kind, Charset::Auto, dialect, start.left);
        const ScreenModel before = probe.line.terminal.Screen();
        DetectAnsi(probe.s);
        const ScreenModel& after = probe.line.terminal.Screen();
        const std::string where = std::to_string(static_cast<int>(k.kind)) + " after " +
                                  std::to_string(start.left.size()) + " bytes";
        EXPECT_TRUE(probe.s.caller.AnsiEnabled) << where;
        EXPECT_EQ(probe.s.output.out.Utf8(), k.utf8) << where;
        EXPECT_EQ(after.Row(), before.Row()) << where;
        EXPECT_EQ(after.Col(), before.Col()) << where;
        for (int r = 1; r <= kScreenRows; ++r)
          for (int c = 1; c <= kScreenCols; ++c) {
            const bool kept = r != before.Row() || c <= start.kept;
            EXPECT_EQ(after.At(r, c).ch, kept ? before.At(r, c).ch : ' ')
                << where << " at " << r << "," << c;
          }
        EXPECT_LT(probe.p.clock.NowMs(), 200) << where;  // both reports in one round trip
      }
}

TEST(CharsetProbe, ForcedCharsetsSendTodaysProbeAndASilentTerminalStaysCp437) {
  for (Charset charset : {Charset::Cp437, Charset::Utf8}) {
    Probe probe(Kind::Utf8, charset);
    DetectAnsi(probe.s);
    EXPECT_EQ(probe.line.Sent(), "\x1b[6n");
    EXPECT_EQ(probe.s.output.out.Utf8(), charset == Charset::Utf8);
  }
  fake::FakePlatform p;
  Session s{p.clock, p.console, p.line};
  s.options.charset = Charset::Auto;
  DetectAnsi(s);
  EXPECT_FALSE(s.caller.AnsiEnabled);
  EXPECT_FALSE(s.output.out.Utf8());
  EXPECT_LE(p.clock.NowMs(), 4000);
}

TEST(Utf8Keys, AMultiByteCharacterIsOneKeyInCp437) {
  const struct {
    std::string typed;
    int16_t lastKey;
  } cases[] = {
      {"\xC3\xA9", 0x82},       // é
      {"\xE2\x96\x91", 0xB0},   // ░
      {"\xE2\x82\xAC", 0},      // € has no CP437 byte
      {"\xE2\x98\xBA", 0},      // ☺ would be a control
      {"\xA9", 0},              // a stray continuation byte
      {"\xF0\x9F\x98\x80", 0},  // an emoji
  };
  for (const auto& c : cases) {
    fake::FakePlatform p;
    Session s{p.clock, p.console, p.line};
    s.output.out.SetUtf8(true);
    s.caller.MinutesLeftAtStart = s.caller.MinutesLeft = 60;
    s.settings.InactivitySeconds = 300;
    s.display.DoorStartMinute = 12 * 60;  // the fake clock starts at noon
    p.line.Type(c.typed + "a\r", 100);
    InputLine(s, {.waitLimit = 10,
                  .echoFore = 15,
                  .promptFore = 15,
                  .promptRow = 1,
                  .promptCol = 1,
                  .echo = 1});
    EXPECT_EQ(s.door.InputText, "a") << c.typed;
    // Only "a" and the line end reached the caller's screen.
    EXPECT_EQ(p.line.Sent().find("\xC3"), std::string::npos);
  }
  fake::FakePlatform p;
  Session s{p.clock, p.console, p.line};
  s.output.out.SetUtf8(true);
  s.caller.MinutesLeftAtStart = s.caller.MinutesLeft = 60;
  s.settings.InactivitySeconds = 300;
  s.display.DoorStartMinute = 12 * 60;
  p.line.Type("\xC3\xA9", 100);
  InputLine(s, {.waitLimit = 2,
                .echoFore = 15,
                .promptFore = 15,
                .promptRow = 1,
                .promptCol = 1,
                .echo = 1});
  EXPECT_EQ(s.door.InputText, "-1");
  // The character typed nothing and showed nothing: no part of it was echoed.
  EXPECT_EQ(p.line.Sent().find_first_of("\x82\xC3\xA9"), std::string::npos);
}

}  // namespace
}  // namespace grhunt::testing
