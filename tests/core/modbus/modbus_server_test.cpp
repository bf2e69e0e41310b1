#include "modbus/modbus_server.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/error_of.hpp"
#include "support/scripted_peer.hpp"

namespace gatterbau {
namespace {

using testing::errorOf;
using Table = LogoOperand::Table;

// A small LOGO!-like store: whatever lies beyond a table's end does not exist. Writes go to
// the coils and holding registers.
struct MemoryStore : ModbusStore {
    std::vector<bool> coils = std::vector<bool>(2000);
    std::vector<bool> inputs = std::vector<bool>(24);
    std::vector<std::int16_t> holding = std::vector<std::int16_t>(130);
    std::vector<std::int16_t> inputRegisters = std::vector<std::int16_t>(8);
    int writes = 0;

    template <class T>
    static std::optional<std::vector<T>> slice(const std::vector<T>& table, std::uint16_t start,
                                               std::int64_t count) {
        if (start + count > static_cast<std::int64_t>(table.size())) return std::nullopt;
        return std::vector<T>(table.begin() + start, table.begin() + start + count);
    }
    template <class T>
    bool store(std::vector<T>& table, std::uint16_t start, const std::vector<T>& values) {
        ++writes;
        if (start + values.size() > table.size()) return false;
        std::copy(values.begin(), values.end(), table.begin() + start);
        return true;
    }

