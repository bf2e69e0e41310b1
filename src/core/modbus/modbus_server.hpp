#pragma once
// The server side of Modbus TCP: a data store a server can publish, the request codec that
// reads and writes such a store, and a TCP server that hands each request PDU to a handler.

#include <asio/io_context.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "modbus/logo_operand.hpp"
#include "modbus/modbus_frame.hpp"

namespace gatterbau {

// A data store published by a server. None or false: an address of the range does not exist.
class ModbusStore {
public:
    virtual ~ModbusStore() = default;
    virtual std::optional<std::vector<bool>> readBits(LogoOperand::Table table, std::uint16_t start,
                                                      std::int64_t count) = 0;
    virtual std::optional<std::vector<std::int16_t>> readRegisters(LogoOperand::Table table,
                                                                   std::uint16_t start,
                                                                   std::int64_t count) = 0;
    virtual bool writeBits(std::uint16_t start, const std::vector<bool>& values) = 0;
    virtual bool writeRegisters(std::uint16_t start, const std::vector<std::int16_t>& values) = 0;
};

namespace ModbusFrame {

// The response PDU to a request PDU (function codes 1 to 6, 15 and 16). Never fails: every
// problem becomes an exception response; never longer than 252 bytes.
Bytes serve(std::span<const std::uint8_t> request, ModbusStore& store);

}  // namespace ModbusFrame

class ModbusServer {
public:
    using Handler = std::function<Bytes(std::span<const std::uint8_t> requestPdu)>;

    // Runs on the caller's io_context, which must outlive the server: its thread carries the
    // listener and every connection, so requests are handled one at a time in arrival order.
    // Binds nothing yet.
    ModbusServer(asio::io_context& context, std::uint16_t port, Handler handle);
    // Stops and closes the open connections, so that a peer's next request finds its
    // connection closed. Destroyed on the io_context's thread, the connections are closed when it
    // returns; on another thread they close as soon as that thread gets to it, and a handler call
    // under way there still runs to its end: an owner whose handler uses state that ends with the
    // server destroys it on the io_context's thread.
    ~ModbusServer();
    ModbusServer(const ModbusServer&) = delete;
    ModbusServer& operator=(const ModbusServer&) = delete;

    // Binds 127.0.0.1:port (0 = any free port) with address reuse and starts accepting; returns
    // when listening. Throws ModbusError "Port belegt oder gesperrt: <German reason>". A failed
    // start leaves the server as it was, so start may be tried again. Does nothing while
    // listening.
    void start();
    // Closes the listener before it returns (the port can be bound again at once); open
    // connections are served on while the server lives. Safe from any thread, including the
    // io_context's own thread.
    void stop();
    std::uint16_t port() const;  // 0 until started

private:
    struct Listener;
    std::shared_ptr<Listener> listener_;
    // Connections hold it weakly: one that outlives the server closes at its next request.
    std::shared_ptr<const Handler> handle_;
};

}  // namespace gatterbau
