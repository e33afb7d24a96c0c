// The frames between a door and its sysop consoles: what the door accepts from a console, and
// the screen as changed cells.
#include <curses.h>
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

using namespace std::string_literals;

#include "platform/platform.h"

namespace grhunt {
namespace {

namespace link = console_link;
using Event = link::ConsoleReader::Event;

// Feeds hand-made frames to both ends of the console link and checks the events, the copied screen
// and the refusal of bad input. Console input goes through a reader that yields events until a
// rule is broken and then refuses everything. In the other direction, the door's screen is encoded
// as differences and applied to a second screen model, and a door reader handles the remaining
// frames. Key codes travel as two bytes, low byte first, so a scan code is in the second byte.
std::string Keys(std::initializer_list<uint16_t> codes) {
  std::string p;
  for (uint16_t c : codes) {
    p += static_cast<char>(c & 0xFF);
    p += static_cast<char>(c >> 8);
  }
  return link::Frame(link::Kind::Keys, p);
}

// The payload is the one version byte. Cases that test a later rule start with this frame, since
// keys before it are already a fault.
const std::string kAttach = link::Frame(link::Kind::Attach, std::string(1, char(link::kVersion)));

TEST(ConsoleFramesTest, FramesComeWholeHoweverTheStreamIsCut) {
  std::string stream = kAttach + Keys({'a', keys::kF10}) + link::Frame(link::Kind::ShellDone, "");
  // One byte at a time cuts even the frame headers, while the full size puts three frames into one
  // call.
  for (size_t chunk : {size_t{1}, size_t{2}, size_t{5}, stream.size()}) {
    SCOPED_TRACE(chunk);
    link::ConsoleReader reader;
    std::vector<Event> events;
    for (size_t at = 0; at < stream.size(); at += chunk)
      ASSERT_TRUE(reader.Feed(std::string_view(stream).substr(at, chunk), events));
    // Three frames give four events because each key in a frame is an event of its own.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].what, Event::What::Attach);
    EXPECT_EQ(events[1].key, 'a');
    EXPECT_EQ(events[2].key, keys::kF10);
    EXPECT_EQ(events[3].what, Event::What::ShellDone);
  }
}

// Every frame a console may not send drops it; nothing after the fault comes out.
TEST(ConsoleFramesTest, ABrokenRuleEndsTheConsolesInput) {
  // One key more than the 64 a frame may hold. The s suffix keeps the NUL, so each key is two
  // bytes.
  std::string keys65;
  for (int i = 0; i < 65; ++i) keys65 += "a\0"s;
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"keys before attach", Keys({'a'})},
      {"attach twice", kAttach + kAttach},
      {"another protocol version", link::Frame(link::Kind::Attach, "\x02")},
      {"attach with no version", link::Frame(link::Kind::Attach, "")},
      {"a door's frame", kAttach + link::Frame(link::Kind::Screen, "\x01\x01\x01")},
      {"an unknown kind", kAttach + link::Frame(static_cast<link::Kind>(0x7F), "")},
      {"half a key", kAttach + link::Frame(link::Kind::Keys, "a")},
      {"no keys", kAttach + link::Frame(link::Kind::Keys, "")},
      {"too many keys", kAttach + link::Frame(link::Kind::Keys, keys65)},
      {"key code 0", kAttach + Keys({0})},
      {"a scan code no key has", kAttach + Keys({0x0100})},
      {"a scan code with a character", kAttach + Keys({0x4841})},
      {"shell done with a payload", kAttach + link::Frame(link::Kind::ShellDone, "x")},
      {"a length past the limit", kAttach + std::string("\x42\xFF\xFF", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    link::ConsoleReader reader;
    std::vector<Event> events;
    // Valid frames follow the fault in the same call. Events from before it, such as the attach,
    // may still come out, so only the z is ruled out.
    EXPECT_FALSE(reader.Feed(c.bytes + kAttach + Keys({'z'}), events));
    for (const Event& e : events) EXPECT_NE(e.key, 'z');
    EXPECT_FALSE(reader.Feed(Keys({'y'}), events)) << "the console stays dropped";
  }
}

// A console can give no key the sysop's keyboard could not: what the keyboard decoder makes of
// any key is accepted, and nothing else with a scan code.
TEST(ConsoleFramesTest, KeyboardCodesAreWhatTheKeyboardGives) {
  std::set<uint16_t> decoded;
  // The flag marks a curses key code; with false the number is a character.
  for (int32_t k = KEY_MIN; k <= KEY_MAX; ++k) {
    TerminalKey key{true, k};
    decoded.insert(DecodeTerminalKey(std::span(&key, 1)).code);
  }
  // The range reaches past the box-drawing characters at 0x2500, which code page 437 also has.
  for (int32_t c = 0; c < 0x3000; ++c) {
    TerminalKey key{false, c};
    decoded.insert(DecodeTerminalKey(std::span(&key, 1)).code);
  }
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    // Terminals send Alt with a letter as ESC followed by that letter.
    TerminalKey alt[2] = {{false, 27}, {false, letter}};
    decoded.insert(DecodeTerminalKey(alt).code);
  }
  // Code 0 stands for input that gives no key, and a console may not send it.
  decoded.erase(0);
  for (uint16_t code : decoded) EXPECT_TRUE(link::IsKeyboardCode(code)) << std::hex << code;
  size_t extended = 0;
  // The counter is wider than a key code because a 16-bit one would wrap to 0 and never reach the
  // end.
  for (uint32_t code = 256; code < 65536; ++code)
    if (link::IsKeyboardCode(static_cast<uint16_t>(code))) {
      ++extended;
      EXPECT_TRUE(decoded.count(static_cast<uint16_t>(code))) << std::hex << code;
    }
  EXPECT_EQ(extended, 10u + 11u + 26u)
      << "F1-F10, the cursor, keypad and editing keys, Alt letters";
}

TEST(ConsoleFramesTest, InfoRoundTrip) {
  link::NodeInfo in{12, 57, "Hank \x81pton"};
  link::NodeInfo out;
  ASSERT_TRUE(link::DecodeInfo(link::EncodeInfo(in), out));
  EXPECT_EQ(out.node, 12);
  EXPECT_EQ(out.minutesLeft, 57);
  EXPECT_EQ(out.name, in.name);
  // A byte too many is refused, so the name can't simply run to the end of the payload.
  EXPECT_FALSE(link::DecodeInfo(link::EncodeInfo(in) + "x", out));
  EXPECT_FALSE(link::DecodeInfo("\x01", out));
}

using Cells = std::array<Cell, kScreenRows * kScreenCols>;

Cells CellsOf(const ScreenModel& m) {
  Cells cells;
  // Rows and columns start at 1: index 80 is row 2, column 1, and index 1999 is row 25, column 80.
  for (int i = 0; i < kScreenRows * kScreenCols; ++i) cells[i] = m.At(i / 80 + 1, i % 80 + 1);
  return cells;
}

std::string PayloadOf(const std::string& frame) {
  return frame.substr(link::kHeaderSize);
}

// The console's copy follows the door's screen through changed cells only.
TEST(ConsoleFramesTest, ChangedCellsKeepTheConsolesCopyEqual) {
  // The fixed seed makes a failing round come out the same on the next run.
  std::mt19937 rng(7);
  Cells door;
  door.fill(Cell{});
  ScreenModel console;
  // With no earlier screen to compare, everything is sent, which gives the console its starting
  // copy.
  for (const std::string& f : link::EncodeScreen(nullptr, door, 1, 1, true))
    ASSERT_TRUE(link::ApplyScreen(PayloadOf(f), console));
  for (int round = 0; round < 50; ++round) {
    Cells before = door;
    // Every tenth round makes 2000 random writes to test large updates; the others make 0 to 39.
    // With 0 the cursor must still arrive.
    int changes = round % 10 == 0 ? 2000 : static_cast<int>(rng() % 40);
    for (int k = 0; k < changes; ++k)
      door[rng() % door.size()] = Cell{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())};
    int row = 1 + static_cast<int>(rng() % 25), col = 1 + static_cast<int>(rng() % 80);
    auto frames = link::EncodeScreen(&before, door, row, col, round % 2 == 0);
    size_t bytes = 0;
    for (const std::string& f : frames) {
      ASSERT_LE(f.size(), link::kHeaderSize + link::kMaxPayload);
      bytes += f.size();
      ASSERT_TRUE(link::ApplyScreen(PayloadOf(f), console));
    }
    ASSERT_EQ(CellsOf(console), door) << "round " << round;
    EXPECT_EQ(console.Row(), row);
    EXPECT_EQ(console.Col(), col);
    EXPECT_EQ(console.CursorVisible(), round % 2 == 0);
    if (changes < 40) {
      // A lone changed cell costs six bytes: two for its index, two for the run's length and two
      // for the cell. The 10 leaves room for the frame header and the three cursor bytes. Writes
      // that hit the same cell twice only make the total smaller.
      EXPECT_LE(bytes, 10 + 6u * changes) << "only what changed is sent";
    }
  }
}

