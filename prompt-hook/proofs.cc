#include "prompt-hook/proofs.h"

// The one-shot digest and MAC calls set up libcrypto's provider machinery on
// first use, about a millisecond: as much as spawning the whole process. The
// direct SHA-256 block functions need no set-up, so HMAC is composed on them.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>

#include "prompt-hook/canonical_json.h"

namespace korvo::promptlink {
namespace {

class Sha256 {
 public:
  Sha256() { SHA256_Init(&context_); }
  Sha256& update(std::string_view data) {
    SHA256_Update(&context_, data.data(), data.size());
    return *this;
  }
  Sha256& update(const uint8_t* data, size_t size) {
    SHA256_Update(&context_, data, size);
    return *this;
  }
  Digest finish() {
    Digest digest{};
    SHA256_Final(digest.data(), &context_);
    return digest;
  }

 private:
  SHA256_CTX context_;
};

}  // namespace

Digest sha256(std::string_view data) { return Sha256().update(data).finish(); }

// RFC 2104 with a 64-byte block.
Digest hmac_sha256(std::string_view key, std::string_view data) {
  constexpr size_t kBlock = SHA256_CBLOCK;
  uint8_t block_key[kBlock] = {};
  if (key.size() > kBlock) {
    const Digest hashed = sha256(key);
    std::copy(hashed.begin(), hashed.end(), block_key);
  } else {
    std::copy(key.begin(), key.end(), block_key);
  }
  uint8_t inner_pad[kBlock], outer_pad[kBlock];
  for (size_t i = 0; i < kBlock; ++i) {
    inner_pad[i] = block_key[i] ^ 0x36;
    outer_pad[i] = block_key[i] ^ 0x5c;
  }
  const Digest inner = Sha256().update(inner_pad, kBlock).update(data).finish();
  const Digest tag = Sha256().update(outer_pad, kBlock).update(inner.data(), inner.size()).finish();
  OPENSSL_cleanse(block_key, kBlock);
  OPENSSL_cleanse(inner_pad, kBlock);
  OPENSSL_cleanse(outer_pad, kBlock);
  return tag;
}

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
