#include "modbus/modbus_server.hpp"

#include <asio/dispatch.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>

#include "modbus/network_text.hpp"

namespace gatterbau {

namespace {

using asio::ip::tcp;
using Table = LogoOperand::Table;

constexpr std::int64_t kMaxReadBits = 2000;
constexpr std::int64_t kMaxReadRegisters = 125;
// Replies of one connection that may wait to be sent before its next request is read.
constexpr std::size_t kMaxWaitingReplies = 16;
// A failed accept (too many open files, say) is tried again after this pause, not at once.
constexpr std::chrono::milliseconds kAcceptRetry{100};

Bytes exceptionReply(std::uint8_t function, std::uint8_t code) {
    return {static_cast<std::uint8_t>(function | 0x80), code};
}

}  // namespace

namespace ModbusFrame {

Bytes serve(std::span<const std::uint8_t> request, ModbusStore& store) {
    if (request.empty()) return exceptionReply(0, 1);
    const std::uint8_t function = request[0];
    if (request.size() < 5) return exceptionReply(function, 3);
    const auto address = static_cast<std::uint16_t>(bigEndian(request.subspan(1, 2)));
    const auto quantity = static_cast<std::uint16_t>(bigEndian(request.subspan(3, 2)));
    // Writes are answered with the function code, the address and the quantity or value.
    const auto echo = [&] { return Bytes(request.begin(), request.begin() + 5); };
    Bytes out{function};

    switch (function) {
        case 1:
        case 2: {
            if (quantity < 1 || quantity > kMaxReadBits) return exceptionReply(function, 3);
            auto bits = store.readBits(function == 1 ? Table::coil : Table::discreteInput, address, quantity);
            if (!bits) return exceptionReply(function, 2);
            // A store that answers more than was asked must not overflow the byte count.
            const std::size_t n = std::min<std::size_t>(bits->size(), quantity);
            Bytes packed((n + 7) / 8, 0);
            for (std::size_t i = 0; i < n; ++i)
                if ((*bits)[i]) packed[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
            out.push_back(static_cast<std::uint8_t>(packed.size()));
            out.insert(out.end(), packed.begin(), packed.end());
            return out;
        }
        case 3:
        case 4: {
            if (quantity < 1 || quantity > kMaxReadRegisters) return exceptionReply(function, 3);
            auto words = store.readRegisters(function == 3 ? Table::holdingRegister : Table::inputRegister,
                                             address, quantity);
            if (!words) return exceptionReply(function, 2);
            const std::size_t n = std::min<std::size_t>(words->size(), quantity);
            out.push_back(static_cast<std::uint8_t>(2 * n));
            for (std::size_t i = 0; i < n; ++i) appendBigEndian(out, static_cast<std::uint16_t>((*words)[i]), 2);
            return out;
        }
        case 5:
            if (quantity != 0xFF00 && quantity != 0x0000) return exceptionReply(function, 3);
            if (!store.writeBits(address, {quantity == 0xFF00})) return exceptionReply(function, 2);
            return echo();
        case 6:
            if (!store.writeRegisters(address, {static_cast<std::int16_t>(quantity)})) return exceptionReply(function, 2);
            return echo();
        case 15: {
            if (request.size() < 6 || request.size() < 6 + std::size_t{request[5]} ||
                (request.size() - 6) * 8 < quantity)
                return exceptionReply(function, 3);
            std::vector<bool> bits(quantity);
            for (std::size_t i = 0; i < quantity; ++i) bits[i] = (request[6 + i / 8] >> (i % 8)) & 1;
            if (!store.writeBits(address, bits)) return exceptionReply(function, 2);
            return echo();
        }
        case 16: {
            if (request.size() < 6 + 2 * std::size_t{quantity}) return exceptionReply(function, 3);
            std::vector<std::int16_t> words(quantity);
            for (std::size_t i = 0; i < quantity; ++i)
                words[i] = static_cast<std::int16_t>(bigEndian(request.subspan(6 + 2 * i, 2)));
            if (!store.writeRegisters(address, words)) return exceptionReply(function, 2);
            return echo();
        }
        default: return exceptionReply(function, 1);
    }
}

}  // namespace ModbusFrame

namespace {

// One accepted connection on the io_context's thread. Reads whatever the peer has sent and
// serves every whole frame of it, so that a request costs one receive rather than one for its
// header and one for its PDU; replies wait in a queue so that pipelined requests get whole
// replies in order.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, std::weak_ptr<const ModbusServer::Handler> handle)
        : socket_(std::move(socket)), handle_(std::move(handle)) {}

    void read() {
        // Whatever is left is the start of a frame, shorter than the longest one.
        std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(end_), buffer_.begin());
        end_ -= begin_;
        begin_ = 0;
        socket_.async_read_some(asio::buffer(buffer_.data() + end_, buffer_.size() - end_),
                                [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                                    if (ec) return self->close();
                                    self->end_ += n;
                                    self->serveFrames();
                                });
    }

