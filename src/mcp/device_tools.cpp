// Reading and writing a device over Modbus TCP, and the virtual device on this computer.

#include "device_tools.hpp"

#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "modbus/logo_abbild.hpp"
#include "modbus/logo_defaults.hpp"
#include "modbus/logo_operand.hpp"
#include "modbus/modbus_client.hpp"
#include "modbus/modbus_frame.hpp"
#include "modbus/virtuelle_logo.hpp"
#include "util/german_text.hpp"
#include "util/number_text.hpp"
#include "util/numeric.hpp"

namespace gatterbau::mcp {

namespace {

constexpr std::uint8_t kUnit = 1;
constexpr double kConnectTimeout = 3.0;
constexpr const char* kOperandRange =
    "(I1…I24, Q1…Q20, M1…M64, V0.0…V850.7, AI1…AI8, AQ1…AQ8, AM1…AM64, VW0…VW850 gerade).";

// A port typed after the host: decimal digits that fit 16 bits, else none.
std::optional<std::uint16_t> portText(std::string_view text) {
    std::uint16_t port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return port;
}

// The "port" argument cut toward zero; a value outside 0 ... 65535 (or no number at all) has no
// port, which the call must say rather than connect or listen somewhere else.
std::optional<std::uint16_t> portArgument(const Json& args) {
    const auto given = num(args, "port");
    if (!given) return std::nullopt;
    const auto whole = truncToInt64(*given);
    if (!whole || *whole < 0 || *whole > std::numeric_limits<std::uint16_t>::max())
        throw Fehler("Port muss eine Zahl von 0 bis 65535 sein.");
    return static_cast<std::uint16_t>(*whole);
}

// A value of "werte" or "eingaenge": true/false as 1/0, numbers cut toward zero, anything else 0.
std::int64_t wholeValue(const Json& value, std::string_view key) {
    const auto outOfRange = [&] {
        return Fehler("Wert von " + inQuotes(key) + " ist keine ganze Zahl im gültigen Bereich.");
    };
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) throw outOfRange();
        return static_cast<std::int64_t>(n);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const auto n = truncToInt64(value.get<double>());
        if (!n) throw outOfRange();
        return *n;
    }
    return 0;
}

// The entries of an object argument in the object's order; no object gives none.
template <class Each>
void forEachEntry(const Json& args, std::string_view key, Each each) {
    const Json* object = member(args, key);
    if (!object || !object->is_object()) return;
    for (const auto& [name, value] : object->items()) each(name, value);
}

// One connection for the call, closed with the client on every path. Every Modbus failure
// becomes one text that names the device.
template <class Body>
std::string withLogo(const Json& args, const Session& session, Body body) {
    const Endpoint at = endpoint(args, session);
    ModbusClient client(at.host, at.port, kUnit);
    try {
        client.connect(kConnectTimeout);
        return body(client);
    } catch (const ModbusError& error) {
        throw Fehler("LOGO! " + at.host + ":" + numberText(std::int64_t{at.port}) + ": " + error.description);
    }
}

std::string item(const LogoOperand& operand, std::int64_t value) {
    return operand.description() + "=" + numberText(value);
}

std::string start(const Json& args, Session& session) {
    const Diagram diagram = load(path(args));
    // Read before the running device is touched: a call that cannot start anything leaves it be.
    const std::uint16_t port = portArgument(args).value_or(kVirtuellPort);
    // Stopped first so that the new one can take its port; it stays remembered until the new
    // one runs, so a failed start still leaves something for "eingang" and "stopp".
    if (session.virtuell) session.virtuell->stop();
    auto device = std::make_unique<VirtuelleLogo>(diagram);
    std::uint16_t bound = 0;
    try {
        bound = device->start(port);
    } catch (const ModbusError& error) {
        throw Fehler(error.description);
    }
    session.virtuell = std::move(device);
    const std::string title = diagram.title.empty() ? "Plan" : diagram.title;
    return "Simulierte LOGO! läuft auf 127.0.0.1:" + numberText(std::int64_t{bound}) + " mit " + inQuotes(title) +
           " (" + numberText(static_cast<std::int64_t>(diagram.blocks.size())) + " Bausteine).";
}

