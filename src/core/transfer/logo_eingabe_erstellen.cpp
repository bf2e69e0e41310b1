// The keypad entry order: the device is programmed from the outputs backwards, and numbers each
// function block in the order it is entered.

#include <algorithm>
#include <array>
#include <set>
#include <unordered_map>

#include "transfer/logo_eingabe.hpp"
#include "transfer/logo_eingabe_blockname.hpp"
#include "util/german_text.hpp"
#include "util/number_text.hpp"
#include "util/numeric.hpp"

namespace gatterbau::LogoEingabe {

namespace {

constexpr std::int64_t kNone = 0;  // device numbers start at 1
constexpr std::int64_t kDeviceBlocks = 400;  // function blocks a LOGO! 8 holds

// The sink terminals, each starting a section of its own, in section order.
constexpr std::array<BlockKind, 7> sinkOrder = {
    BlockKind::output,  BlockKind::analogOutput,    BlockKind::flag, BlockKind::analogFlag,
    BlockKind::netOutput, BlockKind::netAnalogOutput, BlockKind::open,
};
// Network terminals: the keypad cannot create them.
constexpr std::array<BlockKind, 4> netKinds = {
    BlockKind::netInput, BlockKind::netAnalogInput, BlockKind::netOutput, BlockKind::netAnalogOutput,
};

Abschnitt vorbereitung() {
    return {"Vorbereitung",
            {Text{"LOGO! läuft (RUN)? ESC drücken, „Stop“ wählen, OK, „Yes“, OK."},
             Text{"Altes Programm löschen: Hauptmenü „Program“ ▸ OK ▸ „Clear Prog“ ▸ OK ▸ „Yes“ ▸ OK, "
                  "dann ESC."},
             Text{"Hauptmenü: mit ▼ auf „Program“, OK. „Edit Prog“, OK (ggf. Passwort)."},
             Text{"Im Programmfenster OK drücken: Cursor als volles Quadrat. OK – die LOGO! zeigt den "
                  "ersten Ausgang."}}};
}

Abschnitt starten() {
    return {"Starten",
            {Text{"ESC bis ins Programmiermenü, ESC ins Hauptmenü."},
             Text{"Optional auf microSD sichern: „Card“ ▸ „Save Prog -> Card“, OK, ESC. "
                  "Weitere LOGO!: „Card“ ▸ „Load Prog <- Card“."},
             Text{"„Start“ wählen, OK. „Start Program?“ – „Yes“, OK. Die LOGO! läuft (RUN)."}}};
}

bool isFunctionBlock(BlockKind kind) { return !info(kind).isConnector(); }

template <std::size_t N>
bool among(const std::array<BlockKind, N>& kinds, BlockKind kind) {
    return std::ranges::find(kinds, kind) != kinds.end();
}

std::string messageNote(const std::string& text) {
    return "Meldetext im Parameterfenster zeichenweise eingeben: " + inQuotes(oneLine(text));
}

// One run of erstellen. Blocks are known by the position of the first block with their id, as
// every lookup by id finds that one.
class Lauf {
public:
    explicit Lauf(const Diagram& diagram) : diagram_(diagram) {
        const std::size_t count = diagram.blocks.size();
        first_.reserve(count);
        byNumber_.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const Block& block = diagram.blocks[i];
            first_.emplace(block.id, i);
            if (isFunctionBlock(block.kind)) byNumber_.emplace(block.number, i);
        }
        logo_.assign(count, kNone);
        inProgress_.assign(count, false);
        feeds_.reserve(diagram.wires.size());
        for (const Wire& wire : diagram.wires) feeds_.insert_or_assign(wire.to, wire.from);
    }

