#pragma once
// The fonts a PDF embeds, as poppler's pdffonts lists them.

#include <set>
#include <sstream>
#include <string>

namespace gatterbau::testing {

inline std::set<std::string> fontsIn(const std::string& pdffontsOutput) {
    // Below two header lines, the first column is the font's name, after a subset tag "ABCDEF+".
    std::istringstream lines(pdffontsOutput);
    std::string line;
    std::set<std::string> names;
    for (int i = 0; std::getline(lines, line); ++i) {
        if (i < 2) continue;
        std::string name = line.substr(0, line.find(' '));
        if (const auto plus = name.find('+'); plus != std::string::npos) name.erase(0, plus + 1);
        names.insert(name);
    }
    return names;
}

}  // namespace gatterbau::testing
