#pragma once
// What a LOGO! 8 has when it leaves the factory: the address a user tries first.

namespace gatterbau {

inline constexpr const char* kLogoWerksadresse = "192.168.0.3";
inline constexpr int kLogoModbusPort = 502;
// Where a simulated device of ours listens first, beside a real one's 502.
inline constexpr int kVirtuellPort = 5020;

}  // namespace gatterbau