    Anleitung run() {
        anleitung_.abschnitte.push_back(vorbereitung());
        sinkSections();
        openSections();
        const auto& blocks = diagram_.blocks;
        if (std::ranges::any_of(blocks, [](const Block& b) { return among(netKinds, b.kind); }))
            warn("Netzwerk-Klemmen (NI/NAI/NQ/NAQ) lassen sich am Gerät nicht anlegen (Handbuch 3.7.3) – "
                 "nur über LOGO!Soft Comfort.");
        if (next_ - 1 > kDeviceBlocks) warn("Mehr als 400 Funktionsblöcke – passt nicht in eine LOGO! 8.");
        for (const Block& block : blocks)
            if (const std::int64_t n = logoOf(block.id); n != kNone)
                anleitung_.nummern.insert_or_assign(block.label(), n);
        anleitung_.abschnitte.push_back(starten());
        return std::move(anleitung_);
    }

private:
    // A function block whose inputs are being entered.
    struct Frame {
        std::size_t block;
        std::string parent;  // where its zurueck step leads
        std::size_t nextPin = 0;
        std::optional<Negieren> negateAfterFeed;  // the input just entered, negated once its feed is done
    };

    void warn(std::string text) { anleitung_.warnungen.push_back(std::move(text)); }

    std::optional<std::size_t> find(const Uuid& id) const {
        const auto it = first_.find(id);
        if (it == first_.end()) return std::nullopt;
        return it->second;
    }
    std::int64_t logoOf(const Uuid& id) const {
        const auto i = find(id);
        return i ? logo_[*i] : kNone;
    }

    void sinkSections() {
        std::vector<const Block*> sinks;
        for (const Block& block : diagram_.blocks)
            if (among(sinkOrder, block.kind)) sinks.push_back(&block);
        const auto rank = [](const Block* b) {
            return std::pair(std::ranges::find(sinkOrder, b->kind) - sinkOrder.begin(), b->number);
        };
        std::ranges::stable_sort(sinks, {}, rank);

        std::set<std::string> used;
        for (const Block* sink : sinks) {
            const auto feed = feeds_.find(PinRef(sink->id, 0));
            if (feed == feeds_.end()) continue;
            const std::string label = sink->label();
            if (!used.insert(label).second) {
                warn(label + " ist mehrfach belegt – die LOGO! hat jede Klemme nur einmal; "
                             "nur die erste Belegung wird eingegeben.");
                continue;
            }
            std::string titel = "Ausgang " + label;
            if (!sink->comment.empty()) titel += " – " + sink->comment;
            section(std::move(titel), label, feed->second);
        }
    }

    // Function blocks that no sink reaches go to open terminals numbered after the diagram's own.
    void openSections() {
        std::optional<std::int64_t> highest;
        for (const Block& block : diagram_.blocks)
            if (block.kind == BlockKind::open) highest = std::max(highest.value_or(block.number), block.number);
        std::int64_t m = highest.value_or(0);
        for (const Block& block : diagram_.blocks) {
            if (!isFunctionBlock(block.kind) || logoOf(block.id) != kNone) continue;
            m = addSaturating(m, 1);
            const std::string terminal = "x" + numberText(m);
            section(block.label() + " an offene Klemme " + terminal, terminal, PinRef(block.id, 0));
        }
    }

    void section(std::string titel, const std::string& label, const PinRef& feed) {
        steps_ = {Ausgang{label}, Eingang{0, "In"}};
        walk(feed, label);
        anleitung_.abschnitte.push_back({std::move(titel), std::move(steps_)});
    }

