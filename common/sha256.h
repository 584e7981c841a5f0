// SHA-256 and HMAC-SHA256 (RFC 2104) on libcrypto; the includer links
// libcrypto. Header-only so that executables and stand-ins share it; any thread.
#pragma once

// The one-shot digest and MAC calls set up libcrypto's provider machinery on
// first use, about a millisecond: as much as spawning a whole process. The
// direct SHA-256 block functions need no set-up, so HMAC is composed on them.
#ifndef OPENSSL_SUPPRESS_DEPRECATED
#define OPENSSL_SUPPRESS_DEPRECATED
#endif
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvo {

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
 public:
  Sha256() { SHA256_Init(&context_); }
  Sha256& update(std::string_view data) {
    SHA256_Update(&context_, data.data(), data.size());
    return *this;
  }
  Sha256& update(const uint8_t* data, std::size_t size) {
    SHA256_Update(&context_, data, size);
    return *this;
  }
  Sha256Digest finish() {
    Sha256Digest digest{};
    SHA256_Final(digest.data(), &context_);
    return digest;
  }

 private:
  SHA256_CTX context_;
};

inline Sha256Digest sha256(std::string_view data) { return Sha256().update(data).finish(); }

// RFC 2104 with a 64-byte block.
inline Sha256Digest hmac_sha256(std::string_view key, std::string_view data) {
  constexpr std::size_t kBlock = SHA256_CBLOCK;
  uint8_t block_key[kBlock] = {};
  if (key.size() > kBlock) {
    const Sha256Digest hashed = sha256(key);
    std::copy(hashed.begin(), hashed.end(), block_key);
  } else {
    std::copy(key.begin(), key.end(), block_key);
  }
  uint8_t inner_pad[kBlock], outer_pad[kBlock];
  for (std::size_t i = 0; i < kBlock; ++i) {
    inner_pad[i] = block_key[i] ^ 0x36;
    outer_pad[i] = block_key[i] ^ 0x5c;
  }
  const Sha256Digest inner = Sha256().update(inner_pad, kBlock).update(data).finish();
  const Sha256Digest tag =
      Sha256().update(outer_pad, kBlock).update(inner.data(), inner.size()).finish();
  OPENSSL_cleanse(block_key, kBlock);
  OPENSSL_cleanse(inner_pad, kBlock);
  OPENSSL_cleanse(outer_pad, kBlock);
  return tag;
}

}  // namespace korvo
