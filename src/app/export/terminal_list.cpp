#include "export/terminal_list.hpp"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "model/catalog.hpp"

std::vector<gatterbau::Block> unique(const std::vector<gatterbau::Block>& blocks) {
    using gatterbau::Block;
    std::vector<Block> result;
    std::unordered_set<std::string> keys;
    for (const Block& block : blocks) {
        // An address holds a colon and an id's text never does, so the two kinds of key never meet.
        if (keys.insert(block.address().value_or(block.id.text())).second) result.push_back(block);
    }
    std::stable_sort(result.begin(), result.end(), [](const Block& a, const Block& b) {
        const std::string_view ka = gatterbau::rawValue(a.kind);
        const std::string_view kb = gatterbau::rawValue(b.kind);
        if (ka != kb) return ka < kb;
        return a.number < b.number;
    });
    return result;
}
