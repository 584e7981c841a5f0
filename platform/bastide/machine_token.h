// The security library stand-in's machine token: this machine's id made
// specific to our application (HMAC-SHA256 keyed by the machine id over a
// fixed application id, shaped as a version 4 UUID), so that the raw machine
// id never leaves the library. Any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvo::platform::bastide {

using MachineId = std::array<uint8_t, 16>;

// The id as machine-id(5) stores it: 32 hex digits, then a line feed or not.
std::optional<MachineId> parseMachineId(std::string_view text);

// 32 lowercase hex digits.
std::string appSpecificToken(const MachineId& machine_id);

// The token of this machine from /etc/machine-id (else the D-Bus copy): 0, or
// a negative errno (-EINVAL for a file that holds no id).
int32_t readMachineToken(std::string& token);

}  // namespace korvo::platform::bastide
