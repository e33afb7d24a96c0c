/*
 * Plays the game from the caller's side, deciding from the rebuilt screen alone. What each read
 * brings goes through Absorb, which feeds the screen, keeps a short tail for failure messages and
 * empties the line's buffer. Look names the view from fixed texts on fixed rows, and TurnKeys
 * finds the player and robots by their character codes. Both see only what was absorbed, so a wait
 * or Settle must come before them.
 */
#include "tests/support/e2e_player.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace grhunt::e2e {

namespace {

constexpr uint8_t kPlayerHead = 0x01, kRobotHead = 0xE9;
// The side panel shows the extra-chance face at column 77; the player's head stays within
// columns 4-56 and rows 2-19 of the arena.
constexpr int kHeadTop = 2, kHeadBottom = 19, kHeadLeft = 4, kHeadRight = 56;

// Trailing dots go with the blanks, so a row of unprintable bytes alone comes out empty and
// Describe skips it.
std::string Printable(const std::string& row) {
  std::string out;
  for (char c : row) {
    unsigned char u = static_cast<unsigned char>(c);
    out += u >= 32 && u < 127 ? c : (u == kPlayerHead ? '@' : (u == kRobotHead ? 'R' : '.'));
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  return out;
}

}  // namespace

const char* ViewName(View v) {
  switch (v) {
    case View::Unknown:
      return "unknown";
    case View::Title:
      return "title";
    case View::Menu:
      return "menu";
    case View::Turn:
      return "turn";
    case View::QuitQuestion:
      return "quit question";
    case View::PlayAgain:
      return "play-again question";
    case View::OneChance:
      return "one-chance screen";
    case View::Trapped:
      return "trapped ending";
    case View::Instructions:
      return "instructions";
    case View::PressEnter:
      return "Enter prompt";
    case View::Chat:
      return "chat";
    case View::Closing:
      return "closing banner";
    case View::Farewell:
      return "farewell";
  }
  return "?";
}

// The descriptor is not closed here or by Caller; it stays the test's.
Player::Player(int fd, bool telnet, uint32_t seed) : line_(fd, telnet), rng_(seed) {}

void Player::Absorb() {
  const std::string& seen = line_.Seen();
  screen_.Feed(seen);
  recent_ += seen;
  if (recent_.size() > 600) recent_.erase(0, recent_.size() - 300);
  // Must come last, since seen refers to the buffer cleared here. Without it the next call would
  // feed the same bytes to the screen again.
  line_.ForgetSeen();
}

// maxMs bounds only the wait for the first bytes. After them each arrival restarts the quietMs
// pause, so steady output can carry the call past maxMs.
bool Player::Settle(int quietMs, int maxMs) {
  int64_t deadline = NowMs() + maxMs;
  bool got = false;
  for (;;) {
    int64_t left = deadline - NowMs();
    if (!got && left <= 0) return false;
    size_t n = line_.Pump(got ? quietMs : static_cast<int>(left));
    Absorb();
    // Zero bytes before anything came need not mean silence: Pump also returns 0 for telnet
    // commands alone, so the loop goes on until the time is up.
    if (n == 0 && (got || line_.Closed())) return got;
    if (n > 0) got = true;
  }
}

void Player::Listen(int ms) {
  const int64_t deadline = NowMs() + ms;
  for (int64_t left = ms; left > 0 && !line_.Closed(); left = deadline - NowMs()) {
    // Pump returns after one burst, so it is repeated for the rest of the time.
    line_.Pump(static_cast<int>(left));
    Absorb();
  }
}

bool Player::WaitForText(std::string_view text, int timeoutMs) {
  bool found = line_.WaitFor(text, timeoutMs);
  // Done after a failed wait too, so that Describe shows what came instead.
  Absorb();
  return found;
}

bool Player::WaitForView(View v, int timeoutMs) {
  int64_t deadline = NowMs() + timeoutMs;
  for (;;) {
    if (Look() == v) return true;
    int64_t left = deadline - NowMs();
    if (left <= 0 || Closed()) return false;
    Settle(25, static_cast<int>(left));
  }
}

// The first match wins. A question or chat is therefore reported even while the level's panel and
// the player's head are still visible.
View Player::Look() const {
  const CallerScreen& s = screen_;
  for (int row = 1; row <= 23; ++row) {
    if (s.RowHas(row, "Thank you for using")) return View::Farewell;
    if (s.RowHas(row, "Sysop CHAT active")) return View::Chat;
  }
  if (s.RowHas(10, "This software proudly written")) return View::Closing;
  if (s.RowHas(23, "Press (ENTER) to Continue")) return View::PressEnter;
  if (s.RowHas(6, "You have one chance left")) return View::OneChance;
  if (s.RowHas(20, "Would you like to play again?")) return View::PlayAgain;
  if (s.RowHas(12, "Are you quitting this level")) return View::QuitQuestion;
  if (s.RowHas(3, "The remains of the last robot")) return View::Trapped;
  if (s.RowHas(21, "Press <ENTER>")) return View::Instructions;
  if (s.RowHas(7, "Welcome to GEARHUNT")) return View::Menu;
  if (s.RowHas(23, "to enter the maze")) return View::Title;
  if (s.RowHas(5, "Level:"))
    for (int row = kHeadTop; row <= kHeadBottom; ++row)
      for (int col = kHeadLeft; col <= kHeadRight; ++col)
        if (s.At(row, col) == kPlayerHead) return View::Turn;
  return View::Unknown;
}

std::string Player::TurnKeys() {
  int px = 0, py = 0;
  std::vector<std::pair<int, int>> robots;
  for (int row = kHeadTop; row <= 21; ++row)
    for (int col = 3; col <= 57; ++col) {
      uint8_t b = screen_.At(row, col);
      if (b == kPlayerHead && row <= kHeadBottom && col >= kHeadLeft && col <= kHeadRight) {
        px = col;
        py = row;
      } else if (b == kRobotHead) {
        robots.emplace_back(col, row);
      }
    }
  // Columns start at 1, so 0 means that no player was found.
  if (px == 0) return "5";
  std::uniform_real_distribution<double> roll(0, 1);

  // A robot covers its head's column and the two beside it in its two lower rows, and three
  // rows from its head down; the player's bolts leave from his middle row or his column.
  if (PanelAmmo() > 0 && roll(rng_) < 0.8) {
    // Shared by both tests below, so the nearest robot wins whether it is in line by row or by
    // column.
    int best = 1000;
    char dir = 0;
    for (auto [rx, ry] : robots) {
      // With the player's head on row 10 his bolt flies on row 11, which hits robots whose heads
      // are on rows 9 to 11.
      if (py + 1 >= ry && py + 1 <= ry + 2 && std::abs(rx - px) < best) {
        best = std::abs(rx - px);
        dir = rx < px ? '4' : '6';
      }
      if (std::abs(rx - px) <= 1 && std::abs(ry - py) < best) {
        best = std::abs(ry - py);
        dir = ry < py ? '8' : '2';
      }
    }
    if (dir) return std::string("F") + dir;
  }
  double r = roll(rng_);
  // One draw decides: below 0.2 a random digit, from there to 0.22 a redraw, otherwise a step
  // towards the EXIT.
  if (r < 0.2) return std::string(1, static_cast<char>('1' + rng_() % 9));
  if (r < 0.22) return "R";
  // Towards the EXIT over columns 28 to 31, a row up at a time.
  int dx = px < 28 ? 1 : (px > 30 ? -1 : 0);
  int dy = py > kHeadTop ? -1 : 0;
  static const char kKeypad[3][3] = {{'7', '8', '9'}, {'4', '5', '6'}, {'1', '2', '3'}};
  // At column 20, row 10, dx is 1 and dy is -1, which picks kKeypad[0][2], the key 9.
  return std::string(1, kKeypad[dy + 1][dx + 1]);
}

std::string Player::Describe() const {
  std::string out = "screen (" + std::string(ViewName(Look())) + "):\n";
  for (int row = 1; row <= CallerScreen::kRows; ++row) {
    std::string r = Printable(screen_.Row(row));
    if (!r.empty()) out += (row < 10 ? " " : "") + std::to_string(row) + "|" + r + "\n";
  }
  out += "last bytes: ";
  // recent_ can hold up to 600 bytes between cuts, so the last 300 are taken here.
  for (unsigned char c : recent_.substr(recent_.size() > 300 ? recent_.size() - 300 : 0)) {
    char hex[8];
    snprintf(hex, sizeof hex, "<%02X>", c);
    out += c >= 32 && c < 127 ? std::string(1, static_cast<char>(c)) : std::string(hex);
  }
  return out;
}

}  // namespace grhunt::e2e
