#pragma once
// UTF-8 as users see it: texts are counted in user-perceived characters, never in bytes.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace gatterbau {

// One step through UTF-8 text: a whole character, or the longest start of one that is
// malformed (at least one byte). Overlong forms, surrogates and values past U+10FFFF are
// malformed. `text` must not be empty.
struct Utf8Step {
    std::size_t length = 1;
    char32_t point = 0xFFFD;  // U+FFFD when not valid
    bool valid = false;
};
Utf8Step utf8Step(std::string_view text);

// A text with each malformed part replaced by one U+FFFD, as Unicode recommends.
std::string utf8Lossy(std::string_view text);

// The code points of a UTF-8 text; each malformed byte becomes U+FFFD.
std::vector<char32_t> decodeUtf8(std::string_view text);

// True for code points drawn on the character before them: combining marks, variation
// selectors and the zero-width joiner.
bool isCombining(char32_t c);

// Number of user-perceived characters: a base character with its combining marks counts once.
std::size_t characterCount(std::string_view text);

// The part of `text` after its first n characters, counted as characterCount counts them;
// empty when it has fewer. The result points into `text`.
std::string_view dropCharacters(std::string_view text, std::size_t n);
// The first n characters of `text` (all of it when it has fewer). The result points into `text`.
std::string_view firstCharacters(std::string_view text, std::size_t n);
// The length of the longest start of `text` of at most `maxBytes` bytes that does not end
// inside a character.
inline std::size_t utf8Cut(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    std::size_t n = maxBytes;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

// Letter case and letter tests for every script ("zähler" -> "ZÄHLER"), by the C library's
// Unicode tables, never by the user's locale. Malformed bytes pass through unchanged.
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);
bool isLetter(char32_t c);
// Equal after lowercasing both.
bool equalIgnoringCase(std::string_view a, std::string_view b);

}  // namespace gatterbau
