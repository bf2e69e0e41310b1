#include "modbus/virtuelle_logo.hpp"

#include <algorithm>
#include <asio/post.hpp>
#include <future>
#include <limits>
#include <numeric>
#include <string>

#include "util/number_text.hpp"
#include "util/numeric.hpp"

namespace gatterbau {

namespace {

using Table = LogoOperand::Table;
using Case = LogoOperand::Case;

constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kAnalogInputMax = 1000;
constexpr std::int64_t kLastVByte = static_cast<std::int64_t>(VirtuelleLogo::kVMemorySize) - 1;
// Values reserved ahead for a read: Modbus asks for 2000 bits at most.
constexpr std::int64_t kMaxReserved = 2000;

// The simulator's named value of a terminal or flag, as Block::address forms it ("Q:Q3").
std::string keyOf(const LogoOperand& operand) {
    const char* area = "";
    switch (operand.kind) {
        case Case::i: area = "I:I"; break;
        case Case::q: area = "Q:Q"; break;
        case Case::m: area = "M:M"; break;
        case Case::ai: area = "AI:AI"; break;
        case Case::aq: area = "AQ:AQ"; break;
        case Case::am: area = "AM:AM"; break;
        case Case::v:
        case Case::vw: break;
    }
    return area + numberText(operand.number);
}

// How many operands of each kind have a named value, by LogoOperand::Case; V and VW have none.
constexpr std::array<std::int64_t, 8> kNamedCount = {24, 20, 64, 0, 8, 8, 64, 0};

static_assert(std::accumulate(kNamedCount.begin(), kNamedCount.end(), std::int64_t{0}) ==
              static_cast<std::int64_t>(VirtuelleLogo::kNamedOperands));

std::int64_t namedCount(Case kind) { return kNamedCount[static_cast<std::size_t>(kind)]; }

// Where the operands of one kind lie in the slot cache: the kinds one after the other.
std::optional<std::size_t> namedIndex(const LogoOperand& operand) {
    std::size_t first = 0;
    for (std::size_t k = 0; k < static_cast<std::size_t>(operand.kind); ++k)
        first += static_cast<std::size_t>(kNamedCount[k]);
    if (operand.number < 1 || operand.number > namedCount(operand.kind)) return std::nullopt;
    return first + static_cast<std::size_t>(operand.number - 1);
}

// The operands 1 ... size of one kind, from where LogoOperand::modbus publishes the first.
struct Field {
    LogoOperand first;
    std::int64_t size = namedCount(first.kind);
    std::int64_t start = first.modbus().address;

