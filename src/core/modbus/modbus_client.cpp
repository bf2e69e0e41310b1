#include "modbus/modbus_client.hpp"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <span>
#include <thread>

#include "modbus/network_text.hpp"
#include "util/german_text.hpp"
#include "util/number_text.hpp"

namespace gatterbau {

namespace {

using Clock = std::chrono::steady_clock;
using asio::ip::tcp;

// Stale replies are skipped, but not for ever: a peer that keeps sending them fails the call.
constexpr int kMaxForeignFrames = 64;
constexpr double kForeignFrameSpan = 4;  // times the receive limit

constexpr const char* kReceiveTimeout = "Keine Antwort (Zeitüberschreitung)";
constexpr const char* kConnectTimeout = "Zeitüberschreitung beim Verbinden";

Clock::time_point after(double seconds) {
    // NaN, negative and absurd limits from callers become a defined wait.
    if (!(seconds > 0)) seconds = 0;
    if (seconds > 86400) seconds = 86400;
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// getaddrinfo cannot be cancelled, so it runs on a thread of its own that the caller may leave
// behind when the connect limit passes.
struct Lookup {
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    int status = 0;
    std::vector<tcp::endpoint> endpoints;
};

std::vector<tcp::endpoint> resolve(const std::string& host, std::uint16_t port,
                                   Clock::time_point deadline) {
    asio::error_code ec;
    const auto address = asio::ip::make_address(host, ec);
    if (!ec) return {tcp::endpoint(address, port)};

    auto lookup = std::make_shared<Lookup>();
    try {
        std::thread([lookup, host, port] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            hints.ai_flags = AI_NUMERICSERV;
            addrinfo* list = nullptr;
            const std::string service = numberText(std::int64_t{port});
            const int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
            std::vector<tcp::endpoint> found;
            for (addrinfo* it = list; status == 0 && it; it = it->ai_next) {
                tcp::endpoint endpoint;
                if (it->ai_addrlen > endpoint.capacity()) continue;
                std::memcpy(endpoint.data(), it->ai_addr, it->ai_addrlen);
                endpoint.resize(it->ai_addrlen);
                found.push_back(endpoint);
            }
            if (list) ::freeaddrinfo(list);
            std::lock_guard lock(lookup->mutex);
            lookup->status = status;
            lookup->endpoints = std::move(found);
            lookup->done = true;
            lookup->ready.notify_all();
        }).detach();
    } catch (const std::system_error& error) {
        throw ModbusError("Verbindung fehlgeschlagen: " + networkReason(error.code().value()));
    }
    std::unique_lock lock(lookup->mutex);
    if (!lookup->ready.wait_until(lock, deadline, [&] { return lookup->done; }))
        throw ModbusError(kConnectTimeout);
    if (lookup->status != 0 || lookup->endpoints.empty())
        throw ModbusError("Nicht erreichbar: Rechner " + inQuotes(host) + " nicht gefunden");
    return lookup->endpoints;
}

}  // namespace

struct ModbusClient::Impl {
    std::string host;
    std::uint16_t port;
    std::uint8_t unit;
    std::uint16_t tid = 0;
    asio::io_context io;
    tcp::socket socket{io};
    // A panel may write from one thread while it polls from another; transactions take turns.
    std::mutex mutex;

    void closeSocket() {
        asio::error_code ignored;
        socket.close(ignored);
    }

    // Runs handlers until `done` is set; false when the deadline came first.
    bool runUntil(const bool& done, Clock::time_point deadline) {
        while (!done) {
            if (io.stopped()) io.restart();
            if (io.run_one_until(deadline) == 0 && Clock::now() >= deadline) return false;
        }
        return true;
    }

    // Closing makes a pending operation complete as aborted; its handler still refers to the
    // caller's frame, so it has to run before the caller returns.
    void abandon(const bool& done) {
        closeSocket();
        while (!done) {
            if (io.stopped()) io.restart();
            io.run_one();
        }
    }

