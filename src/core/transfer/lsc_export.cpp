/*
 * Writes a diagram as a LOGO!Soft project by copying figures out of a template project and filling
 * in the copies. The Export constructor loads the template and indexes its figures; run then
 * handles blocks, wires and the drawing in that order, because wires attach to the copies recorded
 * in exported_ and the drawing's tables are filled from lists gathered while blocks were copied.
 * Templates and copies live in the one graph of datei_, which run finally serialises and reads
 * back as a check. Most things that cannot be carried over become German warnings, while an
 * unusable template or unreadable result throws.
 */
#include "transfer/lsc_export.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "router/router.hpp"
#include "transfer/lsc_datei.hpp"
#include "transfer/lsc_felder.hpp"
#include "transfer/lsc_figuren.hpp"
#include "transfer/lsc_graph.hpp"
#include "transfer/lsc_parameter.hpp"
#include "transfer/lsc_vorlagen.hpp"
#include "util/numeric.hpp"
#include "util/safe_at.hpp"
#include "util/utf8.hpp"

namespace gatterbau::lsc {

namespace {

using java_serial::Graph;

Value text(Graph& graph, std::string_view s) { return Value(graph.string(s)); }

// A scaled coordinate as a whole number, or none when it is not finite or beyond what an `int`
// field of the project can hold.
std::optional<std::int64_t> scaled(double v, double skala) {
    const auto n = roundToInt64(v * skala);
    if (!n || !fitsInt(*n)) return std::nullopt;
    return n;
}

bool isParameterInput(const Instance& connector) {
    return connector.className().ends_with("ParameterInBlockConnector");
}

// The block-model objects of a figure's input connectors, without parameter inputs.
std::vector<Instance*> inputConnectors(const Instance& blockObject) {
    std::vector<Instance*> result = objectElements(blockObject.get("fInConnectors"));
    // With parameter inputs gone, an index into the result is the pin number that negate looks up.
    std::erase_if(result, [](const Instance* c) { return isParameterInput(*c); });
    return result;
}

// Position of `connector` among the objects of the block object's input array; 0 when absent.
std::size_t inputPosition(const Instance& blockObject, const Instance* connector) {
    const std::vector<Instance*> all = objectElements(blockObject.get("fInConnectors"));
    const auto found = std::find(all.begin(), all.end(), connector);
    return found == all.end() ? 0 : static_cast<std::size_t>(found - all.begin());
}

// The template project, refused when its drawing has no wiring diagram: the sharing rules of
// every copy depend on it.
Datei loadTemplate(std::span<const std::uint8_t> vorlagen) {
    Datei datei = laden(vorlagen);
    if (!datei.schaltprogramm()) throw FormatFehler("LOGO!Soft-Vorlagen ohne Schaltprogramm – nicht verwendbar");
    return datei;
}

// The two halves of one copied block: the figure that is drawn and the model object its "fBlock"
// field points to. Both belong to the graph of datei_, so these are plain pointers.
struct Exported {
    Instance* figure = nullptr;
    Instance* blockObject = nullptr;
};

// One export from start to finish. run replaces the template's figure list and moves the collected
// results out, so an object serves for a single call.
class Export {
public:
    Export(const Diagram& diagram, std::span<const std::uint8_t> vorlagen, double skala)
        : diagram_(diagram), skala_(skala), datei_(loadTemplate(vorlagen)), teilung_(datei_) {
        indexTemplates();
    }

    Ergebnis run() {
        for (const Block& block : diagram_.blocks) exportBlock(block);
        const Router::Result routes = Router::route(diagram_, {}, Size{0, 0});
        exportWires(routes);

        // The figure list is rebuilt from copies alone, as blocks, then comments, then wires. The
        // template's own figures drop out of it here but stay alive in the graph.
        std::vector<Instance*> figures = std::move(blockFigures_);
        figures.insert(figures.end(), commentFigures_.begin(), commentFigures_.end());
        figures.insert(figures.end(), wireFigures_.begin(), wireFigures_.end());
        datei_.figuren = std::move(figures);
        updateDrawing();

        Ergebnis result{speichern(datei_), std::move(warnungen_)};
        // Runs on the finished bytes, so a project that fails the check is never returned.
        checkReadsBack(result.data);
        return result;
    }

private:
    void indexTemplates() {
        for (Instance* figure : datei_.figuren) {
            // try_emplace keeps the first template figure for each block class; later ones of the
            // same class are ignored. The wire and comment templates below follow the same rule.
            if (const Instance* block = objectField(figure, "fBlock")) templates_.try_emplace(simple(*block), figure);
            const std::string name = figure->className();
            if (!wireTemplate_ && name.ends_with("FixedElbowConnection")) wireTemplate_ = figure;
            if (!commentTemplate_ && name.ends_with("CommentTextFigure")) commentTemplate_ = figure;
        }
    }

