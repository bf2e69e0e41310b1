#include "modbus/virtuelle_logo.hpp"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/ip/tcp.hpp>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

#include "modbus/logo_abbild.hpp"
#include "modbus/modbus_client.hpp"
#include "modbus/network_text.hpp"
#include "support/diagram_builder.hpp"
#include "support/error_of.hpp"
#include "util/number_text.hpp"

namespace gatterbau {
namespace {

using testing::DiagramBuilder;
using testing::errorOf;
using Table = LogoOperand::Table;
using Values = std::vector<std::int64_t>;
using Clock = std::chrono::steady_clock;

constexpr const char* kAddressInvalid = "LOGO! meldet Modbus-Fehler 2 (Adresse ungültig)";

double secondsSince(Clock::time_point start, Clock::time_point end = Clock::now()) {
    return std::chrono::duration<double>(end - start).count();
}

// Waits until the device's simulation has run, for tests that need its cycles.
void waitForCycles(VirtuelleLogo& logo, double seconds) {
    const auto start = Clock::now();
    while (logo.time() < seconds && secondsSince(start) < 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(logo.time(), seconds);
}

// A device on any free port of 127.0.0.1 and a client connected to it.
struct Running {
    explicit Running(const Diagram& diagram) : logo(diagram), client("127.0.0.1", logo.start(0), 1) {
        client.connect(3);
    }
    VirtuelleLogo logo;
    ModbusClient client;
};

// I1 -> on-delay of `seconds` -> Q1.
Diagram onDelayPlan(double seconds) {
    DiagramBuilder b;
    const Uuid input = b.add(BlockKind::input, 1);
    const Uuid delay = b.add(BlockKind::onDelay, 1);
    b.last().params["T"] = seconds;
    const Uuid output = b.add(BlockKind::output, 1);
    b.wire(input, 0, delay, 0).wire(delay, 0, output, 0);
    return b.diagram();
}

TEST(VirtuelleLogo, ANewDeviceIsStoppedAtTimeZeroAndItsOperandsWork) {
    VirtuelleLogo logo(DiagramBuilder().title("Halle").diagram());
    EXPECT_EQ(logo.port(), 0);
    EXPECT_EQ(logo.time(), 0);
    EXPECT_EQ(logo.diagram().title, "Halle");
    logo.setInput(LogoOperand::i(3), 1);
    logo.setInput(LogoOperand::aq(2), -7);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(logo.value(LogoOperand::i(3)), 1);
    EXPECT_EQ(logo.value(LogoOperand::aq(2)), -7);
    EXPECT_EQ(logo.value(LogoOperand::m(64)), 0);
    EXPECT_EQ(logo.time(), 0);  // nothing ticks before start
}

TEST(VirtuelleLogoAddressMap, EachTableEndsWhereTheDeviceEnds) {
    struct Case {
        Table table;
        std::int64_t address;
        const char* operand;  // empty: none
    };
    const Case cases[] = {
        {Table::discreteInput, 0, "I1"},       {Table::discreteInput, 23, "I24"},
        {Table::discreteInput, 24, ""},        {Table::coil, 0, "V0.0"},
        {Table::coil, 6807, "V850.7"},         {Table::coil, 6808, ""},
        {Table::coil, 8191, ""},               {Table::coil, 8192, "Q1"},
        {Table::coil, 8211, "Q20"},            {Table::coil, 8212, ""},
        {Table::coil, 8255, ""},               {Table::coil, 8256, "M1"},
        {Table::coil, 8319, "M64"},            {Table::coil, 8320, ""},
        {Table::coil, 65536, ""},              {Table::coil, -1, ""},
        {Table::inputRegister, 7, "AI8"},      {Table::inputRegister, 8, ""},
        {Table::holdingRegister, 0, "VW0"},    {Table::holdingRegister, 424, "VW848"},
        {Table::holdingRegister, 425, ""},     {Table::holdingRegister, 511, ""},
        {Table::holdingRegister, 512, "AQ1"},  {Table::holdingRegister, 519, "AQ8"},
        {Table::holdingRegister, 520, ""},     {Table::holdingRegister, 527, ""},
        {Table::holdingRegister, 528, "AM1"},  {Table::holdingRegister, 591, "AM64"},
        {Table::holdingRegister, 592, ""},
    };
    for (const Case& c : cases) {
        const auto operand = VirtuelleLogo::operandAt(c.table, c.address);
        EXPECT_EQ(operand ? operand->description() : "", c.operand)
            << "table " << numberText(std::int64_t{static_cast<int>(c.table)}) << ", address "
            << numberText(c.address);
    }
}

TEST(VirtuelleLogoModbus, ARequestReachingPastTheMapFailsWhole) {
    Running device(Diagram{});
    ModbusClient& client = device.client;
    device.logo.setInput(LogoOperand::i(24), 1);
    device.logo.setInput(LogoOperand::q(20), 1);

    const Values q = client.read(Table::coil, 8192, 20);
    EXPECT_EQ(q.back(), 1);
    EXPECT_EQ(errorOf<ModbusError>([&] { client.read(Table::coil, 8192, 21); }), kAddressInvalid);
    EXPECT_EQ(client.read(Table::discreteInput, 0, 24).back(), 1);
    EXPECT_EQ(errorOf<ModbusError>([&] { client.read(Table::discreteInput, 0, 25); }), kAddressInvalid);
    EXPECT_EQ(client.read(Table::holdingRegister, 424, 1), Values{0});
    EXPECT_EQ(errorOf<ModbusError>([&] { client.write(LogoOperand::vw(850), 1); }), kAddressInvalid);
    EXPECT_EQ(errorOf<ModbusError>([&] { client.read(Table::holdingRegister, 512, 9); }), kAddressInvalid);

    // 65535 + 1 must not wrap onto V0.0 and V0.1.
    EXPECT_EQ(errorOf<ModbusError>([&] { client.read(Table::coil, 65535, 2); }), kAddressInvalid);
    EXPECT_EQ(client.call({0x0F, 0xFF, 0xFF, 0x00, 0x02, 0x01, 0x03}, 2), (Bytes{0x8F, 0x02}));
    EXPECT_EQ(client.call({0x10, 0xFF, 0xFF, 0x00, 0x02, 0x04, 0x12, 0x34, 0x56, 0x78}, 2), (Bytes{0x90, 0x02}));
    EXPECT_EQ(device.logo.value(LogoOperand::vw(0)), 0);

    // A write that runs off the end changes nothing, not even its first, valid address: Q20 stays
    // on although the request turns it off, VW848 keeps its value.
    EXPECT_EQ(client.call({0x0F, 0x20, 0x13, 0x00, 0x02, 0x01, 0x02}, 2), (Bytes{0x8F, 0x02}));
    EXPECT_EQ(device.logo.value(LogoOperand::q(20)), 1);
    device.logo.setInput(LogoOperand::vw(848), 7);
    EXPECT_EQ(client.call({0x10, 0x01, 0xA8, 0x00, 0x02, 0x04, 0x12, 0x34, 0x56, 0x78}, 2), (Bytes{0x90, 0x02}));
    EXPECT_EQ(device.logo.value(LogoOperand::vw(848)), 7);
    EXPECT_EQ(client.read(Table::coil, 8192, 20), q);  // the connection survived every refusal
}

TEST(VirtuelleLogoModbus, VMemoryIsReachableBitByBitAndWordByWord) {
    Running device(Diagram{});
    ModbusClient& client = device.client;
    client.write(LogoOperand::vw(0), 0x1234);
    EXPECT_EQ(client.read(Table::coil, 0, 16), (Values{0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 0}));
    client.write(LogoOperand::v(1, 7), 1);
    EXPECT_EQ(client.read(Table::holdingRegister, 0, 1), Values{0x12B4});
    EXPECT_EQ(device.logo.value(LogoOperand::v(1, 7)), 1);

    // Several words at once, negative ones as two's complement; the last byte has no partner.
    EXPECT_EQ(client.call({0x10, 0x00, 0x01, 0x00, 0x02, 0x04, 0xFF, 0xFE, 0x7F, 0xFF}, 2),
              (Bytes{0x10, 0x00, 0x01, 0x00, 0x02}));
    EXPECT_EQ(device.logo.value(LogoOperand::vw(2)), -2);
    EXPECT_EQ(device.logo.value(LogoOperand::vw(4)), 32767);
    device.logo.setInput(LogoOperand::vw(850), 0x1234);
    EXPECT_EQ(device.logo.value(LogoOperand::vw(850)), 0x1200);
    EXPECT_EQ(client.read(Table::coil, 6800, 8), (Values{0, 1, 0, 0, 1, 0, 0, 0}));
    device.logo.setInput(LogoOperand::vw(848), 70000);
    EXPECT_EQ(client.read(Table::holdingRegister, 424, 1), Values{32767});
}

TEST(VirtuelleLogoModbus, OutputsAndFlagsTakeWritesAsTheyCome) {
    Running device(Diagram{});
    ModbusClient& client = device.client;
    client.write(LogoOperand::aq(1), -100);
    client.write(LogoOperand::am(64), 32767);
    client.write(LogoOperand::q(1), 1);
    client.write(LogoOperand::m(1), 1);
    waitForCycles(device.logo, 0.05);
    // Without a block in the plan the values stay as written.
    EXPECT_EQ(client.read(Table::holdingRegister, 512, 1), Values{-100});
    EXPECT_EQ(device.logo.value(LogoOperand::aq(1)), -100);
    EXPECT_EQ(client.read(Table::holdingRegister, 591, 1), Values{32767});
    EXPECT_EQ(client.read(Table::coil, 8192, 1), Values{1});
    EXPECT_EQ(client.read(Table::coil, 8256, 1), Values{1});
}

// A named value read while nothing has set it is read afresh once something sets it, over Modbus
// and through value alike, for every kind of named operand.
TEST(VirtuelleLogoValues, AValueReadBeforeAnythingSetsItIsSeenOnceSet) {
    struct Case {
        LogoOperand operand;
        Table table;
        std::uint16_t address;
        std::int64_t value;
    };
    const Case cases[] = {
        {LogoOperand::i(24), Table::discreteInput, 23, 1},      {LogoOperand::q(20), Table::coil, 8211, 1},
        {LogoOperand::m(64), Table::coil, 8319, 1},             {LogoOperand::ai(8), Table::inputRegister, 7, 500},
        {LogoOperand::aq(8), Table::holdingRegister, 519, -7},  {LogoOperand::am(64), Table::holdingRegister, 591, 1234},
    };
    Running device(Diagram{});
    for (const Case& c : cases) {
        const std::string what = c.operand.description();
        EXPECT_EQ(device.client.read(c.table, c.address, 1), Values{0}) << what;
        EXPECT_EQ(device.logo.value(c.operand), 0) << what;
        device.logo.setInput(c.operand, c.value);
        EXPECT_EQ(device.client.read(c.table, c.address, 1), Values{c.value}) << what;
        EXPECT_EQ(device.logo.value(c.operand), c.value) << what;
    }
}

TEST(VirtuelleLogo, SetInputHoldsInputsInTheirRange) {
    struct Case {
        LogoOperand operand;
        std::int64_t value;
        std::int64_t stored;
    };
    const Case cases[] = {
        {LogoOperand::ai(1), 5000, 1000}, {LogoOperand::ai(1), -3, 0},
        {LogoOperand::ai(8), 500, 500},   {LogoOperand::i(1), 7, 1},
        {LogoOperand::i(1), -1, 1},       {LogoOperand::i(1), 0, 0},
        {LogoOperand::q(2), 5, 1},        {LogoOperand::am(3), -40000, -40000},
        {LogoOperand::v(3, 2), 9, 1},
    };
    VirtuelleLogo logo(Diagram{});
    for (const Case& c : cases) {
        logo.setInput(c.operand, c.value);
        EXPECT_EQ(logo.value(c.operand), c.stored) << c.operand.description() << " = " << numberText(c.value);
    }
    // Registers hold 16 bits, the operand itself does not.
    EXPECT_EQ(logo.readRegisters(Table::holdingRegister, 530, 1), std::vector<std::int16_t>{-32768});
    EXPECT_FALSE(logo.writeBits(0, std::vector<bool>(6809, true)));  // one past V850.7
    EXPECT_EQ(logo.value(LogoOperand::v(0, 0)), 0);
    // Nothing asked is nothing refused, even where the map has no operand.
    EXPECT_EQ(logo.readBits(Table::coil, 8320, 0), std::vector<bool>{});
    EXPECT_TRUE(logo.writeRegisters(425, {}));
}

TEST(VirtuelleLogoValues, NamedValuesAreRoundedAndClampedForModbus) {
    // A multiplexer passes its V1 parameter through unchanged into the terminal's named value.
    DiagramBuilder b;
    const Uuid high = b.add(BlockKind::high);
    auto feed = [&](double value, BlockKind kind, std::int64_t number) {
        const Uuid mux = b.add(BlockKind::analogMux, 10 + number);
        b.last().params["V1"] = value;
        const Uuid terminal = b.add(kind, number);
        b.wire(high, 0, mux, 0).wire(mux, 0, terminal, 0);
    };
    const double inf = std::numeric_limits<double>::infinity();
    feed(2.5, BlockKind::analogOutput, 1);
    feed(2.5, BlockKind::output, 1);
    feed(-2.5, BlockKind::analogFlag, 1);
    feed(1e300, BlockKind::analogFlag, 2);
    feed(std::nan(""), BlockKind::analogFlag, 3);
    feed(-inf, BlockKind::analogFlag, 4);
    feed(-0.4, BlockKind::flag, 1);

    Running device(b.diagram());
    waitForCycles(device.logo, 0.05);
    VirtuelleLogo& logo = device.logo;
    EXPECT_EQ(logo.value(LogoOperand::aq(1)), 3);
    EXPECT_EQ(logo.value(LogoOperand::q(1)), 2);
    EXPECT_EQ(logo.value(LogoOperand::am(1)), -3);
    EXPECT_EQ(logo.value(LogoOperand::am(2)), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(logo.value(LogoOperand::am(3)), 0);
    EXPECT_EQ(logo.value(LogoOperand::am(4)), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(logo.value(LogoOperand::m(1)), 0);
    EXPECT_EQ(device.client.read(Table::holdingRegister, 512, 1), Values{3});
    EXPECT_EQ(device.client.read(Table::holdingRegister, 528, 4), (Values{-3, 32767, 0, -32768}));
    EXPECT_EQ(device.client.read(Table::coil, 8192, 1), Values{1});
    EXPECT_EQ(device.client.read(Table::coil, 8256, 1), Values{0});
}

TEST(VirtuelleLogoStart, APortInUseFailsAndLeavesTheDeviceReadyForAnotherPort) {
    asio::io_context context;
    asio::ip::tcp::acceptor holder(context, {asio::ip::address_v4::loopback(), 0}, false);
    const std::uint16_t taken = holder.local_endpoint().port();

    VirtuelleLogo logo(Diagram{});
    EXPECT_EQ(errorOf<ModbusError>([&] { logo.start(taken); }),
              "Port belegt oder gesperrt: " + networkReason(asio::error::address_in_use));
    EXPECT_EQ(logo.port(), 0);
    EXPECT_EQ(logo.time(), 0);

    const std::uint16_t port = logo.start(0);
    EXPECT_NE(port, 0);
    EXPECT_NE(port, taken);
    EXPECT_EQ(logo.port(), port);
    logo.setInput(LogoOperand::i(2), 1);
    ModbusClient client("127.0.0.1", port, 1);
    client.connect(3);
    EXPECT_EQ(client.read(Table::discreteInput, 0, 2), (Values{0, 1}));
}

TEST(VirtuelleLogoStart, StopHaltsTimeAndTheSamePortServesAgainAtOnce) {
    VirtuelleLogo logo(Diagram{});
    const std::uint16_t port = logo.start(0);
    waitForCycles(logo, 0.03);
    ModbusClient first("127.0.0.1", port, 1);
    first.connect(3);
    first.write(LogoOperand::m(5), 1);
    logo.stop();
    const double stoppedAt = logo.time();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(logo.time(), stoppedAt);
    EXPECT_EQ(logo.port(), port);

    EXPECT_EQ(logo.start(port), port);
    ModbusClient client("127.0.0.1", port, 1);
    client.connect(3);
    EXPECT_EQ(client.read(Table::coil, 8260, 1), Values{1});
    waitForCycles(logo, stoppedAt + 0.03);

    // A second start on a running device moves the listener and keeps one tick.
    const std::uint16_t moved = logo.start(0);
    ModbusClient other("127.0.0.1", moved, 1);
    other.connect(3);
    EXPECT_EQ(other.read(Table::coil, 8260, 1), Values{1});
    logo.stop();
    logo.stop();
}

// However the server goes, the connections it had end with it: their next request finds the
// connection closed instead of waiting out the client's receive limit, which reads differently.
TEST(VirtuelleLogoStart, ConnectionsOfAServerThatWentAreClosedAtTheirNextRequest) {
    struct Case {
        const char* how;
        std::function<void(std::unique_ptr<VirtuelleLogo>&)> end;
    };
    const Case cases[] = {
        {"stop", [](auto& logo) { logo->stop(); }},
        {"stop and start again", [](auto& logo) { logo->stop(), logo->start(0); }},
        {"second start while running", [](auto& logo) { logo->start(0); }},
        {"release", [](auto& logo) { logo.reset(); }},
    };
    for (const Case& c : cases) {
        auto logo = std::make_unique<VirtuelleLogo>(Diagram{});
        ModbusClient client("127.0.0.1", logo->start(0), 1);
        client.connect(3);
        EXPECT_EQ(client.read(Table::coil, 8192, 1), Values{0}) << c.how;
        c.end(logo);
        EXPECT_EQ(errorOf<ModbusError>([&] { client.read(Table::coil, 8192, 1); }), "Verbindung geschlossen")
            << c.how;
    }
}

// Q1 follows I1 after a 1 s on-delay, observed by polling Q1 over Modbus. One stall of a loaded
// machine within a try shows as a late Q1, or as an early one when the device's thread stalled
// just as I1 went on (the cycles it catches up on then start the delay before that moment); so up
// to three tries are made. A device that runs ahead of real time is early in every try.
TEST(VirtuelleLogoTiming, AnOnDelayOfOneSecondEndsWithinFiftyMillisecondsOverModbus) {
    Running device(onDelayPlan(1));
    VirtuelleLogo& logo = device.logo;
    waitForCycles(logo, 0.02);

    bool onTime = false;
    std::string tries;
    for (int attempt = 0; attempt < 3 && !onTime; ++attempt) {
        logo.setInput(LogoOperand::i(1), 0);
        while (device.client.read(Table::coil, 8192, 1)[0] != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));

        const auto t0 = Clock::now();
        logo.setInput(LogoOperand::i(1), 1);
        const double s0 = logo.time();
        Clock::time_point seen;
        for (;;) {
            const bool on = device.client.read(Table::coil, 8192, 1)[0] != 0;
            seen = Clock::now();
            if (on || secondsSince(t0, seen) > 5) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double simulated = logo.time() - s0;
        const double real = secondsSince(t0);
        const double observed = secondsSince(t0, seen);
        // The device's own time follows the steady clock as well.
        onTime = observed >= 0.98 && observed <= 1.05 && std::abs(simulated - real) <= 0.05;
        tries += "Q1 after " + numberText(observed) + " s, simulated " + numberText(simulated) + " s in " +
                 numberText(real) + " s\n";
    }
    EXPECT_TRUE(onTime) << tries;
}

struct Finished {
    int spawnError = 0;  // errno of the start, 0 when the program ran
    int status = -1;     // exit status, -1 when it did not exit normally
    std::string output;  // standard output and error
};

// Runs a program found on PATH with an argument vector (no shell) and collects what it writes.
Finished run(std::vector<std::string> arguments) {
    Finished finished;
    int fds[2];
    if (::pipe(fds) != 0) {
        finished.spawnError = errno;
        return finished;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    finished.spawnError = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (finished.spawnError == 0) {
        char buffer[512];
        for (;;) {
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n > 0) finished.output.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR) break;
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status)) finished.status = WEXITSTATUS(status);
    }
    ::close(fds[0]);
    return finished;
}

// mbpoll, a Modbus client of its own, reads Q1 as coil 8192 (0-based with -0).
TEST(VirtuelleLogoEndToEnd, MbpollAndTheProcessImageSeeQ1FollowI1) {
    DiagramBuilder b;
    const Uuid input = b.add(BlockKind::input, 1);
    const Uuid output = b.add(BlockKind::output, 1);
    b.wire(input, 0, output, 0);
    VirtuelleLogo logo(b.diagram());
    const std::uint16_t port = logo.start(0);
    logo.setInput(LogoOperand::i(1), 1);
    const auto start = Clock::now();
    while (logo.value(LogoOperand::q(1)) == 0 && secondsSince(start) < 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    const Finished mbpoll = run({"mbpoll", "-m", "tcp", "-a", "1", "-0", "-r", "8192", "-t", "0", "-c", "1", "-1",
                                 "-o", "3", "-p", numberText(std::int64_t{port}), "127.0.0.1"});
    ASSERT_EQ(mbpoll.spawnError, 0) << "mbpoll is missing; scripts/install-deps installs it";
    EXPECT_EQ(mbpoll.status, 0) << mbpoll.output;
    EXPECT_NE(mbpoll.output.find("[8192]: \t1"), std::string::npos) << mbpoll.output;

    ModbusClient client("127.0.0.1", port, 1);
    client.connect(3);
    const std::string text = LogoAbbild::lesen(client).text();
    EXPECT_EQ(text, "I: I1 ein\nQ: Q1 ein\nM: alle aus\nAI: alle 0\nAQ: alle 0\nAM: alle 0");
}

}  // namespace
}  // namespace gatterbau