    // The walk from the output that feeds an input, with an explicit stack: a chain of a hundred
    // thousand blocks must not exhaust the thread's stack.
    void walk(const PinRef& feed, const std::string& parent) {
        enter(feed, parent);
        while (!stack_.empty()) {
            Frame& frame = stack_.back();
            if (frame.negateAfterFeed) {
                steps_.push_back(std::move(*frame.negateAfterFeed));
                frame.negateAfterFeed.reset();
            }
            const Block& block = diagram_.blocks[frame.block];
            const auto& inputs = info(block.kind).inputs;
            if (frame.nextPin == inputs.size()) {
                steps_.push_back(Zurueck{std::move(frame.parent)});
                inProgress_[frame.block] = false;
                stack_.pop_back();
                continue;
            }
            const auto pin = static_cast<std::int64_t>(frame.nextPin++);
            const auto fed = feeds_.find(PinRef(block.id, pin));
            const bool negated = block.negated.contains(pin);
            if (fed == feeds_.end() && !negated) continue;
            const std::string& pinName = inputs[static_cast<std::size_t>(pin)].name;
            const std::string name = pinName.empty() ? "In" : pinName;
            steps_.push_back(Eingang{pin, name});
            if (fed == feeds_.end()) {
                steps_.push_back(Negieren{pin, name});
                continue;
            }
            if (negated) frame.negateAfterFeed = Negieren{pin, name};
            // May push a frame: `frame` is not used after this.
            enter(fed->second, blockName(logo_[frame.block]));
        }
    }

    // What goes on the current input: a terminal, a block entered before, or a new block, whose
    // frame is pushed for its inputs.
    void enter(const PinRef& feed, const std::string& parent) {
        const auto at = find(feed.block);
        if (!at) return;
        const Block& block = diagram_.blocks[*at];
        const KindInfo& row = info(block.kind);
        if (row.isConnector()) {
            steps_.push_back(Klemme{block.label(), liste(block)});
            return;
        }
        if (logo_[*at] != kNone) {
            if (inProgress_[*at])
                warn("Rückkopplung an " + block.label() +
                     ": Die LOGO! erlaubt keine Verbindung zurück in denselben Pfad – "
                     "über einen Merker (M) führen.");
            steps_.push_back(Vorhanden{logo_[*at], block.label()});
            return;
        }
        const std::int64_t n = next_++;
        logo_[*at] = n;
        inProgress_[*at] = true;
        steps_.push_back(NeuerBlock{row.category == Category::basic ? "GF" : "SF",
                                    std::string(logoName(block.kind).value_or(row.title)), block.kind, n,
                                    block.label()});
        for (const ParamSpec& spec : row.params) {
            if (const auto ref = block.refs.find(spec.key); ref != block.refs.end()) {
                steps_.push_back(Parameter{spec.key, "Referenz auf " + referenceTarget(ref->second)});
                warn(block.label() + "." + spec.key +
                     " ist eine Parameter-Referenz – am Gerät nur auswählbar, "
                     "wenn der Zielblock schon eingegeben ist.");
            } else if (auto value = paramText(block, spec)) {
                steps_.push_back(Parameter{spec.key, std::move(*value)});
            }
        }
        if (block.kind == BlockKind::messageText) steps_.push_back(Hinweis{messageNote(block.text)});
        stack_.push_back(Frame{*at, parent, 0, std::nullopt});
    }

    // The block a parameter reference names, by device number once it is entered.
    std::string referenceTarget(std::int64_t number) const {
        const auto target = byNumber_.find(number);
        if (target == byNumber_.end()) return blockName(number);
        const Block& block = diagram_.blocks[target->second];
        const std::int64_t n = logoOf(block.id);
        return (n == kNone ? std::string("B?") : blockName(n)) + " (Plan " + block.label() + ")";
    }

    const Diagram& diagram_;
    std::unordered_map<Uuid, std::size_t> first_;             // id -> first block with it
    std::unordered_map<std::int64_t, std::size_t> byNumber_;  // number -> first function block
    std::unordered_map<PinRef, PinRef> feeds_;                // input -> the output feeding it
    std::vector<std::int64_t> logo_;                          // device number by first position
    std::vector<bool> inProgress_;                            // on the stack: reached again is feedback
    std::int64_t next_ = 1;
    std::vector<Frame> stack_;
    std::vector<Schritt> steps_;  // the section being built
    Anleitung anleitung_;
};

}  // namespace

Anleitung erstellen(const Diagram& diagram) { return Lauf(diagram).run(); }

}  // namespace gatterbau::LogoEingabe
