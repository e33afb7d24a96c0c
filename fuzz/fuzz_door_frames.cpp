// What a door sends a sysop console, read as grhunt --attach reads it. Byte 0 gives the size of
// the pieces the stream comes in (0: all at once); the rest is the door's bytes. Whatever comes,
// the console's copy of the screen stays a screen, text from the door holds no control byte for
// the sysop's terminal, and once the door broke a rule nothing more comes from it.
#include "fuzz/fuzz_support.h"
#include "platform/platform.h"

namespace {

using namespace grhunt;
namespace link = console_link;

bool HasControl(std::string_view utf8) {
  for (char c : utf8) {
    auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || b == 0x7F) return true;
  }
  // C1 controls in UTF-8: U+0080-U+009F.
  for (size_t i = 0; i + 1 < utf8.size(); ++i)
    if (static_cast<uint8_t>(utf8[i]) == 0xC2 && static_cast<uint8_t>(utf8[i + 1]) < 0xA0)
      return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t piece = data[0] == 0 ? size : data[0];
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  link::DoorReader reader;
  ScreenModel model;
  bool broken = false;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    std::vector<link::DoorReader::Event> events;
    bool ok = reader.Feed(bytes.substr(at, piece), model, events);
    if (broken && (ok || !events.empty())) fuzz::Fault("a door that broke a rule was read again");
    for (const auto& e : events) {
      if (HasControl(e.text)) fuzz::Fault("a control byte from the door reached the terminal");
      if (e.what == link::DoorReader::Event::What::Info && HasControl(link::DoorText(e.info.name)))
        fuzz::Fault("a control byte in the caller's name reached the terminal");
    }
    if (model.Row() < 1 || model.Row() > kScreenRows || model.Col() < 1 ||
        model.Col() > kScreenCols)
      fuzz::Fault("the console's cursor left the screen");
    broken = broken || !ok;
  }
  return 0;
}