std::string feed(const Json& args, Session& session) {
    if (!session.virtuell) throw Fehler("Keine simulierte LOGO! gestartet.");
    std::vector<std::string> items;
    forEachEntry(args, "eingaenge", [&](const std::string& key, const Json& value) {
        const auto operand = LogoOperand::parse(key);
        if (!operand) throw Fehler(inQuotes(key) + " unbekannt.");
        const std::int64_t whole = wholeValue(value, key);
        session.virtuell->setInput(*operand, whole);
        // The value given, not the one the device keeps after limiting it.
        items.push_back(item(*operand, whole));
    });
    return "Gesetzt: " + joined(items, ", ");
}

}  // namespace

Endpoint endpoint(const Json& args, const Session& session) {
    const std::string adresse = need(args, "adresse");
    std::vector<std::string_view> parts;
    for (std::string_view rest = adresse; !rest.empty();) {
        const auto colon = rest.find(':');
        if (colon != 0) parts.push_back(rest.substr(0, colon));
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    if (parts.empty()) throw Fehler("Adresse " + inQuotes(adresse) + " nennt keinen Rechner.");

    Endpoint result{std::string(parts[0]), 0};
    // A port after the host that does not read counts as not given; "port" is then not asked.
    const std::optional<std::uint16_t> port = parts.size() > 1 ? portText(parts[1]) : portArgument(args);
    if (result.host == "virtuell") {
        result.host = "127.0.0.1";
        result.port = port.value_or(session.virtuell ? session.virtuell->port() : kVirtuellPort);
    } else {
        result.port = port.value_or(static_cast<std::uint16_t>(kLogoModbusPort));
    }
    return result;
}

Json logoLesen(const Json& args, Session& session) {
    // Every operand is checked before anything connects.
    std::vector<LogoOperand> extra;
    // Only a list of texts counts; any other value is no list at all.
    for (const auto& text : textList(args, "operanden").value_or(std::vector<std::string>{})) {
        const auto operand = LogoOperand::parse(text);
        if (!operand) throw Fehler("Operand " + inQuotes(text) + " unbekannt " + kOperandRange);
        extra.push_back(*operand);
    }
    return withLogo(args, session, [&](ModbusClient& client) {
        std::string text = LogoAbbild::lesen(client).text();
        for (const LogoOperand& operand : extra) {
            const auto at = operand.modbus();
            const auto values = client.read(at.table, at.address, 1);
            if (values.empty()) throw ModbusError("Antwort unvollständig");
            text += "\n" + operand.description() + " = " + numberText(values.front());
        }
        return text;
    });
}

Json logoSchreiben(const Json& args, Session& session) {
    std::vector<std::pair<LogoOperand, std::int64_t>> writes;
    forEachEntry(args, "werte", [&](const std::string& key, const Json& value) {
        const auto operand = LogoOperand::parse(key);
        if (!operand || !operand->writable()) throw Fehler(inQuotes(key) + " ist kein schreibbarer Operand.");
        writes.emplace_back(*operand, wholeValue(value, key));
    });
    return withLogo(args, session, [&](ModbusClient& client) {
        std::vector<std::string> items;
        for (const auto& [operand, value] : writes) {
            client.write(operand, value);
            items.push_back(item(operand, value));
        }
        return "Geschrieben: " + joined(items, ", ");
    });
}

Json virtuelleLogo(const Json& args, Session& session) {
    const std::string aktion = need(args, "aktion");
    if (aktion == "start") return start(args, session);
    if (aktion == "eingang") return feed(args, session);
    // Every other action stops, also when nothing runs.
    if (session.virtuell) session.virtuell->stop();
    session.virtuell.reset();
    return "Simulierte LOGO! gestoppt.";
}

}  // namespace gatterbau::mcp
