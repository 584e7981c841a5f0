// Digests and the HMAC-SHA256 proofs of the hook exchange. The key is the
// descriptor token's 64 ASCII characters as written, not hex-decoded.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvo::promptlink {

inline constexpr uint64_t PROTOCOL_VERSION = 2;

using Digest = std::array<uint8_t, 32>;

Digest sha256(std::string_view data);
Digest hmac_sha256(std::string_view key, std::string_view data);

// Constant time: the time taken does not depend on where the tags differ.
bool tags_equal(const Digest& a, const Digest& b);

std::string request_proof_input(std::string_view nonce_hex, std::string_view product_id,
                                uint64_t host_pid, std::string_view session_id);
std::string response_proof_input(std::string_view nonce_hex, std::string_view context);

}  // namespace korvo::promptlink
