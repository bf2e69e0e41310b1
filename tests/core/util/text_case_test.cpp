#include <gtest/gtest.h>

#include "util/utf8.hpp"

namespace gatterbau {
namespace {

TEST(TextCase, AnyScriptWhateverTheUserLocale) {
    const struct {
        const char* text;
        const char* lower;
        const char* upper;
    } cases[] = {
        {"Zähler", "zähler", "ZÄHLER"},
        {"ÖL über Ärger", "öl über ärger", "ÖL ÜBER ÄRGER"},
        {"Σίσυφος", "σίσυφος", "ΣΊΣΥΦΟΣ"},
        {"Щит B001", "щит b001", "ЩИТ B001"},
        {"a\xFF" "b", "a\xFF" "b", "A\xFF" "B"},  // malformed bytes pass unchanged
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lowercased(c.text), c.lower) << c.text;
        EXPECT_EQ(uppercased(c.text), c.upper) << c.text;
    }
    EXPECT_TRUE(equalIgnoringCase("PUMPE", "pumpe"));
    EXPECT_TRUE(equalIgnoringCase("Tür", "TÜR"));
    EXPECT_FALSE(equalIgnoringCase("Tür", "Tor"));
}

TEST(TextCase, LettersOfEveryScript) {
    for (char32_t c : {U'a', U'Z', U'ä', U'ß', U'Ж', U'λ', U'漢'}) EXPECT_TRUE(isLetter(c)) << int(c);
    for (char32_t c : {U'1', U'#', U' ', U'-', U'€', U'▲', U'٣', U'३', U'３', U'𝟘'}) EXPECT_FALSE(isLetter(c)) << int(c);
}

// A cut never splits a character: "ä" is two bytes, "€" three.
TEST(Utf8Cut, CutsOnlyBetweenCharacters) {
    const struct {
        const char* text;
        std::size_t maxBytes;
        std::size_t cut;
    } cases[] = {
        {"abc", 5, 3}, {"abc", 3, 3}, {"abc", 2, 2}, {"aä", 2, 1}, {"aä", 3, 3},
        {"€", 2, 0},   {"€x", 3, 3},  {"", 0, 0},    {"ä", 0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8Cut(c.text, c.maxBytes), c.cut) << c.text << " " << c.maxBytes;
}

}  // namespace
}  // namespace gatterbau