    void exportBlock(const Block& block) {
        const KindInfo& kind = info(block.kind);
        const std::string label = block.label();
        // Templates are keyed by simple class name, so klasse must yield exactly the name that
        // simple gives for the template's block. Otherwise the block is left out with a warning.
        const auto templateFigure = templates_.find(std::string(klasse(block.kind)));
        if (templateFigure == templates_.end()) {
            warn(label + " (" + kind.title + "): noch keine LOGO!Soft-Vorlage – weggelassen");
            return;
        }
        const bool constantLevel = block.kind == BlockKind::high || block.kind == BlockKind::low;
        // The constant levels are written with number 0 whatever the diagram says, so their own
        // number cannot make them fail the range test below.
        const std::int64_t number = constantLevel ? 0 : block.number;
        if (!fitsInt(number)) {
            warn(label + " (" + kind.title + "): Blocknummer nicht übertragbar – weggelassen");
            return;
        }

        Graph& graph = *datei_.graph;
        // keepRule decides which objects the copy goes on sharing with the template. Everything
        // after this line edits the copy, so the template can serve the next block of the same
        // kind.
        Instance* figure = copy(graph, Value(templateFigure->second), teilung_.keepRule()).instance();
        Instance* blockObject = objectField(figure, "fBlock");
        if (!figure || !blockObject) return;
        const SharedTest shared = teilung_.blockTest(blockObject);

        // The prefix comes from the template's block; "B" stands in when the field is missing or
        // holds no string.
        const auto prefixValue = blockObject->get("fBlockNumberPrefix");
        const std::string prefix = prefixValue && prefixValue->string() ? *prefixValue->string() : "B";
        // The cast cannot lose digits, because fitsInt has already turned away larger numbers.
        blockObject->set("fBlockNumber", Value::ofInt(static_cast<std::int32_t>(number)));
        const std::string figureLabel = blockText(block.kind, prefix, number);

        writeTexts(figure, block, figureLabel, shared);
        negate(*blockObject, block);
        position(figure, block, label, shared);
        placeTexts(graph, *figure, block, skala_);

        // Comments take two routes. A terminal's comment becomes an entry in the input names
        // table, while a function block's comment goes into the comment table and gets a figure of
        // its own.
        if (kind.isConnector()) {
            if (!block.comment.empty()) terminalNames_.emplace_back(figureLabel, block.comment);
        } else if (Instance* commentParameter = objectField(figure, "fCommentParameter");
                   commentParameter && !block.comment.empty()) {
            // Recorded before the figure is attempted, so the comment still reaches the table when
            // commentFigure returns nothing.
            commentEntries_.emplace_back(figureLabel, commentParameter);
            if (Instance* comment = commentFigure(graph, commentTemplate_, figure, commentParameter, block.comment,
                                                  teilung_.keepTest())) {
                commentFigures_.push_back(comment);
            }
        }

        if (!kind.isConnector() && !kind.params.empty()) parameters(block, blockObject, figure, label, kind);

        blockFigures_.push_back(figure);
        blockObjects_.push_back(Value(blockObject));
        // If two blocks share an id, both are exported, but wires naming that id attach to the
        // first.
        exported_.try_emplace(block.id, Exported{figure, blockObject});
    }

    // Walks the objects visited from the copied figure and picks the text holders by the end of
    // their class name. Empty comments are written as well, which clears whatever text the
    // template carried.
    void writeTexts(Instance* figure, const Block& block, const std::string& figureLabel, const SharedTest& shared) {
        Graph& graph = *datei_.graph;
        const bool terminal = info(block.kind).isConnector();
        visit(figure, shared, [&](Instance* o) {
            const std::string name = o->className();
            if (name.ends_with("BlockTextFigure")) {
                o->set("fLineText", text(graph, figureLabel));
                o->set("fWholeText", text(graph, figureLabel));
            }
            if (name.ends_with("CommentParameter")) o->set("fText", text(graph, block.comment));
            if (name.ends_with("ConnectorNameTextFigure") && terminal) {
                o->set("fLineText", text(graph, block.comment));
                o->set("fWholeText", text(graph, block.comment));
            }
        });
    }

    static void negate(const Instance& blockObject, const Block& block) {
        const std::vector<Instance*> inputs = inputConnectors(blockObject);
        for (const std::int64_t pin : block.negated) {
            // safeAt gives null for a pin the template's block does not have, and such a negation
            // is passed over.
            if (Instance* const* input = safeAt(inputs, pin)) (*input)->set("fNegated", Value::ofBool(true));
        }
    }

