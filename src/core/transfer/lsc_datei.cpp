/*
 * Reads a LOGO!Soft project from serialised bytes into a Datei and writes one back. laden checks
 * the first bytes, lets java_serial parse the stream and splits the resulting objects into figures
 * and drawing; the accessors then follow fields down from the drawing. speichern goes the other
 * way, after first putting figuren into the drawing's own figure vector, so that both lists agree
 * in the output.
 */
#include "transfer/lsc_datei.hpp"

#include "transfer/java_stream.hpp"
#include "transfer/lsc_felder.hpp"
#include "transfer/lsc_graph.hpp"
#include "util/bytes.hpp"

namespace gatterbau::lsc {

using java_serial::Block;
using java_serial::Content;

namespace {

constexpr std::size_t kHeaderLength = 16;

// The index counts four-byte numbers: index 2 covers bytes 8 to 11, and a 16-byte header allows 0
// to 3.
std::uint32_t headerNumber(const java_serial::Bytes& header, std::size_t index) {
    return static_cast<std::uint32_t>(bigEndian(std::span(header).subspan(index * 4, 4)));
}

}  // namespace

Instance* Datei::schaltprogramm() const { return objectField(zeichnung, "fWiringDiagram"); }

Instance* Datei::hardware() const { return objectField(schaltprogramm(), "fHardware"); }

std::vector<Instance*> Datei::bausteine() const {
    const Instance* wiring = schaltprogramm();
    return wiring ? vectorObjects(wiring->get("fBlockVector")) : std::vector<Instance*>{};
}

Datei laden(std::span<const std::uint8_t> bytes) {
    // The length test comes first because bytes[5] is read further down; 0xAC 0xED opens every
    // Java serialisation stream.
    if (bytes.size() < 7 || bytes[0] != 0xAC || bytes[1] != 0xED) throw FormatFehler("Keine LOGO!Soft-Datei");
    // Newer versions encrypt the file; the plain form has the header block's length here.
    if (bytes[5] != kHeaderLength) throw FormatFehler("Verschlüsselte LOGO!Soft-Datei (ab V8.3) – nicht lesbar");
    java_serial::Stream stream = java_serial::read(bytes);

    const Block* header = stream.items.empty() ? nullptr : std::get_if<Block>(&stream.items.front());
    if (!header || header->bytes.size() != kHeaderLength) throw FormatFehler("Dateikopf fehlt");
    std::vector<Instance*> objects;
    for (std::size_t i = 1; i < stream.items.size(); ++i) {
        const auto* v = std::get_if<Value>(&stream.items[i]);
        if (Instance* o = v ? v->instance() : nullptr) objects.push_back(o);
    }
    if (objects.empty() || !objects.back()->className().ends_with("LogoDrawing")) {
        throw FormatFehler("Zeichnung fehlt");
    }
    Datei datei;
    // The Instance pointers in objects stay valid, as moving the unique_ptr leaves the graph where
    // it is.
    datei.graph = std::move(stream.graph);
    datei.version = {headerNumber(header->bytes, 0), headerNumber(header->bytes, 1)};
    datei.zoom = headerNumber(header->bytes, 2);
    datei.zeichnung = objects.back();
    objects.pop_back();
    datei.figuren = std::move(objects);
    return datei;
}

java_serial::Bytes speichern(Datei& datei) {
    std::vector<Value> figures(datei.figuren.begin(), datei.figuren.end());
    if (datei.zeichnung) setElements(datei.zeichnung->get("fFigures"), figures);

    java_serial::Bytes header;
    appendBigEndian(header, datei.version.first, 4);
    appendBigEndian(header, datei.version.second, 4);
    appendBigEndian(header, datei.zoom, 4);
    appendBigEndian(header, datei.figuren.size(), 4);
    std::vector<Content> items;
    // Three figures make five items: the header, the figures and, last, the drawing, where laden
    // expects it.
    items.reserve(figures.size() + 2);
    items.emplace_back(Block{std::move(header)});
    for (const Value& figure : figures) items.emplace_back(figure);
    items.emplace_back(Value(datei.zeichnung));
    return java_serial::write(items);
}

}  // namespace gatterbau::lsc
