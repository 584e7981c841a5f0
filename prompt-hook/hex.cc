/*
 * Converts bytes to and from lowercase hexadecimal, two digits per byte, high nibble first.
 */
#include "prompt-hook/hex.h"

namespace korvo::promptlink {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

uint8_t nibble(char c) {
  // Assumes a lowercase hex digit: 'a' gives 10 and 'f' gives 15.
  return static_cast<uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10);
}

}  // namespace

std::string hex_encode(std::span<const uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t byte : bytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

bool is_lower_hex(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::array<uint8_t, 32> hex_decode(std::string_view text) {
  std::array<uint8_t, 32> bytes{};
  // Fills at most 32 bytes from complete digit pairs; shorter text leaves the rest zero, and an
  // odd final digit is ignored.
  for (size_t i = 0; i < bytes.size() && 2 * i + 1 < text.size(); ++i) {
    bytes[i] = static_cast<uint8_t>(nibble(text[2 * i]) << 4 | nibble(text[2 * i + 1]));
  }
  return bytes;
}

}  // namespace korvo::promptlink
