#include "sim/wahrheitstabelle.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "model/format.hpp"
#include "sim/simulator.hpp"
#include "util/number_text.hpp"
#include "util/numeric.hpp"
#include "util/safe_at.hpp"
#include "util/utf8.hpp"

namespace gatterbau {

namespace {

using Eintrag = Wahrheitstabelle::Eintrag;
using Spalte = Wahrheitstabelle::Spalte;
using Zeile = Wahrheitstabelle::Zeile;

constexpr BlockKind kInputKinds[] = {BlockKind::input, BlockKind::netInput, BlockKind::cursorKey,
                                     BlockKind::functionKey};
constexpr BlockKind kOutputKinds[] = {BlockKind::output, BlockKind::netOutput, BlockKind::flag};

// Every row starts at the same instant, so clock-driven blocks see one fixed date.
constexpr auto kStart = std::chrono::seconds(1'793'000'000);
constexpr std::int64_t kWarmUp = 10;
// Changes closer than this to the last entry overwrite it.
constexpr double kMinGap = 0.100000001;

struct Column {
    std::string address;
    Spalte spalte;
};

// The terminals of these kinds, one per address (the first met), sorted by the kind's place in
// `kinds`, then by number.
std::vector<Column> columns(const Diagram& diagram, std::span<const BlockKind> kinds) {
    struct Found {
        std::size_t kind;
        const Block* block;
        std::string address;
    };
    std::vector<Found> found;
    std::unordered_set<std::string> seen;
    for (const Block& block : diagram.blocks) {
        const auto kind = std::find(kinds.begin(), kinds.end(), block.kind);
        if (kind == kinds.end()) continue;
        auto address = block.address();
        if (!address || !seen.insert(*address).second) continue;
        found.push_back({static_cast<std::size_t>(kind - kinds.begin()), &block, std::move(*address)});
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.kind != b.kind ? a.kind < b.kind : a.block->number < b.block->number;
    });
    std::vector<Column> result;
    result.reserve(found.size());
    for (Found& f : found) result.push_back({std::move(f.address), {f.block->label(), f.block->comment}});
    return result;
}

std::vector<Spalte> spalten(const std::vector<Column>& columns) {
    std::vector<Spalte> result;
    result.reserve(columns.size());
    for (const Column& column : columns) result.push_back(column.spalte);
    return result;
}

// Whether the wiring closes a loop. Terminals with one address are one node (two blocks M1 are
// the same flag); every other block is a node of its own. Kahn's algorithm: what is never freed
// lies on or behind a loop.
bool hatRueckfuehrung(const Diagram& diagram) {
    std::unordered_map<Uuid, const Block*> byId;
    for (const Block& block : diagram.blocks) byId.emplace(block.id, &block);
    std::unordered_map<std::string, std::size_t> nodeOf;
    std::vector<bool> counted;  // the node is in the in-degree map
    std::vector<std::size_t> inDegree;
    std::vector<std::vector<std::size_t>> successors;
    const auto node = [&](const Uuid& id) {
        auto block = byId.find(id);
        std::optional<std::string> address;
        if (block != byId.end()) address = block->second->address();
        auto [it, added] = nodeOf.emplace(address ? std::move(*address) : id.text(), counted.size());
        if (added) {
            counted.push_back(false);
            inDegree.push_back(0);
            successors.emplace_back();
        }
        return it->second;
    };
    for (const Block& block : diagram.blocks) counted[node(block.id)] = true;
    // Two wires between the same nodes raise the in-degree twice and lower it twice.
    for (const Wire& wire : diagram.wires) {
        const std::size_t from = node(wire.from.block);
        const std::size_t to = node(wire.to.block);
        counted[to] = true;
        successors[from].push_back(to);
        ++inDegree[to];
    }

    std::vector<std::size_t> queue;
    std::size_t inMap = 0;
    for (std::size_t n = 0; n < counted.size(); ++n) {
        if (!counted[n]) continue;
        ++inMap;
        if (inDegree[n] == 0) queue.push_back(n);
    }
    std::size_t visited = 0;
    while (!queue.empty()) {
        const std::size_t n = queue.back();
        queue.pop_back();
        ++visited;
        for (std::size_t next : successors[n])
            if (--inDegree[next] == 0) queue.push_back(next);
    }
    return visited < inMap;
}

// Timers, counters and the like keep time; plain gates only do so inside a loop.
bool isDynamic(const Diagram& diagram) {
    for (const Block& block : diagram.blocks) {
        const KindInfo& row = info(block.kind);
        if (!row.isConnector() && row.category != Category::basic) return true;
    }
    return hatRueckfuehrung(diagram);
}

// Every time parameter of every block, wired or not, references not followed.
double timeSum(const Diagram& diagram) {
    double sum = 0;
    for (const Block& block : diagram.blocks)
        for (const ParamSpec& spec : info(block.kind).params)
            if (spec.type.kind == ParamType::Case::time) sum += block.param(spec.key);
    return sum;
}

// What every row needs: one compiled simulator to copy, and where the columns live in it.
struct Plan {
    Simulator simulator;
    std::vector<std::string> inputs;           // addresses
    // Slots; none for a terminal that is not simulated (its block repeats an earlier id): it
    // stays off.
    std::vector<std::optional<AddressMap::Slot>> outputs;
    std::int64_t cycles = 0;
    std::vector<std::uint64_t> seeds;          // one random sequence per row
};

// Asking the system for entropy costs several microseconds, as much as a row of plain gates: it is
// asked once, and each row gets a seed of its own from it.
std::vector<std::uint64_t> rowSeeds(std::size_t rows) {
    std::random_device device;
    std::seed_seq sequence{device(), device(), device(), device()};
    std::mt19937_64 engine(sequence);
    std::vector<std::uint64_t> seeds(rows);
    for (std::uint64_t& seed : seeds) seed = engine();
    return seeds;
}

bool isOn(const Simulator& simulator, const std::optional<AddressMap::Slot>& slot) {
    return slot && simulator.addr().value(*slot) != 0;
}

std::vector<bool> readOutputs(const Simulator& simulator, const Plan& plan) {
    std::vector<bool> result(plan.outputs.size());
    for (std::size_t i = 0; i < plan.outputs.size(); ++i) result[i] = isOn(simulator, plan.outputs[i]);
    return result;
}

// Checked in every cycle, so it only reads.
bool outputsDiffer(const Simulator& simulator, const Plan& plan, const std::vector<bool>& from) {
    for (std::size_t i = 0; i < plan.outputs.size(); ++i)
        if (isOn(simulator, plan.outputs[i]) != from[i]) return true;
    return false;
}

Zeile simulateRow(const Plan& plan, std::size_t r) {
    const std::size_t n = plan.inputs.size();
    Zeile row;
    row.ein.resize(n);
    Simulator simulator = plan.simulator.copy(RandomSource(plan.seeds[r]));
    for (std::size_t i = 0; i < n; ++i) {
        row.ein[i] = (r >> (n - 1 - i)) & 1u;
        simulator.set(plan.inputs[i], row.ein[i] ? 1 : 0);
    }
    for (std::int64_t i = 0; i < kWarmUp; ++i) simulator.step();

    row.verlauf.push_back({0, readOutputs(simulator, plan)});
    Simulator::Snapshot snapshot;
    simulator.unchangedSince(snapshot);
    for (std::int64_t cycle = kWarmUp; cycle < plan.cycles;) {
        simulator.step();
        ++cycle;
        // Nothing at all changed over ten cycles: the row has settled.
        if (cycle % 10 == 0 && simulator.unchangedSince(snapshot)) break;
        Eintrag& last = row.verlauf.back();
        if (!outputsDiffer(simulator, plan, last.aus)) continue;
        const double t = static_cast<double>(roundClamped(static_cast<double>(cycle) / 10, 0,
                                                          std::numeric_limits<std::int64_t>::max())) / 10;
        if (t - last.t < kMinGap) last.aus = readOutputs(simulator, plan);
        else row.verlauf.push_back({t, readOutputs(simulator, plan)});
    }
    return row;
}

// Runs job(i) for every i below `count` on `threads` threads (the caller's among them), each
// taking the next index as it finishes one: rows differ widely in length. The first exception
// stops the handing out and is rethrown once every thread has ended.
template <typename Job>
void forEachParallel(std::size_t count, unsigned threads, const Job& job) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto work = [&] {
        while (!failed.load(std::memory_order_relaxed)) {
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= count) return;
            try {
                job(i);
            } catch (...) {
                const std::lock_guard lock(failureLock);
                if (!failure) failure = std::current_exception();
                failed = true;
            }
        }
    };
    {
        std::vector<std::jthread> pool;
        pool.reserve(threads);
        for (unsigned t = 1; t < threads; ++t) {
            try {
                pool.emplace_back(work);
            } catch (const std::system_error&) {
                break;  // no more threads to be had: the others do the rows
            }
        }
        work();
    }
    if (failure) std::rethrow_exception(failure);
}

