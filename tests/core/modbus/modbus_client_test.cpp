/*
 * Runs ModbusClient over loopback sockets, against a reference server for ordinary reads and
 * writes and against scripted peers for late, wrong, missing or refused replies. A script handles
 * the far end of the connection while the test body calls the client and compares the result or
 * the German error text. Peers are declared before their clients, so the client is destroyed and
 * closes first, which releases a script still waiting in read(). Variables that a script fills are
 * checked after the block that holds the peer.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "modbus/modbus_client.hpp"
#include "support/error_of.hpp"
#include "support/reference_modbus_server.hpp"
#include "support/scripted_peer.hpp"

namespace gatterbau {
namespace {

using testing::errorOf;
using testing::ScriptedPeer;
using testing::transactionOf;
using Table = LogoOperand::Table;
using Values = std::vector<std::int64_t>;

// Function code, address and count without the header; call() puts the header with transaction id,
// length and unit in front.
const Bytes kReadOneRegister = ModbusFrame::readRequest(Table::holdingRegister, 0, 1);

TEST(ModbusClient, ReadsAndWritesTheLogoMapOfAReferenceServer) {
    testing::ReferenceModbusServer server;
    server.map().tab_input_bits[0] = 1;
    server.map().tab_input_bits[23] = 1;
    server.map().tab_input_registers[7] = static_cast<std::uint16_t>(-300);
    server.map().tab_registers[528] = 1234;

    ModbusClient client("127.0.0.1", server.port(), 1);
    client.connect(3);
    const Values inputs = client.read(Table::discreteInput, 0, 24);
    EXPECT_EQ(inputs.front(), 1);
    EXPECT_EQ(inputs.back(), 1);
    EXPECT_EQ(std::count(inputs.begin(), inputs.end(), 1), 2);
    EXPECT_EQ(client.read(Table::inputRegister, 0, 8).back(), -300);
    EXPECT_EQ(client.read(Table::holdingRegister, 528, 1), Values{1234});

    // A bit takes any value other than 0 as on, so 5 reads back as 1. Reading two coils also shows
    // that the neighbour stayed off.
    client.write(LogoOperand::q(1), 5);
    client.write(LogoOperand::v(850, 7), 1);
    client.write(LogoOperand::aq(1), -5);
    // 70000 does not fit into a signed word and is stored as the largest one, 32767, instead of
    // wrapping. VW20 counts bytes and is therefore read back from register 10.
    client.write(LogoOperand::vw(20), 70000);
    EXPECT_EQ(client.read(Table::coil, 8192, 2), (Values{1, 0}));
    EXPECT_EQ(client.read(Table::coil, 6807, 1), Values{1});
    EXPECT_EQ(client.read(Table::holdingRegister, 512, 1), Values{-5});
    EXPECT_EQ(client.read(Table::holdingRegister, 10, 1), Values{32767});

    // The eight analog inputs end at address 7, so the server refuses this one, whereas the count
    // of 70000 below does not fit the 16-bit count of a request.
    EXPECT_EQ(errorOf<ModbusError>([&] { client.read(Table::inputRegister, 8, 1); }),
              "LOGO! meldet Modbus-Fehler 2 (Adresse ungültig)");
    EXPECT_EQ(errorOf<ModbusError>([&] { client.read(Table::coil, 0, 70000); }),
              "Ungültige Anzahl zu lesender Werte: 70000");
    // The connection survives an exception reply.
    EXPECT_EQ(client.read(Table::holdingRegister, 528, 1), Values{1234});
}

TEST(ModbusClient, TransactionIdsStartAtOneAndForeignRepliesAreSkipped) {
    Bytes first, second;
    {
        ScriptedPeer peer([&](ScriptedPeer& p) {
            first = p.readFrame();
            p.reply(transactionOf(first), {0x03, 0x02, 0x00, 0x01});
            second = p.readFrame();
            p.reply(77, {0x03, 0x02, 0x00, 0x63});  // a late answer to something else
            p.reply(transactionOf(second), {0x03, 0x02, 0x00, 0x02});
        });
        ModbusClient client("127.0.0.1", peer.port(), 7);
        client.connect(3);
        EXPECT_EQ(client.read(Table::holdingRegister, 0, 1), Values{1});
        // The reply with id 77 carries 0x63 = 99. Getting 2 shows that it was skipped and the
        // reply with the matching id was taken.
        EXPECT_EQ(client.read(Table::holdingRegister, 0, 1), Values{2});
    }
    // Transaction 1, protocol 0, then length 6 for the unit and the five request bytes, unit 7 and
    // the request itself.
    EXPECT_EQ(first, (Bytes{0, 1, 0, 0, 0, 6, 7, 0x03, 0, 0, 0, 1}));
    EXPECT_EQ(transactionOf(second), 2);
}

TEST(ModbusClient, TheTransactionIdWrapsAfter65535) {
    ScriptedPeer peer([](ScriptedPeer& p) {
        for (;;) {
            const auto frame = p.readFrame();
            if (frame.size() < 7) return;
            // Sends the transaction id back as the content of the reply, so call() returns the id
            // it used and the test can read it without a look into the client.
            p.reply(transactionOf(frame), {static_cast<std::uint8_t>(frame[0]), frame[1]});
        }
    });
    ModbusClient client("127.0.0.1", peer.port(), 1);
    client.connect(3);
    Bytes reply;
    for (int i = 1; i <= 65536; ++i) reply = client.call({0x11}, 2);
    EXPECT_EQ(reply, (Bytes{0, 0}));  // the 65536th transaction carries id 0
    EXPECT_EQ(client.call({0x11}, 2), (Bytes{0, 1}));
}

TEST(ModbusClient, ReplyLengthsOutsideTwoTo259AreRefused) {
    // 2 and 259 are the smallest and largest lengths accepted, 1 and 260 their refused neighbours.
    for (int length : {1, 2, 259, 260}) {
        SCOPED_TRACE(length);
        ScriptedPeer peer([length](ScriptedPeer& p) {
            const auto frame = p.readFrame();
            Bytes reply{frame[0], frame[1], 0, 0, static_cast<std::uint8_t>(length >> 8),
                        static_cast<std::uint8_t>(length & 0xFF), 1};
            // The length in the header includes the unit byte, which is already in the reply, so
            // length - 1 bytes are still to be added.
            reply.resize(reply.size() + static_cast<std::size_t>(length - 1), 0x03);
            p.write(reply);
            // After a refused length the connection stays open: the next request arrives.
            const auto next = p.readFrame();
            // Serves the second request of the length 1 case. In the other cases the client closes
            // without sending one, and the frame read here is not 12 bytes long.
            if (next.size() == 12) p.reply(transactionOf(next), {0x03, 0x02, 0x00, 0x05});
        });
        ModbusClient client("127.0.0.1", peer.port(), 1);
        client.connect(3);
        if (length == 1 || length == 260) {
            EXPECT_EQ(errorOf<ModbusError>([&] { client.call(kReadOneRegister, 2); }), "Ungültige Antwortlänge");
            // A header of length 1 announces nothing more, so the open connection serves on.
            if (length == 1) {
                EXPECT_EQ(client.read(Table::holdingRegister, 0, 1), Values{5});
            }
        } else {
            // What call() returns starts at the function code, so it is the announced length
            // without the unit byte.
            EXPECT_EQ(client.call(kReadOneRegister, 2).size(), static_cast<std::size_t>(length - 1));
        }
    }
}

TEST(ModbusClient, ASilentPeerTimesOutAndTheConnectionIsClosed) {
    // Starts at a number the script cannot produce, so a 0 at the end proves that the read ran and
    // found the connection closed.
    std::size_t bytesAfterTimeout = 99;
    {
        ScriptedPeer peer([&](ScriptedPeer& p) {
            p.readFrame();
            bytesAfterTimeout = p.read(1).size();  // returns when the client closes
        });
        ModbusClient client("127.0.0.1", peer.port(), 1);
        client.connect(3);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(errorOf<ModbusError>([&] { client.call(kReadOneRegister, 0.2); }),
                  "Keine Antwort (Zeitüberschreitung)");
        // The limit is 200 ms; the 10 ms less leave room for the grain of the timers.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
        // The timeout closed the connection, so the next call already fails on sending. rfind()
        // with position 0 compares just the start, because the text after it depends on the
        // system.
        EXPECT_EQ(
            errorOf<ModbusError>([&] { client.call(kReadOneRegister, 0.2); }).rfind("Senden fehlgeschlagen: ", 0),
            0u);
    }
    EXPECT_EQ(bytesAfterTimeout, 0u);
}

TEST(ModbusClient, ReadsWaitTwoSecondsForEachReceive) {
    ScriptedPeer peer([](ScriptedPeer& p) {
        p.readFrame();
        // Keeps the connection open without answering. If the script returned here, the client
        // could see a close instead of silence.
        p.read(1);
    });
    ModbusClient client("127.0.0.1", peer.port(), 1);
    client.connect(3);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(errorOf<ModbusError>([&] { client.read(Table::coil, 0, 1); }), "Keine Antwort (Zeitüberschreitung)");
    const auto waited = std::chrono::steady_clock::now() - start;
    // read() takes no limit from its caller, so the two seconds are its own. The upper bound is
    // wide so that a busy machine does not fail the test.
    EXPECT_GE(waited, std::chrono::milliseconds(1950));
    EXPECT_LT(waited, std::chrono::seconds(10));
}

TEST(ModbusClient, ConnectGivesUpAtItsLimit) {
    // A listener whose backlog is full leaves further connection attempts unanswered.
    std::uint16_t port = 0;
    const int listener = testing::boundLoopbackSocket(port);
    // Nothing ever accepts on this socket, so connections pile up in its queue until a further
    // attempt stays unanswered.
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<std::unique_ptr<ModbusClient>> filling;
    std::string error;
    // How many connections fit into the queue depends on the system, so the loop tries up to eight
    // times and stops at the first error. The clients that got through are kept in `filling` so
    // that their connections stay open.
    for (int i = 0; i < 8 && error.empty(); ++i) {
        auto client = std::make_unique<ModbusClient>("127.0.0.1", port, 1);
        try {
            client->connect(0.3);
            filling.push_back(std::move(client));
        } catch (const ModbusError& e) {
            error = e.description;
        }
    }
    EXPECT_EQ(error, "Zeitüberschreitung beim Verbinden");
    ::close(listener);
}

TEST(ModbusClient, EndlessStaleRepliesEndTheCall) {
    ScriptedPeer peer([](ScriptedPeer& p) {
        p.readFrame();
        // Well-formed replies, but with id 999, while the first request of a client carries 1.
        // Skipping them must not keep the call going without end.
        for (int i = 0; i < 1000; ++i) p.reply(999, {0x03, 0x02, 0x00, 0x00});
        p.read(1);
    });
    ModbusClient client("127.0.0.1", peer.port(), 1);
    client.connect(3);
    EXPECT_EQ(errorOf<ModbusError>([&] { client.call(kReadOneRegister, 2); }), "Keine Antwort (Zeitüberschreitung)");
}

TEST(ModbusClient, PeerFailuresGiveGermanErrors) {
    {
        ScriptedPeer peer([](ScriptedPeer& p) {
            p.readFrame();
            // A close while the client waits for its reply has its own message and is not reported
            // as a timeout.
            p.close();
        });
        ModbusClient client("127.0.0.1", peer.port(), 1);
        client.connect(3);
        EXPECT_EQ(errorOf<ModbusError>([&] { client.read(Table::coil, 0, 1); }), "Verbindung geschlossen");
    }
    {
        ScriptedPeer peer([](ScriptedPeer& p) {
            const auto frame = p.readFrame();
            // The top bit of the first byte marks an exception reply, and the 2 after it is the
            // code named in the message.
            p.reply(transactionOf(frame), {0x86, 0x02});
            p.read(1);
        });
        ModbusClient client("127.0.0.1", peer.port(), 1);
        client.connect(3);
        EXPECT_EQ(errorOf<ModbusError>([&] { client.write(LogoOperand::q(1), 1); }),
                  "LOGO! meldet Modbus-Fehler 2 (Adresse ungültig)");
    }
    {
        std::size_t received = 99;
        {
            ScriptedPeer peer([&](ScriptedPeer& p) { received = p.read(1).size(); });
            ModbusClient client("127.0.0.1", peer.port(), 1);
            client.connect(3);
            // Inputs cannot be written, and the client has to notice this before it sends
            // anything; the script waits for a single byte to prove it.
            EXPECT_EQ(errorOf<ModbusError>([&] { client.write(LogoOperand::i(1), 1); }), "I1 ist nur lesbar");
            EXPECT_EQ(errorOf<ModbusError>([&] { client.write(LogoOperand::ai(2), 1); }), "AI2 ist nur lesbar");
        }
        EXPECT_EQ(received, 0u);  // nothing was sent
    }
    {
        // A bound socket that does not listen keeps the port ours and refuses connections.
        std::uint16_t port = 0;
        const int bound = testing::boundLoopbackSocket(port);
        ModbusClient client("127.0.0.1", port, 1);
        EXPECT_EQ(errorOf<ModbusError>([&] { client.connect(3); }), "Nicht erreichbar: Verbindung abgelehnt");
        ::close(bound);
    }
    {
        ModbusClient client("127.0.0.1", 502, 1);  // never connected
        // Without a connection the call fails on sending, with an error like the others and no
        // crash; again just the start of the text is fixed.
        EXPECT_EQ(errorOf<ModbusError>([&] { client.read(Table::coil, 0, 1); }).rfind("Senden fehlgeschlagen: ", 0),
                  0u);
    }
}

}  // namespace
}  // namespace gatterbau
