// Digests and the HMAC-SHA256 proofs of the hook exchange. The key is the
// descriptor token's 64 ASCII characters as written, not hex-decoded.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/sha256.h"

namespace korvo::promptlink {

inline constexpr uint64_t PROTOCOL_VERSION = 2;

using Digest = Sha256Digest;

// Constant time: the time taken does not depend on where the tags differ.
bool tags_equal(const Digest& a, const Digest& b);

std::string request_proof_input(std::string_view nonce_hex, std::string_view product_id,
                                uint64_t host_pid, std::string_view session_id);
std::string response_proof_input(std::string_view nonce_hex, std::string_view context);

}  // namespace korvo::promptlink
