#pragma once
// Where the device tools connect: the address arguments of a call turned into host and port.

#include <cstdint>
#include <string>

#include "tool_table.hpp"

namespace gatterbau::mcp {

// Port of the virtual device when the call names none, and of "virtuell" while none is remembered.
inline constexpr std::uint16_t kVirtuellPort = 5020;

struct Endpoint {
    std::string host;
    std::uint16_t port = 0;
    bool operator==(const Endpoint&) const = default;
};

// "adresse" as "<host>", "<host>:<port>" or "virtuell", with "port" when the address names none.
// Throws Fehler for a missing address, one without a host, or a port outside 0 ... 65535.
Endpoint endpoint(const Json& args, const Session& session);

}  // namespace gatterbau::mcp