unsigned threadCount(unsigned asked, std::size_t rows) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned wanted = asked == 0 ? cores : asked;
    return static_cast<unsigned>(std::min<std::size_t>(wanted, rows));
}

std::string quotedCell(std::string_view cell) {
    if (cell.find_first_of(";\"\r\n") == std::string_view::npos) return std::string(cell);
    std::string result = "\"";
    for (char c : cell) {
        if (c == '"') result += '"';
        result += c;
    }
    return result + '"';
}

void appendBits(std::string& line, const std::vector<bool>& bits) {
    for (bool bit : bits) {
        if (!line.empty()) line += ';';
        line += bit ? '1' : '0';
    }
}

const std::vector<bool>& nothing() {
    static const std::vector<bool> empty;
    return empty;
}

}  // namespace

// --- Errors ---

Wahrheitstabelle::Fehler::Fehler(Fall fall, std::int64_t eingaenge, std::string description)
    : fall(fall), eingaenge(eingaenge), description(std::move(description)) {}

Wahrheitstabelle::Fehler Wahrheitstabelle::Fehler::zuVieleEingaenge(std::int64_t eingaenge) {
    const std::int64_t zeilen = eingaenge < 0 ? 0 : std::int64_t{1} << std::min<std::int64_t>(eingaenge, 30);
    return Fehler(Fall::zuVieleEingaenge, eingaenge,
                  numberText(eingaenge) + " Eingänge ergäben " + numberText(zeilen) + " Zeilen – höchstens " +
                      numberText(maxEingaenge) + " Eingänge.");
}

