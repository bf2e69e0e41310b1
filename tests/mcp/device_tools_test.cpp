/*
 * Checks how the tools that read, write and simulate a LOGO! choose an address, validate operands
 * and values, and word their German answers and errors. The tool functions are called directly,
 * against a closed loopback port, a libmodbus server or a simulated device held in a Session. The
 * Session ties the steps together: a start puts the device there, and feeding inputs, resolving
 * "virtuell" and stopping then work on that device. The last two tests run the server program
 * itself, so that the device lives in another process and mbpoll can be compared with the tool's
 * own report.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "arguments.hpp"
#include "device_tools.hpp"
#include "modbus/logo_operand.hpp"
#include "modbus/virtuelle_logo.hpp"
#include "plan_folder.hpp"
#include "server_process.hpp"
#include "support/diagram_builder.hpp"
#include "support/error_of.hpp"
#include "support/reference_modbus_server.hpp"
#include "support/scripted_peer.hpp"
#include "tool_table.hpp"
#include "util/number_text.hpp"

namespace gatterbau::mcp {
namespace {

namespace fs = std::filesystem;

using testing::DiagramBuilder;
using testing::errorOf;
using Clock = std::chrono::steady_clock;

std::string portText(std::uint16_t port) { return numberText(std::int64_t{port}); }

// A loopback port nothing listens on: bound once by us, then given back.
std::uint16_t closedPort() {
    // The number is merely free afterwards, not reserved, so a test should use it soon after
    // asking for it.
    std::uint16_t port = 0;
    ::close(testing::boundLoopbackSocket(port));
    return port;
}

// Polls until `done` holds; false after five seconds.
bool eventually(const std::function<bool()>& done) {
    const auto until = Clock::now() + std::chrono::seconds(5);
    // The condition is tested before the deadline, so it runs at least once, and a success found
    // after the last sleep still counts. The limit does not interrupt a call to done() that takes
    // long itself.
    while (!done()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The tools answer with a JSON string; get throws if an answer is of another type, which fails the
// test.
std::string text(const Json& answer) { return answer.get<std::string>(); }

// One gatterbau-mcp kept open, so that its virtual device runs while other programs talk to it.
class ToolCaller {
public:
    // The answer's text; an error answer gives its text after "Fehler: ".
    std::string call(const std::string& tool, const Json& args) {
        // Each request gets a fresh id, starting at 1.
        const std::string answer = server_.call(++id_, tool, args);
        // With exceptions off, text that is not JSON parses to a discarded value. That contains no
        // "result", so it takes the same path as a protocol error and the raw answer shows up in
        // the failed comparison.
        const Json reply = Json::parse(answer, nullptr, false);
        if (!reply.contains("result")) return "(keine Antwort) " + answer;
        const Json& result = reply["result"];
        const std::string text = result["content"][0].value("text", "");
        return result.value("isError", false) ? "Fehler: " + text : text;
    }

private:
    // The device started through call() lives in this process, so the ToolCaller must outlive
    // every step that talks to it.
    testing::OpenServer server_;
    int id_ = 0;
};

// What a program writes to its standard output and error.
std::string outputOf(const std::string& command) {
    // Stays empty if the pipe cannot be opened. The exit status is dropped, but since standard
    // error is merged in, a shell message such as a missing program appears in the text that the
    // tests print on failure.
    std::string output;
    if (std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
        char buffer[512];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

// A plan file in a folder of its own and the session the tools share.
class VirtualDeviceTool : public testing::PlanFolder {
protected:
    // Holds the device between calls in session.virtuell, which is empty until a start succeeds
    // and again after a stop.
    Session session;

    void SetUp() override {
        PlanFolder::SetUp();
        save(gatterbau::testing::inputToOutput(), file);
    }

    // Port 0 lets the system pick a free one, so tests do not collide; the number chosen is then
    // read from session.virtuell->port().
    std::string start(std::uint16_t port = 0) {
        return text(virtuelleLogo({{"aktion", "start"}, {"datei", file.string()}, {"port", port}}, session));
    }
    std::string feed(const Json& inputs) {
        return text(virtuelleLogo({{"aktion", "eingang"}, {"eingaenge", inputs}}, session));
    }
    // Past the first cycles, whose start-up flag M8 a read would show.
    void settle() {
        // A failed ASSERT leaves this helper, not the test that called it. Needs a device in the
        // session, as the pointer is followed without a check.
        ASSERT_TRUE(eventually([&] { return session.virtuell->time() > 0.05; }));
    }
    std::string stop() { return text(virtuelleLogo({{"aktion", "stopp"}}, session)); }
    std::string read(const std::string& address, const Json& operands = Json()) {
        Json args{{"adresse", address}};
        if (!operands.is_null()) args["operanden"] = operands;
        return text(logoLesen(args, session));
    }
    std::string write(const std::string& address, const Json& values) {
        return text(logoSchreiben({{"adresse", address}, {"werte", values}}, session));
    }
};

TEST(DeviceEndpoint, AddressAndPortArgumentsGiveHostAndPort) {
    struct Case {
        Json args;
        Endpoint expected;
    };
    const Case cases[] = {
        {{{"adresse", "10.0.0.5"}}, {"10.0.0.5", 502}},
        {{{"adresse", "10.0.0.5:5020"}, {"port", 5021}}, {"10.0.0.5", 5020}},
        {{{"adresse", "10.0.0.5"}, {"port", 5021}}, {"10.0.0.5", 5021}},
        {{{"adresse", "10.0.0.5"}, {"port", 5021.9}}, {"10.0.0.5", 5021}},
        {{{"adresse", "10.0.0.5"}, {"port", "5022"}}, {"10.0.0.5", 5022}},
        // A port after the host that does not read counts as none, and "port" is not asked.
        {{{"adresse", "10.0.0.5:abc"}, {"port", 5021}}, {"10.0.0.5", 502}},
        {{{"adresse", "10.0.0.5:65536"}}, {"10.0.0.5", 502}},
        {{{"adresse", "10.0.0.5:"}, {"port", 7}}, {"10.0.0.5", 7}},
        {{{"adresse", "a:1:2"}}, {"a", 1}},
        {{{"adresse", "virtuell"}}, {"127.0.0.1", 5020}},
        {{{"adresse", "virtuell:6000"}}, {"127.0.0.1", 6000}},
        {{{"adresse", "virtuell"}, {"port", 6001}}, {"127.0.0.1", 6001}},
    };
    // No device runs in this session, so "virtuell" falls back to port 5020. With one running, its
    // own port is taken instead.
    const Session session;
    for (const Case& c : cases) EXPECT_EQ(endpoint(c.args, session), c.expected) << c.args.dump();

    // An out-of-range number is an error in the "port" argument, whereas the same 65536 written
    // after the host falls back to 502 without complaint. An address that is not a text counts as
    // missing.
    const std::pair<Json, std::string> failures[] = {
        {Json::object(), "Parameter „adresse“ fehlt."},
        {{{"adresse", ""}}, "Parameter „adresse“ fehlt."},
        {{{"adresse", 7}}, "Parameter „adresse“ fehlt."},
        {{{"adresse", ":::"}}, "Adresse „:::“ nennt keinen Rechner."},
        {{{"adresse", "10.0.0.5"}, {"port", 65536}}, "Port muss eine Zahl von 0 bis 65535 sein."},
        {{{"adresse", "10.0.0.5"}, {"port", -1}}, "Port muss eine Zahl von 0 bis 65535 sein."},
        {{{"adresse", "10.0.0.5"}, {"port", 1e300}}, "Port muss eine Zahl von 0 bis 65535 sein."},
        {{{"adresse", "10.0.0.5"}, {"port", "nan"}}, "Port muss eine Zahl von 0 bis 65535 sein."},
    };
    for (const auto& [args, message] : failures)
        EXPECT_EQ(errorOf<Fehler>([&] { endpoint(args, session); }), message) << args.dump();
}

// Nothing connects before the operands and values are read: the texts below come instead of the
// refused connection that the closed port would give.
TEST(DeviceTools, BadOperandsAndValuesFailBeforeConnecting) {
    Session session;
    const std::string closed = "127.0.0.1:" + portText(closedPort());
    const auto reading = [&](const Json& operands) {
        return errorOf<Fehler>([&] { logoLesen({{"adresse", closed}, {"operanden", operands}}, session); });
    };
    const auto writing = [&](const Json& values) {
        return errorOf<Fehler>([&] { logoSchreiben({{"adresse", closed}, {"werte", values}}, session); });
    };
    // V2.3 is valid, so the message has to name the second entry.
    EXPECT_EQ(reading({"V2.3", "X9"}),
              "Operand „X9“ unbekannt (I1…I24, Q1…Q20, M1…M64, V0.0…V850.7, AI1…AI8, AQ1…AQ8, AM1…AM64, VW0…VW850 "
              "gerade).");
    // rfind with position 0 looks at the start of the text alone, which makes this a prefix test.
    EXPECT_EQ(reading({"VW11"}).rfind("Operand „VW11“ unbekannt (", 0), 0u);
    // I1 and AI2 can be read but not written, Q21 is past the last output and X9 does not exist;
    // writing gives the same message for these four.
    for (const char* key : {"I1", "AI2", "Q21", "X9"})
        EXPECT_EQ(writing({{"M1", 1}, {key, 1}}), std::string("„") + key + "“ ist kein schreibbarer Operand.");
    EXPECT_EQ(writing({{"Q1", 1e300}}), "Wert von „Q1“ ist keine ganze Zahl im gültigen Bereich.");
    // 18446744073709551615 is the largest unsigned 64-bit number. Converted to a signed one it
    // would turn into -1, so it must be refused before any conversion.
    EXPECT_EQ(writing({{"Q1", 18446744073709551615u}}), "Wert von „Q1“ ist keine ganze Zahl im gültigen Bereich.");

    // A list that holds anything but texts counts as no list: the call goes on to connect.
    const std::string refused = "LOGO! " + closed + ": Nicht erreichbar: Verbindung abgelehnt";
    EXPECT_EQ(reading({"X9", 3}), refused);
    // Without any value the call still connects.
    EXPECT_EQ(writing(Json::object()), refused);
    // A bare text is not an object of operands and values, so it counts as no values rather than
    // as an error.
    EXPECT_EQ(writing(Json("Q1")), refused);
}

TEST(DeviceTools, ReadsAndWritesLibmodbusServer) {
    testing::ReferenceModbusServer reference;
    // A reference to the server's own tables: what is set here is what a client reads. Outputs
    // start at coil 8192 and flags at 8256, each counted from 0, so Q2 is 8193. Registers are 16
    // bits wide: 0xFFF9 is 65529, and 65529 - 65536 = -7.
    modbus_mapping_t& map = reference.map();
    map.tab_input_bits[0] = 1;                    // I1
    map.tab_bits[8192 + 1] = 1;                   // Q2
    map.tab_bits[8256] = 1;                       // M1
    map.tab_input_registers[2] = 0xFFF9;          // AI3 = -7
    map.tab_registers[528 + 63] = 9;              // AM64
    Session session;
    const std::string address = "127.0.0.1:" + portText(reference.port());

    // The port comes as an argument here and inside the address in the read below, so both forms
    // are used on a real connection. The answer lists the operands in key order, not in the order
    // given, and 500.7 is written as 500.
    EXPECT_EQ(text(logoSchreiben({{"adresse", "127.0.0.1"},
                                  {"port", reference.port()},
                                  {"werte", {{"Q1", true}, {"AQ1", 500.7}, {"VW10", -2}, {"V2.3", 1}}}},
                                 session)),
              "Geschrieben: AQ1=500, Q1=1, V2.3=1, VW10=-2");
    // The summary shows what differs from zero, then the requested operands follow in the order
    // asked. The lower-case v2.4 is accepted and answered as V2.4; it reads 0, so writing V2.3 set
    // that one bit alone.
    EXPECT_EQ(text(logoLesen({{"adresse", address}, {"operanden", {"V2.3", "VW10", "v2.4", "AM64"}}}, session)),
              "I: I1 ein\nQ: Q1 Q2 ein\nM: M1 ein\nAI: AI3=-7\nAQ: AQ1=500\nAM: AM64=9\n"
              "V2.3 = 1\nVW10 = -2\nV2.4 = 0\nAM64 = 9");
}

TEST(DeviceTools, ClosedPortIsNotReachable) {
    Session session;
    const std::uint16_t port = closedPort();
    EXPECT_EQ(errorOf<Fehler>([&] { logoLesen({{"adresse", "127.0.0.1:" + portText(port)}}, session); }),
              "LOGO! 127.0.0.1:" + portText(port) + ": Nicht erreichbar: Verbindung abgelehnt");
}

TEST_F(VirtualDeviceTool, VirtualDeviceAnswersReadsWritesAndInputs) {
    const std::string started = start();
    // Must be an ASSERT, because the next lines follow the pointer.
    ASSERT_TRUE(session.virtuell);
    const std::uint16_t port = session.virtuell->port();
    ASSERT_NE(port, 0);
    EXPECT_EQ(started, "Simulierte LOGO! läuft auf 127.0.0.1:" + portText(port) + " mit „Plan“ (2 Bausteine).");
    EXPECT_EQ(endpoint({{"adresse", "virtuell"}}, session), (Endpoint{"127.0.0.1", port}));

    // The value given is answered, the device keeps AI1 within 0 ... 1000.
    EXPECT_EQ(feed({{"I1", 1}, {"AI1", 1500}}), "Gesetzt: AI1=1500, I1=1");
    EXPECT_EQ(session.virtuell->value(LogoOperand::ai(1)), 1000);
    EXPECT_EQ(write("virtuell", {{"M5", true}, {"AQ1", 500.7}, {"VW10", 300}, {"V2.3", 1}}),
              "Geschrieben: AQ1=500, M5=1, V2.3=1, VW10=300");
    settle();
    // Q1 follows I1 when the device has run a cycle, which happens on its own time, so the value
    // is polled for instead of compared at once.
    ASSERT_TRUE(eventually([&] { return session.virtuell->value(LogoOperand::q(1)) == 1; }));
    EXPECT_EQ(read("virtuell", {"V2.3", "VW10"}),
              "I: I1 ein\nQ: Q1 ein\nM: M5 ein\nAI: AI1=1000\nAQ: AQ1=500\nAM: alle 0\nV2.3 = 1\nVW10 = 300");

    // The device has no register for VW850: the first failing write ends the call, the ones
    // before it stay written.
    EXPECT_EQ(errorOf<Fehler>([&] { write("virtuell", {{"M1", 1}, {"VW850", 1}}); }),
              "LOGO! 127.0.0.1:" + portText(port) + ": LOGO! meldet Modbus-Fehler 2 (Adresse ungültig)");
    // VW850 is a valid operand name, so it passes the check made before connecting and fails at
    // the device. M1 comes first in key order and is therefore already written.
    EXPECT_EQ(session.virtuell->value(LogoOperand::m(1)), 1);

    // Values become whole numbers the one way the write uses too.
    EXPECT_EQ(feed({{"M1", true}, {"M2", false}, {"M3", 7}, {"M4", -3}, {"M5", 2.9}, {"M6", -2.9}, {"M7", "1"},
                    {"M8", nullptr}}),
              "Gesetzt: M1=1, M2=0, M3=7, M4=-3, M5=2, M6=-2, M7=0, M8=0");
    // The answer says M5=2, but a flag holds one bit, so a value other than zero is stored as 1.
    EXPECT_EQ(session.virtuell->value(LogoOperand::m(5)), 1);
    // The text "1" is not converted: it counts as 0, as null does.
    EXPECT_EQ(session.virtuell->value(LogoOperand::m(7)), 0);
    EXPECT_EQ(feed(Json()), "Gesetzt: ");

    // Entries before an unknown key stay applied.
    EXPECT_EQ(errorOf<Fehler>([&] { feed({{"I2", 1}, {"X9", 1}}); }), "„X9“ unbekannt.");
    EXPECT_EQ(session.virtuell->value(LogoOperand::i(2)), 1);
    EXPECT_EQ(errorOf<Fehler>([&] { feed({{"I3", -1e300}}); }),
              "Wert von „I3“ ist keine ganze Zahl im gültigen Bereich.");
}

TEST_F(VirtualDeviceTool, FailedStartLeavesTheOldDeviceStoppedButRemembered) {
    start();
    const std::uint16_t port = session.virtuell->port();
    // Kept for comparing identity: the session must still hold the very same object after the
    // failed start.
    const VirtuelleLogo* old = session.virtuell.get();
    testing::ReferenceModbusServer taken;

    // The port is held by the reference server, so the failure comes from binding, after the old
    // device has already been stopped.
    const std::string failed = errorOf<Fehler>([&] { start(taken.port()); });
    EXPECT_EQ(failed.rfind("Port belegt oder gesperrt: ", 0), 0u) << failed;
    ASSERT_EQ(session.virtuell.get(), old);
    // The error names the old port: "virtuell" still resolves through the remembered device
    // although nothing listens there any more.
    EXPECT_EQ(errorOf<Fehler>([&] { read("virtuell"); }),
              "LOGO! 127.0.0.1:" + portText(port) + ": Nicht erreichbar: Verbindung abgelehnt");
    // Feeding reaches the device object directly instead of over Modbus, so it works on a stopped
    // one.
    EXPECT_EQ(feed({{"I2", 1}}), "Gesetzt: I2=1");
    EXPECT_EQ(session.virtuell->value(LogoOperand::i(2)), 1);

    EXPECT_EQ(stop(), "Simulierte LOGO! gestoppt.");
    EXPECT_FALSE(session.virtuell);
    EXPECT_EQ(errorOf<Fehler>([&] { feed({{"I2", 1}}); }), "Keine simulierte LOGO! gestartet.");
    // Any action but start and eingang stops, also when nothing runs.
    EXPECT_EQ(text(virtuelleLogo({{"aktion", "stop"}}, session)), "Simulierte LOGO! gestoppt.");
    EXPECT_EQ(errorOf<Fehler>([&] { virtuelleLogo({{"aktion", ""}}, session); }), "Parameter „aktion“ fehlt.");
}

TEST_F(VirtualDeviceTool, StartThatCannotBeginLeavesTheDeviceRunning) {
    start();
    const VirtuelleLogo* old = session.virtuell.get();
    const std::string missing = (folder / "fehlt.gatterbau").string();
    // "(kein Fehler)" is what errorOf gives when nothing is thrown, so this asks for some error
    // without fixing its wording.
    EXPECT_NE(errorOf<Fehler>([&] { virtuelleLogo({{"aktion", "start"}, {"datei", missing}}, session); }),
              "(kein Fehler)");
    // File and port are checked before the running device is stopped, unlike a port that turns out
    // to be taken, which is noticed later.
    for (const Json& port : {Json(65536), Json(-1), Json(1e300)})
        EXPECT_EQ(errorOf<Fehler>([&] {
                      virtuelleLogo({{"aktion", "start"}, {"datei", file.string()}, {"port", port}}, session);
                  }),
                  "Port muss eine Zahl von 0 bis 65535 sein.");
    EXPECT_EQ(session.virtuell.get(), old);
    settle();
    // An answered read shows that the device still listens; the unchanged pointer alone would also
    // fit a stopped one.
    EXPECT_EQ(read("virtuell"), "I: alle aus\nQ: alle aus\nM: alle aus\nAI: alle 0\nAQ: alle 0\nAM: alle 0");
}

TEST_F(VirtualDeviceTool, StartsStopsAndStartsAgainOnTheSamePort) {
    start();
    // Read before the stop, which empties session.virtuell.
    const std::uint16_t port = session.virtuell->port();
    EXPECT_EQ(stop(), "Simulierte LOGO! gestoppt.");
    EXPECT_EQ(start(port), "Simulierte LOGO! läuft auf 127.0.0.1:" + portText(port) + " mit „Plan“ (2 Bausteine).");
    // A start while one runs stops it first, so the new one, with the plan as it is now, gets
    // the same port.
    feed({{"I1", 1}});
    DiagramBuilder titled;
    titled.title("Tor").add(BlockKind::input, 1);
    titled.add(BlockKind::input, 2);
    titled.add(BlockKind::output, 1);
    save(titled.diagram(), file);
    EXPECT_EQ(start(port), "Simulierte LOGO! läuft auf 127.0.0.1:" + portText(port) + " mit „Tor“ (3 Bausteine).");
    // I1 was switched on in the previous device; a new one starts with its inputs at 0.
    EXPECT_EQ(session.virtuell->value(LogoOperand::i(1)), 0);
    settle();
    EXPECT_EQ(read("virtuell:" + portText(port)), "I: alle aus\nQ: alle aus\nM: alle aus\nAI: alle 0\nAQ: alle 0\nAM: alle 0");
}

// mbpoll, a Modbus client of its own, sees what logo_lesen reports of the device that one
// running server started: I1 and Q1 on, AI1 at 250 (0-based addresses with -0).
TEST_F(VirtualDeviceTool, MbpollReadsWhatTheRunningServerReports) {
    // The device belongs to this process, so the fixture's own session stays unused and just the
    // plan file is shared.
    ToolCaller server;
    const std::string started = server.call("virtuelle_logo", {{"aktion", "start"}, {"datei", file.string()}, {"port", 0}});
    const std::string prefix = "Simulierte LOGO! läuft auf 127.0.0.1:";
    ASSERT_EQ(started.rfind(prefix, 0), 0u) << started;
    const std::string port = started.substr(prefix.size(), started.find(' ', prefix.size()) - prefix.size());
    EXPECT_EQ(server.call("virtuelle_logo", {{"aktion", "eingang"}, {"eingaenge", {{"I1", 1}, {"AI1", 250}}}}),
              "Gesetzt: AI1=250, I1=1");
    const std::string expected = "I: I1 ein\nQ: Q1 ein\nM: alle aus\nAI: AI1=250\nAQ: alle 0\nAM: alle 0";
    // Keeps the last answer, so that a timeout prints what the device reported instead of the
    // expected text.
    std::string read;
    ASSERT_TRUE(eventually([&] { return (read = server.call("logo_lesen", {{"adresse", "virtuell"}})) == expected; }))
        << read;

    // -1 polls once; without it mbpoll would go on polling and outputOf would wait for its end. -t
    // picks the table: 1 for discrete inputs, 0 for coils, 3 for input registers.
    const std::string mbpoll = "mbpoll -m tcp -a 1 -0 -1 -o 3 -p " + port + " ";
    // Reads I1 and I2 together, so one input that is on and one that is off are both seen.
    const std::string inputs = outputOf(mbpoll + "-t 1 -r 0 -c 2 127.0.0.1");
    EXPECT_NE(inputs.find("[0]: \t1"), std::string::npos) << inputs;
    EXPECT_NE(inputs.find("[1]: \t0"), std::string::npos) << inputs;
    const std::string coil = outputOf(mbpoll + "-t 0 -r 8192 -c 1 127.0.0.1");
    EXPECT_NE(coil.find("[8192]: \t1"), std::string::npos) << coil;
    const std::string registers = outputOf(mbpoll + "-t 3 -r 0 -c 1 127.0.0.1");
    EXPECT_NE(registers.find("[0]: \t250"), std::string::npos) << registers;

    EXPECT_EQ(server.call("logo_lesen", {{"adresse", "virtuell:" + port}}), expected);
    EXPECT_EQ(server.call("virtuelle_logo", {{"aktion", "stopp"}}), "Simulierte LOGO! gestoppt.");
    const std::string after = server.call("logo_lesen", {{"adresse", "virtuell:" + port}});
    EXPECT_EQ(after, "Fehler: LOGO! 127.0.0.1:" + port + ": Nicht erreichbar: Verbindung abgelehnt");
}

// The device's threads must not keep the program alive once its input ends.
TEST_F(VirtualDeviceTool, ProgramEndsAtEndOfInputWithADeviceRunning) {
    const auto begin = Clock::now();
    const auto run = testing::runServer(
        testing::callLine(1, "virtuelle_logo", {{"aktion", "start"}, {"datei", file.string()}, {"port", 0}}));
    EXPECT_EQ(run.status, 0);
    // Without this check, a start that failed would also end quickly and the time limit would
    // prove nothing.
    EXPECT_NE(run.output.find("Simulierte LOGO! läuft auf 127.0.0.1:"), std::string::npos) << run.output;
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(5));
}

}  // namespace
}  // namespace gatterbau::mcp
