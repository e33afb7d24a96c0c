// A session on the fake platform with an ANSI colour caller and the local display on.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "display/display.h"
#include "platform/fake/fake.h"
#include "session/caller_record.h"
#include "session/session.h"

namespace grhunt {

class DisplayTest : public ::testing::Test {
 protected:
  DisplayTest() {
    s.caller.AnsiEnabled = true;
    s.caller.ColorEnabled = true;
    s.caller.LocalDisplay = true;
    p.console.SetWindow(1, 23);
  }

  // Everything the caller has received since the last call.
  std::string Sent() { return p.line.TakeSent(); }
  const Cell& At(int row, int col) const { return p.console.Model().At(row, col); }
  // Characters of one local row from col, count cells.
  std::string Cells(int row, int col, int count) const {
    return p.ScreenRow(row).substr(col - 1, count);
  }

  fake::FakePlatform p;
  Session s{p.clock, p.console, p.line};
};

inline std::string Esc(const std::string& rest) {
  return "\x1b" + rest;
}

}  // namespace grhunt