Wahrheitstabelle::Fehler Wahrheitstabelle::Fehler::keineEingaenge() {
    return Fehler(Fall::keineEingaenge, 0, "Der Plan hat keine digitalen Eingänge (I, NI, C, F).");
}

Wahrheitstabelle::Fehler Wahrheitstabelle::Fehler::keineAusgaenge() {
    return Fehler(Fall::keineAusgaenge, 0, "Der Plan hat keine digitalen Ausgänge oder Merker (Q, NQ, M).");
}

// --- Computation ---

bool Wahrheitstabelle::istEingang(BlockKind kind) { return std::ranges::find(kInputKinds, kind) != std::end(kInputKinds); }

bool Wahrheitstabelle::istAusgang(BlockKind kind) {
    return std::ranges::find(kOutputKinds, kind) != std::end(kOutputKinds);
}

Wahrheitstabelle Wahrheitstabelle::berechnen(const Diagram& diagram, std::function<void(double)> fortschritt,
                                             unsigned threads) {
    const std::vector<Column> inputs = columns(diagram, kInputKinds);
    const std::vector<Column> outputs = columns(diagram, kOutputKinds);
    if (inputs.empty()) throw Fehler::keineEingaenge();
    if (outputs.empty()) throw Fehler::keineAusgaenge();
    if (static_cast<std::int64_t>(inputs.size()) > maxEingaenge)
        throw Fehler::zuVieleEingaenge(static_cast<std::int64_t>(inputs.size()));

    Wahrheitstabelle table;
    table.eingaenge = spalten(inputs);
    table.ausgaenge = spalten(outputs);
    table.dauer = isDynamic(diagram) ? std::min(3600.0, timeSum(diagram)) + 1 : 0.1;

    // Compiled once; every row starts from a copy with a random source of its own.
    Plan plan{Simulator(std::make_shared<const Diagram>(diagram), Date(kStart), RandomSource(0)), {}, {}, 0, {}};
    for (const Column& column : inputs) plan.inputs.push_back(column.address);
    for (const Column& column : outputs) plan.outputs.push_back(plan.simulator.addr().find(column.address));
    plan.cycles = truncClamped(std::ceil(table.dauer / Simulator::cycleTime), 0,
                               std::numeric_limits<std::int64_t>::max());

    const std::size_t rows = std::size_t{1} << inputs.size();
    plan.seeds = rowSeeds(rows);
    table.zeilen.resize(rows);
    std::mutex doneLock;
    std::size_t done = 0;
    forEachParallel(rows, threadCount(threads, rows), [&](std::size_t r) {
        table.zeilen[r] = simulateRow(plan, r);
        std::size_t finished = 0;
        {
            const std::lock_guard lock(doneLock);
            finished = ++done;
        }
        if (fortschritt) fortschritt(static_cast<double>(finished) / static_cast<double>(rows));
    });

    for (const Zeile& row : table.zeilen)
        for (const Eintrag& entry : row.verlauf) table.zeitpunkte.push_back(entry.t);
    std::sort(table.zeitpunkte.begin(), table.zeitpunkte.end());
    table.zeitpunkte.erase(std::unique(table.zeitpunkte.begin(), table.zeitpunkte.end()), table.zeitpunkte.end());
    return table;
}

