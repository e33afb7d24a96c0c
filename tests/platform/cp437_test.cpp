// Code page 437 glyphs as the local console shows them.
#include <gtest/gtest.h>
#include <iconv.h>

#include <set>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace grhunt {
namespace {

// Each row: bytes and the glyphs they show, in the same order.
TEST(Cp437, GlyphsTheDoorDrawsWith) {
  struct Row {
    std::vector<uint8_t> bytes;
    std::u32string_view glyphs;
  };
  const Row rows[] = {
      {{0, 1, 2, 16, 17, 24, 25, 26, 27, 31}, U" ☺☻►◄↑↓→←▼"},
      {{32, 'A', 126, 127}, U" A~⌂"},
      {{128, 153, 158, 224, 225, 230, 233, 235, 240, 254, 255}, U"ÇÖ₧αßµΘδ≡■\u00A0"},
      {{176, 177, 178, 219, 220, 221, 222, 223}, U"░▒▓█▄▌▐▀"},
      {{218, 191, 192, 217, 195, 180, 194, 193, 197, 179, 196}, U"┌┐└┘├┤┬┴┼│─"},
      {{201, 187, 200, 188, 204, 185, 203, 202, 206, 186, 205}, U"╔╗╚╝╠╣╦╩╬║═"},
      {{213, 184, 212, 190, 198, 181, 209, 207, 216}, U"╒╕╘╛╞╡╤╧╪"},
      {{214, 183, 211, 189, 199, 182, 210, 208, 215}, U"╓╖╙╜╟╢╥╨╫"},
  };
  for (const Row& row : rows) {
    // Stops the test on a mismatch, since the loop below indexes glyphs by the byte count and
    // would read past a shorter view. The U prefix makes size() count code points, so ☺ is one
    // element.
    ASSERT_EQ(row.bytes.size(), row.glyphs.size());
    for (size_t i = 0; i < row.bytes.size(); ++i)
      EXPECT_EQ(static_cast<uint32_t>(Cp437ToUnicode(row.bytes[i])),
                static_cast<uint32_t>(row.glyphs[i]))
          << "byte " << int(row.bytes[i]);
  }
}

TEST(Cp437, EveryByteIsItsOwnPrintableGlyph) {
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    char32_t u = Cp437ToUnicode(static_cast<uint8_t>(b));
    // Bytes 0 and 32 both show U+0020, so byte 0 stays out of the set; otherwise byte 32 would
    // fail as a repeat. Byte 255 is blank too, but as U+00A0, so it counts as distinct.
    if (b != 0x00) {
      EXPECT_TRUE(seen.insert(u).second) << "byte " << b << " repeats a glyph";
    }
    EXPECT_FALSE(u < 0x20 || (u >= 0x7F && u < 0xA0)) << "byte " << b << " maps to a control";
    if (b >= 0x20 && b < 0x7F) {
      EXPECT_EQ(u, static_cast<char32_t>(b));
    }
  }
}

// glibc's own CP437 table for the upper half, through our UTF-8 encoder.
TEST(Cp437, UpperHalfAgreesWithIconv) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  // Starts at 0x80 because iconv treats bytes below 0x20 as control characters, while
  // Cp437ToUnicode gives them glyphs, such as ☺ for byte 1.
  for (int b = 0x80; b <= 0xFF; ++b) {
    char in = static_cast<char>(b);
    char out[8] = {};
    char* inp = &in;
    char* outp = out;
    size_t inLeft = 1, outLeft = sizeof out;
    ASSERT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<size_t>(-1)) << b;
    std::string ours;
    AppendUtf8(ours, Cp437ToUnicode(static_cast<uint8_t>(b)));
    // iconv has moved outp past its last output byte and adds no terminator, so the two pointers
    // give the length: byte 128 yields the two bytes C3 87 for Ç.
    EXPECT_EQ(ours, std::string(out, outp)) << "byte " << b;
  }
  iconv_close(cd);
}

TEST(Cp437, EveryGlyphLeadsBackToItsByte) {
  for (int b = 1; b < 256; ++b)
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(b))), b) << "byte " << b;
  EXPECT_EQ(UnicodeToCp437(U' '), 32);  // not the NUL that also shows blank
  EXPECT_EQ(UnicodeToCp437(U'€'), -1);
  std::string four;
  // Code points above U+FFFF need four bytes, a length the CP437 glyphs don't reach.
  AppendUtf8(four, U'\U0001F600');
  EXPECT_EQ(four, "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace grhunt
