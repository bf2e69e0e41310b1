/*
 * Runs a table of block lists through unique() and compares what is kept, and in which order, with
 * blocks picked from the same input by index. Terminals with one address collapse into their first
 * placement, while function blocks do so only when they share an id.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/terminal_list.hpp"

namespace {

using gatterbau::Block;
using gatterbau::BlockKind;

struct Case {
    const char* name;
    std::vector<Block> input;
    std::vector<std::size_t> expected;  // indices into input
};

// The number is a separate argument because the label comes from reg and bit: numbers 7 and 1 with
// reg 2, bit 3 are one terminal, and the first stays.
Block shiftBit(std::int64_t number, double reg, double bit) {
    Block block(BlockKind::shiftBit, 0, 0, number);
    block.params["reg"] = reg;
    block.params["bit"] = bit;
    return block;
}

std::vector<Case> cases() {
    // Used twice in one case, so both copies carry one id; a block built anew with number 5 counts
    // as another.
    const Block and5(BlockKind::and_, 0, 0, 5);
    return {
        {"empty", {}, {}},
        {"one", {Block(BlockKind::output, 0, 0, 3)}, {0}},
        {"inputs: cursor keys, inputs by number, network inputs; the first I2 stays",
         {Block(BlockKind::input, 0, 0, 10), Block(BlockKind::cursorKey, 0, 0, 2), Block(BlockKind::input, 8, 8, 2),
          Block(BlockKind::netInput, 0, 0, 1), Block(BlockKind::input, 40, 40, 2)},
         {1, 2, 0, 3}},
        {"outputs and flags", {Block(BlockKind::output, 0, 0, 1), Block(BlockKind::flag, 0, 0, 3),
                               Block(BlockKind::netOutput, 0, 0, 2), Block(BlockKind::flag, 0, 0, 1)},
         {3, 1, 2, 0}},
        {"shift bits share a label across numbers", {shiftBit(7, 2, 3), shiftBit(1, 2, 3), shiftBit(2, 1, 1)}, {2, 0}},
        {"open terminals are one", {Block(BlockKind::open, 0, 0, 4), Block(BlockKind::open, 0, 0, 1)}, {0}},
        {"cursor keys of one number are one", {Block(BlockKind::cursorKey, 0, 0, 3), Block(BlockKind::cursorKey, 9, 0, 3)}, {0}},
        {"function blocks stay apart unless one id", {and5, Block(BlockKind::and_, 0, 0, 5), and5}, {0, 1}},
        {"negative numbers first", {Block(BlockKind::flag, 0, 0, 2), Block(BlockKind::flag, 0, 0, -1)}, {1, 0}},
        {"kinds in case-name order", {Block(BlockKind::analogInput, 0, 0, 1), Block(BlockKind::analogFlag, 0, 0, 1)}, {1, 0}},
    };
}

TEST(TerminalList, KeepsFirstPerAddressSortedByKindNameThenNumber) {
    for (const Case& c : cases()) {
        const std::vector<Block> result = unique(c.input);
        std::vector<Block> expected;
        // Indices are in result order, not input order: {1, 0} means that the second block comes
        // first.
        for (std::size_t i : c.expected) expected.push_back(c.input[i]);
        EXPECT_EQ(result, expected) << c.name;
    }
}

}  // namespace
