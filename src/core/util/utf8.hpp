#pragma once
// UTF-8 as users see it: texts are counted in user-perceived characters, never in bytes.

#include <cstddef>
#include <string_view>
#include <vector>

namespace gatterbau {

// The code points of a UTF-8 text; each malformed byte becomes U+FFFD.
std::vector<char32_t> decodeUtf8(std::string_view text);

// True for code points drawn on the character before them: combining marks, variation
// selectors and the zero-width joiner.
bool isCombining(char32_t c);

// Number of user-perceived characters: a base character with its combining marks counts once.
std::size_t characterCount(std::string_view text);

}  // namespace gatterbau
