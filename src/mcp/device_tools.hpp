#pragma once
// Where the device tools connect: the address arguments of a call turned into host and port.

#include <cstdint>
#include <string>

#include "modbus/logo_defaults.hpp"
#include "tool_table.hpp"

namespace gatterbau::mcp {

struct Endpoint {
    std::string host;
    std::uint16_t port = 0;
    bool operator==(const Endpoint&) const = default;
};

// "adresse" as "<host>", "<host>:<port>" or "virtuell", with "port" when the address names none.
// Throws Fehler for a missing address, one without a host, or a port outside 0 ... 65535.
Endpoint endpoint(const Json& args, const Session& session);

}  // namespace gatterbau::mcp
