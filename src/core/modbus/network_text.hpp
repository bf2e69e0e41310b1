#pragma once
// German texts for network errors: the C library's messages follow the user's locale.

#include <asio/error_code.hpp>
#include <string>

namespace gatterbau {

std::string networkReason(int error);
std::string networkReason(const asio::error_code& error);
// Errors after which the device counts as not reachable rather than the connection as failed.
bool isUnreachable(const asio::error_code& error);

}  // namespace gatterbau