    // Moves the figure by a difference, since the copy starts where the template stood. With a
    // template box at x = 40, block.x = 100 and a scale of 2, the target is 200 and the shift 160.
    // Without a readable display box the figure stays put and no warning is given.
    void position(Instance* figure, const Block& block, const std::string& label, const SharedTest& shared) {
        const Instance* box = objectField(figure, "fDisplayBox");
        const auto x = intField(box, "x");
        const auto y = intField(box, "y");
        if (!x || !y) return;
        const auto tx = scaled(block.x, skala_);
        const auto ty = scaled(block.y, skala_);
        if (!tx || !ty) {
            warn(label + ": Position nicht übertragbar – an der Stelle der Vorlage gelassen");
            return;
        }
        move(figure, *tx - *x, *ty - *y, shared);
    }

    void parameters(const Block& block, Instance* blockObject, Instance* figure, const std::string& label,
                    const KindInfo& kind) {
        const std::vector<std::string> missing =
            applyParameters(*datei_.graph, block, blockObject, figure, teilung_.keepTest());
        if (block.kind == BlockKind::messageText) {
            if (block.text.find('{') != std::string::npos) {
                warn(label + ": Platzhalter im Meldetext ({TIME}, {B001} …) werden nicht übertragen – in LOGO!Soft als Parameter einfügen");
            }
            // The length of a line is only checked when the "tick" parameter is 0. The break below
            // limits this to one warning per block, however many lines are too long.
            if (block.param("tick") == 0) {
                for (const std::string& line : messageLines(block.text)) {
                    if (characterCount(line) > 16) {
                        warn(label + ": Meldetext-Zeile länger als 16 Zeichen – ohne Laufschrift abgeschnitten");
                        break;
                    }
                }
            }
        }
        if (!missing.empty()) {
            std::string keys;
            // Joins the keys with commas and no leading separator: two keys "a" and "b" give "a,
            // b" in one warning.
            for (const std::string& key : missing) keys += (keys.empty() ? "" : ", ") + key;
            warn(label + " (" + kind.title + "): Parameter " + keys + " noch nicht übertragen – in LOGO!Soft prüfen");
        }
    }

    void exportWires(const Router::Result& routes) {
        if (!wireTemplate_) {
            // A missing wire template is reported once for the whole diagram, and only if there
            // are wires to lose.
            if (!diagram_.wires.empty()) warn("Vorlagen ohne Leitungsvorlage – Leitungen fehlen");
            return;
        }
        for (const Wire& wire : diagram_.wires) {
            const auto from = exported_.find(wire.from.block);
            const auto to = exported_.find(wire.to.block);
            // A wire with an end that was not exported is skipped without a warning of its own.
            if (from == exported_.end() || to == exported_.end()) continue;

            // connectorFigures returns inputs first and outputs second. Outputs are indexed in the
            // order they come, whereas inputs need sortedInputs to match the pin numbers.
            const std::vector<Instance*> outs = connectorFigures(*from->second.figure).second;
            const std::vector<Instance*> ins = sortedInputs(to->second);
            Instance* const* out = safeAt(outs, wire.from.pin);
            Instance* const* in = safeAt(ins, wire.to.pin);
            Instance* built = nullptr;
            if (out && in) {
                std::vector<Point> route;
                if (const auto path = routes.paths.find(wire.id); path != routes.paths.end()) route = path->second;
                // Route points get the same factor as block positions, so wires and blocks stay in
                // one coordinate system. A wire the router has no path for hands connect an empty
                // route.
                for (Point& p : route) p = Point{p.x * skala_, p.y * skala_};
                built = connect(*datei_.graph, wireTemplate_, *out, *in, route, teilung_.keepTest());
            }
            if (built) {
                wireFigures_.push_back(built);
            } else {
                // Reached when a pin number lies outside the connectors found or when connect
                // returns null.
                warn("Leitung " + labelOf(wire.from.block) + " → " + labelOf(wire.to.block) + " nicht übertragbar");
            }
        }
    }

    // The input connector figures of a block figure in the order of the block's input pins.
    static std::vector<Instance*> sortedInputs(const Exported& target) {
        std::vector<std::pair<std::size_t, Instance*>> keyed;
        for (Instance* figure : connectorFigures(*target.figure).first) {
            const Instance* connector = objectField(figure, "fBlockConnector");
            if (!connector || isParameterInput(*connector)) continue;
            // The position counts parameter inputs too, which leaves gaps but keeps the order. In
            // an array of a parameter input followed by inputs a and b, a gets 1 and b gets 2, so
            // they end up as pins 0 and 1.
            keyed.emplace_back(inputPosition(*target.blockObject, connector), figure);
        }
        // The sort is stable so that figures with equal positions, such as the 0 given for absent
        // connectors, keep their original order.
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<Instance*> result;
        result.reserve(keyed.size());
        for (const auto& [position, figure] : keyed) result.push_back(figure);
        return result;
    }

    std::string labelOf(const Uuid& id) const {
        const Block* block = diagram_.block(id);
        return block ? block->label() : "?";
    }

