#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tool_table.hpp"

namespace gatterbau::mcp {
namespace {

std::string catalogue(const Json& args = Json::object()) { return bausteine(args).get<std::string>(); }

std::vector<std::string> headings(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0; (at = text.find("## ", at)) != std::string::npos; at += 3)
        out.push_back(text.substr(at + 3, text.find('\n', at) - at - 3));
    return out;
}

TEST(McpCatalogTool, SectionsByCategoryAndFilter) {
    const std::vector<std::string> all = {"Konstanten & Klemmen", "Grundfunktionen", "Zeiten", "Zähler", "Analog", "Sonstiges"};
    const std::string whole = catalogue();
    EXPECT_EQ(headings(whole), all);
    EXPECT_EQ(whole.rfind("## Konstanten & Klemmen\n- input „Eingang“ Adresse I1…I24 | aus: Q", 0), 0u);
    EXPECT_NE(whole.find("\n\n## Grundfunktionen\n- and „"), std::string::npos);
    EXPECT_NE(whole.back(), '\n');
    EXPECT_EQ(catalogue({{"kategorie", 5}}), whole);
    EXPECT_EQ(catalogue({{"kategorie", ""}}), whole);

    const struct {
        const char* filter;
        std::vector<std::string> sections;
    } cases[] = {{"zeit", {"Zeiten"}}, {"ZEITEN", {"Zeiten"}}, {"z", {"Zeiten", "Zähler"}},
                 {"ZÄ", {"Zähler"}},  {"Klemmen", {}},        {"konstanten & k", {"Konstanten & Klemmen"}}};
    for (const auto& c : cases) EXPECT_EQ(headings(catalogue({{"kategorie", c.filter}})), c.sections) << c.filter;
    EXPECT_EQ(catalogue({{"kategorie", "Klemmen"}}), "");
}

TEST(McpCatalogTool, EntriesShowPinsParametersAndHelp) {
    const std::string text = catalogue();
    const auto line = [&](const std::string& start) {
        const auto at = text.find("\n- " + start + " „");
        EXPECT_NE(at, std::string::npos) << start;
        const auto end = text.find('\n', text.find('\n', at + 1) + 1);
        return text.substr(at + 1, end - at - 1);
    };
    const struct {
        const char* kind;
        const char* part;
        bool present;
    } cases[] = {
        {"high", " Adresse ", false},  // constant levels have an empty prefix
        {"and", " Adresse ", false},   // function blocks have none
        {"and", " | param: ", false},
        {"input", " | ein: ", false},
        {"output", " | ein: in | aus: ", true},  // an unnamed input is "in", an unnamed output empty
        {"analogInput", "(A)", true},
        {"onDelay", " | param: T=Zeit", true},
        {"hoursCounter", "MI=0…9999", true},  // whole numbers whatever the implied decimals
        {"hoursCounter", "q0=R/R + En", true},
        {"weeklyTimer", "Tage z.B. \"Mo,Di,Fr\"", true},
        {"weeklyTimer", "=HH:MM", true},
        {"yearlyTimer", "onD=JJJJMMTT", true},
        {"mathError", "ref=B-Nummer", true},
        {"mathError", "autoRst=ja/nein", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(line(c.kind).find(c.part) != std::string::npos, c.present) << line(c.kind) << " / " << c.part;
    // Every entry is two lines: the summary, then the help indented by four blanks.
    std::size_t entries = 0;
    for (std::size_t at = 0; (at = text.find("\n- ", at)) != std::string::npos; ++at) {
        ++entries;
        const auto next = text.find('\n', at + 1);
        EXPECT_EQ(text.compare(next, 5, "\n    "), 0) << text.substr(at, 80);
    }
    EXPECT_EQ(entries, 60u);
}

}  // namespace
}  // namespace gatterbau::mcp