    std::optional<LogoOperand> at(std::int64_t address) const {
        const std::int64_t offset = address - start;
        if (offset < 0 || offset >= size) return std::nullopt;
        LogoOperand operand = first;
        operand.number += offset;
        return operand;
    }
};

// Worked out once: a request maps every address it asks for.
struct Fields {
    Field i{LogoOperand::i(1)}, q{LogoOperand::q(1)}, m{LogoOperand::m(1)};
    Field ai{LogoOperand::ai(1)}, aq{LogoOperand::aq(1)}, am{LogoOperand::am(1)};
};

const Fields& fields() {
    static const Fields instance;
    return instance;
}

bool vByteExists(std::int64_t byte) { return byte >= 0 && byte <= kLastVByte; }

}  // namespace

VirtuelleLogo::VirtuelleLogo(Diagram diagram)
    : sim_(std::make_shared<const Diagram>(std::move(diagram)), currentDate(), RandomSource::system()) {}

VirtuelleLogo::~VirtuelleLogo() { stop(); }

std::optional<LogoOperand> VirtuelleLogo::operandAt(Table table, std::int64_t a) {
    const Fields& f = fields();
    switch (table) {
        case Table::discreteInput: return f.i.at(a);
        case Table::coil:
            if (auto q = f.q.at(a)) return q;
            if (auto m = f.m.at(a)) return m;
            if (a >= 0 && a <= 8 * kLastVByte + 7) return LogoOperand::v(a / 8, a % 8);
            return std::nullopt;
        case Table::inputRegister: return f.ai.at(a);
        case Table::holdingRegister:
            if (auto aq = f.aq.at(a)) return aq;
            if (auto am = f.am.at(a)) return am;
            // VW850 has no register: its low byte would lie beyond the V memory.
            if (a >= 0 && a <= 424) return LogoOperand::vw(2 * a);
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::vector<LogoOperand>> VirtuelleLogo::operandsAt(Table table, std::int64_t start,
                                                                  std::int64_t count) {
    if (count < 0) return std::nullopt;
    std::vector<LogoOperand> operands;
    // Addresses in 64 bits: 65535 + 1 must not wrap onto V0.0. The first gap ends the loop, so a
    // huge count costs no more than the map holds.
    for (std::int64_t i = 0; i < count; ++i) {
        const auto operand = operandAt(table, start + i);
        if (!operand) return std::nullopt;
        operands.push_back(*operand);
    }
    return operands;
}

double VirtuelleLogo::named(const LogoOperand& operand) const {
    const auto index = namedIndex(operand);
    if (!index) return sim_.value(keyOf(operand));
    const AddressMap& values = sim_.addr();
    NamedSlot& cached = slots_[*index];
    if (!cached.slot && cached.checkedAt != values.slotCount()) {
        cached.checkedAt = values.slotCount();
        cached.slot = values.find(keyOf(operand));
    }
    return cached.slot ? values.value(*cached.slot) : 0;
}

std::int64_t VirtuelleLogo::read(const LogoOperand& operand) const {
    switch (operand.kind) {
        case Case::i:
        case Case::q:
        case Case::m: return truncClamped(named(operand), kInt64Min, kInt64Max);
        case Case::ai:
        case Case::aq:
        case Case::am: return roundClamped(named(operand), kInt64Min, kInt64Max);
        case Case::v:
            if (!vByteExists(operand.number) || operand.bit < 0 || operand.bit > 7) return 0;
            return (vm_[operand.number] >> operand.bit) & 1;
        case Case::vw: {
            if (!vByteExists(operand.number)) return 0;
            const std::uint8_t low = operand.number < kLastVByte ? vm_[operand.number + 1] : 0;
            return static_cast<std::int16_t>(static_cast<std::uint16_t>((vm_[operand.number] << 8) | low));
        }
    }
    return 0;
}

bool VirtuelleLogo::write(const LogoOperand& operand, std::int64_t value) {
    switch (operand.kind) {
        case Case::i:
        case Case::ai: return false;
        case Case::q:
        case Case::m: sim_.set(keyOf(operand), value != 0 ? 1 : 0); return true;
        case Case::aq:
        case Case::am: sim_.set(keyOf(operand), static_cast<double>(value)); return true;
        case Case::v: {
            if (!vByteExists(operand.number)) return false;
            if (operand.bit < 0 || operand.bit > 7) return true;
            const auto mask = static_cast<std::uint8_t>(1u << operand.bit);
            std::uint8_t& byte = vm_[operand.number];
            byte = value != 0 ? (byte | mask) : (byte & ~mask);
            return true;
        }
        case Case::vw: {
            if (!vByteExists(operand.number)) return false;
            const auto word = static_cast<std::uint16_t>(ModbusFrame::registerValue(value));
            vm_[operand.number] = static_cast<std::uint8_t>(word >> 8);
            if (operand.number < kLastVByte) vm_[operand.number + 1] = static_cast<std::uint8_t>(word);
            return true;
        }
    }
    return false;
}

void VirtuelleLogo::setInput(const LogoOperand& operand, std::int64_t value) {
    std::lock_guard lock(mutex_);
    switch (operand.kind) {
        case Case::i: sim_.set(keyOf(operand), value != 0 ? 1 : 0); break;
        case Case::ai:
            sim_.set(keyOf(operand), static_cast<double>(std::clamp<std::int64_t>(value, 0, kAnalogInputMax)));
            break;
        default: write(operand, value); break;
    }
}

std::int64_t VirtuelleLogo::value(const LogoOperand& operand) {
    std::lock_guard lock(mutex_);
    return read(operand);
}

double VirtuelleLogo::time() {
    std::lock_guard lock(mutex_);
    return sim_.time();
}

template <class T, class Convert>
std::optional<std::vector<T>> VirtuelleLogo::readEach(Table table, std::int64_t start, std::int64_t count,
                                                      Convert convert) const {
    if (count < 0) return std::nullopt;
    std::vector<T> values;
    // A read changes nothing, so the addresses are mapped as they are read; the first gap ends
    // the loop, so a huge count costs no more than the map holds.
    values.reserve(static_cast<std::size_t>(std::min<std::int64_t>(count, kMaxReserved)));
    std::lock_guard lock(mutex_);
    for (std::int64_t i = 0; i < count; ++i) {
        const auto operand = operandAt(table, start + i);
        if (!operand) return std::nullopt;
        values.push_back(convert(read(*operand)));
    }
    return values;
}

std::optional<std::vector<bool>> VirtuelleLogo::readBits(Table table, std::uint16_t start, std::int64_t count) {
    return readEach<bool>(table, start, count, [](std::int64_t value) { return value != 0; });
}

std::optional<std::vector<std::int16_t>> VirtuelleLogo::readRegisters(Table table, std::uint16_t start,
                                                                      std::int64_t count) {
    return readEach<std::int16_t>(table, start, count, ModbusFrame::registerValue);
}

bool VirtuelleLogo::writeBits(std::uint16_t start, const std::vector<bool>& values) {
    const auto operands = operandsAt(Table::coil, start, static_cast<std::int64_t>(values.size()));
    if (!operands) return false;
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < values.size(); ++i) write((*operands)[i], values[i] ? 1 : 0);
    return true;
}

bool VirtuelleLogo::writeRegisters(std::uint16_t start, const std::vector<std::int16_t>& values) {
    const auto operands = operandsAt(Table::holdingRegister, start, static_cast<std::int64_t>(values.size()));
    if (!operands) return false;
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < values.size(); ++i) write((*operands)[i], values[i]);
    return true;
}

// --- Running ---

std::uint16_t VirtuelleLogo::start(std::uint16_t port) {
    auto server = std::make_unique<ModbusServer>(
        context_, port, [this](std::span<const std::uint8_t> pdu) { return ModbusFrame::serve(pdu, *this); });
    server->start();  // binds on this thread; a failure changes nothing of the device
    const std::uint16_t bound = server->port();

    if (!thread_.joinable()) {
        context_.restart();
        work_.emplace(context_.get_executor());
        thread_ = std::thread([this] { context_.run(); });
        onContext([this, &server] {
            server_ = std::move(server);
            last_ = Clock::now();
            due_ = last_;
            scheduleTick(generation_);
        });
    } else {
        // A running device keeps its tick; the old listener and its connections close as their
        // server goes.
        onContext([this, &server] { server_ = std::move(server); });
    }
    port_ = bound;
    return bound;
}

void VirtuelleLogo::stop() {
    if (!thread_.joinable()) return;
    onContext([this] {
        ++generation_;
        timer_.cancel();
        server_.reset();
    });
    work_.reset();
    context_.stop();
    thread_.join();
}

void VirtuelleLogo::onContext(const std::function<void()>& action) {
    std::packaged_task<void()> task(action);
    auto done = task.get_future();
    asio::post(context_, [&task] { task(); });
    done.get();
}

void VirtuelleLogo::scheduleTick(std::uint64_t generation) {
    timer_.expires_at(due_);
    timer_.async_wait([this, generation](const asio::error_code& ec) {
        if (!ec) tick(generation);
    });
}

void VirtuelleLogo::tick(std::uint64_t generation) {
    // A tick that was already due when its run was stopped.
    if (generation != generation_) return;
    // The monotonic clock: setting the system clock back must not make the span negative.
    const Clock::time_point at = Clock::now();
    const double elapsed = std::chrono::duration<double>(at - last_).count();
    {
        std::lock_guard lock(mutex_);
        sim_.advance(elapsed, kMaxCyclesPerTick);
    }
    last_ = at;
    // A fixed rate; after a stall the next tick comes one period from now, not in a burst.
    due_ += kTick;
    if (due_ < at) due_ = at + kTick;
    scheduleTick(generation);
}

}  // namespace gatterbau
