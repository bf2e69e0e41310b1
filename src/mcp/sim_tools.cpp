// The simulation script of a plan file: steps, waits and the values observed after each.

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "block_names.hpp"
#include "describe.hpp"
#include "model/catalog.hpp"
#include "model/format.hpp"
#include "sim/simulator.hpp"
#include "sim_script.hpp"
#include "tool_table.hpp"
#include "util/german_text.hpp"
#include "util/number_text.hpp"
#include "util/numeric.hpp"

namespace gatterbau::mcp {

namespace {

// One wait runs at most this many cycles (20,000 s); the rest of a longer wait is dropped.
constexpr std::int64_t kMaxCycles = 2'000'000;

struct WallMinute {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

// `pattern` spells the fields with y (four digits), M, d, H and m (one or two digits each);
// every other character must stand in the text as it is, and nothing may follow.
std::optional<WallMinute> readPattern(std::string_view text, std::string_view pattern) {
    WallMinute wall;
    std::size_t at = 0;
    for (std::size_t p = 0; p < pattern.size();) {
        const char field = pattern[p];
        std::size_t run = 1;
        while (p + run < pattern.size() && pattern[p + run] == field) ++run;
        p += run;
        int* target = field == 'y' ? &wall.year
                    : field == 'M' ? &wall.month
                    : field == 'd' ? &wall.day
                    : field == 'H' ? &wall.hour
                    : field == 'm' ? &wall.minute
                                   : nullptr;
        if (!target) {
            if (text.substr(at, run) != pattern.substr(p - run, run)) return std::nullopt;
            at += run;
            continue;
        }
        const std::size_t least = field == 'y' ? 4 : 1;
        const std::size_t most = field == 'y' ? 4 : 2;
        std::size_t count = 0;
        int number = 0;
        while (at < text.size() && count < most && text[at] >= '0' && text[at] <= '9') {
            number = number * 10 + (text[at] - '0');
            ++at;
            ++count;
        }
        if (count < least) return std::nullopt;
        *target = number;
    }
    if (at != text.size()) return std::nullopt;
    return wall;
}

// Kinds observed when the call names none: what the plan drives.
bool observedByDefault(BlockKind kind) {
    return kind == BlockKind::output || kind == BlockKind::analogOutput || kind == BlockKind::flag ||
           kind == BlockKind::netOutput || kind == BlockKind::netAnalogOutput;
}

// "beobachte" when it is a list of texts only; otherwise the plan's outputs and flags, each label once.
std::vector<std::string> observedNames(const Json& args, const Diagram& diagram) {
    if (auto names = textList(args, "beobachte")) return std::move(*names);
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const Block& block : diagram.blocks) {
        if (!observedByDefault(block.kind)) continue;
        std::string label = block.label();
        if (seen.insert(label).second) names.push_back(std::move(label));
    }
    return names;
}

// The blocks the names find, looked up once for every readout of the run.
std::vector<const Block*> observedBlocks(const Diagram& diagram, const std::vector<std::string>& names) {
    std::vector<const Block*> blocks;
    blocks.reserve(names.size());
    for (const auto& name : names) blocks.push_back(&diagram.blocks[find(diagram, name)]);
    return blocks;
}

// The observed values, each under the label of its block.
std::string readout(const Simulator& sim, const std::vector<const Block*>& observed) {
    std::vector<std::string> items;
    items.reserve(observed.size());
    for (const Block* observedBlock : observed) {
        const Block& block = *observedBlock;
        const KindInfo& row = info(block.kind);
        const auto address = block.address();
        // Outputs and flags hold their value under their address, also when their input is open.
        const double v = row.prefix && row.inputs.size() == 1 && address ? sim.value(*address)
                                                                          : sim.output(PinRef(block.id, 0));
        const bool analog = row.outputs.empty()
                                ? !row.inputs.empty() && row.inputs.front().type == SignalType::analog
                                : row.outputs.front().type == SignalType::analog;
        std::string item = block.label() + "=" + (analog ? Format::num(v, 0) : v > 0 ? "1" : "0");
        if (auto text = sim.live(block)) item += " (" + *text + ")";
        items.push_back(std::move(item));
    }
    return joined(items, "  ");
}

std::string stepName(std::size_t n) { return "Ablauf-Schritt " + numberText(static_cast<std::int64_t>(n)); }

// "setze": booleans as 0 and 1, numbers as they are, texts read with a point (no comma), the rest 0.
double setValue(const Json& v) {
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_number()) return v.get<double>();
    return v.is_string() ? parseDouble(v.get<std::string>()).value_or(0) : 0;
}

// One step's parts, always in this order, so that its cycles see every value it sets.
std::vector<std::string> applyStep(Simulator& sim, const Json& step, std::size_t n) {
    const Diagram& diagram = sim.diagram();
    std::vector<std::string> actions;
    if (const Json* set = member(step, "setze"); set && set->is_object()) {
        for (const auto& [name, v] : set->items()) {
            const double value = setValue(v);
            sim.set(address(name, diagram), value);
            actions.push_back(name + "=" + fmt(value));
        }
    }
    if (const Json* frequencies = member(step, "frequenz"); frequencies && frequencies->is_object()) {
        for (const auto& [name, v] : frequencies->items()) {
            const double hertz = v.is_number() ? v.get<double>() : 0;
            const std::string key = address(name, diagram);
            const auto whole = truncToInt64(hertz);
            if (!whole)
                throw Fehler(stepName(n) + ": Frequenz für " + inQuotes(name) + " ist keine Zahl im gültigen Bereich.");
            sim.setFrequency(key, hertz);
            actions.push_back(name + "=" + numberText(*whole) + " Hz");
        }
    }
    if (const Json* softkeys = member(step, "softkey"); softkeys && softkeys->is_object()) {
        for (const auto& [name, v] : softkeys->items()) {
            const Block& block = diagram.blocks[find(diagram, name)];
            sim.setSoftkey(block.id, v.is_boolean() && v.get<bool>());
            actions.push_back("Softkey " + name);
        }
    }
    if (const auto name = str(step, "quittiere")) {
        sim.acknowledge(diagram.blocks[find(diagram, *name)].id);
        actions.push_back("quittiert " + *name);
    }
    if (const Json* power = member(step, "netz"); power && power->is_boolean()) {
        const bool on = power->get<bool>();
        sim.setPower(on);
        actions.push_back(on ? "Netz ein" : "Netzausfall");
    }
    const double seconds = num(step, "warte").value_or(0);
    if (seconds > 0) {
        // The due cycles are counted in a 64-bit integer: 1e30 s or "inf" has no such count.
        if (!truncToInt64(std::floor(seconds / Simulator::cycleTime + 1e-9)))
            throw Fehler(stepName(n) + ": Wartezeit " + fmt(seconds) + " s ist keine Zahl im gültigen Bereich.");
        sim.advance(seconds, kMaxCycles);
        actions.push_back("warte " + fmt(seconds) + " s");
    } else {
        sim.step();
    }
    return actions;
}

// The texts of the active messages in display order, line feeds shown as ⏎.
std::optional<std::string> displayLine(const Simulator& sim) {
    std::vector<std::string> items;
    for (const Uuid& id : sim.messages()) {
        const Block* block = sim.diagram().block(id);
        if (!block) continue;
        items.push_back(block->label() + ": " + oneLine(sim.render(*block)));
    }
    if (items.empty()) return std::nullopt;
    return "Display: " + joined(items, " | ");
}

}  // namespace