    void updateDrawing() {
        Graph& graph = *datei_.graph;
        // Not null here, because loadTemplate refused any template without a wiring diagram.
        Instance* wiring = datei_.schaltprogramm();
        setElements(wiring->get("fBlockVector"), blockObjects_);
        // Called after the block vector has been replaced, so the project already holds the
        // exported blocks at this point.
        updateResources(datei_);

        // Java refuses a hash table that holds one key twice; a terminal placed twice or a repeated
        // number keeps the first comment met.
        std::unordered_set<std::string> labels;
        if (Instance* table = objectField(objectField(datei_.zeichnung, "fCommentManager"), "fHashtable")) {
            std::vector<std::pair<Value, Value>> entries;
            for (const auto& [figureLabel, parameter] : commentEntries_) {
                if (labels.insert(figureLabel).second) entries.emplace_back(text(graph, figureLabel), Value(parameter));
            }
            setHashEntries(*table, entries);
        }
        if (Instance* table = objectField(objectField(datei_.zeichnung, "fInputNamesManager"), "fHashtable")) {
            std::vector<std::pair<Value, Value>> entries;
            for (const auto& entry : hashEntries(*table)) {
                const auto key = entry.first.string();
                const bool replaced = key && std::any_of(terminalNames_.begin(), terminalNames_.end(),
                                                         [&](const auto& name) { return name.first == *key; });
                // Unlike the comment table, this one keeps template entries whose key gets no new
                // name. If the template names I1 and I2 and the diagram comments only I1, then I2
                // keeps its entry.
                if (!replaced) entries.push_back(entry);
            }
            // The two tables have separate keys, so a label used in the comment table must not
            // block the same label here.
            labels.clear();
            for (const auto& [figureLabel, comment] : terminalNames_) {
                if (labels.insert(figureLabel).second) entries.emplace_back(text(graph, figureLabel), text(graph, comment));
            }
            setHashEntries(*table, entries);
        }
        if (Instance* properties = objectField(wiring, "fDrawingProperties")) {
            // The title is cut to its first 16 characters. An empty title or author leaves the
            // template's value in place.
            if (!diagram_.title.empty()) properties->set("fProgramName", text(graph, firstCharacters(diagram_.title, 16)));
            if (!diagram_.author.empty()) properties->set("fCreator", text(graph, diagram_.author));
        }
    }

    // A project that our own reader cannot read back would be reported as written and then
    // fail to open; better to fail here.
    static void checkReadsBack(const Bytes& data) {
        try {
            laden(data);
        } catch (const FormatFehler& e) {
            throw FormatFehler("LOGO!Soft-Datei fehlerhaft erzeugt: " + e.description);
        } catch (const java_serial::ParseError& e) {
            // ParseError is turned into FormatFehler, so a failed read-back reaches the caller as
            // one type with one prefix, whichever layer found it.
            throw FormatFehler("LOGO!Soft-Datei fehlerhaft erzeugt: " + e.description);
        }
    }

    void warn(std::string text) { warnungen_.push_back(std::move(text)); }

    const Diagram& diagram_;
    // Factor from diagram coordinates to project coordinates, applied to blocks, their texts and
    // wire routes.
    double skala_;
    // Must stay declared before teilung_: members are initialised in declaration order, and
    // teilung_ is constructed from the loaded project.
    Datei datei_;
    Teilung teilung_;
    std::unordered_map<std::string, Instance*> templates_;  // by simple block class name
    Instance* wireTemplate_ = nullptr;
    Instance* commentTemplate_ = nullptr;

    std::vector<Instance*> blockFigures_;
    std::vector<Value> blockObjects_;
    std::unordered_map<Uuid, Exported> exported_;
    std::vector<Instance*> commentFigures_;
    std::vector<Instance*> wireFigures_;
    // Pairs of figure label and comment parameter object, in block order. Repeated labels are
    // allowed here and dropped in updateDrawing.
    std::vector<std::pair<std::string, Instance*>> commentEntries_;
    std::vector<std::pair<std::string, std::string>> terminalNames_;
    std::vector<std::string> warnungen_;
};

}  // namespace

Ergebnis exportieren(const Diagram& diagram) {
    const std::optional<Bytes> vorlagen = mitgelieferteVorlagen();
    if (!vorlagen) throw FormatFehler("LOGO!Soft-Vorlagen fehlen im Programm");
    // The local optional owns the template bytes and outlives the call that views them through a
    // span. A scale of 1.0 takes diagram coordinates over unchanged apart from rounding.
    return exportieren(diagram, *vorlagen, 1.0);
}

Ergebnis exportieren(const Diagram& diagram, std::span<const std::uint8_t> vorlagen, double skala) {
    return Export(diagram, vorlagen, skala).run();
}

}  // namespace gatterbau::lsc
