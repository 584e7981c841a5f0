/*
 * Builds the HMAC inputs as canonical JSON arrays led by the protocol version and a direction
 * word. Request and response proofs therefore never share an input, and quoted fields cannot run
 * into each other. tags_equal compares the finished tags.
 */
#include "prompt-hook/proofs.h"

#include <openssl/crypto.h>

#include "prompt-hook/canonical_json.h"

namespace korvo::promptlink {

bool tags_equal(const Digest& a, const Digest& b) {
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string request_proof_input(std::string_view nonce_hex, std::string_view product_id,
                                uint64_t host_pid, std::string_view session_id) {
  return canonical_json(CanonicalArray{PROTOCOL_VERSION, "request", std::string(nonce_hex),
                                       std::string(product_id), host_pid,
                                       std::string(session_id)});
}

std::string response_proof_input(std::string_view nonce_hex, std::string_view context) {
  return canonical_json(
      CanonicalArray{PROTOCOL_VERSION, "response", std::string(nonce_hex), std::string(context)});
}

}  // namespace korvo::promptlink
