// Any byte stream into the local console's ANSI interpreter: the model stays consistent.
#include <cstdlib>

#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  grhunt::LocalConsole console(nullptr, nullptr);
  if (size > 0 && data[0] & 1) console.SetWindow(1, 23);
  console.Write(std::string_view(reinterpret_cast<const char*>(data), size));
  const grhunt::ScreenModel& m = console.Model();
  if (m.Row() < m.WindowTop() || m.Row() > m.WindowBottom() || m.Col() < 1 ||
      m.Col() > grhunt::kScreenCols)
    std::abort();
  return 0;
}
