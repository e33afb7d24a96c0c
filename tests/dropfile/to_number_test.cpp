// ToNumber and DayNumber: the conversions every reader and the PCBoard writer rely on.
#include <gtest/gtest.h>

#include "dropfile/dropfile.h"
#include "platform/text.h"

namespace grhunt {
namespace {

TEST(ToNumber, LeadingNumberRoundedHalvesToEven) {
  struct {
    const char* text;
    int16_t value;
  } cases[] = {
      {"45", 45},       {"45 MINUTES", 45}, {"", 0},          {"abc", 0},         {"2.5", 2},
      {"3.5", 4},       {"-2.5", -2},       {"-3.5", -4},     {"0.5", 0},         {"1.5", 2},
      {"2.51", 3},      {" 1 2 3", 123},    {"\t7\n", 7},     {"- 5", -5},        {"+8", 8},
      {"1E2", 100},     {"1.5D1", 15},      {"2E", 2},        {"2E+", 2},         {"COM1:", 0},
      {".5", 0},        {".", 0},           {"-", 0},         {"12:34", 12},      {"0x1F", 0},
      {"99999", 32767}, {"-99999", -32768}, {"1E999", 32767}, {"32767.5", 32767},
  };
  for (auto c : cases) EXPECT_EQ(ToNumber16(c.text), c.value) << '"' << c.text << '"';
}

TEST(ToNumber, ThirtyTwoBitFieldsKeepLargeValues) {
  EXPECT_EQ(ToNumber32("70000"), 70000);
  // A tie between -70001 and -70000 goes to the even one.
  EXPECT_EQ(ToNumber32("-70000.5"), -70000);
  EXPECT_EQ(ToNumber32("5000000000"), INT32_MAX);
  EXPECT_EQ(ToNumber16("70000"), INT16_MAX);
}

// The expected values count 365 days a year, one more per four years, then the day of the year:
// 1994-03-15 is 94*365 + 23 + 74 = 34407. Month 13 adds no month days.
TEST(DayNumber, DaysSince1900WithoutLeapDayInTheYear) {
  struct {
    int32_t y;
    int16_t m, d;
    int32_t expected;  // as the 16 bits read unsigned
  } cases[] = {
      {1900, 0, 0, 0},       {1994, 3, 15, 34407}, {1994, 1, 1, 34334},
      {1994, 12, 31, 34698}, {1994, 13, 1, 34334}, {1980, 2, 29, 29280},
  };
  for (auto c : cases)
    EXPECT_EQ(static_cast<uint16_t>(DayNumber({.year = c.y, .month = c.m, .day = c.d})), c.expected)
        << c.y << "-" << c.m << "-" << c.d;
}

}  // namespace
}  // namespace grhunt
