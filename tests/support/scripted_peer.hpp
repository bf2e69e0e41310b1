#pragma once
// A TCP peer on 127.0.0.1 that accepts one connection and plays a script on a thread of its own.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <thread>

#include "modbus/modbus_frame.hpp"

namespace gatterbau::testing {

inline sockaddr_in loopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// A TCP socket bound to a free port of 127.0.0.1, not yet listening.
inline int boundLoopbackSocket(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopbackAddress(0);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("test socket cannot bind");
    port = ntohs(address.sin_port);
    return fd;
}

// Exactly n bytes from a socket, or fewer when the other side closed.
inline Bytes readExactly(int fd, std::size_t n) {
    Bytes out(n);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::recv(fd, out.data() + got, n - got, 0);
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    out.resize(got);
    return out;
}

// A whole Modbus TCP frame: the 7-byte header and the rest its length field announces (the
// header alone when the length is one no frame has).
inline Bytes readModbusFrame(int fd) {
    Bytes frame = readExactly(fd, 7);
    if (frame.size() < 7) return frame;
    const auto following = ModbusFrame::followingBytes(frame);
    if (!following) return frame;
    const Bytes rest = readExactly(fd, *following);
    frame.insert(frame.end(), rest.begin(), rest.end());
    return frame;
}

class ScriptedPeer {
public:
    // The script gets the accepted connection; it returns when the script ends.
    explicit ScriptedPeer(std::function<void(ScriptedPeer&)> script) {
        listener_ = boundLoopbackSocket(port_);
        if (::listen(listener_, 4) != 0) throw std::runtime_error("test peer cannot listen");
        thread_ = std::thread([this, script = std::move(script)] {
            connection_ = ::accept(listener_, nullptr, nullptr);
            if (connection_ >= 0) script(*this);
            if (connection_ >= 0) ::close(connection_);
        });
    }
    ~ScriptedPeer() {
        // A peer nobody connected to still waits in accept; one more connection releases it.
        const int wake = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = loopbackAddress(port_);
        ::connect(wake, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::close(wake);
        thread_.join();
        ::close(listener_);
    }

    std::uint16_t port() const { return port_; }

    // Exactly n bytes, or fewer when the other side closed.
    Bytes read(std::size_t n) { return readExactly(connection_, n); }
    // A whole request frame: the 7-byte header and the rest its length field announces.
    Bytes readFrame() { return readModbusFrame(connection_); }
    void write(const Bytes& bytes) { ::send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Reply frame with the given transaction id, unit 1 and PDU.
    void reply(std::uint16_t tid, const Bytes& pdu) { write(ModbusFrame::adu(tid, 1, pdu)); }
    void close() {
        ::close(connection_);
        connection_ = -1;
    }

private:
    int listener_ = -1;
    int connection_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

inline std::uint16_t transactionOf(const Bytes& frame) {
    return static_cast<std::uint16_t>(frame.at(0) << 8 | frame.at(1));
}

}  // namespace gatterbau::testing