    void close() {
        asio::error_code ignored;
        socket_.close(ignored);
    }

private:
    void serveFrames() {
        for (;;) {
            // A peer that sends requests but reads no replies is read no further until its
            // replies drain, so that they cannot pile up without bound.
            if (outbox_.size() >= kMaxWaitingReplies) {
                paused_ = true;
                return;
            }
            const std::span<const std::uint8_t> waiting(buffer_.data() + begin_, end_ - begin_);
            if (waiting.size() < kHeaderSize) break;
            const auto header = waiting.first(kHeaderSize);
            const auto rest = ModbusFrame::followingBytes(header);
            if (!rest) return close();
            if (waiting.size() < kHeaderSize + *rest) break;
            // A server dropped off the io_context's thread has not closed us yet. The whole frame
            // is read first, so that the peer sees a plain close rather than a reset.
            const auto handle = handle_.lock();
            if (!handle) return close();
            const auto field = [&](std::size_t at) {
                return static_cast<std::uint16_t>(bigEndian(header.subspan(at, 2)));
            };
            // The reply keeps the request's transaction, protocol and unit.
            const Bytes response = (*handle)(waiting.subspan(kHeaderSize, *rest));
            send(ModbusFrame::adu(field(0), header[6], response, field(2)));
            begin_ += kHeaderSize + *rest;
        }
        read();
    }

    void send(Bytes reply) {
        outbox_.push_back(std::move(reply));
        if (outbox_.size() == 1) writeNext();
    }

    void writeNext() {
        asio::async_write(socket_, asio::buffer(outbox_.front()),
                          [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
                              // Send errors are ignored: the next read notices a broken connection.
                              if (ec) self->outbox_.clear();
                              else self->outbox_.pop_front();
                              if (!self->outbox_.empty()) self->writeNext();
                              if (self->paused_ && self->outbox_.size() < kMaxWaitingReplies) {
                                  self->paused_ = false;
                                  self->serveFrames();
                              }
                          });
    }

    static constexpr std::size_t kHeaderSize = 7;

    tcp::socket socket_;
    std::weak_ptr<const ModbusServer::Handler> handle_;
    // Received bytes; those from begin_ to end_ are not served yet.
    std::array<std::uint8_t, 4096> buffer_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::deque<Bytes> outbox_;
    bool paused_ = false;  // no read pending while too many replies wait
};

}  // namespace

// The listening socket, shared with its pending accept. Every use of the acceptor holds the
// mutex, because stop() may close it from any thread while the io_context's thread re-arms it.
struct ModbusServer::Listener : std::enable_shared_from_this<Listener> {
    asio::io_context& context;
    std::uint16_t requestedPort;
    std::weak_ptr<const Handler> handle;
    std::mutex mutex;
    tcp::acceptor acceptor{context};
    asio::steady_timer retry{context};
    // Raised by every start and stop, so that an accept completing late from an earlier
    // listening period neither serves its connection nor arms a second accept.
    std::uint64_t generation = 0;
    std::atomic<std::uint16_t> port{0};
    // The connections accepted so far, closed when the server goes.
    std::vector<std::weak_ptr<Connection>> connections;

    Listener(asio::io_context& context, std::uint16_t port) : context(context), requestedPort(port) {}

    // Holds the mutex.
    void accept() {
        acceptor.async_accept([self = shared_from_this(), generation = generation](
                                  const asio::error_code& ec, tcp::socket socket) {
            self->onAccept(ec, std::move(socket), generation);
        });
    }

    void onAccept(const asio::error_code& ec, tcp::socket socket, std::uint64_t from) {
        std::lock_guard lock(mutex);
        if (from != generation || !acceptor.is_open()) return;
        if (!ec) {
            asio::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            auto connection = std::make_shared<Connection>(std::move(socket), handle);
            std::erase_if(connections, [](const auto& c) { return c.expired(); });
            connections.push_back(connection);
            connection->read();
            return accept();
        }
        // Errors such as too many open files end only this accept, not the listener; an accept
        // at once would fail at once again and keep the thread busy.
        retry.expires_after(kAcceptRetry);
        retry.async_wait([self = shared_from_this(), from](const asio::error_code& ec) {
            std::lock_guard lock(self->mutex);
            if (!ec && from == self->generation && self->acceptor.is_open()) self->accept();
        });
    }

    // On the io_context's thread, where the connections read and write.
    void closeConnections() {
        std::lock_guard lock(mutex);
        for (const auto& weak : connections)
            if (const auto connection = weak.lock()) connection->close();
        connections.clear();
    }
};

ModbusServer::ModbusServer(asio::io_context& context, std::uint16_t port, Handler handle)
    : listener_(std::make_shared<Listener>(context, port)),
      handle_(std::make_shared<const Handler>(std::move(handle))) {
    listener_->handle = handle_;
}

ModbusServer::~ModbusServer() {
    stop();
    // A peer's next request finds its connection closed instead of waiting for an answer no one
    // gives. Dropped on the io_context's thread, the connections close before this returns.
    asio::dispatch(listener_->context, [listener = listener_] { listener->closeConnections(); });
}

void ModbusServer::start() {
    Listener& l = *listener_;
    std::lock_guard lock(l.mutex);
    if (l.acceptor.is_open()) return;
    // A fresh acceptor, so that a failed attempt leaves nothing behind.
    tcp::acceptor acceptor(l.context);
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), l.requestedPort);
    asio::error_code ec;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(tcp::acceptor::max_listen_connections, ec);
    std::uint16_t bound = 0;
    if (!ec) bound = acceptor.local_endpoint(ec).port();
    if (ec) throw ModbusError("Port belegt oder gesperrt: " + networkReason(ec));
    l.acceptor = std::move(acceptor);
    l.port = bound;
    ++l.generation;
    l.accept();
}

void ModbusServer::stop() {
    Listener& l = *listener_;
    std::lock_guard lock(l.mutex);
    ++l.generation;
    asio::error_code ignored;
    l.acceptor.close(ignored);
    l.retry.cancel();
}

std::uint16_t ModbusServer::port() const { return listener_->port; }

}  // namespace gatterbau
