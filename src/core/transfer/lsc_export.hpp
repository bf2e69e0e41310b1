#pragma once
// Export of a diagram as a LOGO!Soft Comfort project: every block is a copy of a ready-made
// figure of the template project, filled in with the block's number, texts, negations,
// parameters and position; wires follow the router's paths. What cannot be carried over is
// left out with a German note.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/document.hpp"
#include "util/bytes.hpp"

namespace gatterbau::lsc {

struct Ergebnis {
    Bytes data;                          // the whole .lsc file
    std::vector<std::string> warnungen;  // block by block in document order, then wire by wire
};

// With the template project shipped beside the program. Throws FormatFehler when it is
// missing, or the errors of the two-argument form.
Ergebnis exportieren(const Diagram& diagram);
// `vorlagen` is the template project's bytes, `skala` multiplies every document coordinate.
// Throws FormatFehler or java_serial::ParseError for a template that is no usable project,
// and FormatFehler when the written project does not read back.
Ergebnis exportieren(const Diagram& diagram, std::span<const std::uint8_t> vorlagen, double skala);

}  // namespace gatterbau::lsc
