// The tools that create, read and change a plan file. Every change runs on the plan in memory
// and is saved only when the whole call succeeded, so a failing call leaves the file as it was.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "block_names.hpp"
#include "describe.hpp"
#include "desktop_bridge.hpp"
#include "layout.hpp"
#include "model/geo.hpp"
#include "router/router.hpp"
#include "tool_table.hpp"
#include "util/german_text.hpp"
#include "util/number_text.hpp"
#include "util/numeric.hpp"

namespace gatterbau::mcp {

namespace {

// Load, change, save, then say when the router cannot lay every wire cleanly.
std::string edit(const Json& args, const std::function<std::string(Diagram&)>& change) {
    const auto file = path(args);
    Diagram diagram = load(file);
    std::string answer = change(diagram);
    save(diagram, file);
    const auto unrouted = Router::route(diagram, {}, Size{}).unrouted;
    if (unrouted > 0)
        answer += "\nHinweis: " + numberText(unrouted) +
                  " Leitung(en) konnten nicht überlappungsfrei verlegt werden – `anordnen` hilft meist.";
    return answer;
}

// A grid coordinate as a whole number: halves away from zero, then times 8; NaN, infinities
// and values whose grid point no 64-bit integer holds are refused before anything is stored.
std::int64_t snapped(double value, const char* axis) {
    constexpr auto grid = static_cast<std::int64_t>(Geo::grid);
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / grid;
    const auto steps = roundToInt64(value / Geo::grid);
    if (!steps || *steps > limit || *steps < -limit)
        throw Fehler(std::string("Koordinate ") + axis + " ist keine Zahl im gültigen Bereich.");
    return *steps * grid;
}

std::int64_t wholeNumber(double value) {
    const auto n = truncToInt64(value);
    if (!n) throw Fehler("Nummer ist keine Zahl im gültigen Bereich.");
    return *n;
}

// Input names or numbers of `block`, resolved against the block alone: another block with the
// same label (two I3, a renumbered B005) must not answer for it.
std::set<std::int64_t> negatedPins(const Block& block, const std::vector<std::string>& names) {
    Diagram alone;
    alone.blocks.push_back(block);
    std::set<std::int64_t> pins;
    for (const auto& name : names)
        pins.insert(static_cast<std::int64_t>(pin(alone, block.label() + "." + name, true).second));
    return pins;
}

// Comment and message text, each when given as a text.
void applyTexts(Block& block, const Json& args) {
    if (auto comment = str(args, "beschriftung")) block.comment = std::move(*comment);
    if (auto text = str(args, "text")) block.text = std::move(*text);
}

void checkNumber(const Diagram& diagram, std::size_t index, std::int64_t n) {
    const Block& block = diagram.blocks[index];
    const KindInfo& row = info(block.kind);
    if (row.prefix) {
        if (row.maxNumber > 0 && (n < 1 || n > row.maxNumber))
            throw Fehler(row.title + ": Nummer 1…" + numberText(std::int64_t{row.maxNumber}) + ".");
        return;
    }
    for (std::size_t i = 0; i < diagram.blocks.size(); ++i) {
        const Block& other = diagram.blocks[i];
        if (i != index && !info(other.kind).prefix && other.number == n)
            throw Fehler(functionBlockLabel(n) + " gibt es schon.");
    }
}

std::string placeBlock(Diagram& diagram, const Json& element) {
    const BlockKind k = kind(need(element, "art"));
    const auto x = num(element, "x");
    const auto y = num(element, "y");
    Point at{x.value_or(0), y.value_or(0)};
    if (!x || !y) {
        const Point automatic = Layout::place(k, diagram);
        if (!x) at.x = automatic.x;
        if (!y) at.y = automatic.y;
    }
    const std::int64_t gridX = snapped(at.x, "x");
    const std::int64_t gridY = snapped(at.y, "y");

    diagram.add(k, static_cast<double>(gridX), static_cast<double>(gridY));
    // A failing call saves nothing, so the new block is filled in where it stands.
    const std::size_t index = diagram.blocks.size() - 1;
    Block& block = diagram.blocks[index];
    if (const auto number = num(element, "nummer")) {
        const std::int64_t n = wholeNumber(*number);
        checkNumber(diagram, index, n);
        block.number = n;
    }
    applyTexts(block, element);
    if (const Json* params = member(element, "parameter"); params && params->is_object())
        applyParams(block, *params);
    if (const auto names = textList(element, "negiert")) {
        const auto pins = negatedPins(block, *names);
        block.negated.insert(pins.begin(), pins.end());
    }
    return block.label() + " (" + info(k).title + ") @" + numberText(gridX) + "," + numberText(gridY);
}

std::string wireUp(Diagram& diagram, const Json& element) {
    const auto [sourceIndex, output] = pin(diagram, need(element, "von"), false);
    const auto [targetIndex, input] = pin(diagram, need(element, "nach"), true);
    const Block source = diagram.blocks[sourceIndex];
    const Block target = diagram.blocks[targetIndex];
    const std::string item = source.label() + "." + pinName(source, output, false) + " → " +
                             target.label() + "." + pinName(target, input, true);
    if (!diagram.connect(PinRef(source.id, static_cast<std::int64_t>(output)),
                         PinRef(target.id, static_cast<std::int64_t>(input))))
        throw Fehler(item + " geht nicht (digital/analog gemischt oder gleicher Baustein).");
    return item;
}

// The heading, then one item per object of the list argument in order; a missing or non-list
// value is an empty list and elements that are no objects are skipped.
std::string itemized(const char* heading, const Json& args, std::string_view key, Diagram& diagram,
                     std::string (*item)(Diagram&, const Json&)) {
    std::vector<std::string> items;
    if (const Json* list = member(args, key); list && list->is_array())
        for (const auto& element : *list)
            if (element.is_object()) items.push_back(item(diagram, element));
    return heading + joined(items, ", ");
}

}  // namespace

Json planNeu(const Json& args) {
    const auto file = path(args);
    std::error_code error;
    const Json* overwrite = member(args, "ueberschreiben");
    if (std::filesystem::exists(file, error) && !(overwrite && overwrite->is_boolean() && overwrite->get<bool>()))
        throw Fehler(file.string() + " gibt es schon. ueberschreiben=true setzen oder plan_lesen nutzen.");
    // Examples come from the desktop program; an empty plan needs none.
    const auto number = num(args, "beispiel");
    Diagram diagram = number ? example(*number) : Diagram{};
    if (auto title = str(args, "titel")) diagram.title = std::move(*title);
    if (auto author = str(args, "autor")) diagram.author = std::move(*author);
    save(diagram, file);
    return "Angelegt: " + file.string() + "\n" + describe(diagram);
}

Json planLesen(const Json& args) { return describe(load(path(args))); }

Json planBeschriften(const Json& args) {
    return edit(args, [&](Diagram& diagram) {
        if (auto title = str(args, "titel")) diagram.title = std::move(*title);
        if (auto author = str(args, "autor")) diagram.author = std::move(*author);
        return "Titel " + inQuotes(diagram.title) + ", Autor " + inQuotes(diagram.author) + ".";
    });
}

Json bausteinSetzen(const Json& args) {
    return edit(args, [&](Diagram& diagram) { return itemized("Gesetzt: ", args, "bausteine", diagram, placeBlock); });
}

Json bausteinAendern(const Json& args) {
    return edit(args, [&](Diagram& diagram) {
        Block& block = diagram.blocks[find(diagram, need(args, "baustein"))];
        applyTexts(block, args);
        if (const auto x = num(args, "x")) block.x = static_cast<double>(snapped(*x, "x"));
        if (const auto y = num(args, "y")) block.y = static_cast<double>(snapped(*y, "y"));
        if (const auto number = num(args, "nummer")) block.number = wholeNumber(*number);
        if (const Json* params = member(args, "parameter"); params && params->is_object())
            applyParams(block, *params);
        if (const auto names = textList(args, "negiert")) block.negated = negatedPins(block, *names);
        std::string answer = "Geändert: " + block.label() + "  [" + paramText(block) + "]";
        if (!block.comment.empty()) answer += "  " + inQuotes(block.comment);
        return answer;
    });
}

Json bausteinLoeschen(const Json& args) {
    return edit(args, [&](Diagram& diagram) {
        const auto names = textList(args, "bausteine").value_or(std::vector<std::string>{});
        std::set<Uuid> ids;
        for (const auto& name : names) ids.insert(diagram.blocks[find(diagram, name)].id);
        diagram.remove(ids);
        return "Gelöscht: " + joined(names, ", ");
    });
}

Json verbinden(const Json& args) {
    return edit(args, [&](Diagram& diagram) { return itemized("Verbunden: ", args, "verbindungen", diagram, wireUp); });
}

Json trennen(const Json& args) {
    return edit(args, [&](Diagram& diagram) {
        const std::string nach = need(args, "nach");
        const auto [blockIndex, input] = pin(diagram, nach, true);
        const PinRef target(diagram.blocks[blockIndex].id, static_cast<std::int64_t>(input));
        const auto removed = std::erase_if(diagram.wires, [&](const Wire& wire) { return wire.to == target; });
        return removed > 0 ? "Getrennt: " + nach : "An " + nach + " hing keine Leitung.";
    });
}

Json anordnen(const Json& args) {
    return edit(args, [](Diagram& diagram) {
        Layout::arrange(diagram);
        return "Angeordnet: " + numberText(static_cast<std::int64_t>(diagram.blocks.size())) + " Bausteine.";
    });
}

}  // namespace gatterbau::mcp
