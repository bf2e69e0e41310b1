#pragma once
// A LOGO! 8 without hardware: runs one diagram's simulator in real time and answers Modbus TCP
// requests on 127.0.0.1 with the address map of the real device, plus 851 bytes of V memory.
//
// One io_context and its thread carry the listener, every connection and the 10 ms tick, so
// ticks and requests run one at a time. The mutex guards the simulator and the V memory for the
// public operations other threads call; none of them may be called from a request handler.

#include <array>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "model/document.hpp"
#include "modbus/logo_operand.hpp"
#include "modbus/modbus_server.hpp"
#include "sim/simulator.hpp"

namespace gatterbau {

class VirtuelleLogo final : public ModbusStore {
public:
    static constexpr std::size_t kVMemorySize = 851;
    static constexpr std::int64_t kMaxCyclesPerTick = 500;
    static constexpr std::chrono::milliseconds kTick{10};
    // I1 ... I24, Q1 ... Q20, M1 ... M64, AI1 ... AI8, AQ1 ... AQ8, AM1 ... AM64.
    static constexpr std::size_t kNamedOperands = 24 + 20 + 64 + 8 + 8 + 64;

    // Builds the simulator with the current date as its clock; starts nothing.
    explicit VirtuelleLogo(Diagram diagram);
    ~VirtuelleLogo() override;
    VirtuelleLogo(const VirtuelleLogo&) = delete;
    VirtuelleLogo& operator=(const VirtuelleLogo&) = delete;

    // Listens on 127.0.0.1:port (0 = any free port) and lets the simulator follow real time;
    // returns the bound port. Throws ModbusError "Port belegt oder gesperrt: ..."; a failed start
    // leaves the device as it was. On a running device the listener is replaced and the tick goes
    // on; connections of the old listener are closed.
    std::uint16_t start(std::uint16_t port);
    // Stops the tick and closes the listener and every open connection before it returns, so
    // that a client's next request finds its connection closed.
    void stop();

    // I: on when not 0; AI: clamped to 0 ... 1000; any other operand is written as over Modbus.
    void setInput(const LogoOperand& operand, std::int64_t value);
    std::int64_t value(const LogoOperand& operand);
    // Simulated seconds since construction.
    double time();
    // The port of the last successful start, 0 before.
    std::uint16_t port() const { return port_; }
    const Diagram& diagram() const { return sim_.diagram(); }

    // The store the server publishes. Nothing or false when an address of the range has no
    // operand; then nothing is read or written.
    std::optional<std::vector<bool>> readBits(LogoOperand::Table table, std::uint16_t start,
                                              std::int64_t count) override;
    std::optional<std::vector<std::int16_t>> readRegisters(LogoOperand::Table table, std::uint16_t start,
                                                           std::int64_t count) override;
    bool writeBits(std::uint16_t start, const std::vector<bool>& values) override;
    bool writeRegisters(std::uint16_t start, const std::vector<std::int16_t>& values) override;

    // The operand the device publishes under a table and address; none where it has none.
    static std::optional<LogoOperand> operandAt(LogoOperand::Table table, std::int64_t address);

private:
    using Clock = std::chrono::steady_clock;

    // The caller holds the mutex.
    std::int64_t read(const LogoOperand& operand) const;
    bool write(const LogoOperand& operand, std::int64_t value);
    // The simulator's named value of an I, Q, M, AI, AQ or AM operand, 0 when it has none.
    double named(const LogoOperand& operand) const;
    // The operands of `count` addresses from `start`, or none when one of them has none.
    static std::optional<std::vector<LogoOperand>> operandsAt(LogoOperand::Table table, std::int64_t start,
                                                              std::int64_t count);
    // `count` values from `start` on, each read and converted; none when an address has no
    // operand. Takes the mutex itself.
    template <class T, class Convert>
    std::optional<std::vector<T>> readEach(LogoOperand::Table table, std::int64_t start, std::int64_t count,
                                           Convert convert) const;

    // On the io_context's thread.
    void scheduleTick(std::uint64_t generation);
    void tick(std::uint64_t generation);
    // Runs `action` on the io_context's thread and waits for it.
    void onContext(const std::function<void()>& action);

    // The named values' slots in the simulator, found once each, so that a request hashes no
    // key per value. Slots are never removed or renumbered; a key without one gets one only when
    // something sets it, which a grown slot count shows, so a miss is looked up again only then.
    struct NamedSlot {
        std::optional<AddressMap::Slot> slot;
        std::size_t checkedAt = static_cast<std::size_t>(-1);  // slot count at the last miss
    };
    mutable std::mutex mutex_;
    Simulator sim_;
    mutable std::array<NamedSlot, kNamedOperands> slots_{};  // guarded by the mutex
    std::array<std::uint8_t, kVMemorySize> vm_{};
    std::atomic<std::uint16_t> port_{0};

    asio::io_context context_{1};  // one thread runs it
    // Only touched on the context's thread once it runs.
    asio::steady_timer timer_{context_};
    Clock::time_point last_;
    Clock::time_point due_;
    std::uint64_t generation_ = 0;  // raised by every stop, so a late tick of an earlier run ends
    std::unique_ptr<ModbusServer> server_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
    std::thread thread_;
};

}  // namespace gatterbau