std::optional<Date> readClock(std::string_view text, const Calendar& calendar) {
    using namespace std::chrono;
    for (std::string_view pattern : {"yyyy-MM-ddTHH:mm", "yyyy-MM-dd HH:mm", "dd.MM.yyyy HH:mm"}) {
        const auto wall = readPattern(text, pattern);
        if (!wall) continue;
        const year_month_day date{year(wall->year), month(static_cast<unsigned>(wall->month)),
                                  day(static_cast<unsigned>(wall->day))};
        if (!date.ok() || wall->hour > 23 || wall->minute > 59) continue;
        // The calendar only splits moments into wall time. The offsets a day before and a day
        // after are the candidates: a wall time shown twice (clocks going back) takes the later
        // moment, one skipped (clocks going forward) the offset before the change, so it moves on.
        const sys_seconds local = sys_days(date) + hours(wall->hour) + minutes(wall->minute);
        const auto offsetAt = [&](sys_seconds moment) {
            const CalendarFields f = calendar.fields(Date(moment));
            const year_month_day split{year(f.year), month(static_cast<unsigned>(f.month)),
                                       day(static_cast<unsigned>(f.day))};
            return sys_days(split) + hours(f.hour) + minutes(f.minute) + seconds(f.second) - moment;
        };
        const auto before = offsetAt(local - days(1));
        const auto after = offsetAt(local + days(1));
        std::optional<sys_seconds> moment;
        for (const auto offset : {before, after})
            if (offsetAt(local - offset) == offset && (!moment || local - offset > *moment)) moment = local - offset;
        return Date(moment.value_or(local - before));
    }
    return std::nullopt;
}

std::string simulate(const Json& args, Date now, std::shared_ptr<const Calendar> calendar) {
    const auto diagram = std::make_shared<const Diagram>(load(path(args)));
    Date start = now;
    if (const auto text = str(args, "uhr"))
        if (const auto read = readClock(*text, *calendar)) start = *read;
    Simulator sim(diagram, start, RandomSource::system(), std::move(calendar));
    const auto observed = observedBlocks(*diagram, observedNames(args, *diagram));

    sim.step();
    std::vector<std::string> lines{"t=0,00 s  Start  →  " + readout(sim, observed)};
    if (const Json* script = member(args, "ablauf"); script && script->is_array()) {
        std::size_t n = 0;
        for (const auto& step : *script) {
            ++n;
            if (!step.is_object()) throw Fehler(stepName(n) + " ist kein Objekt.");
            const auto actions = applyStep(sim, step, n);
            lines.push_back("t=" + fmt(sim.time()) + " s  " + joined(actions, ", ") + "  →  " + readout(sim, observed));
        }
    }
    if (auto display = displayLine(sim)) lines.push_back(std::move(*display));
    return joined(lines, "\n");
}

Json simulieren(const Json& args) { return simulate(args, currentDate(), Calendar::local()); }

}  // namespace gatterbau::mcp