// --- Reading ---

const std::vector<bool>& Wahrheitstabelle::Zeile::aus(double bei) const {
    for (auto entry = verlauf.rbegin(); entry != verlauf.rend(); ++entry)
        if (entry->t <= bei + 1e-9) return entry->aus;
    return nothing();
}

const std::vector<bool>& Wahrheitstabelle::aus(std::int64_t row, double bei) const {
    const Zeile* zeile = safeAt(zeilen, row);
    return zeile ? zeile->aus(bei) : nothing();
}

// --- Text forms ---

std::string Wahrheitstabelle::csv() const {
    std::vector<std::string> header;
    for (const Spalte& spalte : eingaenge)
        header.push_back(spalte.kommentar.empty() ? spalte.name : spalte.name + " " + spalte.kommentar);
    for (double t : zeitpunkte)
        for (const Spalte& spalte : ausgaenge) header.push_back(spalte.name + " nach " + Format::time(t));

    std::string text;
    for (const std::string& cell : header) {
        if (&cell != &header.front()) text += ';';
        text += quotedCell(cell);
    }
    text += '\n';
    for (const Zeile& row : zeilen) {
        std::string line;
        appendBits(line, row.ein);
        // Instants and entries both ascend, so one walk finds each instant's entry.
        std::size_t entry = 0;
        for (double t : zeitpunkte) {
            while (entry + 1 < row.verlauf.size() && row.verlauf[entry + 1].t <= t + 1e-9) ++entry;
            appendBits(line, row.verlauf.empty() ? nothing() : row.verlauf[entry].aus);
        }
        text += line;
        text += '\n';
    }
    return text;
}

std::string Wahrheitstabelle::text(double bei) const {
    std::vector<std::size_t> widths;
    for (const auto* list : {&eingaenge, &ausgaenge})
        for (const Spalte& spalte : *list) widths.push_back(std::max<std::size_t>(1, characterCount(spalte.name)));

    const auto line = [&](const auto& cellAt) {
        std::string result;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            if (c > 0) result += ' ';
            if (c == eingaenge.size()) result += "│ ";
            const std::string cell = cellAt(c);
            result += cell;
            result.append(widths[c] - std::min(widths[c], characterCount(cell)), ' ');
        }
        return result;
    };

    std::string result = line([&](std::size_t c) {
        return c < eingaenge.size() ? eingaenge[c].name : ausgaenge[c - eingaenge.size()].name;
    });
    for (const Zeile& row : zeilen) {
        const std::vector<bool>& aus = row.aus(bei);
        result += '\n';
        result += line([&](std::size_t c) {
            const std::size_t o = c - eingaenge.size();
            const bool on = c < eingaenge.size() ? c < row.ein.size() && row.ein[c] : o < aus.size() && aus[o];
            return std::string(on ? "1" : "0");
        });
    }
    return result;
}

}  // namespace gatterbau
