/*
 * Case changes by plain byte ranges, whatever the locale, and the string helpers return new
 * strings.
 */
#include "platform/text.h"

#include <cstdio>

namespace grhunt {

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Upper(c);
  return out;
}

std::string TwoDigits(int n) {
  char buf[8];
  // The remainder keeps it to two digits: 2024 gives 24, 7 gives 07.
  std::snprintf(buf, sizeof buf, "%02d", n % 100);
  return buf;
}

std::string Trim(std::string_view text) {
  size_t b = text.find_first_not_of(' ');
  // Empty or all-blank text ends here, since substr would throw on npos.
  if (b == std::string_view::npos) return {};
  size_t e = text.find_last_not_of(' ');
  return std::string(text.substr(b, e - b + 1));
}

}  // namespace grhunt
