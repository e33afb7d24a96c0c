// The real door on a pty, one game played with digits and the same game (the same seed, the
// same player) played with nothing but the arrows and keypad keys terminals send, some of them
// a byte at a time as a 9600 bps line delivers them: turn for turn the same screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/e2e_door.h"
#include "tests/support/e2e_player.h"
#include "tests/support/patience.h"
#include "tests/support/serial_wire.h"

namespace grhunt::e2e {
namespace {

using e2e::Player;
using e2e::View;

constexpr int kTurns = 40;

// A digit's key as a terminal sends it, the n-th time one is sent.
std::string DirectionKey(char digit, int n) {
  static const std::vector<std::vector<std::string>> kKeys = {
      {"\x1b[F", "\x1b[4~", "\x1bOF", "\x1bOq"},    // 1
      {"\x1b[B", "\x1bOB", "\x1bOr", "\x1b[1;2B"},  // 2
      {"\x1b[6~", "\x1bOs"},                        // 3
      {"\x1b[D", "\x1bOD", "\x1bOt"},               // 4
      {"\x1b[E", "\x1b[G", "\x1bOE", "\x1bOu"},     // 5
      {"\x1b[C", "\x1bOC", "\x1bOv"},               // 6
      {"\x1b[H", "\x1b[1~", "\x1bOH", "\x1bOw"},    // 7
      {"\x1b[A", "\x1bOA", "\x1bOx"},               // 8
      {"\x1b[5~", "\x1bOy"},                        // 9
  };
  const auto& ways = kKeys[static_cast<size_t>(digit - '1')];
  return ways[static_cast<size_t>(n) % ways.size()];
}

struct Game {
  std::vector<std::string> turns;  // the caller's screen after each turn
  int fired = 0;
  std::string failure;
};

// One game from the menu; send puts one digit on the line.
Game PlayGame(const std::function<void(Player&, char)>& send) {
  Game game;
  NodeDir dir;
  wiring::Pty pty;
  DoorProcess::Setup setup{GRHUNT_BINARY,
                           {"--console=none", "--charset=cp437", "--port=" + pty.path, "DOOR.CFG"}};
  setup.env = {"GRHUNT_TEST_SEED=4242"};
  DoorProcess door(dir, setup);
  Player p(pty.master, false, 77);
  auto fail = [&](const std::string& what) {
    game.failure = what + "\n" + p.Describe() + "\nstderr: " + door.ErrorOutput();
    return game;
  };
  if (!p.WaitForText("\x1b[6n", testing::kPatienceMs)) return fail("no ANSI probe");
  p.Send("\x1b[24;80R");
  if (!p.WaitForText(NodeDir::kTitleText, testing::kPatienceMs)) return fail("no title");
  p.Send(" ");
  if (!p.WaitForView(View::Menu, testing::kPatienceMs)) return fail("no menu");
  p.Send("S");
  if (!p.WaitForView(View::Turn, testing::kPatienceMs)) return fail("no game");
  for (int turn = 0; turn < kTurns && p.Look() == View::Turn; ++turn) {
    std::string keys = p.TurnKeys();
    if (keys == "R") keys = "5";  // only the keys a direction takes
    for (char c : keys) {
      if (c == 'F') {
        p.Send("F");
        ++game.fired;
      } else {
        send(p, c);
      }
    }
    p.Settle(150, 3000);
    std::string screen;
    for (int row = 1; row <= 23; ++row) {
      std::string text = p.Screen().Row(row);
      if (row == 9) text.replace(69, 6, 6, ' ');  // the minutes left may tick between the games
      screen += text + "\n";
    }
    game.turns.push_back(screen);
  }
  pty.CloseMaster();
  door.WaitExit(testing::kPatienceMs);
  return game;
}

TEST(DirectionKeysEndToEnd, AGamePlayedWithArrowsAndKeypadIsTheGamePlayedWithDigits) {
  Game digits = PlayGame([](Player& p, char digit) { p.Send(std::string(1, digit)); });
  ASSERT_TRUE(digits.failure.empty()) << digits.failure;
  int sent = 0;
  Game arrows = PlayGame([&sent](Player& p, char digit) {
    std::string key = DirectionKey(digit, sent);
    if (sent++ % 3 == 0) {
      for (char b : key) {  // a byte a millisecond
        p.Send(std::string(1, b));
        usleep(1000);
      }
    } else {
      p.Send(key);
    }
  });
  ASSERT_TRUE(arrows.failure.empty()) << arrows.failure;

  RecordProperty("turns", static_cast<int>(digits.turns.size()));
  EXPECT_GE(digits.turns.size(), 10u);
  EXPECT_GT(digits.fired, 0);
  ASSERT_EQ(arrows.turns.size(), digits.turns.size());
  for (size_t i = 0; i < digits.turns.size(); ++i)
    ASSERT_EQ(arrows.turns[i], digits.turns[i]) << "turn " << i + 1;
}

}  // namespace
}  // namespace grhunt::e2e
