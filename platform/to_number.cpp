// Text to number as every drop-file reader does it, and the door and the game after them.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/text.h"

namespace grhunt {

namespace {

bool Skipped(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// The leading decimal number: sign, digits, fraction, exponent (E or D), with blanks, tabs and
// line feeds skipped wherever they stand. 0 when the text does not begin with one.
double LeadingValue(std::string_view text) {
  std::string num;
  size_t i = 0;
  auto next = [&]() -> char {
    while (i < text.size() && Skipped(text[i])) ++i;
    return i < text.size() ? text[i] : '\0';
  };
  auto digits = [&](std::string& out) {
    size_t n = 0;
    for (char c = next(); c >= '0' && c <= '9'; c = next(), ++n) {
      out += c;
      ++i;
    }
    return n;
  };
  if (char c = next(); c == '+' || c == '-') {
    num += c;
    ++i;
  }
  size_t mantissa = digits(num);
  if (next() == '.') {
    num += '.';
    ++i;
    mantissa += digits(num);
  }
  if (mantissa == 0) return 0.0;
  if (char c = next(); c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    size_t save = i;
    std::string exp = "e";
    ++i;
    if (char sign = next(); sign == '+' || sign == '-') {
      exp += sign;
      ++i;
    }
    if (digits(exp) > 0)
      num += exp;
    else
      i = save;
  }
  return std::strtod(num.c_str(), nullptr);
}

// Nearest integer, halves to the even neighbour; a value beyond the field's range is held at
// its limit rather than ending the run with an overflow.
template <typename T>
T RoundInto(double v) {
  constexpr double lo = std::numeric_limits<T>::min();
  constexpr double hi = std::numeric_limits<T>::max();
  if (std::isnan(v)) return 0;
  double r = std::floor(v);
  double frac = v - r;
  if (frac > 0.5 || (frac == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
  if (r <= lo) return std::numeric_limits<T>::min();
  if (r >= hi) return std::numeric_limits<T>::max();
  return static_cast<T>(r);
}

}  // namespace

int16_t ToNumber16(std::string_view text) {
  return RoundInto<int16_t>(LeadingValue(text));
}

int32_t ToNumber32(std::string_view text) {
  return RoundInto<int32_t>(LeadingValue(text));
}

}  // namespace grhunt
