#pragma once
// One block per terminal address, in the order the simulation panel and the PDF list them.

#include <vector>

#include "model/document.hpp"

std::vector<gatterbau::Block> unique(const std::vector<gatterbau::Block>& blocks);
