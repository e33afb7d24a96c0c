// The sysop's keys as PC key codes, decoded from what the terminal reports.
#include <curses.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace grhunt {
namespace {

// Feeds DecodeTerminalKey hand-built queues of TerminalKey and checks the two things it gives
// back: the PC key code and how many entries it used. An entry flagged true carries a curses key
// number, one flagged false a character's code point. The curses keys go in one at a time, the
// strings go through Bytes and get a curses key behind them, and the last test passes an empty
// queue. No terminal is opened, so the tests run anywhere.
std::vector<TerminalKey> Bytes(std::u32string_view s) {
  std::vector<TerminalKey> keys;
  for (char32_t c : s) keys.push_back({false, static_cast<int32_t>(c)});
  return keys;
}

TEST(TerminalKeys, CursesFunctionKeys) {
  struct Case {
    int32_t key;
    uint16_t code;
  };
  // A code of 0 stands for a key with no PC code here, such as KEY_F(11), KEY_MOUSE or KEY_RESIZE.
  const Case cases[] = {
      {KEY_UP, keys::kUp},      {KEY_DOWN, keys::kDown},
      {KEY_LEFT, keys::kLeft},  {KEY_RIGHT, keys::kRight},
      {KEY_HOME, keys::kHome},  {KEY_END, keys::kEnd},
      {KEY_PPAGE, keys::kPgUp}, {KEY_NPAGE, keys::kPgDn},
      {KEY_IC, keys::kIns},     {KEY_DC, keys::kDel},
      {KEY_F(1), keys::kF1},    {KEY_F(5), keys::kF5},
      {KEY_F(9), keys::kF9},    {KEY_F(10), keys::kF10},
      {KEY_F(11), 0},           {KEY_BACKSPACE, 8},
      {KEY_ENTER, 13},          {KEY_A1, keys::kHome},
      {KEY_C3, keys::kPgDn},    {KEY_FIND, keys::kHome},
      {KEY_SELECT, keys::kEnd}, {KEY_MOUSE, 0},
      {KEY_RESIZE, 0},          {KEY_B2, keys::kCentre},
      {KEY_BEG, keys::kCentre},
  };
  for (const Case& c : cases) {
    TerminalKey k{true, c.key};
    DecodedKey d = DecodeTerminalKey({&k, 1});
    EXPECT_EQ(d.code, c.code) << keyname(c.key);
    // Keys that decode to 0 must be used up as well, or a caller that drops the used entries would
    // meet the same key for ever.
    EXPECT_EQ(d.used, 1u);
  }
}

// Sequences the terminal description did not know, Alt keys, and plain characters.
TEST(TerminalKeys, ByteSequences) {
  struct Case {
    std::u32string_view in;
    uint16_t code;
    size_t used;
  };
  // The used count tells how an escape was understood. Esc x is one Alt key and takes both
  // entries, but Esc 1 is a lone Esc that leaves the 1 for the next call, and so is the unfinished
  // Esc [ 1 2. A complete sequence without a PC code, such as Esc [ 2 4 ~, gives 0 yet takes all
  // five entries, so its tail is not read as typing. Literals are split before a and 1 because a
  // hex escape would swallow those digits.
  const Case cases[] = {
      {U"a", 'a', 1},
      {U"\r", 13, 1},
      {U"\x7f", 8, 1},
      {U"\b", 8, 1},
      {U"\x03", 3, 1},
      {U"\x1b", 27, 1},
      {U"\x1bx", keys::kAltX, 2},
      {U"\x1bX", keys::kAltX, 2},
      {U"\x1bn", keys::kAltN, 2},
      {U"\x1bN", keys::kAltN, 2},
      {U"\x1b"
       U"a",
       0x1E00, 2},
      {U"\x1b"
       U"1",
       27, 1},
      {U"\x1b\x1b", 27, 1},
      {U"\x1b[A", keys::kUp, 3},
      {U"\x1b[D", keys::kLeft, 3},
      {U"\x1b[1;5C", keys::kRight, 6},
      {U"\x1bOA", keys::kUp, 3},
      {U"\x1bOP", keys::kF1, 3},
      {U"\x1bOS", keys::kF4, 3},
      {U"\x1bO", 0x1800, 2},
      {U"\x1bOz", 0x1800, 2},
      {U"\x1b[H", keys::kHome, 3},
      {U"\x1b[F", keys::kEnd, 3},
      {U"\x1b[1~", keys::kHome, 4},
      {U"\x1b[2~", keys::kIns, 4},
      {U"\x1b[3~", keys::kDel, 4},
      {U"\x1b[4~", keys::kEnd, 4},
      {U"\x1b[5~", keys::kPgUp, 4},
      {U"\x1b[6~", keys::kPgDn, 4},
      {U"\x1b[11~", keys::kF1, 5},
      {U"\x1b[15~", keys::kF5, 5},
      {U"\x1b[17~", keys::kF6, 5},
      {U"\x1b[21~", keys::kF10, 5},
      {U"\x1b[24~", 0, 5},
      {U"\x1b[[A", keys::kF1, 4},
      {U"\x1b[[E", keys::kF5, 4},
      {U"\x1b[Z", 0, 3},
      // The keypad's middle key with NumLock off, and the application keypad's digits.
      {U"\x1b[E", keys::kCentre, 3},
      {U"\x1b[G", keys::kCentre, 3},
      {U"\x1bOE", keys::kCentre, 3},
      {U"\x1bOp", '0', 3},
      {U"\x1bOq", '1', 3},
      {U"\x1bOu", '5', 3},
      {U"\x1bOy", '9', 3},
      {U"\x1b[12", 27, 1},
      // Characters beyond ASCII as the code page 437 byte, else no key.
      {U"é", 130, 1},
      {U"Ö", 153, 1},
      {U"\u00A0", 255, 1},
      {U"☺", 1, 1},
      {U"⌂", 127, 1},
      {U"€", 0, 1},
  };
  for (const Case& c : cases) {
    auto keys = Bytes(c.in);
    keys.push_back({true, KEY_F(12)});  // the next key is never taken with this one
    DecodedKey d = DecodeTerminalKey(keys);
    std::string shown;
    // The input is shown as code points, since raw control characters would garble the failure
    // message.
    for (char32_t ch : c.in) shown += " " + std::to_string(static_cast<uint32_t>(ch));
    EXPECT_EQ(d.code, c.code) << shown;
    EXPECT_EQ(d.used, c.used) << shown;
  }
}

// The used count of 0 is what sets an empty queue apart from a key without a code, which also
// gives code 0.
TEST(TerminalKeys, NothingWaiting) {
  DecodedKey d = DecodeTerminalKey({});
  EXPECT_EQ(d.code, 0);
  EXPECT_EQ(d.used, 0u);
}

}  // namespace
}  // namespace grhunt
