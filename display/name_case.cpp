// Proper case for callers' names, as the top-ten list shows them.
#include "display/display.h"
#include "platform/text.h"

namespace grhunt {

namespace {

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

void ProperCase(std::string& text) {
  bool afterLetter = false;
  for (char& c : text) {
    if (IsLetter(c)) {
      c = afterLetter ? Lower(c) : Upper(c);
      afterLetter = true;
    } else {
      afterLetter = false;
    }
  }
}

void FixNameCase(std::string& name) {
  ProperCase(name);
  const bool numeral = name.ends_with(" Ii") || name.ends_with(" Iii") || name.ends_with(" Iv");
  // "Smith II" alone could be a surname: only a name of three words or more gets the numeral.
  const size_t first = name.find(' ');
  if (!numeral || name.find(' ', first + 1) == std::string::npos) return;
  for (size_t i = name.size(); i-- > 0 && name[i] != ' ';) name[i] = Upper(name[i]);
}

}  // namespace grhunt