    std::optional<std::vector<bool>> readBits(Table table, std::uint16_t start, std::int64_t count) override {
        return slice(table == Table::coil ? coils : inputs, start, count);
    }
    std::optional<std::vector<std::int16_t>> readRegisters(Table table, std::uint16_t start,
                                                           std::int64_t count) override {
        return slice(table == Table::holdingRegister ? holding : inputRegisters, start, count);
    }
    bool writeBits(std::uint16_t start, const std::vector<bool>& values) override {
        return store(coils, start, values);
    }
    bool writeRegisters(std::uint16_t start, const std::vector<std::int16_t>& values) override {
        return store(holding, start, values);
    }
};

struct ServeCase {
    const char* what;
    Bytes request;
    Bytes response;
};

TEST(ModbusServe, AnswersEachFunctionCodeAndItsExceptions) {
    const ServeCase cases[] = {
        {"empty request", {}, {0x80, 0x01}},
        {"short request", {0x03, 0x00, 0x00, 0x00}, {0x83, 0x03}},
        {"short unknown function", {0x08, 0x00}, {0x88, 0x03}},
        {"0 coils", {0x01, 0x00, 0x00, 0x00, 0x00}, {0x81, 0x03}},
        {"2001 coils", {0x01, 0x00, 0x00, 0x07, 0xD1}, {0x81, 0x03}},
        {"0 inputs", {0x02, 0x00, 0x00, 0x00, 0x00}, {0x82, 0x03}},
        {"inputs beyond the table", {0x02, 0x00, 0x10, 0x00, 0x09}, {0x82, 0x02}},
        {"bits packed lsb first", {0x02, 0x00, 0x00, 0x00, 0x0A}, {0x02, 0x02, 0x0D, 0x02}},
        {"126 holding registers", {0x03, 0x00, 0x00, 0x00, 0x7E}, {0x83, 0x03}},
        {"0 input registers", {0x04, 0x00, 0x00, 0x00, 0x00}, {0x84, 0x03}},
        {"input registers beyond the table", {0x04, 0x00, 0x07, 0x00, 0x02}, {0x84, 0x02}},
        {"signed registers", {0x03, 0x00, 0x00, 0x00, 0x02}, {0x03, 0x04, 0x00, 0x7B, 0xFF, 0x85}},
        {"input registers", {0x04, 0x00, 0x07, 0x00, 0x01}, {0x04, 0x02, 0x80, 0x00}},
        {"coil value 12 34", {0x05, 0x00, 0x00, 0x12, 0x34}, {0x85, 0x03}},
        {"coil on echoes", {0x05, 0x00, 0x03, 0xFF, 0x00}, {0x05, 0x00, 0x03, 0xFF, 0x00}},
        {"coil off echoes", {0x05, 0x00, 0x03, 0x00, 0x00}, {0x05, 0x00, 0x03, 0x00, 0x00}},
        {"coil beyond the table", {0x05, 0x07, 0xD0, 0xFF, 0x00}, {0x85, 0x02}},
        {"any register value", {0x06, 0x00, 0x05, 0xFF, 0xFE}, {0x06, 0x00, 0x05, 0xFF, 0xFE}},
        {"register beyond the table", {0x06, 0x00, 0x82, 0x00, 0x01}, {0x86, 0x02}},
        {"16 coils in one byte", {0x0F, 0x00, 0x00, 0x00, 0x10, 0x01, 0xFF}, {0x8F, 0x03}},
        {"coils without byte count", {0x0F, 0x00, 0x00, 0x00, 0x00}, {0x8F, 0x03}},
        {"byte count beyond the request", {0x0F, 0x00, 0x00, 0x00, 0x01, 0x02, 0x01}, {0x8F, 0x03}},
        {"coils written", {0x0F, 0x00, 0x14, 0x00, 0x0A, 0x02, 0xCD, 0x01}, {0x0F, 0x00, 0x14, 0x00, 0x0A}},
        {"coils beyond the table", {0x0F, 0x07, 0xCF, 0x00, 0x02, 0x01, 0x03}, {0x8F, 0x02}},
        {"2 registers in 2 bytes", {0x10, 0x00, 0x00, 0x00, 0x02, 0x04, 0x00, 0x01}, {0x90, 0x03}},
        {"registers written", {0x10, 0x00, 0x0A, 0x00, 0x02, 0x04, 0x00, 0x01, 0x80, 0x00},
         {0x10, 0x00, 0x0A, 0x00, 0x02}},
        {"registers beyond the table", {0x10, 0x00, 0x81, 0x00, 0x02, 0x04, 0, 1, 0, 2}, {0x90, 0x02}},
        {"function 0", {0x00, 0x00, 0x00, 0x00, 0x00}, {0x80, 0x01}},
        {"diagnostics", {0x08, 0x00, 0x00, 0x00, 0x00}, {0x88, 0x01}},
        {"function 7", {0x07, 0x00, 0x00, 0x00, 0x00}, {0x87, 0x01}},
        {"function 17", {0x11, 0x00, 0x00, 0x00, 0x00}, {0x91, 0x01}},
        {"highest bit set", {0x83, 0x00, 0x00, 0x00, 0x01}, {0x83, 0x01}},
    };
    for (const auto& c : cases) {
        MemoryStore store;
        for (int i : {0, 2, 3, 9}) store.inputs[i] = true;
        store.holding[0] = 123;
        store.holding[1] = -123;
        store.inputRegisters[7] = -32768;
        EXPECT_EQ(ModbusFrame::serve(c.request, store), c.response) << c.what;
    }
}

TEST(ModbusServe, WritesReachTheStoreAndRefusedValuesWriteNothing) {
    MemoryStore store;
    ModbusFrame::serve(Bytes{0x0F, 0x00, 0x14, 0x00, 0x0A, 0x02, 0xCD, 0x01}, store);
    const std::vector<bool> written(store.coils.begin() + 20, store.coils.begin() + 31);
    EXPECT_EQ(written, (std::vector<bool>{1, 0, 1, 1, 0, 0, 1, 1, 1, 0, 0}));

    ModbusFrame::serve(Bytes{0x10, 0x00, 0x0A, 0x00, 0x02, 0x04, 0x00, 0x01, 0x80, 0x00}, store);
    EXPECT_EQ(store.holding[10], 1);
    EXPECT_EQ(store.holding[11], -32768);

    // Quantity 0 is a write of nothing, which the store accepts.
    store.writes = 0;
    EXPECT_EQ(ModbusFrame::serve(Bytes{0x0F, 0x00, 0x00, 0x00, 0x00, 0x00}, store),
              (Bytes{0x0F, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(ModbusFrame::serve(Bytes{0x10, 0x00, 0x00, 0x00, 0x00, 0x00}, store),
              (Bytes{0x10, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(store.writes, 2);

    store.writes = 0;
    ModbusFrame::serve(Bytes{0x05, 0x00, 0x00, 0x12, 0x34}, store);
    ModbusFrame::serve(Bytes{0x0F, 0x00, 0x00, 0x00, 0x10, 0x01, 0xFF}, store);
    ModbusFrame::serve(Bytes{0x10, 0x00, 0x00, 0x00, 0x02, 0x04, 0x00, 0x01}, store);
    EXPECT_EQ(store.writes, 0);
}

TEST(ModbusServe, ReadsUpTo2000BitsAnd125Registers) {
    MemoryStore store;
    store.coils[1999] = true;
    const Bytes bits = ModbusFrame::serve(Bytes{0x01, 0x00, 0x00, 0x07, 0xD0}, store);
    ASSERT_EQ(bits.size(), 252u);
    EXPECT_EQ(bits[1], 250);
    EXPECT_EQ(bits[251], 0x80);

    const Bytes words = ModbusFrame::serve(Bytes{0x03, 0x00, 0x00, 0x00, 0x7D}, store);
    ASSERT_EQ(words.size(), 252u);
    EXPECT_EQ(words[1], 250);
}

// Raw client socket on 127.0.0.1 with a generous receive limit, so that a broken server fails
// the test instead of hanging it.
class RawClient {
public:
    explicit RawClient(std::uint16_t port) : RawClient(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), false) {
        const sockaddr_in address = testing::loopbackAddress(port);
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    // A socket of the caller's, to be connected by it.
    static std::unique_ptr<RawClient> adopt(int fd) {
        return std::unique_ptr<RawClient>(new RawClient(fd, true));
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    int fd() const { return fd_; }
    void write(const Bytes& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    Bytes readFrame() { return testing::readModbusFrame(fd_); }
    // True when the server closed the connection without sending anything more (a reset when
    // it left bytes of ours unread).
    bool closedByServer() {
        std::uint8_t byte = 0;
        const ssize_t r = ::recv(fd_, &byte, 1, 0);
        return r == 0 || (r < 0 && errno == ECONNRESET);
    }

private:
    RawClient(int fd, bool connected) : fd_(fd), connected_(connected) {
        const timeval limit{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }

    int fd_;
    bool connected_ = false;
};

Bytes frame(std::uint16_t transaction, std::uint16_t protocol, std::uint8_t unit, const Bytes& pdu) {
    return ModbusFrame::adu(transaction, unit, pdu, protocol);
}

// A server on 127.0.0.1 whose io_context runs on a thread of its own, serving a MemoryStore.
class ModbusServerTest : public ::testing::Test {
protected:
    ~ModbusServerTest() override {
        servers_.clear();
        work_.reset();
        context_.stop();
        thread_.join();
    }

    ModbusServer& makeServer(std::uint16_t port = 0) {
        servers_.push_back(std::make_unique<ModbusServer>(
            context_, port, [this](std::span<const std::uint8_t> pdu) { return ModbusFrame::serve(pdu, store_); }));
        return *servers_.back();
    }
    ModbusServer& startedServer() {
        ModbusServer& server = makeServer();
        server.start();
        return server;
    }
    // Runs `action` on the io_context's thread and waits for it.
    void onServersThread(const std::function<void()>& action) {
        std::promise<void> done;
        asio::post(context_, [&] {
            action();
            done.set_value();
        });
        done.get_future().wait();
    }

    static MemoryStore filledStore() {
        MemoryStore store;
        for (int k = 0; k < 50; ++k) store.holding[k] = static_cast<std::int16_t>(1000 + k);
        store.holding[100] = 4711;
        return store;
    }

    MemoryStore store_ = filledStore();  // used on the io_context's thread only
    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(context_);
    std::thread thread_{[this] { context_.run(); }};
    std::vector<std::unique_ptr<ModbusServer>> servers_;
};

const Bytes kReadRegister100 = {0x03, 0x00, 0x64, 0x00, 0x01};
const Bytes kRegister100 = {0x03, 0x02, 0x12, 0x67};

TEST_F(ModbusServerTest, RepliesEchoTransactionProtocolAndUnit) {
    const ModbusServer& server = startedServer();
    ASSERT_NE(server.port(), 0);
    RawClient client(server.port());
    ASSERT_TRUE(client.connected());
    client.write(frame(0xBEEF, 0x1234, 0x2A, kReadRegister100));
    EXPECT_EQ(client.readFrame(), frame(0xBEEF, 0x1234, 0x2A, kRegister100));
    // An exception reply keeps the connection open.
    client.write(frame(2, 0, 1, {0x08, 0, 0, 0, 0}));
    EXPECT_EQ(client.readFrame(), frame(2, 0, 1, {0x88, 0x01}));
    client.write(frame(3, 0, 0xFF, {0x06, 0x00, 0x64, 0xFF, 0xFF}));
    EXPECT_EQ(client.readFrame(), frame(3, 0, 0xFF, {0x06, 0x00, 0x64, 0xFF, 0xFF}));
    client.write(frame(4, 0, 1, kReadRegister100));
    EXPECT_EQ(client.readFrame(), frame(4, 0, 1, {0x03, 0x02, 0xFF, 0xFF}));
}

TEST_F(ModbusServerTest, ServesTwoClientsAtOnce) {
    const ModbusServer& server = startedServer();
    RawClient first(server.port());
    RawClient second(server.port());
    for (std::uint16_t round = 1; round <= 3; ++round) {
        first.write(frame(round, 0, 1, kReadRegister100));
        second.write(frame(100 + round, 0, 2, kReadRegister100));
        EXPECT_EQ(second.readFrame(), frame(100 + round, 0, 2, kRegister100));
        EXPECT_EQ(first.readFrame(), frame(round, 0, 1, kRegister100));
    }
}

TEST_F(ModbusServerTest, PipelinedRequestsGetWholeRepliesInOrder) {
    const ModbusServer& server = startedServer();
    RawClient client(server.port());
    Bytes burst;
    for (std::uint16_t k = 0; k < 50; ++k) {
        const Bytes request = frame(k, 0, 1, ModbusFrame::readRequest(Table::holdingRegister, k, 1));
        burst.insert(burst.end(), request.begin(), request.end());
    }
    client.write(burst);
    for (std::uint16_t k = 0; k < 50; ++k) {
        Bytes expected{0x03, 0x02};
        appendBigEndian(expected, 1000 + k, 2);
        ASSERT_EQ(client.readFrame(), frame(k, 0, 1, expected)) << "reply " << k;
    }
}

TEST_F(ModbusServerTest, LengthFieldsOutsideTwoTo259CloseWithoutReply) {
    const ModbusServer& server = startedServer();
    for (const std::uint16_t length : {1, 260}) {
        RawClient client(server.port());
        Bytes header{0x00, 0x01, 0x00, 0x00};
        appendBigEndian(header, length, 2);
        header.push_back(1);
        client.write(header);
        EXPECT_TRUE(client.closedByServer()) << "length " << length;
    }
    // Lengths 2 and 259 are frames; the server goes on serving.
    RawClient client(server.port());
    client.write(frame(9, 0, 1, {0x2B}));
    EXPECT_EQ(client.readFrame(), frame(9, 0, 1, {0xAB, 0x03}));
    client.write(frame(10, 0, 1, Bytes(258, 0x41)));
    EXPECT_EQ(client.readFrame(), frame(10, 0, 1, {0xC1, 0x01}));
}

TEST_F(ModbusServerTest, AHeldPortFailsTheStartAndLeavesTheServerAsItWas) {
    std::uint16_t held = 0;
    const int holder = testing::boundLoopbackSocket(held);
    ASSERT_EQ(::listen(holder, 1), 0);
    ModbusServer& server = makeServer(held);
    EXPECT_EQ(errorOf<ModbusError>([&] { server.start(); }),
              "Port belegt oder gesperrt: Adresse wird schon verwendet");
    EXPECT_EQ(server.port(), 0);

    ModbusServer& other = startedServer();
    EXPECT_NE(other.port(), 0);
    EXPECT_NE(other.port(), held);

    // Once the port is free, the same server starts on it.
    ::close(holder);
    server.start();
    EXPECT_EQ(server.port(), held);
    RawClient client(held);
    client.write(frame(1, 0, 1, kReadRegister100));
    EXPECT_EQ(client.readFrame(), frame(1, 0, 1, kRegister100));
}

TEST_F(ModbusServerTest, StopFreesThePortAtOnceAndOpenConnectionsLiveWithTheServer) {
    ModbusServer& server = startedServer();
    const std::uint16_t port = server.port();
    RawClient open(port);
    open.write(frame(1, 0, 1, kReadRegister100));
    EXPECT_EQ(open.readFrame(), frame(1, 0, 1, kRegister100));

    server.stop();
    ModbusServer& successor = makeServer(port);
    successor.start();
    EXPECT_EQ(successor.port(), port);
    RawClient fresh(port);
    fresh.write(frame(2, 0, 1, kReadRegister100));
    EXPECT_EQ(fresh.readFrame(), frame(2, 0, 1, kRegister100));

    // The stopped server still serves the connection it had ...
    open.write(frame(3, 0, 1, kReadRegister100));
    EXPECT_EQ(open.readFrame(), frame(3, 0, 1, kRegister100));
    // ... until it is gone: then the next request closes the connection.
    servers_.erase(servers_.begin());
    open.write(frame(4, 0, 1, kReadRegister100));
    EXPECT_TRUE(open.closedByServer());
}

// Dropped on its own thread or on another, a server closes the connections it had without
// waiting for their next request.
TEST_F(ModbusServerTest, DroppingTheServerClosesItsOpenConnections) {
    for (const bool onOwnThread : {true, false}) {
        const ModbusServer& server = startedServer();
        RawClient open(server.port());
        open.write(frame(1, 0, 1, kReadRegister100));
        EXPECT_EQ(open.readFrame(), frame(1, 0, 1, kRegister100));
        if (onOwnThread) onServersThread([&] { servers_.clear(); });
        else servers_.clear();
        EXPECT_TRUE(open.closedByServer()) << (onOwnThread ? "own thread" : "other thread");
    }
}

TEST_F(ModbusServerTest, StopFromTheServersOwnThreadAndStartAgain) {
    ModbusServer& server = startedServer();
    onServersThread([&] { server.stop(); });
    const std::uint16_t port = server.port();
    EXPECT_FALSE(RawClient(port).connected());
    server.start();
    RawClient client(server.port());
    client.write(frame(1, 0, 1, kReadRegister100));
    EXPECT_EQ(client.readFrame(), frame(1, 0, 1, kRegister100));
}

TEST_F(ModbusServerTest, APeerThatReadsNoRepliesIsReadNoFurtherUntilItDoes) {
    // Shared with the handler, which may still run for the last requests after the test body.
    const auto counter = std::make_shared<std::atomic<int>>(0);
    std::atomic<int>& handled = *counter;
    servers_.push_back(
        std::make_unique<ModbusServer>(context_, 0, [this, counter](std::span<const std::uint8_t> pdu) {
            ++*counter;
            return ModbusFrame::serve(pdu, store_);
        }));
    ModbusServer& server = *servers_.back();
    server.start();
    RawClient client(server.port());
    ASSERT_TRUE(client.connected());

    // Requests for 125 registers each: 12 bytes in, 259 bytes out.
    constexpr int kRequests = 100000;
    Bytes burst;
    for (int k = 0; k < kRequests; ++k) {
        const Bytes request = frame(static_cast<std::uint16_t>(k), 0, 1,
                                    ModbusFrame::readRequest(Table::holdingRegister, 0, 125));
        burst.insert(burst.end(), request.begin(), request.end());
    }
    ::fcntl(client.fd(), F_SETFL, ::fcntl(client.fd(), F_GETFL) | O_NONBLOCK);
    std::size_t sent = 0;
    auto lastProgress = std::chrono::steady_clock::now();
    while (sent < burst.size() &&
           std::chrono::steady_clock::now() - lastProgress < std::chrono::milliseconds(500)) {
        const ssize_t n = ::send(client.fd(), burst.data() + sent, burst.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            lastProgress = std::chrono::steady_clock::now();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Once the socket buffers are full of replies, the server stops taking requests; a server
    // that read on would queue every reply of the burst in memory.
    int before = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (handled != before && handled < kRequests && std::chrono::steady_clock::now() < deadline) {
        before = handled;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_LT(handled, kRequests / 2);

    // Reading the replies lets the server go on, whole and in order.
    ::fcntl(client.fd(), F_SETFL, ::fcntl(client.fd(), F_GETFL) & ~O_NONBLOCK);
    const int toRead = std::min<int>(handled + 5000, static_cast<int>(sent / 12));
    for (int k = 0; k < toRead; ++k) {
        const Bytes reply = client.readFrame();
        ASSERT_EQ(reply.size(), 259u) << "reply " << k;
        ASSERT_EQ(testing::transactionOf(reply), static_cast<std::uint16_t>(k)) << "reply " << k;
    }
}

// The soft limit of open files lowered to the files open now, until the end of the scope.
class NoFurtherFiles {
public:
    NoFurtherFiles() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~NoFurtherFiles() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    NoFurtherFiles(const NoFurtherFiles&) = delete;
    NoFurtherFiles& operator=(const NoFurtherFiles&) = delete;

private:
    rlimit saved_{};
};

double cpuSeconds(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

TEST_F(ModbusServerTest, AcceptsThatFailForWantOfFilesNeitherSpinNorEndTheListener) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's dynamic type check opens a pipe for each type it has not met yet;
    // with no file left it reports a sound object as invalid and ends the process.
    GTEST_SKIP() << "needs free files in the sanitizer runtime";
#endif
    const ModbusServer& server = startedServer();
    clockid_t ioClock{};
    ASSERT_EQ(::pthread_getcpuclockid(thread_.native_handle(), &ioClock), 0);
    std::vector<std::unique_ptr<RawClient>> clients;
    {
        // The sockets exist before the limit; only the server's accepts need new files.
        for (int k = 0; k < 3; ++k)
            clients.push_back(RawClient::adopt(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)));
        NoFurtherFiles limit;
        const sockaddr_in address = testing::loopbackAddress(server.port());
        for (const auto& client : clients)
            ASSERT_EQ(::connect(client->fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        const double start = cpuSeconds(ioClock);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_LT(cpuSeconds(ioClock) - start, 0.15);
    }
    // With files to spare again, the waiting connections are taken and served.
    for (std::uint16_t k = 0; k < clients.size(); ++k) {
        clients[k]->write(frame(k, 0, 1, kReadRegister100));
        EXPECT_EQ(clients[k]->readFrame(), frame(k, 0, 1, kRegister100));
    }
}

}  // namespace
}  // namespace gatterbau
