// Small text helpers every layer shares. Texts are CP437 bytes: only the ASCII letters change
// case, and only blanks are trimmed, as the BBS files are.
#pragma once

#include <string>
#include <string_view>

namespace grhunt {

std::string Upper(std::string_view text);
// Without the blanks at both ends.
std::string Trim(std::string_view text);

}  // namespace grhunt