// A payload is row, column and cursor flag, then runs of a first index, a count and two bytes per
// cell, with the low byte first in both numbers. Index 0x07D0 is 2000, one past the last cell. A
// run of two from 0x07CF, which is 1999, starts on the screen but ends beyond it.
TEST(ConsoleFramesTest, AMalformedScreenIsRefused) {
  const struct {
    const char* name;
    std::string payload;
  } cases[] = {
      {"no cursor", "\x01\x01"},
      {"row 0", std::string("\x00\x01\x01", 3)},
      {"column 81", "\x01\x51\x01"},
      {"cursor shown 2", "\x01\x01\x02"},
      {"a cut run header", "\x01\x01\x01\x00"s},
      {"first cell past the screen", "\x01\x01\x01\xD0\x07\x01\x00XX"s},
      {"a run past the screen", "\x01\x01\x01\xCF\x07\x02\x00XXXX"s},
      {"a run longer than its cells", "\x01\x01\x01\x00\x00\x03\x00XXXX"s},
  };
  for (const auto& c : cases) {
    ScreenModel m;
    EXPECT_FALSE(link::ApplyScreen(c.payload, m)) << c.name;
  }
}

// What a console reads from its door: the frames it knows, text only as glyphs, and nothing
// more once the door broke a rule.
TEST(ConsoleFramesTest, TheConsoleReadsTheDoorsFramesAndShowsItsTextAsGlyphs) {
  using What = link::DoorReader::Event::What;
  link::DoorReader reader;
  ScreenModel model;
  std::vector<link::DoorReader::Event> events;
  // The fourth payload puts the cursor at row 2, column 3 and writes one cell, Z, at index 0.
  std::string stream =
      link::Frame(link::Kind::Info, link::EncodeInfo({3, 17, "Eve\x1b]0;x\x07\x1b[2J"})) +
      link::Frame(link::Kind::Refused, "No\x1b[31m \x9b\x07\x00\x7f\r\n"s) +
      link::Frame(static_cast<link::Kind>(0x20), "from a newer door") +
      link::Frame(link::Kind::Screen, "\x02\x03\x01\x00\x00\x01\x00Z\x1f"s) +
      link::Frame(link::Kind::Bell, "") + link::Frame(link::Kind::RunShell, "") +
      link::Frame(link::Kind::Ended, "\xff\xff"s);
  for (char c : stream) ASSERT_TRUE(reader.Feed(std::string_view(&c, 1), model, events));
  // Seven frames give six events: the unknown kind is skipped without one, whereas a console
  // sending an unknown kind is dropped.
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0].what, What::Info);
  EXPECT_EQ(events[0].info.node, 3);
  // The name arrives as raw bytes and is converted here, while the refusal text below is already
  // converted in its event.
  EXPECT_EQ(link::DoorText(events[0].info.name), "Eve←]0;x•←[2J");
  EXPECT_EQ(events[1].what, What::Refused);
  EXPECT_EQ(events[1].text, "No←[31m ¢• ⌂♪◙");
  EXPECT_EQ(events[2].what, What::Screen);
  EXPECT_EQ(model.At(1, 1).ch, 'Z');
  EXPECT_EQ(model.Row(), 2);
  EXPECT_EQ(events[3].what, What::Bell);
  EXPECT_EQ(events[4].what, What::RunShell);
  EXPECT_EQ(events[5].what, What::Ended);
  // The two status bytes are read as a signed number, so 0xFFFF is -1.
  EXPECT_EQ(events[5].status, -1);
  // Bytes of the UTF-8 glyphs are 0x80 or more. Without the cast they would be negative where char
  // is signed and would count as control characters.
  for (const auto& e : events)
    for (char c : e.text) EXPECT_FALSE(static_cast<uint8_t>(c) < 0x20 || c == 0x7f) << e.text;

  const std::string broken[] = {
      link::Frame(link::Kind::Info, "\x01"), link::Frame(link::Kind::Screen, "\x00\x01\x01"s),
      link::Frame(link::Kind::Ended, "\x01"),
      "\x02\xff\xff"s,  // longer than any frame
  };
  for (const std::string& bad : broken) {
    link::DoorReader r;
    // Feeding adds to the list, so events of the earlier stream or case must go before the check
    // for none.
    events.clear();
    EXPECT_FALSE(r.Feed(bad + link::Frame(link::Kind::Bell, ""), model, events));
    EXPECT_FALSE(r.Feed(link::Frame(link::Kind::Bell, ""), model, events));
    EXPECT_TRUE(events.empty()) << "nothing after the broken frame";
  }
}

}  // namespace
}  // namespace grhunt
