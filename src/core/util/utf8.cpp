#include "util/utf8.hpp"

#include <locale.h>
#include <wctype.h>

namespace gatterbau {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Range {
    char32_t first;
    char32_t last;
};

template <std::size_t N>
bool inRanges(const Range (&ranges)[N], char32_t c) {
    for (const Range& range : ranges)
        if (c >= range.first && c <= range.last) return true;
    return false;
}

// Combining mark blocks and the joiners and selectors that attach to the character before.
constexpr Range kCombining[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200C, 0x200D}, {0x20D0, 0x20FF}, {0x302A, 0x302F}, {0x3099, 0x309A}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F}, {0x1F3FB, 0x1F3FF}, {0xE0100, 0xE01EF},
};

// Calls `visit(at)` with the byte offset where each user-perceived character starts, until it
// returns false. A combining mark joins the character before it unless it comes first, the
// character after a zero-width joiner joins too, and each malformed byte is a character.
template <class Visit>
void eachCharacterStart(std::string_view text, Visit visit) {
    bool started = false;
    bool joined = false;
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Step step = utf8Step(text.substr(at));
        if (started && isCombining(step.point)) {
            joined = step.point == 0x200D;
        } else {
            if (!joined) {
                if (!visit(at)) return;
                started = true;
            }
            joined = false;
        }
        at += step.valid ? step.length : 1;
    }
}

// One locale object, made once: the user's locale (Qt sets it) may map letters differently, and
// towlower without a locale only knows ASCII in the "C" locale.
locale_t unicodeLocale() {
    static const locale_t locale = [] {
        locale_t made = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        return made ? made : ::newlocale(LC_CTYPE_MASK, "C.utf8", locale_t(0));
    }();
    return locale;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// ASCII letters in [first, last] flip case by one bit, without a table: most names are ASCII,
// and they map so even where the Unicode locale is missing.
std::string mapCase(std::string_view text, wint_t (*map)(wint_t, locale_t), char first, char last) {
    std::string out;
    out.reserve(text.size());
    const locale_t locale = unicodeLocale();
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) < 0x80) {
            out.push_back(c >= first && c <= last ? static_cast<char>(c ^ 0x20) : c);
            ++i;
            continue;
        }
        const Utf8Step step = utf8Step(text.substr(i));
        if (step.valid && locale) appendUtf8(out, static_cast<char32_t>(map(static_cast<wint_t>(step.point), locale)));
        else out.append(text.substr(i, step.length));
        i += step.length;
    }
    return out;
}

}  // namespace

std::string lowercased(std::string_view text) { return mapCase(text, ::towlower_l, 'A', 'Z'); }

std::string uppercased(std::string_view text) { return mapCase(text, ::towupper_l, 'a', 'z'); }

bool isLetter(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    // The C library counts the decimal digits of other scripts (٣, ३, ３) as letters; they are
    // digits to a reader.
    static constexpr Range kOtherDigits[] = {
        {0x660, 0x669},     {0x6F0, 0x6F9},     {0x7C0, 0x7C9},     {0x966, 0x96F},     {0x9E6, 0x9EF},
        {0xA66, 0xA6F},     {0xAE6, 0xAEF},     {0xB66, 0xB6F},     {0xBE6, 0xBEF},     {0xC66, 0xC6F},
        {0xCE6, 0xCEF},     {0xD66, 0xD6F},     {0xDE6, 0xDEF},     {0xE50, 0xE59},     {0xED0, 0xED9},
        {0xF20, 0xF29},     {0x1040, 0x1049},   {0x1090, 0x1099},   {0x17E0, 0x17E9},   {0x1810, 0x1819},
        {0x1946, 0x194F},   {0x19D0, 0x19D9},   {0x1A80, 0x1A89},   {0x1A90, 0x1A99},   {0x1B50, 0x1B59},
        {0x1BB0, 0x1BB9},   {0x1C40, 0x1C49},   {0x1C50, 0x1C59},   {0xA620, 0xA629},   {0xA8D0, 0xA8D9},
        {0xA900, 0xA909},   {0xA9D0, 0xA9D9},   {0xA9F0, 0xA9F9},   {0xAA50, 0xAA59},   {0xABF0, 0xABF9},
        {0xFF10, 0xFF19},   {0x104A0, 0x104A9}, {0x10D30, 0x10D39}, {0x11066, 0x1106F}, {0x110F0, 0x110F9},
        {0x11136, 0x1113F}, {0x111D0, 0x111D9}, {0x112F0, 0x112F9}, {0x11450, 0x11459}, {0x114D0, 0x114D9},
        {0x11650, 0x11659}, {0x116C0, 0x116C9}, {0x11730, 0x11739}, {0x118E0, 0x118E9}, {0x11950, 0x11959},
        {0x11C50, 0x11C59}, {0x11D50, 0x11D59}, {0x11DA0, 0x11DA9}, {0x16A60, 0x16A69}, {0x16AC0, 0x16AC9},
        {0x16B50, 0x16B59}, {0x1D7CE, 0x1D7FF}, {0x1E140, 0x1E149}, {0x1E2F0, 0x1E2F9}, {0x1E950, 0x1E959},
        {0x1FBF0, 0x1FBF9},
    };
    if (inRanges(kOtherDigits, c)) return false;
    const locale_t locale = unicodeLocale();
    return locale && ::iswalpha_l(static_cast<wint_t>(c), locale);
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return lowercased(a) == lowercased(b);
}

Utf8Step utf8Step(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {1, lead, true};
    // Length, payload of the lead byte and the allowed range of the second byte: the ranges
    // exclude overlong forms, surrogates and values past U+10FFFF.
    std::size_t length = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead == 0xE0) length = 3, lo = 0xA0;
    else if (lead == 0xED) length = 3, hi = 0x9F;
    else if (lead >= 0xE1 && lead <= 0xEF) length = 3;
    else if (lead == 0xF0) length = 4, lo = 0x90;
    else if (lead == 0xF4) length = 4, hi = 0x8F;
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
    if (length == 0) return {};
    char32_t point = lead & (0x7F >> length);
    std::size_t good = 1;
    while (good < length && good < text.size()) {
        const unsigned char b = byte(good);
        if (good == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) break;
        point = (point << 6) | (b & 0x3F);
        ++good;
    }
    if (good < length) return {good, kReplacement, false};
    return {length, point, true};
}

std::string utf8Lossy(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Step step = utf8Step(text.substr(i));
        if (step.valid) out.append(text.substr(i, step.length));
        else out += "\xEF\xBF\xBD";
        i += step.length;
    }
    return out;
}

std::vector<char32_t> decodeUtf8(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Step step = utf8Step(text.substr(i));
        out.push_back(step.point);
        i += step.valid ? step.length : 1;
    }
    return out;
}

bool isCombining(char32_t c) { return inRanges(kCombining, c); }

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    eachCharacterStart(text, [&](std::size_t) {
        ++count;
        return true;
    });
    return count;
}

std::string_view dropCharacters(std::string_view text, std::size_t n) {
    std::size_t seen = 0;
    std::string_view rest;
    eachCharacterStart(text, [&](std::size_t at) {
        if (seen++ < n) return true;
        rest = text.substr(at);
        return false;
    });
    return rest;
}

std::string_view firstCharacters(std::string_view text, std::size_t n) {
    return text.substr(0, text.size() - dropCharacters(text, n).size());
}

}  // namespace gatterbau
