// The drawing routines on an output context of their own, without a Session: what a tool or a
// test that only draws needs, and the order a Session builds its parts in (the sink first, the
// record and options it reads after it).
#include <gtest/gtest.h>

#include <string>

#include "display/display.h"
#include "platform/fake/fake.h"
#include "session/caller_record.h"
#include "session/run_settings.h"

namespace grhunt {
namespace {

TEST(OutputContextTest, DrawsWithTheRecordAsItIsAtEachCall) {
  fake::FakePlatform p;
  CallerRecord caller;
  RunOptions options;
  std::string sent;
  OutputContext o(caller, options, p.console, [&](std::string_view b) { sent += b; });

  // Filled after the context was made, as start-up fills a Session's record.
  caller.AnsiEnabled = true;
  caller.ColorEnabled = true;
  caller.LocalDisplay = true;
  Display(o, "hi", {.fore = 14, .back = 1, .row = 3, .col = 5});
  EXPECT_EQ(sent, "\x1b[3;5f\x1b[1;33;44mhi\x1b[0m");
  EXPECT_EQ(o.CursorRow, 3);
  EXPECT_EQ(o.CursorCol, 7);
  EXPECT_EQ(p.console.Model().At(3, 5).ch, 'h');

  caller.ColorEnabled = false;
  sent.clear();
  BoxIt(o, {.top = 5, .left = 10, .bottom = 7, .right = 20, .style = BoxStyle::Single});
  EXPECT_EQ(sent.find("\x1b[1;"), std::string::npos) << "no colour for a caller without it";
  EXPECT_EQ(p.console.Model().At(5, 10).ch, 0xDA);

  caller.LocalMode = true;
  sent.clear();
  Display(o, "local only", {.row = 9, .col = 1});
  EXPECT_EQ(sent, "");
  EXPECT_EQ(p.console.Model().At(9, 1).ch, 'l');
}

}  // namespace
}  // namespace grhunt
