#pragma once
// libmodbus's own server on 127.0.0.1 holding the LOGO! 8 address map: coils 0 to 8319 (V
// memory bits, Q, M), discrete inputs 0 to 23, input registers 0 to 7, holding registers 0 to
// 591 (V words, AQ, AM). Serves one connection at a time on a thread of its own.

#include <arpa/inet.h>
#include <modbus.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace gatterbau::testing {

class ReferenceModbusServer {
public:
    ReferenceModbusServer() {
        context_ = modbus_new_tcp("127.0.0.1", 0);
        map_ = modbus_mapping_new_start_address(0, 8320, 0, 24, 0, 592, 0, 8);
        listener_ = context_ && map_ ? modbus_tcp_listen(context_, 1) : -1;
        if (listener_ < 0) throw std::runtime_error("libmodbus server cannot listen");
        sockaddr_in address{};
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~ReferenceModbusServer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        if (const int fd = connection_.load(); fd >= 0) ::shutdown(fd, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
        modbus_mapping_free(map_);
        modbus_free(context_);
    }

    std::uint16_t port() const { return port_; }
    // Set values before a client connects; the server thread reads them while it serves.
    modbus_mapping_t& map() { return *map_; }

private:
    void serve() {
        std::vector<std::uint8_t> query(MODBUS_TCP_MAX_ADU_LENGTH);
        while (!stopping_) {
            int listener = listener_;
            const int fd = modbus_tcp_accept(context_, &listener);
            if (fd < 0) return;
            connection_ = fd;
            for (;;) {
                const int length = modbus_receive(context_, query.data());
                if (length < 0) break;
                if (length > 0) modbus_reply(context_, query.data(), length, map_);
            }
            connection_ = -1;
            modbus_close(context_);
        }
    }

    modbus_t* context_ = nullptr;
    modbus_mapping_t* map_ = nullptr;
    int listener_ = -1;
    std::atomic<int> connection_{-1};
    std::atomic<bool> stopping_{false};
    std::uint16_t port_ = 0;
    std::thread thread_;
};

}  // namespace gatterbau::testing
