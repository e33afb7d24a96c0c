// Small text helpers every layer shares. Texts are CP437 bytes: only the ASCII letters change
// case, and only blanks are trimmed, as the BBS files are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace grhunt {

// ASCII letters only: CP437's accented letters stay as they are.
std::string Upper(std::string_view text);
char Upper(char c);
char Lower(char c);
// Without the blanks at both ends.
std::string Trim(std::string_view text);
// The last two digits of n, with a leading zero: months, days, hours and minutes in the files.
std::string TwoDigits(int n);

// Text to number as the drop files, the configuration and the score file are read: the leading
// decimal number (blanks, tabs and line feeds skipped), rounded to the nearest integer, halves
// to even.
int16_t ToNumber16(std::string_view text);
int32_t ToNumber32(std::string_view text);

}  // namespace grhunt
