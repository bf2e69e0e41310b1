#pragma once
// The LOGO!Soft Comfort project container (.lsc): a serialisation stream holding a 16-byte
// header block, one object per figure and the drawing object last.

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "transfer/java_serial.hpp"

namespace gatterbau::lsc {

using java_serial::Instance;

struct FormatFehler : std::exception {
    std::string description;  // German
    explicit FormatFehler(std::string description) : description(std::move(description)) {}
    const char* what() const noexcept override { return description.c_str(); }
};

// A loaded project. Its graph owns every object, also those made later for an export.
struct Datei {
    std::unique_ptr<java_serial::Graph> graph = std::make_unique<java_serial::Graph>();
    std::pair<std::uint32_t, std::uint32_t> version{};
    std::uint32_t zoom = 0;
    std::vector<Instance*> figuren;
    Instance* zeichnung = nullptr;

    // The wiring diagram ("fWiringDiagram" of the drawing), or nullptr when it has none.
    Instance* schaltprogramm() const;
    // Its "fHardware", or nullptr.
    Instance* hardware() const;
    // The instances of its "fBlockVector"; empty without a wiring diagram.
    std::vector<Instance*> bausteine() const;
};

// Throws FormatFehler or the reader's java_serial::ParseError.
Datei laden(std::span<const std::uint8_t> bytes);
// Puts the figure list into the drawing's figure vector, then writes the project.
java_serial::Bytes speichern(Datei& datei);

}  // namespace gatterbau::lsc
