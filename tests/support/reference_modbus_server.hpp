#pragma once
// libmodbus's own server on 127.0.0.1 holding the LOGO! 8 address map: coils 0 to 8319 (V
// memory bits, Q, M), discrete inputs 0 to 23, input registers 0 to 7, holding registers 0 to
// 591 (V words, AQ, AM). One thread of its own serves every open connection, a whole request at
// a time, as libmodbus's servers for many clients do.

#include <arpa/inet.h>
#include <modbus.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace gatterbau::testing {

class ReferenceModbusServer {
public:
    ReferenceModbusServer() {
        context_ = modbus_new_tcp("127.0.0.1", 0);
        map_ = modbus_mapping_new_start_address(0, 8320, 0, 24, 0, 592, 0, 8);
        listener_ = context_ && map_ ? modbus_tcp_listen(context_, 16) : -1;
        if (listener_ < 0 || ::pipe(wake_) != 0) throw std::runtime_error("libmodbus server cannot listen");
        sockaddr_in address{};
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~ReferenceModbusServer() {
        const char stop = 0;
        (void)!::write(wake_[1], &stop, 1);
        {
            // A request half received blocks the thread inside libmodbus; shutting its
            // connection down ends the wait.
            std::lock_guard lock(mutex_);
            for (const int fd : connections_) ::shutdown(fd, SHUT_RDWR);
        }
        thread_.join();
        for (const int fd : connections_) ::close(fd);
        ::close(wake_[0]);
        ::close(wake_[1]);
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
        std::vector<pollfd> polled;
        for (;;) {
            polled.assign({{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}});
            for (const int fd : connections_) polled.push_back({fd, POLLIN, 0});
            if (::poll(polled.data(), polled.size(), -1) < 0) continue;
            if (polled[0].revents) return;
            if (polled[1].revents) {
                int listener = listener_;
                const int fd = modbus_tcp_accept(context_, &listener);
                if (fd >= 0) {
                    std::lock_guard lock(mutex_);
                    connections_.push_back(fd);
                }
            }
            for (std::size_t k = 2; k < polled.size(); ++k) {
                if (!polled[k].revents) continue;
                modbus_set_socket(context_, polled[k].fd);
                const int length = modbus_receive(context_, query.data());
                if (length > 0) modbus_reply(context_, query.data(), length, map_);
                if (length >= 0) continue;
                std::lock_guard lock(mutex_);
                std::erase(connections_, polled[k].fd);
                ::close(polled[k].fd);
            }
        }
    }

    modbus_t* context_ = nullptr;
    modbus_mapping_t* map_ = nullptr;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::mutex mutex_;  // the server thread changes the connections, the destructor shuts them down
    std::vector<int> connections_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

}  // namespace gatterbau::testing
