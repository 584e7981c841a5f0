// Unsigned numbers as little-endian bytes, for the stand-ins' wire formats:
// appending one to a byte string, and taking one off the front of a view of
// bytes another process sent. Header-only; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace korvo {

template <class Unsigned>
void appendLittleEndian(std::string& out, Unsigned value) {
  static_assert(std::is_unsigned_v<Unsigned>);
  for (std::size_t i = 0; i < sizeof(Unsigned); ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// None, with `bytes` unchanged, when fewer bytes are left than the number takes.
template <class Unsigned>
std::optional<Unsigned> takeLittleEndian(std::string_view& bytes) {
  static_assert(std::is_unsigned_v<Unsigned>);
  if (bytes.size() < sizeof(Unsigned)) return std::nullopt;
  Unsigned value = 0;
  for (std::size_t i = 0; i < sizeof(Unsigned); ++i) {
    value = static_cast<Unsigned>(value | static_cast<Unsigned>(static_cast<unsigned char>(bytes[i])) << (8 * i));
  }
  bytes.remove_prefix(sizeof(Unsigned));
  return value;
}

}  // namespace korvo
