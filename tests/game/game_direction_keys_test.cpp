// The arrows and keypad keys that terminals and the local keyboard send play as their
// direction's digits: in the turn's key and in the aim after F, the same screen and the same
// game, turn for turn.
#include <gtest/gtest.h>

#include "door/door_state.h"
#include "session/caller_record.h"
#include "session/run_settings.h"
#include "tests/support/game_fixture.h"

namespace grhunt::testing {
namespace {

// One game on its own fake platform, the same arena in every one: robots in line to the left
// and the right of the player, a wreck above him, a crate below.
struct Arena : GameTest {
  Arena() {
    s.settings.ArrowKeyWords = true;
    DrawGameScreen(s, {.level = 1, .score = 0, .ammo = 50, .extraChance = 1});
    PutPlayer(30, 12);
    PutRobot(1, 8, 12);
    PutRobot(2, 52, 11);
    PutWreck(30, 4);
    PutCrate(31, 19, 10);
  }
  void TestBody() override {}
  using GameTest::g;
  using GameTest::p;
  using GameTest::s;
  using GameTest::TypeIn;
  void Key(std::string_view bytes, uint16_t localCode, int64_t afterMs) {
    if (localCode)
      p.keys().Press(localCode, p.clock.NowMs() + afterMs);
    else
      TypeIn(bytes, afterMs);
  }
  // A move turn with the key, then a turn that fires with it.
  std::string PlayBoth(std::string_view bytes, uint16_t localCode = 0) {
    Key(bytes, localCode, 100);
    std::string played = Describe(PlayTurn(g));
    Key("f", localCode ? 'f' : 0, 100);
    Key(bytes, localCode, 300);
    return played + Describe(PlayTurn(g));
  }
  std::string Describe(std::optional<Screen> next) const {
    std::string d = "next " + std::to_string(next ? static_cast<int>(*next) : -1) + " player " +
                    std::to_string(st.PlayerX) + "," + std::to_string(st.PlayerY) + " ammo " +
                    std::to_string(st.Ammo) + " score " + std::to_string(st.Score) + " robots";
    for (int i = 1; i <= st.RobotCount; ++i) {
      const Robot& r = g.robots[static_cast<size_t>(i)];
      d += " " + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.alive);
    }
    return d + "\n";
  }
  std::string Screen() const {
    std::string all;
    for (int row = 1; row <= 23; ++row) all += p.ScreenRow(row) + "\n";
    return all;
  }
};

struct DirectionKey {
  const char* name;
  std::string_view bytes;  // what the caller's terminal sends
  char digit;
};

class CallerDirectionKeys : public ::testing::TestWithParam<DirectionKey> {};

TEST_P(CallerDirectionKeys, PlayAsTheDigit) {
  Arena withDigit, withKey;
  std::string byDigit = withDigit.PlayBoth(std::string(1, GetParam().digit));
  EXPECT_EQ(withKey.PlayBoth(GetParam().bytes), byDigit);
  EXPECT_EQ(withKey.p.line.Sent(), withDigit.p.line.Sent());
  EXPECT_EQ(withKey.Screen(), withDigit.Screen());
}

INSTANTIATE_TEST_SUITE_P(
    Table, CallerDirectionKeys,
    ::testing::Values(
        DirectionKey{"CsiUp", "\x1b[A", '8'}, DirectionKey{"CsiDown", "\x1b[B", '2'},
        DirectionKey{"CsiRight", "\x1b[C", '6'}, DirectionKey{"CsiLeft", "\x1b[D", '4'},
        DirectionKey{"Ss3Up", "\x1bOA", '8'}, DirectionKey{"Ss3Down", "\x1bOB", '2'},
        DirectionKey{"Ss3Right", "\x1bOC", '6'}, DirectionKey{"Ss3Left", "\x1bOD", '4'},
        DirectionKey{"CtrlUp", "\x1b[1;5A", '8'}, DirectionKey{"CsiHome", "\x1b[H", '7'},
        DirectionKey{"CsiHomeTilde", "\x1b[1~", '7'}, DirectionKey{"Ss3Home", "\x1bOH", '7'},
        DirectionKey{"CsiEnd", "\x1b[F", '1'}, DirectionKey{"CsiEndTilde", "\x1b[4~", '1'},
        DirectionKey{"Ss3End", "\x1bOF", '1'}, DirectionKey{"PgUp", "\x1b[5~", '9'},
        DirectionKey{"PgDn", "\x1b[6~", '3'}, DirectionKey{"CsiMiddleE", "\x1b[E", '5'},
        DirectionKey{"CsiMiddleG", "\x1b[G", '5'}, DirectionKey{"Ss3MiddleE", "\x1bOE", '5'},
        DirectionKey{"Keypad1", "\x1bOq", '1'}, DirectionKey{"Keypad2", "\x1bOr", '2'},
        DirectionKey{"Keypad3", "\x1bOs", '3'}, DirectionKey{"Keypad4", "\x1bOt", '4'},
        DirectionKey{"Keypad5", "\x1bOu", '5'}, DirectionKey{"Keypad6", "\x1bOv", '6'},
        DirectionKey{"Keypad7", "\x1bOw", '7'}, DirectionKey{"Keypad8", "\x1bOx", '8'},
        DirectionKey{"Keypad9", "\x1bOy", '9'},
        // A DOS-era terminal: NUL and the scan code.
        DirectionKey{"DosUp", std::string_view("\0H", 2), '8'},
        DirectionKey{"DosHome", std::string_view("\0G", 2), '7'},
        DirectionKey{"DosPgDn", std::string_view("\0Q", 2), '3'}),
    [](const auto& info) { return std::string(info.param.name); });

// The sysop playing LOCAL: the local keyboard's cursor and keypad keys.
TEST(LocalDirectionKeys, PlayAsTheDigit) {
  const std::pair<uint16_t, char> cases[] = {
      {keys::kUp, '8'},    {keys::kDown, '2'}, {keys::kLeft, '4'},
      {keys::kRight, '6'}, {keys::kHome, '7'}, {keys::kEnd, '1'},
      {keys::kPgUp, '9'},  {keys::kPgDn, '3'}, {keys::kCentre, '5'},
  };
  for (auto [code, digit] : cases) {
    SCOPED_TRACE(digit);
    Arena withDigit, withKey;
    withDigit.s.caller.LocalMode = withKey.s.caller.LocalMode = true;
    std::string byDigit = withDigit.PlayBoth("", digit);
    EXPECT_EQ(withKey.PlayBoth("", code), byDigit);
    EXPECT_EQ(withKey.Screen(), withDigit.Screen());
  }
}

// Elsewhere an arrow still ends a read as its word: it does nothing in the quit question.
TEST(DirectionKeysElsewhere, QuitQuestionTakesNoArrowForAnAnswer) {
  Arena a;
  a.TypeIn("\x1b[D");
  a.TypeIn("l", 500);
  EXPECT_EQ(QuitQuestion(a.g), Screen::LevelChange);
}

}  // namespace
}  // namespace grhunt::testing
