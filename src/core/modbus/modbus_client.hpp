#pragma once
// Modbus TCP to one device over one connection: connect with a time limit, then one
// request-response transaction at a time. Calls from several threads wait for each other.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modbus/logo_operand.hpp"
#include "modbus/modbus_frame.hpp"

namespace gatterbau {

class ModbusClient {
public:
    static constexpr double kTransactionTimeout = 2.0;

    // Does not connect yet.
    ModbusClient(std::string host, std::uint16_t port, std::uint8_t unit);
    ~ModbusClient();
    ModbusClient(const ModbusClient&) = delete;
    ModbusClient& operator=(const ModbusClient&) = delete;

    // Throws ModbusError when the device cannot be reached within `timeout` seconds.
    void connect(double timeout);
    void close();

    // One transaction: sends the PDU, returns the PDU of the reply with the same transaction
    // id. Each receive waits at most `timeout` seconds; a missed one closes the connection.
    Bytes call(const Bytes& pdu, double timeout);
    std::vector<std::int64_t> read(LogoOperand::Table table, std::uint16_t start, std::int64_t count);
    void write(const LogoOperand& operand, std::int64_t value);

    std::uint8_t unit() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace gatterbau
