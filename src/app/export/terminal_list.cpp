#include "export/terminal_list.hpp"

std::vector<gatterbau::Block> unique(const std::vector<gatterbau::Block>& blocks) { return blocks; }