    void openSocket(const tcp::endpoint& endpoint) {
        closeSocket();
        const int fd = ::socket(endpoint.protocol().family(), SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
        if (fd < 0) throw ModbusError("Verbindung fehlgeschlagen: " + networkReason(errno));
        asio::error_code ec;
        socket.assign(endpoint.protocol(), fd, ec);
        if (ec) {
            ::close(fd);
            throw ModbusError("Verbindung fehlgeschlagen: " + networkReason(ec));
        }
    }

    void connect(double timeout) {
        const auto deadline = after(timeout);
        asio::error_code last = asio::error::host_not_found;
        for (const auto& endpoint : resolve(host, port, deadline)) {
            openSocket(endpoint);
            bool done = false;
            socket.async_connect(endpoint, [&](const asio::error_code& ec) {
                last = ec;
                done = true;
            });
            if (!runUntil(done, deadline)) {
                abandon(done);
                throw ModbusError(kConnectTimeout);
            }
            if (!last) {
                asio::error_code ignored;
                socket.set_option(tcp::no_delay(true), ignored);
                return;
            }
        }
        closeSocket();
        throw ModbusError((isUnreachable(last) ? "Nicht erreichbar: " : "Verbindung fehlgeschlagen: ") +
                          networkReason(last));
    }

    void send(const Bytes& bytes) {
        bool done = false;
        asio::error_code result;
        asio::async_write(socket, asio::buffer(bytes), [&](const asio::error_code& ec, std::size_t) {
            result = ec;
            done = true;
        });
        runUntil(done, Clock::time_point::max());
        if (result) throw ModbusError("Senden fehlgeschlagen: " + networkReason(result));
    }

    Bytes receive(std::size_t count, double timeout) {
        Bytes buffer(count);
        bool done = false;
        asio::error_code result;
        std::size_t got = 0;
        asio::async_read(socket, asio::buffer(buffer), [&](const asio::error_code& ec, std::size_t n) {
            result = ec;
            got = n;
            done = true;
        });
        if (!runUntil(done, after(timeout))) {
            abandon(done);
            throw ModbusError(kReceiveTimeout);
        }
        if (got == count) return buffer;
        if (!result) throw ModbusError("Antwort unvollständig");
        if (result == asio::error::eof) throw ModbusError("Verbindung geschlossen");
        throw ModbusError("Empfang: " + networkReason(result));
    }

    Bytes call(const Bytes& pdu, double timeout) {
        const std::uint16_t transaction = ++tid;
        send(ModbusFrame::adu(transaction, unit, pdu));
        const auto skipLimit = after(timeout * kForeignFrameSpan);
        for (int skipped = 0;; ++skipped) {
            if (skipped > 0 && (skipped >= kMaxForeignFrames || Clock::now() >= skipLimit)) {
                closeSocket();
                throw ModbusError(kReceiveTimeout);
            }
            const Bytes header = receive(7, timeout);
            const auto rest = ModbusFrame::followingBytes(header);
            if (!rest) throw ModbusError("Ungültige Antwortlänge");
            Bytes reply = receive(*rest, timeout);
            if (bigEndian(std::span(header).first(2)) == transaction) return reply;
        }
    }
};

ModbusClient::ModbusClient(std::string host, std::uint16_t port, std::uint8_t unit)
    : impl_(std::make_unique<Impl>()) {
    impl_->host = std::move(host);
    impl_->port = port;
    impl_->unit = unit;
}

ModbusClient::~ModbusClient() { close(); }

void ModbusClient::connect(double timeout) {
    std::lock_guard lock(impl_->mutex);
    impl_->connect(timeout);
}

void ModbusClient::close() {
    std::lock_guard lock(impl_->mutex);
    impl_->closeSocket();
}

Bytes ModbusClient::call(const Bytes& pdu, double timeout) {
    std::lock_guard lock(impl_->mutex);
    return impl_->call(pdu, timeout);
}

std::vector<std::int64_t> ModbusClient::read(LogoOperand::Table table, std::uint16_t start,
                                             std::int64_t count) {
    if (count < 0 || count > 65535)
        throw ModbusError("Ungültige Anzahl zu lesender Werte: " + numberText(count));
    const Bytes reply = call(ModbusFrame::readRequest(table, start, static_cast<std::uint16_t>(count)),
                             kTransactionTimeout);
    const bool bits = table == LogoOperand::Table::discreteInput || table == LogoOperand::Table::coil;
    return ModbusFrame::decodeRead(reply, bits, count);
}

void ModbusClient::write(const LogoOperand& operand, std::int64_t value) {
    ModbusFrame::throwIfException(call(ModbusFrame::writeRequest(operand, value), kTransactionTimeout));
}

std::uint8_t ModbusClient::unit() const { return impl_->unit; }

}  // namespace gatterbau
