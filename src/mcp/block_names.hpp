#pragma once
// How the assistant names things: block kinds ("onDelay", "UND", "I"), parameter values
// ("3s", "Mo,Di", "06:30", "B003"), blocks ("B2", "I1#2", a comment, an id prefix), wire ends
// ("B002.Trg") and operands ("AI1"). Every failure is a Fehler that lists what the plan holds.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "arguments.hpp"
#include "model/catalog.hpp"
#include "model/document.hpp"

namespace gatterbau::mcp {

// The kind named by its case name, title or terminal prefix.
BlockKind kind(std::string_view text);
// Writes a "parameter" object into params and refs; entries applied before a failing one stay
// applied to `block` (the calling tool then saves nothing).
void applyParams(Block& block, const Json& object);
// One value in the number form the parameter stores; never a non-finite number.
double value(const Json& v, const ParamSpec& row);

// Index in `blocks` of the named block.
std::size_t find(const Diagram& diagram, std::string_view name);
// Block index and pin index (from 0) of a wire end; `input` says which side is meant.
std::pair<std::size_t, std::size_t> pin(const Diagram& diagram, std::string_view text, bool input);
// The pin's name for answers: its catalogue name, "in"/"out" when unnamed, else index + 1.
std::string pinName(const Block& block, std::size_t index, bool input);
// The named-value key of an operand ("I:I3").
std::string address(std::string_view text, const Diagram& diagram);

}  // namespace gatterbau::mcp
