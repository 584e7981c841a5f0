// Lowercase hexadecimal text of digests, tags and nonces.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvo::promptlink {

std::string hex_encode(std::span<const uint8_t> bytes);

// Only "0"-"9" and "a"-"f": upper-case digits are refused on purpose.
bool is_lower_hex(std::string_view text);

// Callers pass 64 characters that passed is_lower_hex.
std::array<uint8_t, 32> hex_decode(std::string_view text);

}  // namespace korvo::promptlink
